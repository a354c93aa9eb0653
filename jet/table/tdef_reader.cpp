/*
 * Reads a table definition that may span several pages and turns it into a TableDef. The pages are
 * first joined into one buffer without the continuation headers, and parsing offsets count within
 * that buffer. One cursor then moves through the index statistics, columns and their names, real
 * indexes, logical indexes and their names, and long-value maps. Each step leaves the cursor where
 * the next one starts, so the steps cannot be reordered. Bounds are checked by a reader that
 * traces a failing offset back to its page.
 */
#include "jet/table/tdef_reader.h"

#include <algorithm>
#include <unordered_set>

#include "jet/format/byte_order.h"
#include "jet/format/tdef.h"
#include "jet/io/damage.h"
#include "jet/coding/text_codec.h"

namespace jet {
namespace {

// The definition bytes of all TDEF pages joined, with a checked reader that
// reports failures against the page the offending byte came from.
class DefinitionReader {
public:
    // Holds references to the table and the file name, so both must outlive the reader. Spans from
    // Bytes() point into table.definition, which must not be resized while they are in use.
    DefinitionReader(const TableDef& table, const std::string& file, size_t pageSize)
        : table_(table), file_(file), pageSize_(pageSize), object_(TableObjectName(table.name, table.tdefPage)) {}

    std::span<const uint8_t> Bytes() const { return table_.definition; }
    size_t Size() const { return table_.definition.size(); }

    void Need(size_t at, size_t length, const char* what) const {
        // Comparing against Size() - at avoids the wraparound that at + length could suffer with
        // huge values.
        if (at > Size() || length > Size() - at) Fail(at, std::string("表定义在读取") + what + "时越界");
    }
    uint8_t U8(size_t at, const char* what) const { Need(at, 1, what); return table_.definition[at]; }
    uint16_t U16(size_t at, const char* what) const { Need(at, 2, what); return Le16(Bytes(), at); }
    uint32_t U32(size_t at, const char* what) const { Need(at, 4, what); return Le32(Bytes(), at); }

    [[noreturn]] void Fail(size_t at, const std::string& detail) const {
        ThrowDamaged(file_, object_, PageOf(at), detail);
    }

private:
    // The first page contributes all its bytes, later ones all but their header. If pages had 4096
    // bytes and the header 8, offsets 4096 to 8183 would belong to chain[1] and 8184 to chain[2].
    // An offset past the end is reported against the last page.
    PageNumber PageOf(size_t at) const {
        const auto& chain = table_.tdefPages;
        if (chain.empty()) return table_.tdefPage;
        if (at < pageSize_) return chain.front();
        const size_t index = 1 + (at - pageSize_) / (pageSize_ - tdef::kContinuationHeader);
        return chain[std::min(index, chain.size() - 1)];
    }

