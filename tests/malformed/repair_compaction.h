#pragma once
// The compaction as the engine runs it since it repairs, in memory: a
// source that needs repair (or whose plain rebuild meets damage) is rebuilt
// with repair, and the copy must then pass the integrity check and hold
// exactly the rows the repair wrote. Shared by the repair tests, the
// measurement of repair on damaged corpus files and the compaction fuzzer.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/check/integrity_check.h"
#include "jet/repair/repair_rebuild.h"
#include "tests/malformed/whole_compaction.h"

namespace malformed {

struct RepairedCompaction {
    std::optional<jet::Error> refusal;
    bool repaired = false;
    jet::repair::RepairLog log;         // when repaired
    std::vector<uint8_t> copy;          // empty when refused
    std::map<std::u16string, size_t> rowCounts;
};

inline std::map<std::u16string, size_t> CountLiveRows(jet::Database& db) {
    std::map<std::u16string, size_t> counts;
    const jet::Catalog catalog = jet::Catalog::Read(db);
    for (const jet::CatalogObject* object : catalog.Tables(true)) {
        const jet::TableDef def = db.ReadTableDef(object->TdefPage(), object->name);
        size_t rows = 0;
        for (jet::RowCursor c = db.Rows(def); c.Next();) ++rows;
        counts[object->name] = rows;
    }
    return counts;
}

// Throws BadCopy for a fault; every other outcome is an answer.
// `repair`: rebuild with repair whatever NeedsRepair says (for damage only
// the integrity check sees, which makes the engine repair).
inline RepairedCompaction CompactAndRepairInMemory(const std::vector<uint8_t>& bytes, bool repair = false) {
    RepairedCompaction out;
    std::unique_ptr<jet::Database> db;
    try {
        db = jet::Database::OpenMemory(bytes, "input");
        out.repaired = repair || jet::repair::NeedsRepair(*db);
    } catch (const jet::Error& e) {
        out.refusal = e;
        return out;
    }
    if (!out.repaired) {
        const CompactionOutcome plain = CompactInMemory(bytes);
        if (!plain.refusal) {
            out.copy = plain.copy;
            for (const auto& [name, rows] : plain.tables) out.rowCounts[name] = rows;
            return out;
        }
        if (plain.refusal->Kind() != jet::ErrorKind::Damaged && plain.refusal->Kind() != jet::ErrorKind::InvalidArgument) {
            out.refusal = plain.refusal;
            return out;
        }
        out.repaired = true;
    }
    try {
        const jet::repair::RepairOutcome repaired = jet::repair::RebuildWithRepair(*db);
        jet::MemoryPageSink sink(jet::kJet4PageSize);
        jet::WriteDatabase(repaired.rebuilt.model, sink);
        out.copy = sink.TakeBytes();
        out.log = repaired.log;
        out.rowCounts = repaired.rowCounts;
    } catch (const jet::Error& e) {
        out.refusal = e;
        out.copy.clear();
        return out;
    }
    try {
        const auto copy = jet::Database::OpenMemory(out.copy, "repaired copy");
        const jet::check::CheckReport report = jet::check::CheckDatabase(*copy);
        if (const jet::check::Finding* fault = report.FirstNotAsWritten())
            throw BadCopy("the repaired copy fails the check: " + jet::check::Describe(*fault));
        if (CountLiveRows(*copy) != out.rowCounts) throw BadCopy("the repaired copy does not hold the rows repair wrote");
        if (const auto problem = ReadEverything(*copy)) throw BadCopy("the repaired copy reads back with: " + *problem);
    } catch (const jet::Error& e) {
        throw BadCopy(std::string("the repaired copy does not read back: ") + e.what());
    }
    return out;
}

}  // namespace malformed
