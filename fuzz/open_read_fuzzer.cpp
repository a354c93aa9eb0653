// libFuzzer target: open a database from the input bytes and read everything
// in it — header, catalog, every table definition, every row with its long
// values, every index's entries — by writing the whole dump to memory, then
// runs the integrity check over it.
// Engine errors (jet::Error) are the expected outcome for bad input; any
// other exception, a crash, a sanitizer report, a hang, unbounded memory or
// a dump left unbalanced by an error is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "tools/jet-dump/dump.h"
#include "tools/jet-dump/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto db = jet::Database::OpenMemory(std::vector<uint8_t>(data, data + size), "fuzz-input");
        jetdump::DumpOptions options;
        options.systemTables = true;
        jetdump::JsonWriter out;
        jetdump::DumpDatabase(*db, options, out);
        // Damage met half-way must still leave a well-formed document.
        if (!out.Complete()) __builtin_trap();
        // The integrity check walks the same input without ever throwing
        // for damage.
        jet::check::CheckDatabase(*db);
    } catch (const jet::Error&) {
        // Refused or damaged input, reported as such.
    }
    return 0;
}
