// Decoding single index pages: prefix compression, Jet 3 and Jet 4 headers,
// and refusal of pages whose offsets do not fit.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "jet/core/error.h"
#include "jet/index/index_page_decoder.h"
#include "tests/jet_index/index_page_fixture.h"

namespace jet::testing {
namespace {

Format FormatOf(JetVersion v) { return Format{v, PageSizeOf(v), 1252}; }

// The damage test searches error messages for these three strings, so a change here must be
// repeated there.
const IndexLocation kWhere{"fixture.mdb", "Orders", "PrimaryKey"};

struct ExpectedEntry {
    Bytes key;
    RowPointer row;
    PageNumber child = 0;
};

// The shape serves twice: MakeIndexPage builds the page from it, and the test expects the decoded
// header fields to equal it.
struct DecodeCase {
    std::string name;
    JetVersion version;
    PageSpec shape;
    std::vector<ExpectedEntry> expected;
};

// Five key bytes plus a four-byte row pointer (three for the page, one for the row) make a 9-byte
// leaf entry.
const Bytes kKey{0x7F, 0x00, 0x00, 0x00, 0x05};

// Three entries with one key: the shared prefix (7 bytes) runs into the row
// pointers, so later entries are stored as 2 bytes.
PageSpec SharedKeyLeaf() {
    PageSpec s;
    // Seven bytes cover the 5-byte key and the upper two bytes of the page number, which are 00 01
    // for both 0x100 and 0x101. The second entry keeps 00 04 and the third keeps 01 00.
    s.prefix = 7;
    s.entries = {LeafEntry(kKey, 0x100, 3), LeafEntry(kKey, 0x100, 4), LeafEntry(kKey, 0x101, 0)};
    return s;
}

// A node page as Access writes it: level byte 1, prefix 0, last child in the tail.
PageSpec NodeWithTail() {
    PageSpec s;
    s.type = index_page::kNodePageType;
    s.level = 1;
    // Page 9 appears in no entry, so Children() must append it and give 7, 8, 9.
    s.childTail = 9;
    s.entries = {NodeEntry({0x7F, 0x10}, 0x20, 1, 7), NodeEntry({0x7F, 0x20}, 0x21, 2, 8)};
    return s;
}

// With no first entry to take a prefix from, a nonzero prefix length must not count as damage: the
// decoder has to return no entries and still report 4.
PageSpec EmptyLeafWithStalePrefix() {
    PageSpec s;
    s.prefix = 4;
    return s;
}

std::vector<ExpectedEntry> SharedKeyEntries() {
    return {{kKey, {0x100, 3}}, {kKey, {0x100, 4}}, {kKey, {0x101, 0}}};
}

std::vector<DecodeCase> DecodeCases() {
    std::vector<ExpectedEntry> node{{{0x7F, 0x10}, {0x20, 1}, 7}, {{0x7F, 0x20}, {0x21, 2}, 8}};
    return {
        {"Jet4PrefixIntoRowPointer", JetVersion::Jet4, SharedKeyLeaf(), SharedKeyEntries()},
        {"Jet3PrefixIntoRowPointer", JetVersion::Jet3, SharedKeyLeaf(), SharedKeyEntries()},
        // Byte 0x15 = 1 follows the one-byte Jet 3 prefix: read as 16 bits it would be 256.
        {"Jet3NodeLevelByteIsNotPrefix", JetVersion::Jet3, NodeWithTail(), node},
        {"Jet4Node", JetVersion::Jet4, NodeWithTail(), node},
        {"Jet4EmptyLeafStalePrefix", JetVersion::Jet4, EmptyLeafWithStalePrefix(), {}},
    };
}

class DecodeIndexPageCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeIndexPageCases, RebuildsFullEntriesAndHeader) {
    const DecodeCase& c = GetParam();
    const Bytes bytes = MakeIndexPage(c.version, c.shape);
    const IndexPage page = DecodeIndexPage(bytes, FormatOf(c.version), 5, kWhere);
    EXPECT_EQ(page.IsLeaf(), c.shape.type == index_page::kLeafPageType);
    EXPECT_EQ(page.prefixLength, c.shape.prefix);
    EXPECT_EQ(page.level, c.shape.level);
    EXPECT_EQ(page.childTail, c.shape.childTail);
    EXPECT_EQ(page.owner, c.shape.owner);
    // A wrong count must stop the test here, since the loop below indexes page.entries by the
    // expected count.
    ASSERT_EQ(page.entries.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(page.entries[i].key, c.expected[i].key) << "entry " << i;
        EXPECT_EQ(page.entries[i].row, c.expected[i].row) << "entry " << i;
        EXPECT_EQ(page.entries[i].child, c.expected[i].child) << "entry " << i;
    }
    if (!page.IsLeaf()) {
        std::vector<PageNumber> children;
        for (const ExpectedEntry& e : c.expected) children.push_back(e.child);
        children.push_back(c.shape.childTail);
        EXPECT_EQ(page.Children(), children);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, DecodeIndexPageCases, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& tested) { return tested.param.name; });

// The page is built by a function of the version because the offsets to damage come from that
// version's layout.
struct DamageCase {
    std::string name;
    JetVersion version;
    std::function<Bytes(JetVersion)> page;
};

Bytes WithMaskBit(JetVersion v, size_t bit) {
    PageSpec s;
    s.entries = {LeafEntry(kKey, 1, 0)};
    Bytes page = MakeIndexPage(v, s);
    const index_page::Layout& layout = index_page::LayoutFor(v);
    // Bit n of the mask says that an entry ends n bytes into the entry area, lowest bit first. The
    // 9-byte entry sets bit 9, which is value 0x02 in mask byte 1; the added bit claims a second
    // entry that ends at offset `bit`.
    page[layout.entryMask + bit / 8] |= static_cast<uint8_t>(1U << (bit % 8));
    return page;
}

std::vector<DamageCase> DamageCases() {
    // The mask has a few more bits than the entry area has bytes.
    auto pastPage = [](JetVersion v) { return WithMaskBit(v, index_page::LayoutFor(v).maxEntryBytes + 1); };
    auto longPrefix = [](JetVersion v) {
        PageSpec s;
        s.entries = {LeafEntry(kKey, 1, 0), LeafEntry(kKey, 1, 1)};
        Bytes page = MakeIndexPage(v, s);
        const index_page::Layout& layout = index_page::LayoutFor(v);
        // Writing the low byte is enough for the two-byte Jet 4 field too, because MakeIndexPage
        // left the whole field zero.
        page[layout.prefixLength] = 12;  // the first entry has 9 bytes
        return page;
    };
    // Three bytes cannot hold even the four-byte row pointer.
    auto shortLeafEntry = [](JetVersion v) {
        PageSpec s;
        s.entries = {Bytes{0x7F, 0x00, 0x01}};
        return MakeIndexPage(v, s);
    };
    // One key byte and a row pointer give 5 bytes, while a node entry needs 8 for its row pointer
    // and child alone.
    auto shortNodeEntry = [](JetVersion v) {
        PageSpec s;
        s.type = index_page::kNodePageType;
        s.entries = {LeafEntry({0x7F}, 1, 0)};  // no room for the child pointer
        return MakeIndexPage(v, s);
    };
    auto dataPage = [](JetVersion v) {
        // The page is otherwise a well-formed empty leaf, so the type byte is the one reason to
        // refuse it.
        Bytes page = MakeIndexPage(v, PageSpec{});
        page[0] = 0x01;
        return page;
    };
    std::vector<DamageCase> cases;
    for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4}) {
        const std::string tag = v == JetVersion::Jet3 ? "Jet3" : "Jet4";
        cases.push_back({tag + "EntryEndsPastPage", v, pastPage});
        cases.push_back({tag + "PrefixLongerThanFirstEntry", v, longPrefix});
        cases.push_back({tag + "LeafEntryWithoutRowPointer", v, shortLeafEntry});
        cases.push_back({tag + "NodeEntryWithoutChild", v, shortNodeEntry});
        cases.push_back({tag + "NotAnIndexPage", v, dataPage});
    }
    return cases;
}

