// The incremental B-tree writer against the trees the whole-vector writer
// produced before it: same pages, same bytes, every entry read back in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <variant>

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

// The tree of `entries`, fed one by one as the database writer feeds it.
BuiltIndex WriteTree(const std::vector<IndexEntry>& entries, PageAllocator& allocator, PageSink& sink) {
    IndexTreeWriter writer(kOwner, allocator, sink);
    for (const IndexEntry& e : entries) writer.Add(e.key, e.row);
    return writer.Finish();
}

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

void ExpectReadsBack(const Written& w, const std::vector<IndexEntry>& entries, size_t levels) {
    auto pages = MemoryPages(w.bytes, kJet4PageSize);
    IndexReader reader(*pages, kJet4Format, w.built.root, IndexLocation{"f", "t", "i"}, kOwner);
    size_t i = 0;
    while (reader.Next()) {
        ASSERT_LT(i, entries.size());
        ASSERT_EQ(reader.Key(), entries[i].key) << "entry " << i;
        ASSERT_EQ(reader.Row(), entries[i].row) << "entry " << i;
        ++i;
    }
    EXPECT_EQ(i, entries.size());
    const IndexTree tree = ReadIndexTree(*pages, kJet4Format, w.built.root, IndexLocation{"f", "t", "i"}, kOwner);
    EXPECT_EQ(tree.levels.size(), levels);
    EXPECT_EQ(tree.PageCount(), w.built.pages.size());
}

// The tree takes one consecutive run from the first free page, root last.
void ExpectConsecutivePages(const Written& w) {
    ASSERT_FALSE(w.built.pages.empty());
    for (size_t i = 0; i < w.built.pages.size(); ++i)
        EXPECT_EQ(w.built.pages[i], kFirstFree + static_cast<PageNumber>(i));
    EXPECT_EQ(w.built.root, w.built.pages.back());
    EXPECT_EQ(w.allocatorNext, kFirstFree + static_cast<PageNumber>(w.built.pages.size()));
}

class TreeShapes : public testing::TestWithParam<Shape> {};

TEST_P(TreeShapes, EntryByEntryWritesTheRecordedPagesAndReadsBack) {
    const Shape& shape = GetParam();
    const std::vector<IndexEntry> entries = SortedEntries(shape);
    const Written w = WriteInto([&](PageAllocator& a, PageSink& s) { return WriteTree(entries, a, s); });
    EXPECT_EQ(Fnv1a(w.bytes), shape.pagesHash) << std::hex << "0x" << Fnv1a(w.bytes);
    ExpectConsecutivePages(w);
    ExpectReadsBack(w, entries, shape.levels);
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeShapes, testing::ValuesIn(kShapes),
                         [](const auto& p) { return std::string(p.param.name); });

struct BadInput {
    const char* name;
    std::vector<IndexEntry> entries;  // the last one is refused
    const char* message;
};

const BadInput kBadInputs[] = {
    {"KeyOutOfOrder", {{{0x7F, 2}, {5, 0}}, {{0x7F, 1}, {5, 1}}}, "索引项未排序或重复"},
    {"RowOutOfOrder", {{{0x7F, 1}, {5, 3}}, {{0x7F, 1}, {5, 2}}}, "索引项未排序或重复"},
    {"LongerKeyBeforeItsPrefix", {{{0x7F, 1}, {5, 0}}, {{0x7F}, {5, 1}}}, "索引项未排序或重复"},
    {"Duplicate", {{{0x7F, 1}, {5, 0}}, {{0x7F, 1}, {5, 0}}}, "索引项未排序或重复"},
    {"KeyTooLong", {{{0x7F, 1}, {5, 0}}, {Bytes(1801, 0x7F), {5, 1}}}, "索引键过长"},
};

void PrintTo(const BadInput& bad, std::ostream* os) { *os << bad.name; }

class RefusedEntries : public testing::TestWithParam<BadInput> {};

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidArgument);
        return e.what();
    }
    return "(no error)";
}

