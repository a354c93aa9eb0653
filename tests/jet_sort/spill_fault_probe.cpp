// Run under the faultfs shim, which fails one operation on the scratch
// folder as told: a sort that has to spill must hand exactly that failure to
// its caller, as the engine's error kind and naming the folder. With "none"
// the fault is one the scratch file works around (no O_TMPFILE support): the
// sort must complete in order and leave the folder empty.
// Usage: jet_sort_fault_probe FOLDER DiskFull|Io|none   (exit 0: as expected)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/core/error.h"
#include "jet/sort/entry_sorter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER DiskFull|Io|none\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string expected = argv[2];
    std::filesystem::create_directories(folder);
    try {
        jet::IndexEntrySorter sorter(256, folder);
        std::vector<uint8_t> key(40);
        for (uint32_t i = 0; i < 2000; ++i) {
            key[0] = static_cast<uint8_t>(i * 7919 % 251);
            sorter.Add(key, jet::RowPointer{i, 0});
        }
        sorter.Finish();
        jet::SortedEntry entry;
        std::vector<uint8_t> previous;
        size_t count = 0;
        bool ordered = true;
        while (sorter.Next(entry)) {
            ordered = ordered && !std::lexicographical_compare(entry.key.begin(), entry.key.end(), previous.begin(),
                                                               previous.end());
            previous.assign(entry.key.begin(), entry.key.end());
            ++count;
        }
        if (expected != "none") {
            std::fprintf(stderr, "the sort finished: the injected fault never reached the caller\n");
            return 1;
        }
        const bool empty = std::filesystem::is_empty(folder);
        std::fprintf(stderr, "%zu records in %zu runs, %s, folder %s\n", count, sorter.Runs(),
                     ordered ? "in order" : "OUT OF ORDER", empty ? "empty" : "NOT EMPTY");
        return count == 2000 && ordered && sorter.Runs() > 0 && empty ? 0 : 1;
    } catch (const jet::Error& e) {
        const std::string kind = e.Kind() == jet::ErrorKind::DiskFull ? "DiskFull"
                                 : e.Kind() == jet::ErrorKind::Io     ? "Io"
                                                                      : "other";
        std::fprintf(stderr, "%s: %s\n", kind.c_str(), e.what());
        const bool namesFolder = std::string(e.what()).find(folder) != std::string::npos;
        return kind == expected && namesFolder ? 0 : 1;
    }
}
