// Run under the faultfs shim, which fails one operation on the scratch
// folder as told: a sort that has to spill must hand exactly that failure to
// its caller, as the engine's error kind and naming the folder.
// Usage: jet_sort_fault_probe FOLDER DiskFull|Io   (exit 0: as expected)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/core/error.h"
#include "jet/index/entry_sorter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER DiskFull|Io\n", argv[0]);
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
        while (sorter.Next(entry)) {
        }
        std::fprintf(stderr, "the sort finished: the injected fault never reached the caller\n");
        return 1;
    } catch (const jet::Error& e) {
        const std::string kind = e.Kind() == jet::ErrorKind::DiskFull ? "DiskFull"
                                 : e.Kind() == jet::ErrorKind::Io     ? "Io"
                                                                      : "other";
        std::fprintf(stderr, "%s: %s\n", kind.c_str(), e.what());
        const bool namesFolder = std::string(e.what()).find(folder) != std::string::npos;
        return kind == expected && namesFolder ? 0 : 1;
    }
}
