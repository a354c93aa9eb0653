// Property blobs: decoding both forms into typed properties, encoding the
// Jet 4 form, and refusing blobs whose lengths do not add up.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "jet/catalog/property_map.h"
#include "jet/core/error.h"

namespace jet::testing {
namespace {

// Builds blobs field by field so that each test shows its bytes' structure.
class BlobBuilder {
public:
    // The magic is four bytes long: a three-letter literal supplies its closing NUL as the fourth.
    // A shorter literal would be read past its end.
    explicit BlobBuilder(const char* magic) { bytes_.insert(bytes_.end(), magic, magic + 4); }

    // A block: kind and body; the length is filled in.
    BlobBuilder& Block(uint16_t kind, const Bytes& body) {
        // The stored length counts its own four bytes and the two of the kind, so a body of 10
        // bytes is written with length 16.
        U32(bytes_, 6 + body.size());
        U16(bytes_, kind);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        return *this;
    }
    Bytes Done() const { return bytes_; }

    // Each name is a two-byte count of bytes, not characters, followed by the name without a
    // terminator. A name's position in the list is the index that records use to refer to it.
    static Bytes Pool(const std::vector<Bytes>& names) {
        Bytes body;
        for (const Bytes& n : names) {
            U16(body, n.size());
            body.insert(body.end(), n.begin(), n.end());
        }
        return body;
    }
    // The leading length covers itself, the name's size field and the name, but not the records
    // after it. An empty name gives 6, and "Name" in UTF-16 gives 6 + 8 = 14.
    static Bytes Group(const Bytes& name, const std::vector<Bytes>& records) {
        Bytes body;
        U32(body, 6 + name.size());
        U16(body, name.size());
        body.insert(body.end(), name.begin(), name.end());
        for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
        return body;
    }
    // The size is stored twice: once for the whole record, including its 8 bytes of header, and
    // once for the data alone. A 16-byte GUID gives 24 and 16, and a decoder can check one against
    // the other.
    static Bytes Record(uint8_t flags, uint8_t type, uint16_t nameIndex, const Bytes& data) {
        Bytes r;
        U16(r, 8 + data.size());
        r.push_back(flags);
        r.push_back(type);
        U16(r, nameIndex);
        U16(r, data.size());
        r.insert(r.end(), data.begin(), data.end());
        return r;
    }

private:
    // Low byte first. Bits above the sixteenth are dropped, so names and records must stay below
    // 65536 bytes.
    static void U16(Bytes& b, size_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void U32(Bytes& b, size_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    Bytes bytes_;
};

Bytes Utf16(const std::u16string& s) {
    Bytes b;
    // Code units are written low byte first with no terminator, and a surrogate pair stays two
    // units.
    for (char16_t c : s) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    return b;
}

Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

const Format kJet4{JetVersion::Jet4, kJet4PageSize, 936};
const Format kJet3Chinese{JetVersion::Jet3, kJet3PageSize, 936};

// Raw type bytes for the hand-built records, so the blobs do not depend on the numeric values of
// ColumnType.
constexpr uint8_t kBool = 0x01, kInt = 0x03, kLong = 0x04, kBinary = 0x09, kText = 0x0A;
const Bytes kGuid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const Bytes kNameInGbk{0xC3, 0xFB, 0xB3, 0xC6};  // 名称 in code page 936

// An object group (a GUID) and a column group "Name" with a caption, a
// required flag and a column width stored in 4 bytes, as Access writes it.
Bytes Jet4Blob() {
    // Records name their property by pool index, so the order of the pool and the third argument
    // of Record must be changed together. The width bytes 40 06 00 00 are 0x0640, or 1600. The
    // damage cases further down count their offsets from this layout: the pool must stay the first
    // block and the unnamed object group the second.
    return BlobBuilder("MR2")
        .Block(kPropertyNamePool,
               BlobBuilder::Pool({Utf16(u"GUID"), Utf16(u"Caption"), Utf16(u"Required"), Utf16(u"ColumnWidth")}))
        .Block(kPropertyGroupObject, BlobBuilder::Group({}, {BlobBuilder::Record(0, kBinary, 0, kGuid)}))
        .Block(kPropertyGroupColumn, BlobBuilder::Group(Utf16(u"Name"), {
                                         BlobBuilder::Record(0, kText, 1, Utf16(u"名称")),
                                         BlobBuilder::Record(kPropertyFlagEngine, kBool, 2, {0x01}),
                                         BlobBuilder::Record(0, kInt, 3, {0x40, 0x06, 0, 0}),
                                     }))
        .Done();
}

// The same properties in the Jet 3 form: names and text in code page 936.
Bytes Jet3Blob() {
    // Flags, types, indexes and block order must match Jet4Blob() exactly, because the test
    // encodes what it decodes from here and expects those very bytes. Only the magic and the
    // encoding of names and text differ.
    return BlobBuilder("KKD")
        .Block(kPropertyNamePool,
               BlobBuilder::Pool({Ascii("GUID"), Ascii("Caption"), Ascii("Required"), Ascii("ColumnWidth")}))
        .Block(kPropertyGroupObject, BlobBuilder::Group({}, {BlobBuilder::Record(0, kBinary, 0, kGuid)}))
        .Block(kPropertyGroupColumn, BlobBuilder::Group(Ascii("Name"), {
                                         BlobBuilder::Record(0, kText, 1, kNameInGbk),
                                         BlobBuilder::Record(kPropertyFlagEngine, kBool, 2, {0x01}),
                                         BlobBuilder::Record(0, kInt, 3, {0x40, 0x06, 0, 0}),
                                     }))
        .Done();
}

// The format is what the decoder is told about the file, while the form is what it should report
// about the blob. The blob is held as a function, so it is built when the test runs.
struct FormCase {
    std::string name;
    std::function<Bytes()> blob;
    Format format;
    JetVersion form;
};

class BothForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(BothForms, DecodeToTypedPropertiesAndEncodeToTheJet4Form) {
    const FormCase& c = GetParam();
    const PropertyMap map = DecodePropertyMap(c.blob(), c.format, "表“T”");
    EXPECT_EQ(map.sourceForm, c.form);
    // The pool keeps its stored order, which the byte comparison at the end also depends on.
    EXPECT_EQ(map.names, (std::vector<std::u16string>{u"GUID", u"Caption", u"Required", u"ColumnWidth"}));
    // The GUID belongs to the unnamed object group and is found through the map itself. Column
    // properties are reached through their named group.
    ASSERT_NE(map.Find(u"GUID"), nullptr);
    EXPECT_EQ(map.Find(u"GUID")->Decoded(), Value(kGuid));
    const PropertyGroup* column = map.Column(u"Name");
    ASSERT_NE(column, nullptr);
    ASSERT_NE(column->Find(u"Caption"), nullptr);
    EXPECT_EQ(column->Find(u"Caption")->Decoded(), Value(std::u16string(u"名称")));
    ASSERT_NE(column->Find(u"Required"), nullptr);
    EXPECT_EQ(column->Find(u"Required")->Decoded(), Value(true));
    EXPECT_EQ(column->Find(u"Required")->flags, kPropertyFlagEngine);
    // An INT property stored in 4 bytes keeps all 4.
    ASSERT_NE(column->Find(u"ColumnWidth"), nullptr);
    EXPECT_EQ(column->Find(u"ColumnWidth")->Decoded(), Value(int32_t{1600}));
    // A column without properties has no group, and the lookup returns null instead of failing.
    EXPECT_EQ(map.Column(u"Other"), nullptr);

    // Both forms must give the same Jet 4 bytes, including the engine flag and the four-byte width
    // of the INT property. A value narrowed to its type's usual two bytes would fail here.
    EXPECT_EQ(EncodePropertyMap(map), Jet4Blob());
}

INSTANTIATE_TEST_SUITE_P(Forms, BothForms,
                         ::testing::Values(FormCase{"Jet4", Jet4Blob, kJet4, JetVersion::Jet4},
                                           FormCase{"Jet3CodePage936", Jet3Blob, kJet3Chinese, JetVersion::Jet3}),
                         [](const auto& tested) { return tested.param.name; });

TEST(EncodePropertyMap, AddsNamesMissingFromThePool) {
    PropertyMap map;
    // The pool knows only Caption, while the group lists Description first. The missing name must
    // go at the end: Caption keeps index 0 and Description gets 1. Putting it in front would shift
    // the index of every name already in the pool.
    map.names = {u"Caption"};
    PropertyGroup object;
    object.properties.push_back(Property::Make(u"Description", ColumnType::Text, std::u16string(u"说明")));
    object.properties.push_back(Property::Make(u"Caption", ColumnType::Text, std::u16string(u"c")));
    map.groups.push_back(object);
    const PropertyMap again = DecodePropertyMap(EncodePropertyMap(map), kJet4, "");
    EXPECT_EQ(again.names, (std::vector<std::u16string>{u"Caption", u"Description"}));
    ASSERT_NE(again.Find(u"Description"), nullptr);
    EXPECT_EQ(again.Find(u"Description")->Decoded(), Value(std::u16string(u"说明")));
    EXPECT_EQ(again.Find(u"Caption")->Decoded(), Value(std::u16string(u"c")));
}

// The stored size is given apart from the value, because a round trip alone would not notice a
// value kept in the wrong width.
struct MadeValue {
    std::string name;
    ColumnType type;
    Value value;
    size_t storedSize;
};

class MadeProperties : public ::testing::TestWithParam<MadeValue> {};

TEST_P(MadeProperties, DecodeToTheValueTheyWereMadeFrom) {
    const MadeValue& c = GetParam();
    // No pool or blob is involved here: Make turns the value into data bytes and Decoded reads
    // them back by type. The seven characters of the text case take 14 bytes, so text is stored as
    // UTF-16 without a terminator.
    const Property p = Property::Make(u"P", c.type, c.value);
    EXPECT_EQ(p.data.size(), c.storedSize);
    EXPECT_EQ(p.Decoded(), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MadeProperties,
    ::testing::Values(MadeValue{"BooleanFalse", ColumnType::Boolean, false, 1},
                      MadeValue{"BooleanTrue", ColumnType::Boolean, true, 1},
                      MadeValue{"Byte", ColumnType::Byte, uint8_t{200}, 1},
                      MadeValue{"Integer", ColumnType::Integer, int16_t{-2}, 2},
                      MadeValue{"Long", ColumnType::Long, int32_t{-70000}, 4},
                      MadeValue{"Currency", ColumnType::Currency, Currency{-123456789}, 8},
                      MadeValue{"Single", ColumnType::Single, 1.5F, 4},
                      MadeValue{"Double", ColumnType::Double, -0.25, 8},
                      MadeValue{"Date", ColumnType::DateTime, DateTime{40000.5}, 8},
                      MadeValue{"Guid", ColumnType::Guid, Guid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, 16},
                      MadeValue{"Text", ColumnType::Text, std::u16string(u"中文 text"), 14},
                      MadeValue{"Binary", ColumnType::Binary, Bytes{0, 1, 2}, 3}),
    [](const auto& tested) { return tested.param.name; });

struct Damage {
    std::string name;
    std::function<Bytes()> blob;
};

// The blob is taken by value, so the caller's copy stays whole. Just two bytes are replaced, low
// byte first. That is enough for the four-byte block length too, as its upper half is zero in
// blobs this small. Both positions must lie inside the blob.
Bytes WithLength(Bytes blob, size_t at, uint16_t value) {
    blob[at] = static_cast<uint8_t>(value);
    blob[at + 1] = static_cast<uint8_t>(value >> 8);
    return blob;
}

// Offsets in Jet4Blob(): pool block at 4; first group block after it.
size_t FirstGroupOffset() { return 4 + (Jet4Blob()[4] | (Jet4Blob()[5] << 8)); }

std::vector<Damage> Damages() {
    // Each case breaks one rule and leaves the rest intact. Counted from the first group block,
    // the block header takes 6 bytes and the group length 4, so the name length is at 10, the
    // first record's length at 12 and its name index at 16. The record is really 24 bytes long,
    // not 30, and the pool has indexes 0 to 3, so 4 is the first one outside.
    return {
        {"NotAPropertyBlob", [] { return Ascii(std::string("XYZ\0abc", 7)); }},
        {"ShorterThanItsMagic", [] { return Ascii("MR"); }},
        {"CutInsideABlock",
         [] {
             Bytes b = Jet4Blob();
             b.pop_back();
             return b;
         }},
        {"BlockLengthBelowItsHeader", [] { return WithLength(Jet4Blob(), 4, 3); }},
        {"BlockHeaderCut",
         [] {
             Bytes b = Jet4Blob();
             // Two bytes are too few for a block header, which needs four for the length and two
             // for the kind.
             b.insert(b.end(), {0x08, 0x00});
             return b;
         }},
        {"GroupNameLengthDisagrees", [] { return WithLength(Jet4Blob(), FirstGroupOffset() + 10, 7); }},
        {"RecordLengthDisagrees", [] { return WithLength(Jet4Blob(), FirstGroupOffset() + 12, 30); }},
        {"NameIndexOutsideThePool", [] { return WithLength(Jet4Blob(), FirstGroupOffset() + 16, 4); }},
        {"SecondNamePool",
         [] {
             Bytes b = Jet4Blob();
             const Bytes extra = BlobBuilder("MR2").Block(kPropertyNamePool, BlobBuilder::Pool({Utf16(u"x")})).Done();
             // The first four bytes are the second blob's magic. Skipping them appends one
             // well-formed block, so the blob can be refused only for having two pools.
             b.insert(b.end(), extra.begin() + 4, extra.end());
             return b;
         }},
    };
}

class DamagedBlobs : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedBlobs, AreRefusedNamingTheObject) {
    try {
        // The object name passed in has no part in the decoding; it is there so that the error can
        // say whose blob is damaged.
        DecodePropertyMap(GetParam().blob(), kJet4, "表“订单”");
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "decoded a damaged blob";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
        EXPECT_NE(std::string(e.what()).find("表“订单”"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Blobs, DamagedBlobs, ::testing::ValuesIn(Damages()),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace jet::testing