// The refused entry takes no page and writes nothing; the tree then holds
// exactly the entries accepted before it.
TEST_P(RefusedEntries, AreRefusedBeforeAnyPageIsTaken) {
    const BadInput& bad = GetParam();
    MemoryPageSink sink(kJet4PageSize);
    PageAllocator allocator(kFirstFree);
    IndexTreeWriter writer(kOwner, allocator, sink);
    const std::vector<IndexEntry> accepted(bad.entries.begin(), bad.entries.end() - 1);
    for (const IndexEntry& e : accepted) writer.Add(e.key, e.row);
    const IndexEntry& refused = bad.entries.back();
    const std::string message = MessageOf([&] { writer.Add(refused.key, refused.row); });
    EXPECT_NE(message.find(bad.message), std::string::npos) << message;
    EXPECT_EQ(allocator.Next(), kFirstFree);
    EXPECT_EQ(sink.PageCount(), 0u);

    Written w;
    w.built = writer.Finish();
    w.allocatorNext = allocator.Next();
    w.bytes = sink.TakeBytes();
    ExpectConsecutivePages(w);
    ExpectReadsBack(w, accepted, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedEntries, testing::ValuesIn(kBadInputs),
                         [](const auto& p) { return std::string(p.param.name); });

// Refused entries offered mid-stream, among them at the entry that starts the
// second leaf, change nothing: the tree is the one recorded without them.
TEST(IndexTreeWriter, RefusedEntriesLeaveNoTrace) {
    const Shape& shape = kShapes[4];  // TwoLevels: ten leaves
    const std::vector<IndexEntry> entries = SortedEntries(shape);
    size_t refusals = 0;
    const Written w = WriteInto([&](PageAllocator& a, PageSink& s) {
        IndexTreeWriter writer(kOwner, a, s);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i == 2 || i == 516 || i == 517 || i == 3001) {
                const IndexEntry& previous = entries[i - 1];
                const std::pair<IndexEntry, const char*> bad[] = {
                    {previous, "索引项未排序或重复"},
                    {entries[i - 2], "索引项未排序或重复"},
                    {{Bytes(1801, 0xFF), previous.row}, "索引键过长"},
                };
                for (const auto& [entry, message] : bad) {
                    const std::string got = MessageOf([&] { writer.Add(entry.key, entry.row); });
                    EXPECT_NE(got.find(message), std::string::npos) << "before entry " << i << ": " << got;
                    ++refusals;
                }
            }
            writer.Add(entries[i].key, entries[i].row);
        }
        return writer.Finish();
    });
    EXPECT_EQ(refusals, 12u);
    EXPECT_EQ(Fnv1a(w.bytes), shape.pagesHash);
    ExpectReadsBack(w, entries, shape.levels);
}

TEST(IndexTreeWriter, RefusesAPageTakenByAnotherWriterMidTree) {
    // A leaf names the page after it as its sibling before that page is
    // taken; another user of the allocator would break the chain silently.
    const std::vector<IndexEntry> entries = SortedEntries(kShapes[4]);  // several leaves
    MemoryPageSink sink(kJet4PageSize);
    PageAllocator allocator(kFirstFree);
    IndexTreeWriter writer(kOwner, allocator, sink);
    bool leafWritten = false;
    EXPECT_THROW(
        {
            for (const IndexEntry& e : entries) {
                writer.Add(e.key, e.row);
                if (!leafWritten && allocator.Next() != kFirstFree) {
                    leafWritten = true;
                    allocator.Allocate();
                }
            }
        },
        std::logic_error);
    EXPECT_TRUE(leafWritten);
}

// Keys sort before their extensions whatever the row pointers, so the last
// entry of a page can share more with the first than the ones between do:
// here the longer key continues with the first entry's row pointer bytes.
// The page prefix must not reach past what the middle entries share.
TEST(IndexTreeWriter, PrefixStopsWhereAMiddleEntryDiffers) {
    const Bytes key{0x7F, 0x41};
    Bytes extended = key;
    extended.insert(extended.end(), {0x00, 0x00, 0x05, 0x00, 0x41});  // row pointer 5/0, then more
    const std::vector<IndexEntry> entries{
        {key, {5, 0}}, {key, {6, 0}}, {key, {0x010000, 1}}, {extended, {7, 0}}, {extended, {7, 1}}};
    ASSERT_TRUE(std::is_sorted(entries.begin(), entries.end(), IndexEntryLess));
    const Written w = WriteInto([&](PageAllocator& a, PageSink& s) { return WriteTree(entries, a, s); });
    ExpectReadsBack(w, entries, 1);
}

TEST(IndexTreeWriter, RefusesUseAfterFinish) {
    MemoryPageSink sink(kJet4PageSize);
    PageAllocator allocator(kFirstFree);
    IndexTreeWriter writer(kOwner, allocator, sink);
    writer.Add(Bytes{0x7F, 1}, RowPointer{5, 0});
    writer.Finish();
    EXPECT_THROW(writer.Add(Bytes{0x7F, 2}, RowPointer{5, 0}), std::logic_error);
    EXPECT_THROW(writer.Finish(), std::logic_error);
}

}  // namespace
}  // namespace jet::test
