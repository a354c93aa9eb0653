#pragma once
// Page sources over a file on disk (streamed through a small cache) and over
// bytes in memory (for fuzzing and hand-made fixtures).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/io/page_source.h"

namespace jet {

// How pages after page 0 are stored. Key 0 means plain pages; otherwise each
// page n > 0 is RC4-encrypted with the key LE32(databaseKey ^ n).
struct PageEncoding {
    uint32_t databaseKey = 0;
};

// Reads pages from a file with a bounded cache; the whole file is never held
// in memory. The page count is the file size divided by the page size; a
// trailing partial page is ignored. Throws Error(Io) if the file cannot be
// opened or read.
std::unique_ptr<PageSource> OpenFilePages(const std::string& path, size_t pageSize, PageEncoding encoding = {});

// Serves pages from a byte buffer it owns. displayName is used in messages.
std::unique_ptr<PageSource> MemoryPages(std::vector<uint8_t> bytes, size_t pageSize, PageEncoding encoding = {},
                                        std::string displayName = {});

// Size of a file in bytes. Throws Error(Io) if it cannot be opened.
uint64_t FileSize(const std::string& path);

// Reads the first `count` bytes of a file (less if it is shorter), for header
// sniffing before the page size is known.
std::vector<uint8_t> ReadFilePrefix(const std::string& path, size_t count);

}  // namespace jet