class DamagedIndexPages : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedIndexPages, AreRefusedNamingTableIndexAndPage) {
    const DamageCase& c = GetParam();
    const Bytes bytes = c.page(c.version);
    try {
        DecodeIndexPage(bytes, FormatOf(c.version), 17, kWhere);
        FAIL() << "decoded a damaged page";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
        const std::string message = e.what();
        EXPECT_NE(message.find("fixture.mdb"), std::string::npos) << message;
        EXPECT_NE(message.find("Orders"), std::string::npos) << message;
        EXPECT_NE(message.find("PrimaryKey"), std::string::npos) << message;
        // The text means "page 17", the number passed to the decoder above. The characters around
        // it keep 17 from matching inside a longer number.
        EXPECT_NE(message.find("第 17 页"), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, DamagedIndexPages, ::testing::ValuesIn(DamageCases()),
                         [](const auto& tested) { return tested.param.name; });

TEST(DecodeIndexPage, RefusesASpanOfTheWrongSize) {
    // A Jet 3 page has 2048 bytes and a Jet 4 page 4096, so the span has to be refused by its size
    // before Jet 4 offsets are applied to it.
    const Bytes jet3Page = MakeIndexPage(JetVersion::Jet3, PageSpec{});
    EXPECT_THROW(DecodeIndexPage(jet3Page, FormatOf(JetVersion::Jet4), 3, kWhere), Error);
}

}  // namespace
}  // namespace jet::testing