    const TableDef& table_;
    const std::string& file_;
    size_t pageSize_;
    std::string object_;
};

// Follows the next-page links until a zero link, filling tdefPages and definition. The range and
// repeat checks come before the fetch, so a link outside the file is never requested and a looping
// chain ends in an error instead of growing the buffer forever.
void LoadDefinition(PageSource& pages, const Format& format, TableDef& table) {
    const std::string file = pages.DisplayName();
    const std::string object = TableObjectName(table.name, table.tdefPage);
    std::unordered_set<PageNumber> seen;
    PageNumber page = table.tdefPage;
    while (true) {
        if (page >= pages.PageCount()) ThrowDamaged(file, object, page, "表定义页不在文件中");
        if (!seen.insert(page).second) ThrowDamaged(file, object, page, "表定义的续页链出现循环");
        const auto bytes = pages.Page(page);
        if (bytes[0] != tdef::kPageType) {
            ThrowDamaged(file, object, page, "不是表定义页（页类型 " + std::to_string(bytes[0]) + "）");
        }
        table.tdefPages.push_back(page);
        // An empty buffer marks the first page. Its header is kept because the layout offsets used
        // in ReadTableDef count from the start of that page.
        const auto from = table.definition.empty() ? bytes.begin() : bytes.begin() + tdef::kContinuationHeader;
        table.definition.insert(table.definition.end(), from, bytes.end());
        page = Le32(bytes, tdef::kNextPage);
        if (page == 0) break;
    }
    (void)format;
}

// The length prefix counts bytes, not characters, and is one byte wide in Jet 3 and two otherwise.
// The cursor moves past prefix and text, so repeated calls walk a list of names: a five-letter Jet
// 4 name stored in 10 bytes advances it by 12.
std::u16string ReadName(const DefinitionReader& r, const Format& format, size_t& at) {
    const size_t length = format.IsJet3() ? r.U8(at, "名称长度") : r.U16(at, "名称长度");
    at += format.IsJet3() ? 1 : 2;
    r.Need(at, length, "名称");
    const auto bytes = r.Bytes().subspan(at, length);
    at += length;
    if (format.IsJet3()) return DecodeCodePageText(bytes, format.codePage);
    return DecodeUtf16Le(bytes);
}

// Rejects a count whose records cannot fit in the remaining bytes, before a caller sizes a vector
// from it. With 100 bytes left and a unit of 25, a count of 4 passes and 5 fails. A position past
// the end counts as zero bytes left, so only a count of 0 passes there.
void CheckCount(const DefinitionReader& r, size_t at, uint64_t count, size_t unit, const char* what) {
    if (count * unit > r.Size() - std::min(at, r.Size())) {
        r.Fail(at, std::string(what) + "数量 " + std::to_string(count) + " 超出表定义");
    }
}

// The descriptors are stored together and their names follow in the same order, hence the two
// loops. Names are matched by position alone, so the columns must stay in descriptor order until
// this returns.
void ParseColumns(const DefinitionReader& r, const Format& format, TableDef& table, size_t& at, uint16_t count) {
    const auto& cl = tdef::ColumnLayoutFor(format.version);
    const size_t size = tdef::LayoutFor(format.version).columnSize;
    CheckCount(r, at, count, size, "列");
    table.columns.resize(count);
    for (uint16_t i = 0; i < count; ++i, at += size) {
        ColumnDef& c = table.columns[i];
        c.order = i;
        c.type = static_cast<ColumnType>(r.U8(at + cl.type, "列类型"));
        c.number = r.U16(at + cl.number, "列号");
        c.varIndex = r.U16(at + cl.varIndex, "变长列序号");
        c.secondNumber = r.U16(at + cl.secondNumber, "列号");
        c.sortLangId = r.U16(at + cl.sortOrder, "排序规则");
        if (!format.IsJet3()) {
            c.sortId = r.U8(at + cl.sortId, "排序规则");
            c.sortVersion = r.U8(at + cl.sortVersion, "排序规则");
            c.extFlags = r.U8(at + cl.extFlags, "列标志");
            // For NUMERIC, the two sort order bytes hold precision and scale instead. Bytes 18 and
            // 2 give precision 18 and scale 2, while sortLangId, read from the same place, becomes
            // 0x0212 and is no language id.
            if (c.type == ColumnType::Numeric) {
                c.precision = r.U8(at + cl.sortOrder, "精度");
                c.scale = r.U8(at + cl.sortOrder + 1, "小数位数");
            }
        } else {
            c.codePage = r.U16(at + cl.codePage, "代码页");
        }
        c.flags = r.U8(at + cl.flags, "列标志");
        c.fixedOffset = r.U16(at + cl.fixedOffset, "固定偏移");
        c.length = r.U16(at + cl.length, "列长度");
    }
    for (ColumnDef& c : table.columns) c.name = ReadName(r, format, at);
}

// Fills entries that ReadTableDef has already sized and given their statistics. The number is
// simply the position in the list.
void ParseRealIndexes(const DefinitionReader& r, const Format& format, TableDef& table, size_t& at) {
    const auto& il = tdef::RealIndexLayoutFor(format.version);
    const size_t size = tdef::LayoutFor(format.version).realIndexSize;
    for (size_t i = 0; i < table.realIndexes.size(); ++i, at += size) {
        RealIndexDef& x = table.realIndexes[i];
        x.number = static_cast<uint32_t>(i);
        for (size_t s = 0; s < tdef::kIndexColumnSlots; ++s) {
            const size_t slotAt = at + il.columns + tdef::kIndexColumnSlotSize * s;
            r.Need(slotAt, tdef::kIndexColumnSlotSize, "索引列");
            const tdef::IndexColumnSlot slot = tdef::DecodeIndexColumnSlot(r.Bytes(), slotAt);
            // An unused slot is skipped and does not end the loop, so used slots after a gap still
            // count, in slot order.
            if (!slot.IsUsed()) continue;
            x.columns.push_back({slot.columnNumber, slot.ascending});
        }
        x.usedPagesMap = RowPointer::FromStored(r.U32(at + il.usedPagesMap, "索引页面使用表"));
        x.firstPage = r.U32(at + il.firstPage, "索引首页");
        x.flags = r.U8(at + il.flags, "索引标志");
    }
}

// Needs realIndexes at its final size, because each record's reference is checked against it.
void ParseLogicalIndexes(const DefinitionReader& r, const Format& format, TableDef& table, size_t& at) {
    const auto& ll = tdef::LogicalIndexLayoutFor(format.version);
    const size_t size = tdef::LayoutFor(format.version).logicalIndexSize;
    for (LogicalIndexDef& x : table.logicalIndexes) {
        x.number = r.U32(at + ll.number, "索引号");
        x.realIndex = r.U32(at + ll.realIndex, "索引号");
        x.foreignKeyRole = r.U8(at + ll.foreignKeyRole, "外键");
        // A stored FFFFFFFF becomes -1, the same as the field's default.
        x.relatedIndex = static_cast<int32_t>(r.U32(at + ll.relatedIndex, "外键"));
        x.relatedTablePage = r.U32(at + ll.relatedTablePage, "外键");
        x.updateAction = r.U8(at + ll.updateAction, "外键");
        x.deleteAction = r.U8(at + ll.deleteAction, "外键");
        x.kindCode = r.U8(at + ll.kind, "索引类型");
        // Real indexes are numbered by position, so with three of them only 0 to 2 are valid.
        if (x.realIndex >= table.realIndexes.size()) {
            r.Fail(at, "逻辑索引引用了不存在的物理索引 " + std::to_string(x.realIndex));
        }
        at += size;
    }
    for (LogicalIndexDef& x : table.logicalIndexes) x.name = ReadName(r, format, at);
}

// Takes the cursor by value, since nothing is parsed after this list.
void ParseLongValueMaps(const DefinitionReader& r, TableDef& table, size_t at) {
    // The list ends with FF FF; a definition cut short before it simply has no maps.
    while (at + 2 <= r.Size()) {
        const uint16_t number = r.U16(at, "长值列表");
        if (number == tdef::kLongValueMapEnd) return;
        // Once a number other than the end mark is read, the whole entry must be present; a
        // partial entry is an error.
        r.Need(at, tdef::kLongValueMapEntrySize, "长值列表");
        const tdef::LongValueMapEntry entry = tdef::DecodeLongValueMapEntry(r.Bytes(), at);
        const int i = table.FindColumnByNumber(entry.columnNumber);
        // An entry for an unknown column number is ignored, and a repeated number overwrites the
        // earlier maps.
        if (i >= 0) {
            table.columns[i].longValueOwnedMap = entry.ownedMap;
            table.columns[i].longValueFreeMap = entry.freeMap;
        }
        at += tdef::kLongValueMapEntrySize;
    }
}

}  // namespace

TableDef ReadTableDef(PageSource& pages, const Format& format, PageNumber page, std::u16string name) {
    TableDef table;
    table.name = std::move(name);
    table.tdefPage = page;
    LoadDefinition(pages, format, table);
    const std::string file = pages.DisplayName();
    const DefinitionReader r(table, file, pages.PageSize());
    const auto& l = tdef::LayoutFor(format.version);

    table.rowCount = r.U32(l.rowCount, "行数");
    table.autoNumber = r.U32(l.autoNumber, "自动编号");
    // A zero offset in the layout means there is no such field, and the increment stays 0.
    if (l.autoNumberIncrement != 0) table.autoNumberIncrement = r.U32(l.autoNumberIncrement, "自动编号");
    table.tableType = r.U8(l.tableType, "表类型");
    table.kind = table.tableType == tdef::kTableTypeSystem ? TableKind::System : TableKind::User;
    table.maxColumns = r.U16(l.maxColumns, "列数");
    table.varColumnCount = r.U16(l.varColumns, "变长列数");
    const uint16_t columnCount = r.U16(l.columnCount, "列数");
    const uint32_t logicalCount = r.U32(l.logicalIndexCount, "索引数");
    const uint32_t realCount = r.U32(l.realIndexCount, "索引数");
    table.ownedPagesMap = RowPointer::FromStored(r.U32(l.ownedPagesMap, "页面使用表"));
    table.freePagesMap = RowPointer::FromStored(r.U32(l.freePagesMap, "页面使用表"));
    // Logical indexes may share a real index, so there can be fewer real ones but not more. A
    // table with no logical indexes at all is exempt.
    if (realCount > logicalCount && logicalCount != 0) {
        r.Fail(l.realIndexCount, "物理索引数 " + std::to_string(realCount) + " 大于逻辑索引数");
    }

    size_t at = l.body;
    // Each real index takes a statistics block here and a record after the columns. Both sizes are
    // checked together up front, before the resize.
    CheckCount(r, at, realCount, l.indexStatsSize + l.realIndexSize, "物理索引");
    table.realIndexes.resize(realCount);
    for (RealIndexDef& x : table.realIndexes) {
        r.Need(at, tdef::kIndexStatsCountsSize, "索引统计");
        const tdef::IndexStats stats = tdef::DecodeIndexStats(r.Bytes(), at);
        x.entryCount = stats.entryCount;
        x.uniqueCount = stats.uniqueCount;
        at += l.indexStatsSize;
    }
    ParseColumns(r, format, table, at, columnCount);
    ParseRealIndexes(r, format, table, at);
    CheckCount(r, at, logicalCount, l.logicalIndexSize, "逻辑索引");
    table.logicalIndexes.resize(logicalCount);
    ParseLogicalIndexes(r, format, table, at);

    // Sorting has to wait until the names are assigned by position. It also puts equal column
    // numbers side by side, so comparing neighbours below finds every duplicate; ColumnDef::order
    // keeps the stored position.
    std::stable_sort(table.columns.begin(), table.columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    for (size_t i = 1; i < table.columns.size(); ++i) {
        if (table.columns[i].number == table.columns[i - 1].number) {
            r.Fail(l.body, "列号 " + std::to_string(table.columns[i].number) + " 重复");
        }
    }
    ParseLongValueMaps(r, table, at);
    return table;
}

// Numbers may have gaps, so a number is not an index: with columns 0, 2 and 5, number 5 returns 2.
int TableDef::FindColumnByNumber(uint16_t number) const {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].number == number) return static_cast<int>(i);
    }
    return -1;
}

// Compares UTF-16 code units, so case matters. If names repeat, the first match in `columns` wins.
int TableDef::FindColumn(const std::u16string& columnName) const {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == columnName) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace jet
