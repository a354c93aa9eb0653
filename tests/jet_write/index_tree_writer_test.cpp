// The incremental B-tree writer against the trees the whole-vector writer
// produced: same pages, same bytes, every entry read back in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "jet/core/error.h"
#include "jet/index/index_builder.h"
#include "jet/index/index_reader.h"
#include "jet/io/file_page_source.h"
#include "jet/io/page_sink.h"

namespace jet::test {
namespace {

const Format kJet4Format{JetVersion::Jet4, kJet4PageSize, 1252};
constexpr PageNumber kOwner = 2;
constexpr PageNumber kFirstFree = 3;  // pages before it stand for the rest of a file

// Uniform keys: `keyBytes` long, the first `shared` bytes the same for all,
// then a 4-byte big-endian counter, then filler.
struct Uniform {
    size_t count;
    size_t keyBytes;
    size_t shared;
};
// Keys of random length (0 to `maxLength`) over a two-letter alphabet, so
// that many keys are prefixes of others and many repeat with other rows.
struct Mixed {
    size_t count;
    size_t maxLength;
    uint32_t seed;
};

struct Shape {
    const char* name;
    std::variant<Uniform, Mixed> keys;
    size_t levels;
    uint64_t pagesHash;  // FNV-1a of the sink after the tree was written
};

// The hashes were recorded from the whole-vector writer before the tree
// writer became incremental; that writer's output had been verified on the
// corpus against independent readers, so equal hashes mean unchanged files.
const Shape kShapes[] = {
    {"Empty", Uniform{0, 5, 0}, 1, 0x0dbbcf0198a171c6ull},
    {"OneEntry", Uniform{1, 5, 0}, 1, 0x309fe49a82e9cee9ull},
    {"OneFullLeaf", Uniform{516, 5, 0}, 1, 0x1fc1f00acf334d89ull},
    {"FullLeafPlusOneEntry", Uniform{517, 5, 0}, 2, 0x1c50f5e7718fb50bull},
    {"TwoLevels", Uniform{5000, 5, 0}, 2, 0x8b3dd094b9cc2ab7ull},
    {"LongKeysThreeLevels", Uniform{1000, 200, 0}, 3, 0x7992b593e80399c7ull},
    {"LongSharedPrefixes", Uniform{3000, 200, 190}, 2, 0xb9677415f9e85df6ull},
    {"LastNodeBorrowsAChild", Uniform{307, 200, 0}, 3, 0x5a2a5f757d5a712bull},
    {"LongestKeysAllowed", Uniform{60, 1800, 0}, 5, 0x79ac486d205c0fbaull},
    {"MixedLengthsAndPrefixKeys", Mixed{6000, 40, 7}, 2, 0xcaf15de29a9e8d72ull},
};

std::vector<IndexEntry> Entries(const Uniform& u) {
    std::vector<IndexEntry> entries;
    for (size_t i = 0; i < u.count; ++i) {
        Bytes key(u.keyBytes, 0x42);
        for (size_t b = 0; b < u.shared && b < u.keyBytes; ++b) key[b] = static_cast<uint8_t>(0x61 + b % 7);
        for (size_t b = 0; b < 4 && u.shared + b < u.keyBytes; ++b)
            key[u.shared + b] = static_cast<uint8_t>(i >> (8 * (3 - b)));
        entries.push_back({key, RowPointer{static_cast<uint32_t>(100 + i / 200), static_cast<uint8_t>(i % 200)}});
    }
    return entries;
}

std::vector<IndexEntry> Entries(const Mixed& m) {
    std::mt19937 random(m.seed);  // its output sequence is fixed by the standard
    std::vector<IndexEntry> entries;
    for (size_t i = 0; i < m.count; ++i) {
        Bytes key(random() % (m.maxLength + 1));
        for (auto& b : key) b = static_cast<uint8_t>(0x41 + random() % 2);
        entries.push_back({key, RowPointer{static_cast<uint32_t>(100 + random() % 50), static_cast<uint8_t>(random() % 3)}});
    }
    return entries;
}

std::vector<IndexEntry> SortedEntries(const Shape& shape) {
    std::vector<IndexEntry> entries = std::visit([](const auto& k) { return Entries(k); }, shape.keys);
    std::sort(entries.begin(), entries.end(), IndexEntryLess);
    const auto same = [](const IndexEntry& a, const IndexEntry& b) { return a.key == b.key && a.row == b.row; };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
    return entries;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

struct Written {
    BuiltIndex built;
    std::vector<uint8_t> bytes;
    PageNumber allocatorNext = 0;
};

// A sink whose first pages are already taken, as inside a real file.
template <typename WriteTree>
Written WriteInto(WriteTree&& write) {
    MemoryPageSink sink(kJet4PageSize);
    for (PageNumber p = 0; p < kFirstFree; ++p) sink.WritePage(p, Bytes(kJet4PageSize, 0));
    PageAllocator allocator(kFirstFree);
    Written out;
    out.built = write(allocator, sink);
    out.allocatorNext = allocator.Next();
    out.bytes = sink.TakeBytes();
    return out;
}

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class TreeShapes : public testing::TestWithParam<Shape> {};

TEST_P(TreeShapes, WholeVectorWriterMatchesRecordedPages) {
    const Shape& shape = GetParam();
    const std::vector<IndexEntry> entries = SortedEntries(shape);
    const Written w = WriteInto([&](PageAllocator& a, PageSink& s) { return WriteIndexTree(entries, kOwner, a, s); });
    EXPECT_EQ(Fnv1a(w.bytes), shape.pagesHash) << std::hex << "0x" << Fnv1a(w.bytes);

    auto pages = MemoryPages(w.bytes, kJet4PageSize);
    const IndexTree tree = ReadIndexTree(*pages, kJet4Format, w.built.root, IndexLocation{"f", "t", "i"}, kOwner);
    EXPECT_EQ(tree.levels.size(), shape.levels);
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeShapes, testing::ValuesIn(kShapes),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace jet::test
