// libFuzzer target: the whole compaction of the input bytes, in memory —
// read the source whole, rebuild it (repairing it when damaged), write the
// copy to memory, read the copy back whole and compare its tables with the
// source's (a repaired copy: with what repair wrote, and the integrity check). An engine error is
// the expected answer to bad input; a copy that does not read back the same,
// any other exception, a crash, a sanitizer report, a hang or unbounded
// memory is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/malformed/repair_compaction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        // Through repair too, as the engine compacts: a damaged input is
        // repaired, and its copy must pass the integrity check.
        malformed::CompactAndRepairInMemory(std::vector<uint8_t>(data, data + size));
    } catch (const malformed::BadCopy& bad) {
        std::fprintf(stderr, "compact_fuzzer: %s\n", bad.what());
        std::abort();
    }
    return 0;
}
