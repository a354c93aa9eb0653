#include "jet/table/tdef_writer.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/tdef.h"
#include "jet/coding/text_codec.h"
#include "jet/coding/text_writer.h"

namespace jet {
namespace {

constexpr const tdef::Layout& kLayout = tdef::kJet4;
constexpr const tdef::ColumnLayout& kColumn = tdef::kJet4Column;
constexpr const tdef::RealIndexLayout& kRealIndex = tdef::kJet4RealIndex;
constexpr const tdef::LogicalIndexLayout& kLogicalIndex = tdef::kJet4LogicalIndex;
constexpr size_t kTrailingReserve = 8;

void Append(Bytes& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The prefix counts encoded bytes, not characters: "Id" is stored as 4 followed by four bytes.
// Anything above 0xFFFF is refused because the 16-bit prefix would lose its high bits and misplace
// whatever follows the name.
void AppendName(Bytes& out, const std::u16string& name) {
    const Bytes encoded = EncodeUtf16Le(name);
    if (encoded.size() > 0xFFFF) throw Error(ErrorKind::InvalidArgument, "名称过长");
    const size_t at = out.size();
    out.resize(at + 2);
    PutLe16(out, at, static_cast<uint16_t>(encoded.size()));
    Append(out, encoded);
}

Bytes Zeros(size_t n) { return Bytes(n, 0); }

}  // namespace

// Does not set the column number, so callers must assign distinct ones before PlanColumnStorage,
// which rejects duplicates.
ColumnDef MakeColumn(std::u16string name, ColumnType type, uint16_t length) {
    ColumnDef c;
    c.name = std::move(name);
    c.type = type;
    c.flags = tdef::kColumnUpdatable;
    // A boolean's descriptor says one fixed byte, though its value is its
    // bit in the null mask.
    const uint16_t fixedSize = type == ColumnType::Boolean ? 1 : FixedValueSize(type);
    // A size of 0 means the type has no fixed width, which sends it to the variable branches;
    // types other than text and binary then keep the default length.
    if (fixedSize != 0) {
        c.flags |= tdef::kColumnFixed;
        c.length = fixedSize;
    } else if (type == ColumnType::Text) {
        // Stored in bytes at two per character: a declared 20 becomes 40, and 0 stands for 50
        // characters, giving 100.
        c.length = static_cast<uint16_t>(2 * (length == 0 ? 50 : length));
        c.extFlags = tdef::kColumnExtCompressedUnicode;
    } else if (type == ColumnType::Binary) {
        c.length = length == 0 ? 255 : length;
    }
    if (type == ColumnType::Numeric) {
        c.precision = 18;
        c.scale = 0;
    }
    return c;
}

// Numbers come from the vector sizes before the push, so the first index of an empty table gets 0
// in both lists. The logical index refers to its real index by that number, which equals the
// position in realIndexes as long as entries are appended only this way and never removed.
void AddIndex(TableDef& table, std::u16string name, std::vector<IndexColumn> columns, uint8_t flags,
              LogicalIndexKind kind) {
    RealIndexDef real;
    real.number = static_cast<uint32_t>(table.realIndexes.size());
    real.columns = std::move(columns);
    real.flags = flags;
    LogicalIndexDef logical;
    logical.name = std::move(name);
    logical.number = static_cast<uint32_t>(table.logicalIndexes.size());
    logical.realIndex = real.number;
    logical.kindCode = static_cast<uint8_t>(kind);
    logical.updateAction = logical.deleteAction = tdef::kNoForeignKeyAction;
    table.realIndexes.push_back(std::move(real));
    table.logicalIndexes.push_back(std::move(logical));
}

// Reorders table.columns itself, so positions taken before the call may no longer match. Example:
// number 0 fixed with 4 bytes, 1 text, 3 fixed with 8 bytes gives fixed offsets 0, 0, 4 and var
// indexes 0, 0, 1, with maxColumns 4 and varColumnCount 1.
void PlanColumnStorage(TableDef& table) {
    std::sort(table.columns.begin(), table.columns.end(),
              [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    uint16_t fixedOffset = 0;
    uint16_t varIndex = 0;
    uint16_t maxColumns = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        ColumnDef& c = table.columns[i];
        // The sort has put equal numbers side by side, so comparing with the previous column finds
        // every duplicate.
        if (i > 0 && table.columns[i - 1].number == c.number)
            throw Error(ErrorKind::InvalidArgument, "表“" + ToUtf8(table.name) + "”有重复的列号");
        // Columns ascend by number, so the last assignment leaves the highest number plus one.
        // With gaps this is more than the count of columns.
        maxColumns = static_cast<uint16_t>(c.number + 1);
        // Tested before IsFixed because a boolean also carries the fixed flag; in the next branch
        // it would advance fixedOffset and reserve a byte that its value does not use.
        if (c.IsBoolean()) {
            c.flags |= tdef::kColumnFixed;
            c.fixedOffset = 0;
            c.length = 1;
            c.varIndex = varIndex;
        } else if (c.IsFixed()) {
            c.fixedOffset = fixedOffset;
            c.varIndex = varIndex;
            fixedOffset = static_cast<uint16_t>(fixedOffset + c.length);
        } else {
            c.fixedOffset = 0;
            c.varIndex = varIndex++;
        }
    }
    if (fixedOffset > data_page::MaxRowSize(JetVersion::Jet4))
        throw Error(ErrorKind::InvalidArgument, "表“" + ToUtf8(table.name) + "”的定长列过多");
    table.maxColumns = maxColumns;
    table.varColumnCount = varIndex;
}

// Sections are appended in a fixed sequence with no offsets stored between them, so a reader finds
// each one from the counts in the header and the sizes of those before it. Moving or skipping a
// section shifts all that follow.
Bytes EncodeTableDefinition(const TableDef& table) {
    Bytes out(kLayout.body, 0);
    out[0] = tdef::kPageType;
    out[1] = 0x01;
    PutLe32(out, 12, tdef::kMagic659);
    PutLe32(out, kLayout.rowCount, table.rowCount);
    PutLe32(out, kLayout.autoNumber, table.autoNumber);
    // An unset increment is written as 1.
    PutLe32(out, kLayout.autoNumberIncrement, table.autoNumberIncrement == 0 ? 1 : table.autoNumberIncrement);
    out[kLayout.tableType] = table.tableType;
    PutLe16(out, kLayout.maxColumns, table.maxColumns);
    PutLe16(out, kLayout.varColumns, table.varColumnCount);
    PutLe16(out, kLayout.columnCount, static_cast<uint16_t>(table.columns.size()));
    PutLe32(out, kLayout.logicalIndexCount, static_cast<uint32_t>(table.logicalIndexes.size()));
    PutLe32(out, kLayout.realIndexCount, static_cast<uint32_t>(table.realIndexes.size()));
    PutLe32(out, kLayout.ownedPagesMap, table.ownedPagesMap.Stored());
    PutLe32(out, kLayout.freePagesMap, table.freePagesMap.Stored());

    for (const RealIndexDef& index : table.realIndexes) {
        Bytes stats = Zeros(kLayout.indexStatsSize);
        tdef::EncodeIndexStats(stats, 0, {index.entryCount, index.uniqueCount});
        Append(out, stats);
    }

    // Sorts positions instead of the columns, since the table is const and the same order is
    // needed again for the names. Order values 2, 0, 1 give positions 1, 2, 0. The stable sort
    // leaves ties in vector order, which is number order after PlanColumnStorage.
    std::vector<size_t> order(table.columns.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return table.columns[a].order < table.columns[b].order;
    });
    for (size_t i : order) {
        const ColumnDef& c = table.columns[i];
        Bytes d = Zeros(kLayout.columnSize);
        d[kColumn.type] = static_cast<uint8_t>(c.type);
        PutLe32(d, 1, tdef::kMagic659);
        PutLe16(d, kColumn.number, c.number);
        PutLe16(d, kColumn.varIndex, c.varIndex);
        PutLe16(d, kColumn.secondNumber, c.secondNumber);
        // Numeric columns keep precision and scale in the two bytes where other types store the
        // sort language id, so only one of the two may be written.
        if (c.type == ColumnType::Numeric) {
            d[kColumn.sortOrder] = c.precision;
            d[kColumn.sortOrder + 1] = c.scale;
        } else {
            PutLe16(d, kColumn.sortOrder, c.sortLangId);
        }
        d[kColumn.sortId] = c.sortId;
        d[kColumn.sortVersion] = c.sortVersion;
        d[kColumn.flags] = c.flags;
        d[kColumn.extFlags] = c.extFlags;
        PutLe16(d, kColumn.fixedOffset, c.fixedOffset);
        PutLe16(d, kColumn.length, c.length);
        Append(out, d);
    }
    // A name carries no column number; its position is the only link to its descriptor, so this
    // loop must use the same order as the one above.
    for (size_t i : order) AppendName(out, table.columns[i].name);

    for (const RealIndexDef& index : table.realIndexes) {
        // The slot loop below stops at the fixed slot count and would silently drop further
        // columns.
        if (index.columns.size() > tdef::kIndexColumnSlots)
            throw Error(ErrorKind::InvalidArgument, "表“" + ToUtf8(table.name) + "”的索引列超过 10 个");
        Bytes b = Zeros(kLayout.realIndexSize);
        PutLe32(b, 0, tdef::kIndexMagic783);
        for (size_t s = 0; s < tdef::kIndexColumnSlots; ++s) {
            const size_t at = kRealIndex.columns + tdef::kIndexColumnSlotSize * s;
            // Unused slots are encoded from a default IndexColumnSlot rather than left as the
            // zeros of the fresh block.
            const tdef::IndexColumnSlot slot =
                s < index.columns.size()
                    ? tdef::IndexColumnSlot{index.columns[s].columnNumber, index.columns[s].ascending}
                    : tdef::IndexColumnSlot{};
            tdef::EncodeIndexColumnSlot(b, at, slot);
        }
        PutLe32(b, kRealIndex.usedPagesMap, index.usedPagesMap.Stored());
        PutLe32(b, kRealIndex.firstPage, index.firstPage);
        b[kRealIndex.flags] = static_cast<uint8_t>(index.flags | tdef::kIndexJet4Marker);
        Append(out, b);
    }

    for (const LogicalIndexDef& index : table.logicalIndexes) {
        Bytes b = Zeros(kLayout.logicalIndexSize);
        PutLe32(b, 0, tdef::kMagic659);
        PutLe32(b, kLogicalIndex.number, index.number);
        PutLe32(b, kLogicalIndex.realIndex, index.realIndex);
        b[kLogicalIndex.foreignKeyRole] = index.foreignKeyRole;
        PutLe32(b, kLogicalIndex.relatedIndex, static_cast<uint32_t>(index.relatedIndex));
        PutLe32(b, kLogicalIndex.relatedTablePage, index.relatedTablePage);
        b[kLogicalIndex.updateAction] = index.updateAction;
        b[kLogicalIndex.deleteAction] = index.deleteAction;
        b[kLogicalIndex.kind] = index.kindCode;
        Append(out, b);
    }
    // As with columns, names are matched to their blocks by position, so both loops walk the
    // vector in the same order.
    for (const LogicalIndexDef& index : table.logicalIndexes) AppendName(out, index.name);

    // Entries can follow vector order instead of the descriptor order because each one holds its
    // column number. Columns without long values get no entry.
    for (const ColumnDef& c : table.columns) {
        if (!c.IsLongValue()) continue;
        Bytes entry = Zeros(tdef::kLongValueMapEntrySize);
        tdef::EncodeLongValueMapEntry(entry, 0, {c.number, c.longValueOwnedMap, c.longValueFreeMap});
        Append(out, entry);
    }
    const size_t end = out.size();
    out.resize(end + 2);
    PutLe16(out, end, tdef::kLongValueMapEnd);
    // Written last because only now is the size known; it counts the whole buffer, header and end
    // marker included.
    PutLe32(out, tdef::kLength, static_cast<uint32_t>(out.size()));
    return out;
}

// With 4096-byte pages a continuation carries 4088 bytes: 8184 bytes need 2 pages and 8185 need 3.
// The early return also keeps the unsigned subtraction below from wrapping for short definitions.
size_t DefinitionPageCount(size_t length, size_t pageSize) {
    if (length <= pageSize) return 1;
    // Readers join the first page with bytes 8.. of each continuation, so
    // every page but the last must be full.
    const size_t perContinuation = pageSize - tdef::kContinuationHeader;
    return 1 + (length - pageSize + perContinuation - 1) / perContinuation;
}

std::vector<Bytes> SplitDefinition(std::span<const uint8_t> definition, std::span<const PageNumber> pages,
                                   size_t pageSize) {
    const size_t count = DefinitionPageCount(definition.size(), pageSize);
    if (pages.size() != count) throw Error(ErrorKind::InvalidArgument, "表定义页数不符");
    std::vector<Bytes> out;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        // The first page needs no added header: the definition's own leading bytes already hold
        // that space, and the fields set below overwrite them in place.
        const size_t header = i == 0 ? 0 : tdef::kContinuationHeader;
        const size_t take = std::min(pageSize - header, definition.size() - at);
        Bytes page(pageSize, 0);
        std::copy_n(definition.begin() + static_cast<std::ptrdiff_t>(at), take,
                    page.begin() + static_cast<std::ptrdiff_t>(header));
        at += take;
        page[0] = tdef::kPageType;
        page[1] = 0x01;
        // Free space as Access records it: what is left after the bytes and
        // an 8-byte reserve (0 on a full page); 1984 of the 1987 one-page
        // definitions of the corpus hold exactly this.
        const size_t used = header + take;
        // A 1000-byte definition on a 4096-byte page records 4096 - 1000 - 8 = 3088. Comparing
        // before subtracting avoids unsigned wraparound.
        const size_t free = used + kTrailingReserve <= pageSize ? pageSize - used - kTrailingReserve : 0;
        PutLe16(page, 2, static_cast<uint16_t>(free));
        // Each page names its successor and the last one stores 0, which ends the chain. pages[0]
        // is not written here; the caller has to place the first page there.
        PutLe32(page, tdef::kNextPage, i + 1 < count ? pages[i + 1] : 0);
        out.push_back(std::move(page));
    }
    return out;
}

}  // namespace jet
