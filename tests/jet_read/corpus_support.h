#pragma once
// Shared helpers for tests that read the real files of the shared corpus.
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jet/database/database.h"
#include "tests/support/corpus_expectations.h"

namespace jet::testing {

inline std::string CorpusDir() { return std::string(AC_SHARED_DIR) + "/corpus"; }

struct CorpusEntry {
    std::string file;         // relative to the corpus folder
    std::string expectation;  // compact, compact-or-refuse, repair, reject
    std::string why;
    std::string format;       // Jet3, Jet4, ACE<n>
    std::string sortAndCodePage;
    long rows = 0;            // user-table row counts as the table definitions store them
    std::string notes;

    bool HasStaleRowCounts() const { return notes.find("stale row counts") != std::string::npos; }

    // A count the notes column gives as "<what> <n>" ("rel 7", "indexes 23"), if any.
    std::optional<size_t> NotedCount(const std::string& what) const {
        const std::string key = what + " ";
        for (size_t at = notes.find(key); at != std::string::npos; at = notes.find(key, at + 1)) {
            if (at != 0 && notes.compare(at - 2, 2, ", ") != 0) continue;
            size_t end = at + key.size();
            while (end < notes.size() && notes[end] >= '0' && notes[end] <= '9') ++end;
            if (end > at + key.size()) return std::stoul(notes.substr(at + key.size(), end - at - key.size()));
        }
        return std::nullopt;
    }
};

// Keeps gtest from printing the struct as raw bytes.
inline void PrintTo(const CorpusEntry& e, std::ostream* os) { *os << e.file; }

// A test name per corpus file: its position and its file name, letters and digits only.
inline std::string CorpusTestName(const ::testing::TestParamInfo<CorpusEntry>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (char ch : info.param.file.substr(info.param.file.find_last_of('/') + 1)) {
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

inline std::vector<CorpusEntry> LoadExpectations() {
    std::vector<CorpusEntry> entries;
    for (const std::vector<std::string>& f : test_support::ReadCorpusExpectations(CorpusDir())) {
        if (f.size() < 7) continue;
        entries.push_back({f[0], f[1], f[2], f[3], f[4], std::stol(f[6]), f.size() > 7 ? f[7] : ""});
    }
    return entries;
}

// One table named in MSysObjects.
struct CatalogTable {
    std::u16string name;
    PageNumber tdefPage = 0;
    bool system = false;  // MSys* / USys* names or flagged system objects
};

// Local tables (type 1) listed in MSysObjects, read with the engine's own row cursor.
inline std::vector<CatalogTable> ListTables(Database& db) {
    const TableDef catalog = db.ReadTableDef(db.Header().systemTablePages[0], u"MSysObjects");
    const int idColumn = catalog.FindColumn(u"Id");
    const int nameColumn = catalog.FindColumn(u"Name");
    const int typeColumn = catalog.FindColumn(u"Type");
    const int flagsColumn = catalog.FindColumn(u"Flags");
    std::vector<CatalogTable> tables;
    for (RowCursor c = db.Rows(catalog); c.Next();) {
        const auto& v = c.Values();
        if (!std::holds_alternative<int16_t>(v[typeColumn]) || std::get<int16_t>(v[typeColumn]) != 1) continue;
        CatalogTable t;
        t.name = std::get<std::u16string>(v[nameColumn]);
        t.tdefPage = static_cast<PageNumber>(std::get<int32_t>(v[idColumn]) & 0x00FFFFFF);
        const int32_t flags = std::holds_alternative<int32_t>(v[flagsColumn]) ? std::get<int32_t>(v[flagsColumn]) : 0;
        t.system = (static_cast<uint32_t>(flags) & 0x80000002u) != 0 || t.name.rfind(u"MSys", 0) == 0 ||
                   t.name.rfind(u"USys", 0) == 0;
        tables.push_back(t);
    }
    return tables;
}

}  // namespace jet::testing
