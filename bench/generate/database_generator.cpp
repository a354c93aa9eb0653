#include "bench/generate/database_generator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "bench/generate/random_stream.h"
#include "jet/core/error.h"
#include "jet/format/tdef.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/table/tdef_writer.h"

namespace jet::bench {
namespace {

// Dates are day numbers counted from 1899-12-30, with the time of day as the fraction. The last
// day drawn is 36526 + 9499 = 46025, which is 2026-01-03.
constexpr double kFirstDay = 36526.0;  // 2000-01-01
constexpr uint64_t kDaySpan = 9500;    // about 26 years

// Ideographs whose 2052 key the engine knows without a source to learn from.
const std::vector<char16_t>& KnownIdeographs() {
    static const std::vector<char16_t> known = [] {
        std::vector<char16_t> found;
        for (char32_t c = 0x4E00; c <= 0x9FFF; ++c)
            if (keys::BuiltinPrcCode(static_cast<char16_t>(c))) found.push_back(static_cast<char16_t>(c));
        if (found.size() < 100) throw Error(ErrorKind::Unsupported, "too few built-in 2052 ideograph codes");
        return found;
    }();
    return known;
}

// One draw settles the pool for the whole string, then one draw picks each character. Keeping to
// the known list matters because these strings go into indexed columns.
std::u16string Ideographs(RandomStream& r, size_t count) {
    const auto& known = KnownIdeographs();
    std::u16string s;
    s.reserve(count);
    // A small vocabulary repeats, as names and places do; the rest is spread.
    const size_t pool = r.Chance(0.7) ? std::min<size_t>(400, known.size()) : known.size();
    for (size_t i = 0; i < count; ++i) s.push_back(known[r.Below(pool)]);
    return s;
}

std::u16string LatinWord(RandomStream& r) {
    static const char* const kSyllables[] = {"an", "be", "chi", "da", "en", "fo", "gu", "ha", "li", "ma",
                                             "no", "pe", "qi", "ro", "sa", "ta", "vi", "wu", "xi", "zo"};
    std::u16string s;
    const uint64_t n = r.Between(1, 4);
    for (uint64_t i = 0; i < n; ++i)
        for (const char* c = kSyllables[r.Below(std::size(kSyllables))]; *c; ++c) s.push_back(static_cast<char16_t>(*c));
    return s;
}

// Fills from the right and keeps just the low `width` digits: Digits(42, 7) is 0000042, while
// Digits(12345678, 7) drops the leading 1. Callers that build unique values from it need the
// number to fit the width.
std::u16string Digits(uint64_t value, size_t width) {
    std::u16string s(width, u'0');
    for (size_t i = width; i-- > 0; value /= 10) s[i] = static_cast<char16_t>(u'0' + value % 10);
    return s;
}

// Prose for memo fields: Chinese sentences with punctuation, now and then a
// Latin word; long values are never indexed, so any character will do.
std::u16string Prose(RandomStream& r, size_t chars) {
    std::u16string s;
    s.reserve(chars + 16);
    // A piece adds at most 15 units (14 ideographs and a mark), so the reserve covers the
    // overshoot; the resize then cuts to the exact length, even inside a word.
    while (s.size() < chars) {
        if (r.Chance(0.1)) {
            s += LatinWord(r);
            s += u' ';
        } else {
            s += Ideographs(r, r.Between(4, 14));
            s += r.Chance(0.8) ? u'，' : u'。';
        }
    }
    s.resize(chars);
    return s;
}

std::u16string LatinProse(RandomStream& r, size_t chars) {
    std::u16string s;
    s.reserve(chars + 16);
    while (s.size() < chars) {
        s += LatinWord(r);
        s += r.Chance(0.1) ? u". " : u" ";
    }
    s.resize(chars);
    return s;
}

Bytes Blob(RandomStream& r, size_t size) {
    Bytes b(size);
    // A header like an OLE package's, then data that does not compress.
    for (size_t i = 0; i < size; i += 8) {
        const uint64_t v = i < 64 ? 0x1C15'0000'0200'0000ULL + i : r.Next();
        // Stores the word low byte first and stops at the end of the blob: with size 10 the second
        // word gives just its two low bytes.
        for (size_t k = 0; k < 8 && i + k < size; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    return b;
}

// Size classes of long values: kept in the row, one long-value page, a chain.
struct LongValueMix {
    double none, inlineShare, singleShare;  // the rest is multi-page
    // Both ends are included; the unit is a UTF-16 unit for memos and a byte for OLE values. No
    // minimum may exceed its maximum, and inlineMax must be at least 1.
    size_t inlineMax, singleMin, singleMax, multiMin, multiMax;
};

size_t PickLength(RandomStream& r, const LongValueMix& m, bool& isNull) {
    const double u = r.Unit();
    isNull = u < m.none;
    if (u < m.none + m.inlineShare) return r.Between(1, m.inlineMax);
    if (u < m.none + m.inlineShare + m.singleShare) return r.Between(m.singleMin, m.singleMax);
    return r.Between(m.multiMin, m.multiMax);
}

Value MemoValue(RandomStream& r, const LongValueMix& m, bool chinese) {
    bool isNull = false;
    const size_t chars = PickLength(r, m, isNull);
    if (isNull) return Null{};
    return chinese ? Prose(r, chars) : LatinProse(r, chars);
}

Value OleValue(RandomStream& r, const LongValueMix& m) {
    bool isNull = false;
    const size_t bytes = PickLength(r, m, isNull);
    if (isNull) return Null{};
    return Blob(r, bytes);
}

// A whole day plus a whole number of seconds: day 1 and second 43200 give 36527.5, noon on
// 2000-01-02.
DateTime Date(RandomStream& r) {
    return DateTime{kFirstDay + static_cast<double>(r.Below(kDaySpan)) + static_cast<double>(r.Below(86400)) / 86400.0};
}

// `number` has to equal the column's place in the definition list, because rows hold their values
// by position and the index definitions name columns by number.
ColumnDef Column(uint16_t number, std::u16string name, ColumnType type, uint16_t length = 0) {
    ColumnDef c = MakeColumn(std::move(name), type, length);
    c.number = number;
    c.order = number;
    if (c.IsLongValue()) c.extFlags = tdef::kColumnExtCompressedUnicode;
    return c;
}

ColumnDef AutoNumberKey(std::u16string name) {
    ColumnDef c = Column(0, std::move(name), ColumnType::Long);
    c.flags |= tdef::kColumnAutoNumber;
    return c;
}

// Takes column 0 as the key, so each table has to put its AutoNumberKey column first.
void AddPrimaryKey(TableDef& t) {
    AddIndex(t, u"PrimaryKey", {{0, true}}, tdef::kIndexUnique | tdef::kIndexRequired, LogicalIndexKind::PrimaryKey);
}

TableModel Customers(uint64_t count, RandomStream r) {
    TableModel t;
    t.definition.name = u"客户";
    t.definition.columns = {AutoNumberKey(u"编号"),
                            Column(1, u"姓名", ColumnType::Text, 20),
                            Column(2, u"城市", ColumnType::Text, 20),
                            Column(3, u"Email", ColumnType::Text, 80),
                            Column(4, u"电话", ColumnType::Text, 20),
                            Column(5, u"注册日期", ColumnType::DateTime),
                            Column(6, u"余额", ColumnType::Currency),
                            Column(7, u"备注", ColumnType::Memo)};
    AddPrimaryKey(t.definition);
    AddIndex(t.definition, u"姓名", {{1, true}}, 0);
    AddIndex(t.definition, u"城市姓名", {{2, true}, {1, true}}, 0);
    // Uniqueness rests on the seven-digit row number inside each address, which stays distinct up
    // to row 9,999,999; the random words around it may repeat.
    AddIndex(t.definition, u"Email", {{3, true}}, tdef::kIndexUnique | tdef::kIndexIgnoreNulls);
    AddIndex(t.definition, u"注册日期", {{5, false}}, 0);
    // Half the notes are null, 35% have 1 to 30 characters, 12% have 200 to 1500 and the remaining
    // 3% have 3000 to 8000.
    const LongValueMix notes{0.5, 0.35, 0.12, 30, 200, 1500, 3000, 8000};
    t.rows.reserve(count);
    for (uint64_t i = 1; i <= count; ++i) {
        std::u16string email = LatinWord(r) + u'.' + Digits(i, 7) + u"@" + LatinWord(r) + u".com";
        // The braces evaluate their items left to right, so these draws follow the column order.
        // The balance is cast to a signed type before the subtraction, as an unsigned one would
        // wrap; about a fifth of the balances come out negative.
        t.rows.push_back({static_cast<int32_t>(i), Ideographs(r, r.Between(2, 3)), Ideographs(r, r.Between(2, 4)),
                          std::move(email), u"1" + Digits(r.Below(10'000'000'000ULL), 10), Date(r),
                          Currency{static_cast<int64_t>(r.Below(100'000'000'000ULL)) - 20'000'000'000LL},
                          MemoValue(r, notes, true)});
    }
    return t;
}

TableModel Products(uint64_t count, RandomStream r) {
    TableModel t;
    t.definition.name = u"产品";
    t.definition.columns = {AutoNumberKey(u"编号"),
                            Column(1, u"Code", ColumnType::Text, 20),
                            Column(2, u"名称", ColumnType::Text, 60),
                            Column(3, u"单价", ColumnType::Double),
                            Column(4, u"库存", ColumnType::Integer),
                            Column(5, u"图片", ColumnType::Ole),
                            Column(6, u"说明", ColumnType::Memo)};
    AddPrimaryKey(t.definition);
    AddIndex(t.definition, u"Code", {{1, true}}, tdef::kIndexUnique | tdef::kIndexRequired);
    AddIndex(t.definition, u"名称", {{2, true}}, tdef::kIndexIgnoreNulls);
    AddIndex(t.definition, u"单价", {{3, true}}, 0);
    // The multi-page class dominates the size: 15% of pictures average 49,500 bytes, which adds
    // about 7,400 bytes per product.
    const LongValueMix picture{0.2, 0.3, 0.35, 60, 600, 3800, 9000, 90000};
    const LongValueMix description{0.1, 0.4, 0.45, 60, 100, 1800, 2500, 8000};
    t.rows.reserve(count);
    for (uint64_t i = 1; i <= count; ++i) {
        std::u16string name = Ideographs(r, r.Between(2, 6));
        if (r.Chance(0.4)) name += u' ' + LatinWord(r) + Digits(r.Below(1000), 3);
        // Stock stays below 30000 to fit int16_t. The language choice is an argument, so it is
        // drawn before MemoValue draws the length.
        t.rows.push_back({static_cast<int32_t>(i), u"P-" + Digits(i, 8), std::move(name),
                          static_cast<double>(r.Below(1'000'000)) / 100.0, static_cast<int16_t>(r.Below(30000)),
                          OleValue(r, picture), MemoValue(r, description, r.Chance(0.7))});
    }
    return t;
}

// `customers` and `products` must be at least 1 when there are rows, since Between(1, 0) would
// divide by zero.
TableModel Orders(uint64_t count, uint64_t customers, uint64_t products, RandomStream r) {
    TableModel t;
    t.definition.name = u"订单";
    t.definition.columns = {AutoNumberKey(u"编号"),
                            Column(1, u"客户编号", ColumnType::Long),
                            Column(2, u"产品编号", ColumnType::Long),
                            Column(3, u"下单时间", ColumnType::DateTime),
                            Column(4, u"数量", ColumnType::Integer),
                            Column(5, u"金额", ColumnType::Currency),
                            Column(6, u"已发货", ColumnType::Boolean),
                            Column(7, u"备注", ColumnType::Text, 100)};
    AddPrimaryKey(t.definition);
    AddIndex(t.definition, u"客户编号", {{1, true}}, 0);
    AddIndex(t.definition, u"产品编号", {{2, true}}, 0);
    AddIndex(t.definition, u"下单时间", {{3, false}, {1, true}}, 0);
    AddIndex(t.definition, u"备注", {{7, true}}, tdef::kIndexIgnoreNulls);
    t.rows.reserve(count);
    for (uint64_t i = 1; i <= count; ++i) {
        Value remark = Null{};
        if (r.Chance(0.4)) remark = r.Chance(0.6) ? Ideographs(r, r.Between(2, 30)) : LatinWord(r) + u' ' + LatinWord(r);
        // Both references fall within the ids the other tables count from 1. Deletions are chosen
        // per table later, so a live order can point to a deleted customer or product.
        t.rows.push_back({static_cast<int32_t>(i), static_cast<int32_t>(r.Between(1, customers)),
                          static_cast<int32_t>(r.Between(1, products)), Date(r),
                          static_cast<int16_t>(r.Between(1, 500)),
                          Currency{static_cast<int64_t>(r.Below(50'000'000'000ULL))}, r.Chance(0.8), std::move(remark)});
    }
    return t;
}

TableModel Documents(uint64_t count, RandomStream r) {
    TableModel t;
    t.definition.name = u"文件";
    t.definition.columns = {AutoNumberKey(u"编号"),
                            Column(1, u"标题", ColumnType::Text, 80),
                            Column(2, u"Author", ColumnType::Text, 40),
                            Column(3, u"修改时间", ColumnType::DateTime),
                            Column(4, u"正文", ColumnType::Memo),
                            Column(5, u"附件", ColumnType::Ole)};
    AddPrimaryKey(t.definition);
    AddIndex(t.definition, u"标题", {{1, true}}, 0);
    AddIndex(t.definition, u"Author", {{2, true}, {3, false}}, 0);
    AddIndex(t.definition, u"修改时间", {{3, true}}, 0);
    // With a null share of 0 each document gets a body, and 45% of the bodies fall in the
    // multi-page class.
    const LongValueMix body{0.0, 0.15, 0.4, 30, 300, 1800, 2500, 20000};
    const LongValueMix attachment{0.3, 0.2, 0.3, 60, 1000, 4000, 10000, 80000};
    t.rows.reserve(count);
    for (uint64_t i = 1; i <= count; ++i) {
        t.rows.push_back({static_cast<int32_t>(i), Ideographs(r, r.Between(4, 20)), LatinWord(r) + u' ' + LatinWord(r),
                          Date(r), MemoValue(r, body, r.Chance(0.8)), OleValue(r, attachment)});
    }
    return t;
}

// A forum's posts: short rows, a text key on Chinese names, and five
// indexes, the case where the cost of a compaction is mostly index work.
TableModel Posts(uint64_t count, RandomStream r) {
    TableModel t;
    t.definition.name = u"帖子";
    t.definition.columns = {AutoNumberKey(u"编号"),
                            Column(1, u"版块", ColumnType::Long),
                            Column(2, u"作者", ColumnType::Text, 20),
                            Column(3, u"标题", ColumnType::Text, 60),
                            Column(4, u"发表时间", ColumnType::DateTime),
                            Column(5, u"回复数", ColumnType::Integer),
                            Column(6, u"精华", ColumnType::Boolean)};
    AddPrimaryKey(t.definition);
    AddIndex(t.definition, u"版块时间", {{1, true}, {4, false}}, 0);
    AddIndex(t.definition, u"作者", {{2, true}}, 0);
    AddIndex(t.definition, u"标题", {{3, true}}, tdef::kIndexIgnoreNulls);
    AddIndex(t.definition, u"发表时间", {{4, true}}, 0);
    t.rows.reserve(count);
    for (uint64_t i = 1; i <= count; ++i) {
        std::u16string title = Ideographs(r, r.Between(4, 16));
        if (r.Chance(0.2)) title += u' ' + LatinWord(r);
        t.rows.push_back({static_cast<int32_t>(i), static_cast<int32_t>(r.Between(1, 40)), Ideographs(r, r.Between(2, 3)),
                          std::move(title), Date(r), static_cast<int16_t>(r.Below(2000)), r.Chance(0.05)});
    }
    return t;
}

std::u16string Numbered(const std::u16string& name, size_t n) { return name + u'_' + Digits(n, 3); }

// Counts the pages a model takes without keeping them.
class CountingPageSink final : public PageSink {
public:
    // Must match the page size GenerateDatabase opens the file with, or the size estimates are
    // off.
    size_t PageSize() const noexcept override { return 4096; }
    PageNumber PageCount() const noexcept override { return count_; }
    // Takes the highest page number plus one, so pages may come in any order or more than once.
    void WritePage(PageNumber number, std::span<const uint8_t>) override { count_ = std::max(count_, number + 1); }
    void Finish() override {}

private:
    PageNumber count_ = 0;
};

uint64_t WrittenBytes(uint64_t scale, uint64_t seed, Shape shape) {
    CountingPageSink sink;
    WriteDatabase(MakeNewDatabase(DatabaseSettings{}, MakeUserTables(scale, seed, shape)), sink);
    return uint64_t{sink.PageCount()} * sink.PageSize();
}

// The scale whose database comes closest to `target` bytes, from probes:
// a small one for a first estimate, then one near that estimate (capped, as
// a few hundred units already average the long values well).
uint64_t ScaleFor(uint64_t target, uint64_t seed, Shape shape) {
    const double empty = static_cast<double>(WrittenBytes(0, seed, shape));
    uint64_t scale = 20;
    for (int probe = 0; probe < 2; ++probe) {
        const double perUnit = (static_cast<double>(WrittenBytes(scale, seed, shape)) - empty) / static_cast<double>(scale);
        const double estimate = std::round((static_cast<double>(target) - empty) / perUnit);
        const uint64_t next = std::max<uint64_t>(1, static_cast<uint64_t>(std::max(0.0, estimate)));
        if (probe == 1 || next <= scale) return next;
        scale = std::min<uint64_t>(next, 300);
    }
    return scale;
}

}  // namespace

const Shape* ShapeNamed(const std::string& name) {
    static const std::pair<const char*, Shape> kShapes[] = {{"mix", Shape::Mix},
                                                            {"big-table", Shape::BigTable},
                                                            {"many-tables", Shape::ManyTables},
                                                            {"long-values", Shape::LongValues}};
    for (const auto& [n, shape] : kShapes)
        if (name == n) return &shape;
    return nullptr;
}

std::vector<TableModel> MakeUserTables(uint64_t scale, uint64_t seed, Shape shape) {
    std::vector<TableModel> tables;
    switch (shape) {
        case Shape::Mix: break;
        case Shape::BigTable:
            tables.push_back(Posts(1000 * scale, RandomStream(seed * 4)));
            return tables;
        case Shape::ManyTables:
            // 400 tables, each customers or orders, their rows growing with the scale.
            for (size_t i = 0; i < 400; ++i) {
                TableModel t = i % 2 ? Orders(2 * scale, 1000, 100, RandomStream(seed * 1000 + i))
                                     : Customers(1 + scale / 4, RandomStream(seed * 1000 + i));
                t.definition.name = Numbered(t.definition.name, i / 2);
                tables.push_back(std::move(t));
            }
            return tables;
        case Shape::LongValues:
            tables.push_back(Documents(3 * scale, RandomStream(seed * 4 + 3)));
            tables.push_back(Products(2 * scale, RandomStream(seed * 4 + 1)));
            return tables;
    }
    const uint64_t customers = 10 * scale, products = scale, orders = 80 * scale, documents = scale;
    tables.push_back(Customers(customers, RandomStream(seed * 4 + 0)));
    tables.push_back(Products(products, RandomStream(seed * 4 + 1)));
    tables.push_back(Orders(orders, std::max<uint64_t>(customers, 1), std::max<uint64_t>(products, 1),
                            RandomStream(seed * 4 + 2)));
    tables.push_back(Documents(documents, RandomStream(seed * 4 + 3)));
    return tables;
}

std::vector<bool> ChooseDeletedRows(size_t rows, double share, uint64_t seed) {
    std::vector<bool> deleted(rows, false);
    // The result has exactly this many marks: 1000 rows at 0.2 give 200, with up to 100 from runs.
    // With no rows it is 0, so neither loop calls Below(0).
    const size_t wanted = static_cast<size_t>(std::llround(share * static_cast<double>(rows)));
    RandomStream r(seed ^ 0xD1E7EDULL);
    size_t marked = 0;
    // Purged ranges first (old records removed together), up to half the share.
    for (int attempts = 0; marked < wanted / 2 && attempts < 10000; ++attempts) {
        // Capping the run by what is left keeps the runs within half the share and length at or
        // below rows, so the range for start is at least 1.
        const size_t length = std::min<size_t>(r.Between(20, 400), wanted / 2 - marked);
        const size_t start = r.Below(rows - length + 1);
        for (size_t i = start; i < start + length; ++i)
            if (!deleted[i]) deleted[i] = true, ++marked;
    }
    while (marked < wanted) {
        const size_t i = r.Below(rows);
        if (!deleted[i]) deleted[i] = true, ++marked;
    }
    return deleted;
}

GeneratedDatabase GenerateDatabase(const GeneratorOptions& options, const std::string& path) {
    if (!(options.deletedShare >= 0 && options.deletedShare < 1))
        throw Error(ErrorKind::InvalidArgument, "the deleted share must be at least 0 and below 1");
    if (options.targetBytes == 0) throw Error(ErrorKind::InvalidArgument, "the size must be above 0");

    std::unique_ptr<PageSink> file = CreateFilePageSink(path, 4096);  // refuse an existing path before any work

    const uint64_t scale = ScaleFor(options.targetBytes, options.seed, options.shape);

    DatabaseModel model = MakeNewDatabase(DatabaseSettings{}, MakeUserTables(scale, options.seed, options.shape));
    GeneratedDatabase out;
    out.scale = scale;
    // The chosen rows are written as Jet leaves deleted rows (bytes kept,
    // slot flagged, out of the indexes and the row count): the file is aged,
    // and as sound as one Access keeps using.
    for (size_t t = 4; t < model.tables.size(); ++t) {
        TableModel& table = model.tables[t];
        table.deleted = ChooseDeletedRows(table.rows.size(), options.deletedShare, options.seed + t);
        out.tables.push_back({table.definition.name, table.rows.size(),
                              static_cast<uint64_t>(std::count(table.deleted.begin(), table.deleted.end(), false)),
                              table.deleted});
    }
    WriteDatabase(model, *file);  // finishes the file
    out.bytes = std::filesystem::file_size(path);
    return out;
}

}  // namespace jet::bench
