#pragma once
// A file's size as a success line shows it: "980 B", "12.3 KB", "8.1 MB",
// "1.2 GB" (powers of 1024, one decimal above bytes, as file managers do).
#include <cstdint>
#include <string>

namespace mdbcompact {

std::string SizeText(uint64_t bytes);

}  // namespace mdbcompact
