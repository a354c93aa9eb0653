#pragma once
// A real Jet 4 database (Chinese PRC, many indexes, tables of several data
// pages) to damage, with the facts the tests need about one of its tables.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/database/database.h"
#include "jet/table/usage_map.h"
#include "tests/malformed/damage_kit.h"

namespace repair_test {

inline const std::string kFile = std::string(AC_SHARED_DIR) + "/corpus/cn/1eez+clothingSale/data__shopdata.asp";
inline constexpr char16_t kTable[] = u"tBillDetail";

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Source {
    std::vector<uint8_t> bytes;
    std::unique_ptr<jet::Database> db;
    jet::TableDef table;
    std::vector<jet::PageNumber> dataPages;  // the table's, in map order
    size_t rows = 0;

    // Live rows on `page` of the table, by slot.
    std::vector<jet::RowPointer> RowsOn(jet::PageNumber page) {
        std::vector<jet::RowPointer> found;
        for (jet::RowCursor c = db->Rows(table); c.Next();)
            if (c.Pointer().page == page) found.push_back(c.Pointer());
        return found;
    }
    // A data page of the table's in the middle of its map, holding rows.
    jet::PageNumber MiddlePage() {
        for (size_t i = dataPages.size() / 2; i < dataPages.size(); ++i)
            if (!RowsOn(dataPages[i]).empty()) return dataPages[i];
        return 0;
    }
};

inline Source LoadSource() {
    Source s;
    s.bytes = ReadFile(kFile);
    if (s.bytes.empty()) ADD_FAILURE() << "corpus file missing: " << kFile;
    s.db = jet::Database::OpenMemory(s.bytes, "shopdata");
    const jet::Catalog catalog = jet::Catalog::Read(*s.db);
    const jet::CatalogObject* object = catalog.FindTable(kTable);
    if (!object) throw std::runtime_error("table missing from the fixture");
    s.table = s.db->ReadTableDef(object->TdefPage(), object->name);
    s.dataPages = jet::ReadUsageMap(s.db->Pages(), s.db->GetFormat(), s.table.ownedPagesMap, "t").pages;
    for (jet::RowCursor c = s.db->Rows(s.table); c.Next();) ++s.rows;
    return s;
}

// The rows of a table of a file (the source or a copy), decoded; none when
// the file has no such table.
inline std::vector<std::vector<jet::Value>> RowsOf(const std::vector<uint8_t>& file, const std::u16string& name) {
    const auto db = jet::Database::OpenMemory(file, "file");
    const jet::Catalog catalog = jet::Catalog::Read(*db);
    const jet::CatalogObject* object = catalog.FindTable(name);
    if (!object) return {};
    const jet::TableDef def = db->ReadTableDef(object->TdefPage(), object->name);
    std::vector<std::vector<jet::Value>> rows;
    for (jet::RowCursor c = db->Rows(def); c.Next();) rows.push_back(c.Values());
    return rows;
}

// The fixture table's row at `at` in the source.
inline std::vector<jet::Value> RowAt(Source& s, jet::RowPointer at) {
    jet::RowCursor c = s.db->Rows(s.table);
    EXPECT_TRUE(c.MoveTo(at));
    return c.Values();
}

}  // namespace repair_test
