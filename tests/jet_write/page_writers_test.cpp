// The pieces the database writer assembles, each checked against the
// engine's reader: text encoding, usage maps, definitions split over pages,
// B-trees, and the file sink.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

#include "jet/core/error.h"
#include "jet/index/index_builder.h"
#include "jet/index/index_reader.h"
#include "jet/io/file_page_source.h"
#include "jet/io/page_sink.h"
#include "jet/table/data_page_writer.h"
#include "jet/coding/text_codec.h"
#include "jet/rows/row_writer.h"
#include "jet/coding/text_writer.h"
#include "jet/table/tdef_reader.h"
#include "jet/table/tdef_writer.h"
#include "jet/table/usage_map.h"
#include "jet/table/usage_map_writer.h"
#include "sample_models.h"
#include "tests/support/scratch_folder.h"

namespace jet::test {
namespace {

namespace fs = std::filesystem;
// Checks each writer in two ways: the engine's reader must give back what went in, and literal
// bytes, sizes or bits decoded by hand must match too, so an error shared by writer and reader
// still shows. The page tests follow one path: pages go into a MemoryPageSink, TakeBytes hands
// over the finished image, MemoryPages serves it, and a reader runs on it with this format. Case
// tables feed the parameterized suites, one named case per row. Only the FileSink tests open files
// on disk, inside a scratch folder.
const Format kJet4Format{JetVersion::Jet4, kJet4PageSize, 1252};

// "ff fe 61" -> bytes.
Bytes HexBytes(std::string_view hex) {
    Bytes out;
    // The step is chosen inside the loop: a space moves on by one and a digit pair by two. The
    // bound i + 1 keeps substr from starting a pair at the last character. An empty string gives
    // no bytes, which the Empty case relies on.
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Two digits, a space and the terminating zero fill the buffer exactly. The trailing space does no
// harm because both sides of a comparison pass through here, and a failed comparison then prints
// readable hex.
std::string ShowBytes(const Bytes& bytes) {
    std::string out;
    char buffer[4];
    for (uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x ", b);
        out += buffer;
    }
    return out;
}

// How a reader that takes every 00 byte after the marker as a change of run,
// wherever it stands, reads the compressed form: the way Access's own
// values can be read, and so the way some clients read every value.
std::u16string DecodeSwitchingAtEveryZero(const Bytes& stored) {
    std::u16string text;
    bool pairs = false;
    Bytes run;
    // Turns the collected run into characters under the current mode. It must run before the mode
    // flips, or the bytes would be read as the wrong kind of run. A pair is low byte first, so e1
    // 4f becomes U+4FE1.
    const auto flush = [&] {
        if (pairs)
            for (size_t i = 0; i + 1 < run.size(); i += 2) text.push_back(static_cast<char16_t>(run[i] | (run[i + 1] << 8)));
        else
            for (uint8_t b : run) text.push_back(b);
        run.clear();
    };
    // Starts past the two marker bytes in one-byte mode. For ff fe 56 49 50 00 e1 4f 6f 60 the
    // first run gives VIP, the 00 switches to pairs, and the rest gives U+4FE1 and U+606F.
    for (size_t i = 2; i < stored.size(); ++i) {
        if (stored[i] == 0x00) {
            flush();
            pairs = !pairs;
        } else {
            run.push_back(stored[i]);
        }
    }
    // The last run has no closing 00, so without this call its characters would be lost.
    flush();
    return text;
}

struct TextCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its table.
    const char* name;
    std::u16string text;
    TextCompression compression;
    const char* stored;  // hex
};

constexpr auto kText = TextCompression::TextColumn;
constexpr auto kMemo = TextCompression::Memo;

// The forms Access gives these values; the corpus re-encoding test holds the
// encoder to every compressed value of the real files as well.
const TextCase kTextCases[] = {
    {"LatinOnly", u"abc", kText, "ff fe 61 62 63"},
    {"OneCharacterStaysPlain", u"a", kText, "61 00"},
    {"TwoCharactersStayPlain", u"ab", kText, "61 00 62 00"},
    // As long as plain UTF-16: compressed in a Text column, plain in a memo.
    {"EqualLengthInATextColumn", u"VIP信息", kText, "ff fe 56 49 50 00 e1 4f 6f 60"},
    {"EqualLengthInAMemo", u"VIP信息", kMemo, "56 00 49 00 50 00 e1 4f 6f 60"},
    {"EqualLengthStartingWithPairs", u"地名1000", kText, "ff fe 00 30 57 0d 54 00 31 30 30 30"},
    {"MemoLatinOnly", u"abc", kMemo, "ff fe 61 62 63"},
    {"NotAllowed", u"hello", TextCompression::Never, "68 00 65 00 6c 00 6c 00 6f 00"},
    {"PureIdeographs", u"八骏", kText, "6b 51 8f 9a"},
    {"IdeographsBetweenTags", u"<b>你好</b>", kText, "ff fe 3c 62 3e 00 60 4f 7d 59 00 3c 2f 62 3e"},
    // A lone "(" between ideographs is a one-byte run of its own, never the
    // shorter pair 28 00 inside the run of ideographs.
    {"SingleLatinBetweenIdeographs", u"<p>中(文)</p>", kText,
     "ff fe 3c 70 3e 00 2d 4e 00 28 00 87 65 00 29 3c 2f 70 3e"},
    {"CarriageReturnLineFeed", u"line 1\r\n行\r\nline 2", kText,
     "ff fe 6c 69 6e 65 20 31 0d 0a 00 4c 88 00 0d 0a 6c 69 6e 65 20 32"},
    {"EndsInPairs", u"abcd中", kText, "ff fe 61 62 63 64 00 2d 4e"},
    {"Latin1Accents", u"café", kText, "ff fe 63 61 66 e9"},
    // A character above U+00FF whose low byte is 00 would read as a change
    // of run: the whole value stays plain.
    {"LowByteZeroIdeograph", u"text 一 text", kText,
     "74 00 65 00 78 00 74 00 20 00 00 4e 20 00 74 00 65 00 78 00 74 00"},
    {"LowByteZeroLatinExtended", u"abcĀdef", kText, "61 00 62 00 63 00 00 01 64 00 65 00 66 00"},
    {"Empty", u"", kText, ""},
};

class TextEncoding : public testing::TestWithParam<TextCase> {};

TEST_P(TextEncoding, GivesTheFormAccessWrites) {
    const TextCase& c = GetParam();
    // The stored bytes are compared before decoding, because a value in the wrong form could still
    // decode to the right text.
    const Bytes stored = EncodeJet4Text(c.text, c.compression);
    EXPECT_EQ(ShowBytes(stored), ShowBytes(HexBytes(c.stored)));
    EXPECT_EQ(DecodeJet4Text(stored), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextEncoding, testing::ValuesIn(kTextCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TextEncoding, FullLengthTextColumnValues) {
    // 255 one-byte characters take 2 + 255 = 257 bytes, against 510 plain. The same number of
    // ideographs would need the marker, a switch byte and 510 bytes of pairs, 513 in all, so they
    // must stay plain.
    const std::u16string latin(255, u'x');
    Bytes expected{0xFF, 0xFE};
    expected.insert(expected.end(), 255, 'x');
    EXPECT_EQ(EncodeJet4Text(latin, kText), expected);
    const std::u16string ideographs(255, u'中');
    EXPECT_EQ(EncodeJet4Text(ideographs, kText), EncodeUtf16Le(ideographs));
}

// Every text of up to 6 characters over letters that fit one byte, only a
// pair, or neither: the stored form decodes back both in our reader and in
// one that changes run at every 00 byte, and appends after existing bytes
// unchanged.
TEST(TextEncodingExhaustive, EveryFormReadsBackInEitherReadingOfTheRuns) {
    // U+0061, U+00E9 and the carriage return fit one byte. U+4E2D and U+0141 need a pair. U+0100
    // has a low byte of 00, which would read as a change of run. Six letters at lengths 0 to 6
    // give 55987 texts, each tried in both compressions.
    const char16_t letters[] = {u'a', u'\u00E9', u'\u4E2D', u'\u0141', u'\u0100', u'\r'};
    for (size_t length = 0; length <= 6; ++length) {
        // Used as a counter in base 6 with the lowest digit first; each digit picks one letter.
        std::vector<size_t> digits(length, 0);
        for (;;) {
            std::u16string text;
            for (size_t d : digits) text.push_back(letters[d]);
            std::string shown;
            for (char16_t c : text) shown += " U+" + std::to_string(static_cast<unsigned>(c));
            for (TextCompression compression : {kText, kMemo}) {
                const Bytes stored = EncodeJet4Text(text, compression);
                ASSERT_EQ(DecodeJet4Text(stored), text) << "text (decimal code points):" << shown;
                // None of the letters is U+FEFF, so plain UTF-16 here cannot begin with these two
                // bytes and their presence proves the compressed form.
                if (stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE) {
                    // Compression may break even in a Text column, but a memo has to get shorter,
                    // hence the stricter check below.
                    ASSERT_LE(stored.size(), 2 * text.size()) << shown;
                    if (compression == kMemo) {
                        ASSERT_LT(stored.size(), 2 * text.size()) << shown;
                    }
                    ASSERT_EQ(DecodeSwitchingAtEveryZero(stored), text) << shown;
                }
                // The two leading bytes stand for data already in a row. The encoding must not
                // depend on them, for example by taking its offsets from the start of the buffer.
                Bytes appended{0x11, 0x22};
                AppendJet4Text(appended, text, compression);
                ASSERT_EQ(Bytes(appended.begin() + 2, appended.end()), stored);
            }
            // Adds one with carry: a digit that reaches 6 returns to 0 and the next one goes up,
            // so {5, 0} becomes {0, 1}. When the carry runs past the last digit, as from {5, 5},
            // the length is done. Length 0 ends here after its single empty text.
            size_t at = 0;
            while (at < length && ++digits[at] == std::size(letters)) digits[at++] = 0;
            if (at == length) break;
        }
    }
}

struct MemoCase {
    const char* name;
    std::u16string text;
    bool columnAllowsCompression;
    // Bytes the row can still spare, held against the plain length. With 40 left, 32 Latin letters
    // go to an LVAL row because they are 64 bytes plain, though compressed they would take only
    // 34.
    size_t inlineBudget;
    LongValueForm form;
    bool compressed;
};

// The lengths sit on both sides of a limit: 32 characters are 64 bytes of UTF-16 and 33 are 66,
// while 1908 are 3816 and 1909 are 3818.
const std::u16string kLatin32(32, u'm');
const std::u16string kLatin33(33, u'm');
const std::u16string kIdeographs32(32, u'中');
const std::u16string kLatin1908(1908, u'm');
const std::u16string kLatin1909(1909, u'm');

// Access places a memo by the length of its plain UTF-16 (64 bytes in the
// row, 3816 on one LVAL row) and only then decides whether it is compressed
// there: always in the row, on one LVAL row only where the column allows it,
// never in a chain.
const MemoCase kMemoCases[] = {
    {"InlineCompressedOnAnyColumn", kLatin32, false, 4000, LongValueForm::Inline, true},
    {"InlineIdeographsPlain", kIdeographs32, true, 4000, LongValueForm::Inline, false},
    {"PastTheInlineLimitOnAPlainColumn", kLatin33, false, 4000, LongValueForm::SinglePage, false},
    {"PastTheInlineLimitOnACompressingColumn", kLatin33, true, 4000, LongValueForm::SinglePage, true},
    {"NoRoomLeftInTheRow", kLatin32, true, 40, LongValueForm::SinglePage, true},
    {"LongestOnOneRow", kLatin1908, true, 4000, LongValueForm::SinglePage, true},
    {"ChainsStayPlainEvenWhereTheyWouldFitCompressed", kLatin1909, true, 4000, LongValueForm::Chain, false},
    {"EmptyMemo", u"", true, 4000, LongValueForm::Inline, false},
};

class MemoStorageChoice : public testing::TestWithParam<MemoCase> {};

TEST_P(MemoStorageChoice, FollowsAccess) {
    const MemoCase& c = GetParam();
    ColumnDef column;
    column.type = ColumnType::Memo;
    column.extFlags = c.columnAllowsCompression ? tdef::kColumnExtCompressedUnicode : 0;
    const MemoStorage memo = PlanMemoStorage(column, c.text, c.inlineBudget);
    EXPECT_EQ(memo.form, c.form);
    // The expected bytes come from the encoders themselves, whose output the text tests pin down,
    // so this checks only which of the two forms was chosen.
    EXPECT_EQ(memo.bytes, c.compressed ? EncodeJet4Text(c.text, kMemo) : EncodeUtf16Le(c.text));
    // This function sees the text alone, so its answer cannot depend on the column or on the room
    // in the row. It has to agree with the full plan in every case.
    EXPECT_EQ(MemoStoredAsChain(c.text), c.form == LongValueForm::Chain);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoStorageChoice, testing::ValuesIn(kMemoCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A host page holding one map record, read back by the reader.
std::vector<PageNumber> RoundTripMap(const Bytes& record) {
    MemoryPageSink sink(kJet4PageSize);
    DataPageWriter host(kJet4PageSize, 0);
    const uint8_t row = host.Add(record);
    sink.WritePage(0, Bytes(kJet4PageSize, 0));
    sink.WritePage(1, host.Finish());
    auto pages = MemoryPages(sink.TakeBytes(), kJet4PageSize);
    return ReadUsageMap(*pages, kJet4Format, RowPointer{1, row}, "map").pages;
}

struct MapCase {
    const char* name;
    std::vector<PageNumber> pages;
    // Five header bytes plus the bitmap. 69 leaves 64 bytes, enough for 512 pages. Pages 1000 to
    // 1513 span 514 bits, so 65 bytes, rounded up to 68. Pages 12 to 600 need at least 74 bytes,
    // rounded up to 76.
    size_t recordSize;
};

const MapCase kMapCases[] = {
    {"Empty", {}, 69},
    {"FewLowPages", {2, 3, 9, 511}, 69},
    {"HighPagesMoveTheStart", {70001, 70002, 70100}, 69},
    {"WideSpanGrowsInFourByteSteps", {1000, 1000 + 64 * 8 + 1}, 5 + 68},
    {"UnorderedWithDuplicates", {40, 12, 40, 600, 12}, 5 + 76},
};

class UsageMapEncoding : public testing::TestWithParam<MapCase> {};

TEST_P(UsageMapEncoding, HoldsExactlyItsPages) {
    const MapCase& c = GetParam();
    const Bytes record = EncodeInlineUsageMap(c.pages, 4000);
    EXPECT_EQ(record.size(), c.recordSize);
    // A bitmap keeps neither order nor repeats, so the input is sorted and made unique before
    // comparing: {40, 12, 40, 600, 12} must come back as {12, 40, 600}.
    std::vector<PageNumber> expected = c.pages;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    // The reader only reports pages that exist; the test file has 2.
    std::vector<PageNumber> present;
    for (PageNumber p : expected) if (p < 2) present.push_back(p);
    EXPECT_EQ(RoundTripMap(record), present);
    // Decode the bitmap directly for the pages past the test file's end.
    const PageNumber start = Le32(record, 1);
    std::vector<PageNumber> bits;
    for (size_t i = 0; i < (record.size() - 5) * 8; ++i)
        if (record[5 + i / 8] & (1u << (i % 8))) bits.push_back(start + static_cast<PageNumber>(i));
    EXPECT_EQ(bits, expected);
    EXPECT_EQ(start % 8, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageMapEncoding, testing::ValuesIn(kMapCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(UsageMapEncoding, RefusesARecordLargerThanItsHost) {
    // One inline bitmap must span everything from its lowest to its highest page. 40001 bits need
    // 5001 bytes, more than the 4000 allowed, so the encoder has to throw rather than drop pages.
    const std::vector<PageNumber> pages{0, 40000};
    EXPECT_THROW(EncodeInlineUsageMap(pages, 4000), Error);
}

// Pages set in a reference map's bitmap pages, decoded by hand (the reader
// only reports pages that exist in the file).
std::vector<PageNumber> ReferenceBits(const ReferenceUsageMap& map) {
    const size_t perPage = PagesPerBitmapPage(kJet4PageSize);
    // Holds pointers into the caller's map, which outlives this call. Looking a page up with at()
    // below makes the test fail if the record names a bitmap page that was not produced.
    std::map<PageNumber, const Bytes*> byNumber;
    for (const auto& [number, page] : map.bitmapPages) byNumber[number] = &page;
    std::vector<PageNumber> bits;
    for (size_t j = 0; j < kReferenceMapWindows; ++j) {
        // After one leading byte the record holds a 32-bit page number per window; 0 means that
        // the window has no bitmap page. Bit i of window j stands for page j * perPage + i.
        const PageNumber number = Le32(map.record, 1 + 4 * j);
        if (number == 0) continue;
        const Bytes& page = *byNumber.at(number);
        EXPECT_EQ(page[0], 0x05);
        for (size_t i = 0; i < perPage; ++i)
            if (page[4 + i / 8] & (1u << (i % 8))) bits.push_back(static_cast<PageNumber>(j * perPage + i));
    }
    return bits;
}

TEST(UsageMapEncoding, ReferenceMapsCoverSpreadOutPages) {
    const std::vector<PageNumber> pages{3, 5, 40000, 70000};
    // Numbers for the bitmap pages start at 6, clear of the mapped pages 3 and 5 and of the host
    // page 1, and stay inside the ten-page file built below.
    PageNumber next = 6;
    const ReferenceUsageMap map = EncodeReferenceUsageMap(pages, 0, kJet4PageSize, [&] { return next++; });
    ASSERT_EQ(map.bitmapPages.size(), 3u);  // windows 0, 1 and 2 hold pages
    EXPECT_EQ(map.record.size(), 69u);
    EXPECT_EQ(ReferenceBits(map), pages);

    // Through the reader, on a file of ten pages that holds the bitmap pages.
    MemoryPageSink sink(kJet4PageSize);
    // Fills the file with blank pages first; the bitmap pages and the host then replace some of
    // them. Filling afterwards would wipe them out.
    for (PageNumber p = 0; p < 10; ++p) sink.WritePage(p, Bytes(kJet4PageSize, 0));
    for (const auto& [number, page] : map.bitmapPages) sink.WritePage(number, page);
    DataPageWriter host(kJet4PageSize, 0);
    const uint8_t row = host.Add(map.record);
    sink.WritePage(1, host.Finish());
    auto source = MemoryPages(sink.TakeBytes(), kJet4PageSize);
    const UsageMap read = ReadUsageMap(*source, kJet4Format, RowPointer{1, row}, "map");
    EXPECT_TRUE(read.isReference);
    EXPECT_EQ(read.pages, (std::vector<PageNumber>{3, 5}));
}

TEST(UsageMapEncoding, ReferenceMapGivesEveryCoveredWindowABitmapPage) {
    PageNumber next = 100;
    // No page is set, but 40000 pages are to be covered. That reaches into the second window, so
    // two blank bitmap pages must exist for bits to be set later.
    const ReferenceUsageMap map = EncodeReferenceUsageMap({}, 40000, kJet4PageSize, [&] { return next++; });
    EXPECT_EQ(map.bitmapPages.size(), 2u);
    EXPECT_TRUE(ReferenceBits(map).empty());
    // Windows are numbered 0 to 16, so this is the first page past the last window.
    const std::vector<PageNumber> tooFar{static_cast<PageNumber>(17 * PagesPerBitmapPage(kJet4PageSize))};
    EXPECT_THROW(EncodeReferenceUsageMap(tooFar, 0, kJet4PageSize, [&] { return next++; }), Error);
}

TEST(UsageMapEncoding, GlobalMapMarksOnlyPagesPastTheEnd) {
    // 64 bitmap bytes cover 512 pages, so 511, 512 and 513 test the step to a larger record. Bits
    // here mean the reverse of the other maps: 0 for pages the file has, 1 for those past its end.
    for (PageNumber count : {PageNumber{2}, PageNumber{511}, PageNumber{512}, PageNumber{513}, PageNumber{3000}}) {
        const Bytes record = EncodeGlobalFreeMap(count, 4000);
        size_t covered = (record.size() - 5) * 8;
        EXPECT_GE(covered, count);
        for (size_t p = 0; p < covered; ++p)
            EXPECT_EQ((record[5 + p / 8] >> (p % 8)) & 1, p >= count ? 1 : 0) << "page " << p << " of " << count;
    }
}

// Definitions around each page-size boundary read back whole through the
// reader, which joins continuation pages.
class DefinitionSplit : public testing::TestWithParam<uint16_t> {};

TEST_P(DefinitionSplit, ReadsBackThroughContinuationPages) {
    TableModel model = WideTable(GetParam());
    TableDef def = model.definition;
    // Has to precede the encoding, so that def holds the same variable indexes and fixed offsets
    // as the bytes and can be compared with what the reader returns.
    PlanColumnStorage(def);
    const Bytes definition = EncodeTableDefinition(def);
    const size_t count = DefinitionPageCount(definition.size(), kJet4PageSize);
    std::vector<PageNumber> numbers;
    // Gives 3, 5, 7 and so on. The gaps hold blank pages, so a reader that took the following page
    // instead of the stored link would fail.
    for (size_t i = 0; i < count; ++i) numbers.push_back(static_cast<PageNumber>(3 + 2 * i));  // not adjacent
    const std::vector<Bytes> pages = SplitDefinition(definition, numbers, kJet4PageSize);
    ASSERT_EQ(pages.size(), count);

    MemoryPageSink sink(kJet4PageSize);
    for (PageNumber p = 0; p <= numbers.back(); ++p) sink.WritePage(p, Bytes(kJet4PageSize, 0));
    for (size_t i = 0; i < count; ++i) sink.WritePage(numbers[i], pages[i]);
    auto source = MemoryPages(sink.TakeBytes(), kJet4PageSize);
    const TableDef back = ReadTableDef(*source, kJet4Format, numbers[0], u"Wide");
    EXPECT_EQ(back.tdefPages, numbers);
    // Equal past the first page's header (free space and next page are page fields).
    ASSERT_GE(back.definition.size(), definition.size());
    EXPECT_TRUE(std::equal(definition.begin() + 8, definition.end(), back.definition.begin() + 8));
    ASSERT_EQ(back.columns.size(), def.columns.size());
    for (size_t c = 0; c < def.columns.size(); ++c) {
        EXPECT_EQ(back.columns[c].name, def.columns[c].name);
        EXPECT_EQ(back.columns[c].varIndex, def.columns[c].varIndex);
        EXPECT_EQ(back.columns[c].fixedOffset, def.columns[c].fixedOffset);
    }
    // Every page but the last is full; only the last may have room.
    for (size_t i = 0; i + 1 < count; ++i) EXPECT_EQ(Le16(pages[i], 2), 0u);
}

// One page up to 42 such columns; 43 spill onto a second, 87 onto a third; 255 is the most a table has.
INSTANTIATE_TEST_SUITE_P(ColumnCounts, DefinitionSplit, testing::Values(1, 41, 42, 43, 44, 86, 87, 120, 255));

// Index trees read back entry for entry, in order, with consistent shape.
struct TreeCase {
    const char* name;
    size_t entries;
    size_t keyBytes;
    // How many entries in a row share one key. Where it equals the number of entries, every key is
    // the same and only the row pointers tell the entries apart.
    size_t duplicatesPerKey;
    size_t expectedLevels;
};

const TreeCase kTreeCases[] = {
    {"Empty", 0, 0, 1, 1},
    {"One", 1, 5, 1, 1},
    {"OneFullLeaf", 300, 5, 1, 1},
    {"TwoLevels", 5000, 5, 1, 2},
    {"ManyDuplicatesShareAPrefixIntoTheRowPointer", 3000, 5, 3000, 2},
    {"LongKeysThreeLevels", 1000, 300, 1, 3},
    {"LongKeysFourLevels", 2000, 300, 1, 4},
};

std::vector<IndexEntry> TreeEntries(const TreeCase& c) {
    std::vector<IndexEntry> entries;
    for (size_t i = 0; i < c.entries; ++i) {
        const size_t key = i / c.duplicatesPerKey;
        Bytes k(c.keyBytes, 0x41);
        if (!k.empty()) k[0] = 0x7F;
        // Writes the key number into bytes 1 to 4, highest byte first, so byte order equals number
        // order. Key 300 gives 7f 00 00 01 2c. A key needs at least 5 bytes to carry its number;
        // longer ones end in the 0x41 filler.
        for (size_t b = 0; b < 4 && b + 1 < k.size(); ++b) k[4 - b] = static_cast<uint8_t>(key >> (8 * b));
        // Gives each entry its own row, 200 to a page: entry 450 is row 50 of page 102. Staying
        // below 200 keeps the row number within its single byte.
        entries.push_back({k, RowPointer{static_cast<uint32_t>(100 + i / 200), static_cast<uint8_t>(i % 200)}});
    }
    // The tree writer refuses entries out of order, so they are sorted here by key and row.
    std::sort(entries.begin(), entries.end(), IndexEntryLess);
    return entries;
}

class IndexTreeBuild : public testing::TestWithParam<TreeCase> {};

TEST_P(IndexTreeBuild, WalksBackInOrderWithLinkedLevels) {
    const TreeCase& c = GetParam();
    const std::vector<IndexEntry> entries = TreeEntries(c);
    MemoryPageSink sink(kJet4PageSize);
    // Pages 0 to 9 are blank, so the tree's first page is 10 and the allocator's advance counts
    // the pages it used.
    PageAllocator allocator(10);
    for (PageNumber p = 0; p < 10; ++p) sink.WritePage(p, Bytes(kJet4PageSize, 0));
    IndexTreeWriter writer(7, allocator, sink);
    for (const IndexEntry& e : entries) writer.Add(e.key, e.row);
    const BuiltIndex built = writer.Finish();
    // Every page taken from the allocator must be reported as part of the index, with none left
    // over.
    EXPECT_EQ(built.pages.size(), allocator.Next() - 10);
    auto pages = MemoryPages(sink.TakeBytes(), kJet4PageSize);

    IndexReader reader(*pages, kJet4Format, built.root, IndexLocation{"f", "t", "i"}, 7);
    size_t i = 0;
    while (reader.Next()) {
        // Stops the walk if the tree yields too many entries, before the expected list is read
        // past its end. The count after the loop catches a walk that ends early.
        ASSERT_LT(i, entries.size());
        EXPECT_EQ(reader.Key(), entries[i].key) << "entry " << i;
        EXPECT_EQ(reader.Row(), entries[i].row) << "entry " << i;
        ++i;
    }
    EXPECT_EQ(i, entries.size());
    const IndexTree tree = ReadIndexTree(*pages, kJet4Format, built.root, IndexLocation{"f", "t", "i"}, 7);
    EXPECT_EQ(tree.levels.size(), c.expectedLevels);
    EXPECT_EQ(tree.PageCount(), built.pages.size());
    for (const auto& level : tree.levels)
        for (size_t p = 0; p < level.size(); ++p) {
            // Siblings must be linked in both directions, with 0 at either end of a level. No tree
            // page can have number 0 here, since allocation starts at 10.
            EXPECT_EQ(level[p].previous, p == 0 ? 0 : level[p - 1].number);
            EXPECT_EQ(level[p].next, p + 1 == level.size() ? 0 : level[p + 1].number);
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexTreeBuild, testing::ValuesIn(kTreeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IndexTreeBuild, RefusesUnsortedOrDuplicateEntries) {
    MemoryPageSink sink(kJet4PageSize);
    PageAllocator allocator(2);
    const std::vector<IndexEntry> unsorted{{{0x7F, 2}, {5, 0}}, {{0x7F, 1}, {5, 1}}};
    const std::vector<IndexEntry> twice{{{0x7F, 1}, {5, 0}}, {{0x7F, 1}, {5, 0}}};
    // Both lists fail on their second entry: one has a lower key, the other repeats both key and
    // row. A repeated key on another row is allowed, as the duplicates case above shows. Each list
    // gets a new writer, so nothing carries over.
    for (const std::vector<IndexEntry>* entries : {&unsorted, &twice}) {
        IndexTreeWriter writer(1, allocator, sink);
        writer.Add((*entries)[0].key, (*entries)[0].row);
        EXPECT_THROW(writer.Add((*entries)[1].key, (*entries)[1].row), Error);
    }
}

class FileSink : public testing::Test {
protected:
    // Must be declared before dir_, which is initialized from it; members are set up in the order
    // of their declaration.
    test_support::ScratchFolder scratch_{"jet_sink"};
    const fs::path dir_ = scratch_.Path();
};

TEST_F(FileSink, CreatesOwnerOnlyFileWithThePages) {
    const fs::path path = dir_ / "new.mdb";
    {
        auto sink = CreateFilePageSink(path.string(), kJet4PageSize);
        // Page 1 goes first to show that pages may arrive in any order. The different fill bytes
        // then tell whether each landed at its own offset.
        sink->WritePage(1, Bytes(kJet4PageSize, 0x22));
        sink->WritePage(0, Bytes(kJet4PageSize, 0x11));
        sink->Finish();
    }
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 2 * kJet4PageSize);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[kJet4PageSize], 0x22);
}

TEST_F(FileSink, NeverWritesThroughAnExistingFileOrLink) {
    const fs::path existing = dir_ / "existing.mdb";
    std::ofstream(existing) << "keep";
    const fs::path link = dir_ / "link.mdb";
    // The link's target does not exist, so a check that follows links would find the path free and
    // create the target. The sink must refuse because of the link itself.
    fs::create_symlink(dir_ / "target.mdb", link);
    for (const fs::path& p : {existing, link}) {
        try {
            CreateFilePageSink(p.string(), kJet4PageSize);
            ADD_FAILURE() << p << " opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Exists) << p;
        }
    }
    std::ifstream in(existing);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep");
    EXPECT_FALSE(fs::exists(dir_ / "target.mdb"));
}

TEST_F(FileSink, RemovesAnUnfinishedOrIncompleteFile) {
    const fs::path unfinished = dir_ / "unfinished.mdb";
    {
        // Finish is never called, so leaving this scope has to delete the file.
        auto sink = CreateFilePageSink(unfinished.string(), kJet4PageSize);
        sink->WritePage(0, Bytes(kJet4PageSize, 1));
    }
    EXPECT_FALSE(fs::exists(unfinished));

    const fs::path holed = dir_ / "holed.mdb";
    {
        auto sink = CreateFilePageSink(holed.string(), kJet4PageSize);
        // Pages 0 and 1 are never written. Finish must reject the gap, and the file must be gone
        // once the sink is destroyed.
        sink->WritePage(2, Bytes(kJet4PageSize, 1));
        EXPECT_THROW(sink->Finish(), Error);
    }
    EXPECT_FALSE(fs::exists(holed));
}

TEST_F(FileSink, ReportsAFolderThatCannotHoldTheFile) {
    try {
        CreateFilePageSink((dir_ / "missing" / "x.mdb").string(), kJet4PageSize);
        FAIL() << "created";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Io);
        // The message has to name the file, so that a user can tell which path failed.
        EXPECT_NE(std::string(e.what()).find("x.mdb"), std::string::npos);
    }
}

}  // namespace
}  // namespace jet::test
