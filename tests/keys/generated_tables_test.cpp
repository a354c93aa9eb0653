// The committed tables against the sort-key data they were generated from:
// every code point of the General legacy table and every built-in 2052 code.
#include <gtest/gtest.h>

#include "tests/support/missing_resource.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jet/keys/general_legacy_codes.h"
#include "jet/keys/ideograph_codes.h"
#include "key_test_util.h"

namespace jet::keys {
namespace {

const std::string kSortKeys = std::string(AC_SHARED_DIR) + "/sortkeys";

// Hex drops a digit left without a partner, so a field of odd length first gets a leading zero:
// "E" becomes "0E" and gives one byte instead of none.
Bytes Field(const std::string& f) { return test::Hex(f.size() % 2 ? "0" + f : f); }

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cell;
    std::stringstream ss(s);
    while (std::getline(ss, cell, sep)) out.push_back(cell);
    // getline yields no cell after a final separator. Adding one keeps an empty last field
    // reachable by index: "51," gives {"51", ""}, so f[1] exists. An empty string still gives no
    // cells.
    if (!s.empty() && s.back() == sep) out.emplace_back();
    return out;
}

Bytes Inline(const CharCode& c) { return Bytes(c.inline_bytes.begin(), c.inline_bytes.begin() + c.inline_len); }
Bytes Extra(const CharCode& c) { return Bytes(c.extra_bytes.begin(), c.extra_bytes.begin() + c.extra_len); }

TEST(GeneratedTables, GeneralLegacyMatchesItsSourceLines) {
    std::vector<std::string> lines;
    for (const char* name : {"/index_codes_genleg.txt", "/index_codes_ext_genleg.txt"}) {
        std::ifstream in(kSortKeys + name);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lines.push_back(l);
    }
    if (lines.empty()) AC_MISSING_RESOURCE() << "no sort-key data at " << kSortKeys;
    // The cursor into lines, which advances together with cp. Position is the only link between a
    // line and its code point, so a line missing from the data shifts the comparisons after it.
    std::size_t next = 0;
    const CharCode* const table = GeneralLegacyTable();
    for (uint32_t cp = 0; cp < 0x10000; ++cp) {
        const CharCode& c = table[cp];
        // Surrogates have no source line, so this branch must leave next where it is.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            EXPECT_EQ(c.cls, CharClass::Surrogate) << cp;
            continue;
        }
        ASSERT_LT(next, lines.size());
        const std::string& line = lines[next++];
        // The first letter selects the case below and the rest holds the fields. Blank lines were
        // dropped while reading, which keeps line[0] and substr(1) valid.
        const auto f = Split(line.substr(1), ',');
        const std::string where = "U+" + std::to_string(cp) + " line " + line;
        switch (line[0]) {
            case 'X':
                EXPECT_EQ(c.cls, CharClass::Ignored) << where;
                break;
            case 'S':
            case 'G':
                EXPECT_EQ(c.cls, CharClass::Simple) << where;
                EXPECT_EQ(Inline(c), Field(f[0])) << where;
                break;
            case 'I':
                EXPECT_EQ(c.cls, CharClass::International) << where;
                EXPECT_EQ(Inline(c), Field(f[0])) << where;
                EXPECT_EQ(Extra(c), Field(f[1])) << where;
                break;
            case 'U':
            case 'P':
                EXPECT_EQ(c.cls, line[0] == 'U' ? CharClass::Unprintable : CharClass::ExtraModifier) << where;
                EXPECT_EQ(Bytes{c.weight}, Field(f[0])) << where;
                break;
            case 'Z':
                EXPECT_EQ(c.cls, CharClass::Kana) << where;
                EXPECT_EQ(Inline(c), Field(f[0])) << where;
                EXPECT_EQ(Extra(c), Field(f[1])) << where;
                EXPECT_EQ(c.kana_flag, f[2] == "1" ? 2 : 3) << where;
                break;
            default:
                ADD_FAILURE() << "unknown line type: " << where;
        }
    }
    // Catches source lines left over after the last code point, which the loop itself would not
    // notice.
    EXPECT_EQ(next, lines.size());
}

TEST(GeneratedTables, BuiltInPrcCodesMatchTheObservedList) {
    std::ifstream in(kSortKeys + "/2052-ideographs.tsv");
    if (!in) AC_MISSING_RESOURCE() << "no sort-key data at " << kSortKeys;
    std::size_t rows = 0;
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '#' || l.rfind("char\t", 0) == 0) continue;
        const auto f = Split(l, '\t');
        ASSERT_GE(f.size(), 4u) << l;
        const auto ch = static_cast<char16_t>(std::stoul(f[1].substr(2), nullptr, 16));
        const auto code = static_cast<uint16_t>(std::stoul(f[2], nullptr, 16));
        const auto rank = std::stoul(f[3]);
        EXPECT_EQ(BuiltinPrcCode(ch), code) << l;
        // A lead byte covers 254 trail bytes, 02 to FF, which keeps 00 and 01 out of the trail.
        // Rank 0 gives 0x8102, rank 253 gives 0x81FF and rank 254 moves on to 0x8202.
        EXPECT_EQ(code, ((0x81 + rank / 254) << 8) | (0x02 + rank % 254)) << l;
        EXPECT_TRUE(IsPrcDictionaryChar(ch)) << l;
        ++rows;
    }
    // The rows only prove that listed characters are in the table; the equal count also catches
    // table entries the list lacks.
    EXPECT_EQ(rows, IdeographCodes::BuiltIn().Size());
}

}  // namespace
}  // namespace jet::keys
