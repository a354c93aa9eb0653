// Walking hand-made B-trees: key order across node pages and the child tail,
// and refusal of trees whose page links are cyclic, too deep or inconsistent.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "jet/core/error.h"
#include "jet/index/index_reader.h"
#include "jet/io/file_page_source.h"
#include "tests/jet_index/index_page_fixture.h"

namespace jet::testing {
namespace {

// Leaf and Node stamp this owner on their pages and the tests pass it to the reader, so a page
// with another owner counts as foreign.
constexpr uint32_t kOwner = 2;
const IndexLocation kWhere{"tree.mdb", "Customers", "Name"};

Format FormatOf(JetVersion v) { return Format{v, PageSizeOf(v), 1252}; }

Bytes Key(uint8_t k) { return {0x7F, k}; }

PageSpec Leaf(std::vector<uint8_t> keys, uint32_t previous, uint32_t next) {
    PageSpec s;
    s.owner = kOwner;
    s.previous = previous;
    s.next = next;
    // The row pointer is derived from the key, so a test can check it without a table: key 3
    // points to page 0x43, row 3.
    for (uint8_t k : keys) s.entries.push_back(LeafEntry(Key(k), 0x40 + k, k));
    // With prefix 1 the second entry of a leaf holding keys 1 and 2 is stored as 02 00 00 42 02.
    // Leaves with fewer than two entries have nothing to share and keep prefix 0.
    if (s.entries.size() > 1) s.prefix = 1;  // every key starts with the 0x7F flag
    return s;
}

// A node over `children` (last one in the tail); each entry repeats the
// child's last key, as the builder writes it.
PageSpec Node(const std::vector<std::pair<uint32_t, uint8_t>>& childAndLastKey, uint32_t tail) {
    PageSpec s;
    s.type = index_page::kNodePageType;
    s.owner = kOwner;
    // The level is 1 at whatever depth the node is placed, including every node of DeepChain.
    s.level = 1;
    s.childTail = tail;
    for (auto [child, k] : childAndLastKey) s.entries.push_back(NodeEntry(Key(k), 0x40 + k, k, child));
    return s;
}

// Page 1 = root node over leaves 2, 3 and (tail) 4; keys 1..7.
std::vector<PageSpec> TwoLevelTree() {
    // The empty first element stands for page 0, so that a vector index equals a page number. In
    // the root, {3, 5} means that child page 3 ends with key 5. Sibling links run 2, 3, 4 and
    // back, with 0 at both ends.
    return {PageSpec{}, Node({{2, 2}, {3, 5}}, 4), Leaf({1, 2}, 0, 3), Leaf({3, 4, 5}, 2, 4), Leaf({6, 7}, 3, 0)};
}

std::unique_ptr<PageSource> PagesOf(JetVersion v, const std::vector<PageSpec>& specs) {
    std::vector<Bytes> pages;
    // The spec for page 0 is ignored and MakeImage leaves that page as zeros.
    for (size_t n = 0; n < specs.size(); ++n) pages.push_back(n == 0 ? Bytes{} : MakeIndexPage(v, specs[n]));
    return MemoryPages(MakeImage(v, pages), PageSizeOf(v), {}, "tree.mdb");
}

class ValidTree : public ::testing::TestWithParam<JetVersion> {};

TEST_P(ValidTree, YieldsEveryLeafEntryInKeyOrderAndItsShape) {
    const JetVersion v = GetParam();
    auto pages = PagesOf(v, TwoLevelTree());
    std::vector<uint8_t> keys;
    std::vector<PageNumber> leafOfEntry;
    for (IndexReader r(*pages, FormatOf(v), 1, kWhere, kOwner); r.Next();) {
        // The size must be checked first because the lines below read the key's second byte.
        ASSERT_EQ(r.Key().size(), 2U);
        keys.push_back(r.Key()[1]);
        EXPECT_EQ(r.Row(), (RowPointer{0x40U + r.Key()[1], r.Key()[1]}));
        leafOfEntry.push_back(r.LeafPage());
    }
    EXPECT_EQ(keys, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    // Leaf 4 hangs only from the child tail, so its two entries prove that the tail is visited,
    // and visited last.
    EXPECT_EQ(leafOfEntry, (std::vector<PageNumber>{2, 2, 3, 3, 3, 4, 4}));

    const IndexTree tree = ReadIndexTree(*pages, FormatOf(v), 1, kWhere, kOwner);
    ASSERT_EQ(tree.levels.size(), 2U);
    ASSERT_EQ(tree.levels[0].size(), 1U);
    EXPECT_EQ(tree.levels[0][0].kind, IndexPageKind::Node);
    std::vector<PageNumber> leaves;
    for (const IndexTreePage& p : tree.levels[1]) leaves.push_back(p.number);
    EXPECT_EQ(leaves, (std::vector<PageNumber>{2, 3, 4}));
    // One node and three leaves are counted; page 0 is not part of the tree.
    EXPECT_EQ(tree.PageCount(), 4U);
}

TEST_P(ValidTree, EmptyRootLeafYieldsNothing) {
    const JetVersion v = GetParam();
    auto pages = PagesOf(v, {PageSpec{}, Leaf({}, 0, 0)});
    IndexReader r(*pages, FormatOf(v), 1, kWhere, kOwner);
    EXPECT_FALSE(r.Next());
    // Calling Next again after the end must keep returning false.
    EXPECT_FALSE(r.Next());
}

INSTANTIATE_TEST_SUITE_P(Versions, ValidTree, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4));

struct BadTree {
    std::string name;
    std::function<std::vector<PageSpec>()> pages;
    PageNumber root;
    PageNumber damagedPage;  // the page the message must name
    bool shapeAlsoRefused;   // ReadIndexTree does not follow sibling links
};

// Pages 1 to depth - 1 are nodes without entries whose tail is the following page, and the leaf is
// page `depth`. DeepChain(4) gives nodes 1, 2, 3 and leaf 4. With kMaxIndexDepth + 2, the page to
// be named is the first one beyond the bound, which is still a node.
std::vector<PageSpec> DeepChain(size_t depth) {
    std::vector<PageSpec> pages{PageSpec{}};
    for (size_t n = 1; n < depth; ++n) pages.push_back(Node({}, static_cast<uint32_t>(n + 1)));
    pages.push_back(Leaf({1}, 0, 0));
    return pages;
}

std::vector<BadTree> BadTrees() {
    return {
        {"LeafLinkedToItself", [] { return std::vector<PageSpec>{PageSpec{}, Leaf({1}, 0, 1)}; }, 1, 1, false},
        {"SiblingLinksFormACycle",
         [] {
             auto t = TwoLevelTree();
             // The last leaf now leads back to the first, and the message must name page 4, which
             // holds the bad link.
             t[4].next = 2;
             return t;
         },
         1, 4, false},
        {"SiblingLinkSkipsALeaf",
         [] {
             auto t = TwoLevelTree();
             // The root lists leaf 3 after leaf 2, but the link jumps to 4. The page to be named
             // is the skipped leaf 3, not leaf 2 whose link was changed.
             t[2].next = 4;
             return t;
         },
         1, 3, false},
        {"ChildIsItsOwnParent", [] { return std::vector<PageSpec>{PageSpec{}, Node({}, 1)}; }, 1, 1, true},
        {"SubtreeReachedTwice",
         [] {
             auto t = TwoLevelTree();
             // Page 3 is now both the second child and the tail, and no child pointer leads to
             // page 4.
             t[1] = Node({{2, 2}, {3, 5}}, 3);
             return t;
         },
         1, 3, true},
        {"TreeDeeperThanTheBound", [] { return DeepChain(kMaxIndexDepth + 2); }, 1,
         static_cast<PageNumber>(kMaxIndexDepth + 1), true},
        {"ChildPastTheEndOfFile", [] { return std::vector<PageSpec>{PageSpec{}, Node({}, 99)}; }, 1, 1, true},
        {"PageOfAnotherTable",
         [] {
             auto t = TwoLevelTree();
             t[3].owner = 7;
             return t;
         },
         1, 3, true},
        {"LeavesAtDifferentDepths",
         [] {
             // Leaf 2 lies directly under the root, while leaf 4 lies one level lower under node
             // 3. The sibling links between 2 and 4 agree, so the uneven depth is what has to be
             // noticed.
             return std::vector<PageSpec>{PageSpec{}, Node({{2, 1}}, 3), Leaf({1}, 0, 4), Node({}, 4), Leaf({2}, 2, 0)};
         },
         1, 4, true},
    };
}

class DamagedTrees : public ::testing::TestWithParam<std::tuple<BadTree, JetVersion>> {};

void ExpectDamaged(const std::function<void()>& walk, PageNumber page) {
    try {
        walk();
        ADD_FAILURE() << "walked a damaged tree";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
        const std::string message = e.what();
        EXPECT_NE(message.find("Customers"), std::string::npos) << message;
        EXPECT_NE(message.find("“Name”"), std::string::npos) << message;
        // The characters around the number make the match exact: a message about page 14 does not
        // satisfy a search for page 4.
        EXPECT_NE(message.find("第 " + std::to_string(page) + " 页"), std::string::npos) << message;
    }
}

TEST_P(DamagedTrees, AreRefusedNamingTheDamagedPage) {
    const auto& [bad, v] = GetParam();
    auto pages = PagesOf(v, bad.pages());
    ExpectDamaged(
        [&] {
            // The reader is built inside the callable, so an error counts whether the constructor
            // or Next throws it. The body is empty because only the walk matters.
            for (IndexReader r(*pages, FormatOf(v), bad.root, kWhere, kOwner); r.Next();) {
            }
        },
        bad.damagedPage);
    if (bad.shapeAlsoRefused)
        ExpectDamaged([&] { ReadIndexTree(*pages, FormatOf(v), bad.root, kWhere, kOwner); }, bad.damagedPage);
}

// Nine trees in two versions give 18 tests; the version suffix keeps their names unique.
INSTANTIATE_TEST_SUITE_P(Trees, DamagedTrees,
                         ::testing::Combine(::testing::ValuesIn(BadTrees()),
                                            ::testing::Values(JetVersion::Jet3, JetVersion::Jet4)),
                         [](const auto& tested) {
                             return std::get<0>(tested.param).name +
                                    (std::get<1>(tested.param) == JetVersion::Jet3 ? "_Jet3" : "_Jet4");
                         });

}  // namespace
}  // namespace jet::testing
