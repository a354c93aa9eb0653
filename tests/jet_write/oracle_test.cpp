// Databases written from logical models, opened by the independent readers:
// mdb-reader (through the shared dump tool), mdbtools and Jackcess (through
// the shared JackDump program). Each must list the tables and give back every
// column and value; Jackcess must also walk every index over exactly the
// table's rows.
#include <gtest/gtest.h>

#include "tests/support/missing_resource.h"

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "jet/coding/text_codec.h"
#include "external_tools.h"
#include "mini_json.h"
#include "sample_models.h"

namespace jet::test {
namespace {

namespace fs = std::filesystem;

// Two digits per byte, high half first, so 0xAF gives "af" or "AF". The case matters because the
// results are compared as text: the JSON dumps use lower case for binary values, mdb-export upper
// case.
std::string Hex(const Bytes& b, bool upper) {
    static const char* lower = "0123456789abcdef";
    static const char* upperDigits = "0123456789ABCDEF";
    const char* d = upper ? upperDigits : lower;
    std::string s;
    for (uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
std::string IsoDate(double oleDays) {
    // Day 25569 on this scale is 1970-01-01. Rounding to whole milliseconds first absorbs the
    // binary error of the day fraction, so everything below is exact integer arithmetic.
    const auto ms = static_cast<int64_t>(std::llround((oleDays - 25569.0) * 86400000.0));
    // Division in C++ truncates toward zero, but times before 1970 need the floor. For ms = -1
    // this gives day -1 and a rest of 86399999, which prints as 23:59:59.999 on 1969-12-31.
    int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rest = ms - days * 86400000;
    // Moves day 0 to 0000-03-01. With years that start in March the leap day comes last, so the
    // month formula needs no leap-year case; 146097 is the number of days in 400 Gregorian years.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0, so 10 and 11 are January and February of the next civil year.
    // Traced for 1970-01-01: days 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, hence day 1,
    // month 1 and year 369 + 1600 + 1 = 1970.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2);
    char out[96];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<long long>(rest / 3600000), static_cast<long long>(rest / 60000 % 60),
                  static_cast<long long>(rest / 1000 % 60), static_cast<long long>(rest % 1000));
    return out;
}

std::string GuidText(const Guid& g) {
    const auto& b = g.bytes;
    // The first three groups of a GUID are stored as little-endian integers, so their bytes are
    // reversed for the text; the last eight bytes are already in reading order.
    const Bytes ordered{b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    const std::string h = Hex(ordered, false);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

__extension__ typedef unsigned __int128 Uint128;

std::string DecimalText(const Decimal& d) {
    // The magnitude is three 32-bit words, lowest first. The 96-bit number fits no standard
    // integer type, hence the 128-bit extension.
    Uint128 m = (Uint128{d.magnitude[2]} << 64) | (Uint128{d.magnitude[1]} << 32) | d.magnitude[0];
    std::string digits;
    // Digits come out lowest first and are inserted at the front. The do-while runs once even for
    // zero, which gives "0" instead of an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (d.scale > 0) {
        // Pads with zeros so that at least one digit stands before the point: magnitude 5 with
        // scale 2 becomes "005", then "0.05". Trailing zeros stay, so 100 with scale 2 is "1.00",
        // and the reader's text must show them too.
        if (digits.size() <= d.scale) digits.insert(0, d.scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - d.scale, ".");
    }
    return (d.negative ? "-" : "") + digits;
}

// Integer units of a decimal string with up to 4 places ("-12.5" -> -125000).
int64_t CurrencyUnits(std::string s) {
    const size_t dot = s.find('.');
    std::string places = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (dot != std::string::npos) s.erase(dot);
    // Brings the fraction to exactly four digits, so "5" counts as 5000 units and a missing
    // fraction as 0.
    places.resize(4, '0');
    // The sign is read from the text because stoll turns "-0" into 0. For "-0.5" the whole part is
    // 0 and the fraction 5000, and only this flag makes the result -5000.
    const bool negative = !s.empty() && s[0] == '-';
    const int64_t whole = std::stoll(s);
    const int64_t fraction = std::stoll(places);
    return negative || (whole == 0 && s[0] == '-') ? whole * 10000 - fraction : whole * 10000 + fraction;
}

// Whether mdb-reader's canonical value is the model's value.
::testing::AssertionResult SameAsMdbReader(const Value& expected, const Json& actual) {
    // Builds the failure text from whatever type the reader gave. Both sides are cut to 80
    // characters so that a long memo or binary value does not flood the log; an array or object
    // shows as an empty string.
    const auto fail = [&](const std::string& want) {
        std::string got = actual.IsNull() ? "null" : "";
        if (std::holds_alternative<std::string>(actual.v)) got = actual.Str().substr(0, 80);
        if (std::holds_alternative<double>(actual.v)) got = std::to_string(actual.Num());
        if (std::holds_alternative<bool>(actual.v)) got = actual.Bool() ? "true" : "false";
        return ::testing::AssertionFailure() << "expected " << want.substr(0, 80) << ", the reader gives " << got;
    };
    // Picks the comparison by the type held in the model, and the JSON type has to match as well:
    // a number given as a string fails even if its digits agree.
    return std::visit(
        [&](const auto& v) -> ::testing::AssertionResult {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return actual.IsNull() ? ::testing::AssertionSuccess() : fail("null");
            } else if constexpr (std::is_same_v<T, bool>) {
                return std::holds_alternative<bool>(actual.v) && actual.Bool() == v ? ::testing::AssertionSuccess()
                                                                                     : fail(v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                                 std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
                                 std::is_same_v<T, double>) {
                // Widening to double is exact for each of these types, so plain equality is right.
                // A float 0.1f is expected as 0.10000000149011612, not as 0.1.
                const double want = static_cast<double>(v);
                return std::holds_alternative<double>(actual.v) && actual.Num() == want
                           ? ::testing::AssertionSuccess()
                           : fail(std::to_string(want));
            } else if constexpr (std::is_same_v<T, Currency>) {
                // Compared as integer units, not as text, so "12.5" and "12.5000" both match
                // 125000 units.
                return std::holds_alternative<std::string>(actual.v) && CurrencyUnits(actual.Str()) == v.units
                           ? ::testing::AssertionSuccess()
                           : fail(std::to_string(v.units) + " units");
            } else if constexpr (std::is_same_v<T, DateTime>) {
                const std::string want = IsoDate(v.days);
                return std::holds_alternative<std::string>(actual.v) && actual.Str() == want
                           ? ::testing::AssertionSuccess()
                           : fail(want);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                const std::string want = Hex(v, false);
                return std::holds_alternative<std::string>(actual.v) && actual.Str() == want
                           ? ::testing::AssertionSuccess()
                           : fail(want);
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                const std::string want = ToUtf8(v);
                return std::holds_alternative<std::string>(actual.v) && actual.Str() == want
                           ? ::testing::AssertionSuccess()
                           : fail(want);
            } else if constexpr (std::is_same_v<T, Guid>) {
                // mdb-reader gives the bare lower-case form, Jackcess the
                // braced upper-case one.
                const std::string want = GuidText(v);
                // A value that is no string becomes an empty one, which cannot equal the
                // 36-character text and so fails below. Only a form exactly two characters longer
                // and enclosed in braces is unwrapped and lowered.
                std::string got = std::holds_alternative<std::string>(actual.v) ? actual.Str() : std::string();
                if (got.size() == want.size() + 2 && got.front() == '{' && got.back() == '}') {
                    got = got.substr(1, want.size());
                    for (char& ch : got) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                }
                return got == want
                           ? ::testing::AssertionSuccess()
                           : fail(want);
            } else {
                // The alternative left over is Decimal, compared as text with its scale.
                const std::string want = DecimalText(v);
                return std::holds_alternative<std::string>(actual.v) && actual.Str() == want
                           ? ::testing::AssertionSuccess()
                           : fail(want);
            }
        },
        expected);
}

// Splits mdb-export's CSV (quoted fields may hold commas, quotes and line breaks).
std::vector<std::vector<std::optional<std::string>>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::optional<std::string>>> rows(1);
    // An absent field means NULL and an empty string means a quoted empty value. The line a,"",
    // therefore gives "a", "" and NULL.
    std::optional<std::string> field;
    bool quoted = false, inQuotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            // Inside quotes a doubled quote stands for one, so "a""b" reads as a"b. This test must
            // come before the one for the closing quote, or the field would end at the first of
            // the pair.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                *field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                *field += c;
            }
        } else if (c == '"') {
            inQuotes = quoted = true;
            if (!field) field = std::string();
        } else if (c == ',' || c == '\n') {
            rows.back().push_back(field);
            field.reset();
            quoted = false;
            if (c == '\n') rows.emplace_back();
        } else {
            if (!field) field = std::string();
            *field += c;
        }
    }
    (void)quoted;
    // The line break after the last record has already opened another row; it is dropped so that
    // the row count is the header plus the records.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// mdbtools' text for the value, or nullopt where its formatting is its own
// (floating point, money, dates, decimals, GUIDs): mdb-reader checks those.
std::optional<std::optional<std::string>> MdbtoolsText(const ColumnDef& column, const Value& v) {
    using R = std::optional<std::optional<std::string>>;
    // The outer optional says whether to compare at all, the inner one whether the cell is NULL. A
    // null in a Boolean column is expected as "0", in other columns as an absent field.
    if (IsNull(v)) return column.IsBoolean() ? R{std::string("0")} : R{std::optional<std::string>{}};
    if (auto b = std::get_if<bool>(&v)) return R{std::string(*b ? "1" : "0")};
    if (auto x = std::get_if<uint8_t>(&v)) return R{std::to_string(*x)};
    if (auto x = std::get_if<int16_t>(&v)) return R{std::to_string(*x)};
    if (auto x = std::get_if<int32_t>(&v)) return R{std::to_string(*x)};
    if (auto x = std::get_if<std::u16string>(&v)) {
        // mdbtools shows an empty memo as NULL.
        if (x->empty() && column.type == ColumnType::Memo) return R{std::optional<std::string>{}};
        return R{ToUtf8(*x)};
    }
    // Upper-case digits, to match what mdb-export prints under "-b hex".
    if (auto x = std::get_if<Bytes>(&v)) return R{Hex(*x, true)};
    return std::nullopt;
}

// Empty lines are dropped, so the final line break adds no entry; a last line without one is still
// kept.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        if (end > start) out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Writes the database of one shape and leaves the model beside it as the expected answer.
// GoogleTest makes a new fixture object for each test, so every reader opens a file of its own,
// freshly written in its own directory.
class IndependentReaders : public testing::TestWithParam<Shape> {
protected:
    void SetUp() override {
        const Shape& shape = GetParam();
        // The comparisons use this completed model and not the shape's own tables, because the
        // dumps are asked for system tables too and those have to match as well.
        model_ = MakeNewDatabase(shape.settings, shape.tables());
        file_ = dir_.File(std::string(shape.name) + ".mdb").string();
        WriteDatabaseFile(model_, file_);
    }
    TempDir dir_;
    DatabaseModel model_;
    std::string file_;
};

// The strictest listing check of the three: the dump must hold as many tables as the model, system
// tables included, and agree on column names, row counts and values.
TEST_P(IndependentReaders, MdbReaderReadsEveryTableAndValue) {
    if (!HaveMdbReader()) AC_MISSING_RESOURCE() << "node or mdb-reader missing (run scripts/setup.sh)";
    const CommandResult dump = RunCommand("MDB_READER_DIR=" + Quote(MdbReaderDir()) + " node " +
                                   Quote(SharedDir() + "/tools/mdbdump.mjs") + " " + Quote(file_) + " --system");
    ASSERT_EQ(dump.status, 0) << dump.out.substr(0, 2000);
    const Json root = JsonParser(dump.out).Parse();
    EXPECT_TRUE(root["errors"].Arr().empty());
    EXPECT_EQ(root["header"]["version"].Num(), 1.0);
    EXPECT_EQ(root["password"].Str(), "none");

    // The pointers refer into root, which has to stay alive and unchanged while the map is used.
    std::map<std::string, const Json*> tables;
    for (const Json& t : root["tables"].Arr()) tables[t["name"].Str()] = &t;
    EXPECT_EQ(tables.size(), model_.tables.size());
    for (const TableModel& expected : model_.tables) {
        const std::string name = ToUtf8(expected.definition.name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(tables.count(name));
        const Json& t = *tables[name];
        // The message after << is evaluated only when the assertion fails, so looking up "error"
        // does not throw for a table without that key.
        ASSERT_FALSE(t.Obj().count("error")) << t["error"].Str();
        EXPECT_EQ(t["system"].Bool(), expected.definition.kind == TableKind::System);
        const auto& columns = t["columns"].Arr();
        ASSERT_EQ(columns.size(), expected.definition.columns.size());
        for (size_t c = 0; c < columns.size(); ++c)
            EXPECT_EQ(columns[c]["name"].Str(), ToUtf8(expected.definition.columns[c].name));
        // The reported count and the rows actually listed are checked separately. Rows are then
        // compared by position, so the reader has to return them in the model's order.
        EXPECT_EQ(t["rowCount"].Num(), static_cast<double>(expected.rows.size()));
        const auto& rows = t["rows"].Arr();
        ASSERT_EQ(rows.size(), expected.rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < columns.size(); ++c)
                EXPECT_TRUE(SameAsMdbReader(expected.rows[r][c], rows[r].Arr()[c]))
                    << "row " << r << " column " << ToUtf8(expected.definition.columns[c].name);
    }
}

TEST_P(IndependentReaders, MdbtoolsListsCountsAndExportsEveryTable) {
    if (!HaveMdbtools()) AC_MISSING_RESOURCE() << "mdbtools missing (run scripts/setup.sh)";
    std::vector<std::string> userTables;
    // mdb-tables is expected to list user tables only, while the loop further down names each
    // table itself and so covers the system tables too.
    for (const TableModel& t : model_.tables)
        if (t.definition.kind == TableKind::User) userTables.push_back(ToUtf8(t.definition.name));
    std::vector<std::string> listed = Lines(RunCommand("mdb-tables -1 " + Quote(file_)).out);
    // Both lists are sorted because only the set of names is under test, not the order of the
    // listing.
    std::sort(listed.begin(), listed.end());
    std::sort(userTables.begin(), userTables.end());
    EXPECT_EQ(listed, userTables);

    for (const TableModel& expected : model_.tables) {
        const std::string name = ToUtf8(expected.definition.name);
        SCOPED_TRACE(name);
        const CommandResult count = RunCommand("mdb-count " + Quote(file_) + " " + Quote(name));
        ASSERT_EQ(count.status, 0);
        // stoul stops at the first character that is no digit, so the line break after the count
        // does no harm.
        EXPECT_EQ(std::stoul(count.out), expected.rows.size());
        const CommandResult exported = RunCommand("mdb-export -b hex " + Quote(file_) + " " + Quote(name));
        ASSERT_EQ(exported.status, 0);
        const auto csv = ParseCsv(exported.out);
        // The first record holds the column names; row r of the model is therefore record r + 1.
        ASSERT_EQ(csv.size(), expected.rows.size() + 1);
        const auto& columns = expected.definition.columns;
        ASSERT_EQ(csv[0].size(), columns.size());
        for (size_t c = 0; c < columns.size(); ++c) EXPECT_EQ(csv[0][c], ToUtf8(columns[c].name));
        for (size_t r = 0; r < expected.rows.size(); ++r) {
            ASSERT_EQ(csv[r + 1].size(), columns.size()) << "row " << r;
            for (size_t c = 0; c < columns.size(); ++c) {
                const auto want = MdbtoolsText(columns[c], expected.rows[r][c]);
                // Without an expected text the cell is left to the other readers; its presence was
                // still checked through the field count of the row.
                if (want) {
                    EXPECT_EQ(csv[r + 1][c], *want) << "row " << r << " column " << ToUtf8(columns[c].name);
                }
            }
        }
    }
}

// Values go through the same comparison as mdb-reader's, which accepts both GUID forms. What this
// test adds is the walk over the indexes.
TEST_P(IndependentReaders, JackcessReadsEveryValueAndWalksEveryIndex) {
    // Static, so that the runs for all shapes in one process pass the same directory to
    // JackDumpCommand.
    static TempDir classes;
    const std::string jackDump = JackDumpCommand(classes.File("jackdump"));
    if (jackDump.empty()) AC_MISSING_RESOURCE() << "Java or Jackcess missing (run scripts/setup.sh)";
    const CommandResult dump = RunCommand(jackDump + " " + Quote(file_) + " --system --no-props");
    ASSERT_EQ(dump.status, 0) << dump.out.substr(0, 2000);
    const Json root = JsonParser(dump.out).Parse();
    EXPECT_TRUE(root["errors"].Arr().empty());

    std::map<std::string, const Json*> tables;
    for (const Json& t : root["tables"].Arr()) tables[t["name"].Str()] = &t;
    // Goes by the model's tables: each must be in the dump, while further tables listed there are
    // not compared.
    for (const TableModel& expected : model_.tables) {
        const std::string name = ToUtf8(expected.definition.name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(tables.count(name));
        const Json& t = *tables[name];
        ASSERT_FALSE(t.Obj().count("error")) << t["error"].Str();
        const auto& columns = t["columns"].Arr();
        ASSERT_EQ(columns.size(), expected.definition.columns.size());
        const auto& rows = t["rows"].Arr();
        ASSERT_EQ(rows.size(), expected.rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < columns.size(); ++c)
                EXPECT_TRUE(SameAsMdbReader(expected.rows[r][c], rows[r].Arr()[c]))
                    << "row " << r << " column " << ToUtf8(expected.definition.columns[c].name);
        // The dump records a walk result for each index it lists. EXPECT rather than ASSERT lets
        // one run report every index that fails.
        for (const Json& index : t["indexes"].Arr())
            EXPECT_TRUE(index["walk"]["ok"].Bool()) << "index " << index["name"].Str();
    }
}

// Runs the three tests once for each shape. The shape's name becomes part of the test name, so it
// has to be unique and made of letters, digits and underscores; it also names the database file.
INSTANTIATE_TEST_SUITE_P(Shapes, IndependentReaders, testing::ValuesIn(Shapes()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace jet::test
