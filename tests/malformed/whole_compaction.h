#pragma once
// The whole compaction of a database held in memory, as the engine does it
// on files: read the source, rebuild it, write the copy (to memory here),
// and read the copy back whole. Shared by the malformed-file suite and the
// compaction fuzzer.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/format/jet_version.h"
#include "jet/io/page_sink.h"
#include "jet/rebuild/database_rebuilder.h"
#include "jet/writer/database_writer.h"
#include "tools/jet-dump/dump.h"
#include "tools/jet-dump/json_writer.h"

namespace malformed {

// The compaction accepted its input but wrote a copy that does not read back
// the same: always a fault of the engine, never an answer to bad input.
class BadCopy : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct CompactionOutcome {
    // The engine's refusal of the source (empty when it was compacted).
    std::optional<jet::Error> refusal;
    // The reader's first complaint when reading the source whole, if any.
    std::optional<std::string> readProblem;
    size_t copyBytes = 0;
    // The compacted copy (empty when refused).
    std::vector<uint8_t> copy;
    // Each table of the copy: its name and number of rows.
    std::vector<std::pair<std::u16string, size_t>> tables;
};

// Reads every definition, row, long value and index entry; returns the first
// per-table problem. Throws jet::Error when the catalog itself cannot be read.
inline std::optional<std::string> ReadEverything(jet::Database& db) {
    jetdump::DumpOptions options;
    options.systemTables = true;
    jetdump::JsonWriter out;
    const std::vector<jetdump::DumpProblem> problems = jetdump::DumpDatabase(db, options, out);
    if (problems.empty()) return std::nullopt;
    return problems.front().message;
}

inline void CheckCopy(const jet::RebuiltModel& source, std::vector<uint8_t> copyBytes) {
    try {
        const auto copy = jet::Database::OpenMemory(std::move(copyBytes), "compacted copy");
        if (const auto problem = ReadEverything(*copy)) throw BadCopy("the copy reads back with: " + *problem);
        const jet::RebuiltModel again = jet::RebuildModel(*copy);
        if (again.model.tables.size() != source.model.tables.size())
            throw BadCopy("the copy holds " + std::to_string(again.model.tables.size()) + " tables, the source " +
                          std::to_string(source.model.tables.size()));
        for (size_t i = 0; i < again.model.tables.size(); ++i) {
            const auto& before = source.model.tables[i];
            const auto& after = again.model.tables[i];
            if (after.definition.name != before.definition.name || after.RowCount() != before.RowCount())
                throw BadCopy("table " + std::to_string(i) + " of the copy differs in name or row count");
        }
    } catch (const jet::Error& e) {
        throw BadCopy(std::string("the copy does not read back: ") + e.what());
    }
}

// Throws BadCopy for a fault; every other outcome is an answer.
inline CompactionOutcome CompactInMemory(const std::vector<uint8_t>& bytes) {
    CompactionOutcome outcome;
    try {
        const auto db = jet::Database::OpenMemory(bytes, "input");
        outcome.readProblem = ReadEverything(*db);
    } catch (const jet::Error& e) {
        outcome.readProblem = e.what();
    }
    try {
        const auto db = jet::Database::OpenMemory(bytes, "input");
        const jet::RebuiltModel rebuilt = jet::RebuildModel(*db);
        jet::MemoryPageSink sink(jet::kJet4PageSize);
        jet::WriteDatabase(rebuilt.model, sink);
        std::vector<uint8_t> copy = sink.TakeBytes();
        outcome.copyBytes = copy.size();
        for (const jet::TableModel& table : rebuilt.model.tables)
            outcome.tables.emplace_back(table.definition.name, table.RowCount());
        CheckCopy(rebuilt, copy);
        outcome.copy = std::move(copy);
    } catch (const jet::Error& e) {
        outcome.refusal = e;
    }
    return outcome;
}

}  // namespace malformed
