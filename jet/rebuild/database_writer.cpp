#include "jet/rebuild/database_writer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "jet/core/error.h"
#include "jet/format/tdef.h"
#include "jet/index/index_builder.h"
#include "jet/keys/index_key.h"
#include "jet/rows/data_page_writer.h"
#include "jet/rows/long_value_writer.h"
#include "jet/rows/row_writer.h"
#include "jet/rows/text_codec.h"
#include "jet/table/tdef_writer.h"
#include "jet/table/usage_map_writer.h"

namespace jet {
namespace {

constexpr size_t kPageSize = kJet4PageSize;
constexpr PageNumber kFirstDefinitionPage = 2;

// A table prepared for writing: storage planned, sort order applied.
TableDef Prepare(const TableDef& source, const DatabaseSettings& settings) {
    TableDef def = source;
    PlanColumnStorage(def);
    for (ColumnDef& c : def.columns) {
        c.sortLangId = settings.sortLangId;
        c.sortId = settings.sortId;
        c.sortVersion = settings.sortVersion;
    }
    if (def.tableType == 0) def.tableType = tdef::kTableTypeUser;
    return def;
}

std::string TableName(const TableDef& t) { return ToUtf8(t.name); }

const size_t kMaxMapRecord = DataPageWriter::MaxRowOnEmptyPage(kPageSize);

// Usage maps collected while writing, placed on host pages at the end: inline
// while the record fits a host page, else as a reference map whose bitmap
// pages are allocated then.
class MapRecords {
public:
    size_t Add(std::vector<PageNumber> pages) {
        maps_.push_back(std::move(pages));
        return maps_.size() - 1;
    }
    // Writes host and bitmap pages and returns each map's row pointer.
    std::vector<RowPointer> Place(PageAllocator& allocator, PageSink& sink) const {
        std::vector<RowPointer> where;
        std::optional<std::pair<PageNumber, DataPageWriter>> host;
        for (const auto& pages : maps_) {
            Bytes record;
            if (InlineUsageMapSize(pages) <= kMaxMapRecord) {
                record = EncodeInlineUsageMap(pages, kMaxMapRecord);
            } else {
                ReferenceUsageMap reference =
                    EncodeReferenceUsageMap(pages, 0, kPageSize, [&] { return allocator.Allocate(); });
                for (const auto& [number, page] : reference.bitmapPages) sink.WritePage(number, page);
                record = std::move(reference.record);
            }
            if (host && !host->second.Fits(record.size())) {
                sink.WritePage(host->first, host->second.Finish());
                host.reset();
            }
            if (!host) host.emplace(allocator.Allocate(), DataPageWriter(kPageSize, 0));
            where.push_back(RowPointer{host->first, host->second.Add(record)});
        }
        if (host) sink.WritePage(host->first, host->second.Finish());
        return where;
    }

private:
    std::vector<std::vector<PageNumber>> maps_;
};

// Page 1: the global free-page map (every page in use; pages its bitmap
// covers past the end are free) and the empty released-page map. A file
// too large for an inline map gets a reference map, whose bitmap pages are
// themselves part of the file.
Bytes GlobalMapsPage(PageAllocator& allocator, PageSink& sink) {
    DataPageWriter page(kPageSize, 1);
    const Bytes released = EncodeEmptyUsageMap();
    PageNumber count = allocator.Next();
    // The inline free map always starts at page 0, so its size is that of a
    // map spanning 0 to the last page.
    const std::vector<PageNumber> span{0, count - 1};
    Bytes freeMap;
    if (!page.Fits(InlineUsageMapSize(span) + released.size() + 2)) {
        const size_t perPage = PagesPerBitmapPage(kPageSize);
        size_t windows = (size_t{count} + perPage - 1) / perPage;
        while (windows * perPage < count + windows) ++windows;
        count = static_cast<PageNumber>(count + windows);
        std::vector<PageNumber> beyondEnd;
        for (size_t p = count; p < windows * perPage; ++p) beyondEnd.push_back(static_cast<PageNumber>(p));
        ReferenceUsageMap reference =
            EncodeReferenceUsageMap(beyondEnd, count, kPageSize, [&] { return allocator.Allocate(); });
        for (const auto& [number, bitmap] : reference.bitmapPages) sink.WritePage(number, bitmap);
        freeMap = std::move(reference.record);
    } else {
        freeMap = EncodeGlobalFreeMap(count, kMaxMapRecord);
    }
    page.Add(freeMap);
    page.Add(released);
    return page.Finish();
}

struct PendingMaps {
    size_t owned = 0, free = 0;
    std::vector<size_t> indexes;                         // per real index
    std::map<uint16_t, std::pair<size_t, size_t>> longValues;  // column number -> (owned, free)
};

// Writes the rows of one table; returns each row's pointer.
std::vector<RowPointer> WriteRows(const TableDef& def, const std::vector<std::vector<Value>>& rows,
                                  PageAllocator& allocator, PageSink& sink, LongValueWriter& longValues,
                                  std::vector<PageNumber>& dataPages) {
    RowWriter writer(def, longValues, def.tdefPage);
    std::vector<RowPointer> pointers;
    pointers.reserve(rows.size());
    std::optional<std::pair<PageNumber, DataPageWriter>> page;
    for (const auto& values : rows) {
        const Bytes row = writer.Pack(values);
        if (page && !page->second.Fits(row.size())) {
            sink.WritePage(page->first, page->second.Finish());
            page.reset();
        }
        if (!page) {
            page.emplace(allocator.Allocate(), DataPageWriter(kPageSize, def.tdefPage));
            dataPages.push_back(page->first);
        }
        pointers.push_back(RowPointer{page->first, page->second.Add(row)});
    }
    if (page) sink.WritePage(page->first, page->second.Finish());
    return pointers;
}

// The logical index names over a real index, for messages: “A”、“B”.
std::string IndexNames(const TableDef& def, const RealIndexDef& index) {
    std::string names;
    for (const LogicalIndexDef& l : def.logicalIndexes) {
        if (l.realIndex != index.number) continue;
        if (!names.empty()) names += "、";
        names += "“" + ToUtf8(l.name) + "”";
    }
    return names.empty() ? "#" + std::to_string(index.number) : names;
}

// The first eight key bytes as one big-endian number (zero-padded), so that
// most comparisons while sorting settle without reaching the key's heap block.
uint64_t KeyPrefix(const Bytes& key) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < key.size() ? key[i] : 0);
    return prefix;
}

// The positions of `keyed` in IndexEntryLess order. Rows usually arrive in
// the order of the primary key, so an already ordered list costs one pass.
std::vector<uint32_t> SortedOrder(const std::vector<std::pair<IndexEntry, bool>>& keyed) {
    std::vector<uint32_t> order(keyed.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    const bool inOrder = std::is_sorted(keyed.begin(), keyed.end(),
                                        [](const auto& a, const auto& b) { return IndexEntryLess(a.first, b.first); });
    if (inOrder) return order;
    struct Slot {
        uint64_t prefix;
        uint32_t at;
    };
    std::vector<Slot> slots(keyed.size());
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = Slot{KeyPrefix(keyed[i].first.key), static_cast<uint32_t>(i)};
    // Equal prefixes fall back to the whole entry; zero padding is safe because
    // a key shorter than eight bytes then compares on its full bytes and length.
    std::sort(slots.begin(), slots.end(), [&](const Slot& a, const Slot& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return IndexEntryLess(keyed[a.at].first, keyed[b.at].first);
    });
    for (size_t i = 0; i < slots.size(); ++i) order[i] = slots[i].at;
    return order;
}

struct KeyedEntries {
    std::vector<IndexEntry> entries;  // sorted
    uint32_t distinct = 0;
};

// Builds and sorts the index's entries and counts distinct keys. Refuses
// duplicate keys in a unique index; keys with a NULL part are exempt, as in Jet.
KeyedEntries IndexEntries(const TableDef& def, const RealIndexDef& index, const std::vector<std::vector<Value>>& rows,
                          const std::vector<RowPointer>& pointers, const DatabaseSettings& settings,
                          const keys::IdeographCodes& ideographs) {
    std::vector<keys::KeyColumn> keyColumns;
    std::vector<size_t> positions;
    for (const IndexColumn& ic : index.columns) {
        const int at = def.FindColumnByNumber(ic.columnNumber);
        if (at < 0) throw Error(ErrorKind::InvalidArgument, "表“" + TableName(def) + "”的索引引用了不存在的列");
        keys::KeyColumn kc;
        kc.type = def.columns[static_cast<size_t>(at)].type;
        kc.ascending = ic.ascending;
        kc.sort = keys::SortOrder{settings.sortLangId, settings.sortVersion};
        keyColumns.push_back(kc);
        positions.push_back(static_cast<size_t>(at));
    }
    // Jet keys a memo held in a page chain as empty: the form is the one
    // this writer gives the value.
    const bool hasMemo = std::any_of(positions.begin(), positions.end(),
                                     [&](size_t p) { return def.columns[p].type == ColumnType::Memo; });
    std::vector<keys::MemoStorage> memo;
    std::vector<std::pair<IndexEntry, bool>> keyed;  // entry, has a NULL part
    keyed.reserve(rows.size());
    // Keys are built in one reused buffer and copied out at their exact size;
    // the row's values are read in place.
    Bytes scratch;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<Value>& row = rows[r];
        const auto value = [&](size_t k) -> const Value& { return row[positions[k]]; };
        bool allNull = true, anyNull = false;
        for (size_t k = 0; k < positions.size(); ++k) {
            const bool null = IsNull(value(k)) && keyColumns[k].type != ColumnType::Boolean;
            allNull = allNull && null;
            anyNull = anyNull || null;
        }
        if (allNull && index.IgnoresNulls()) continue;
        if (hasMemo) {
            memo.assign(positions.size(), keys::MemoStorage::InRowOrOnePage);
            for (size_t k = 0; k < positions.size(); ++k)
                if (const auto* text = std::get_if<std::u16string>(&value(k));
                    text && def.columns[positions[k]].type == ColumnType::Memo &&
                    MemoStoredAsChain(def.columns[positions[k]], *text))
                    memo[k] = keys::MemoStorage::PageChain;
        }
        try {
            scratch.clear();
            for (size_t k = 0; k < positions.size(); ++k)
                keys::AppendColumnKey(keyColumns[k], value(k), scratch, ideographs,
                                      hasMemo ? memo[k] : keys::MemoStorage::InRowOrOnePage);
            keyed.push_back({IndexEntry{Bytes(scratch.begin(), scratch.end()), pointers[r]}, anyNull});
        } catch (const Error& e) {
            // Keep the cause's kind; say where the key was needed.
            throw Error(e.Kind(), "表“" + TableName(def) + "”的索引" + IndexNames(def, index) + "：" + e.what());
        }
    }
    const std::vector<uint32_t> order = SortedOrder(keyed);

    KeyedEntries out;
    out.entries.reserve(keyed.size());
    for (const uint32_t i : order) {
        const bool same = !out.entries.empty() && keyed[i].first.key == out.entries.back().key;
        if (!same) ++out.distinct;
        if (same && index.IsUnique() && !keyed[i].second)
            throw Error(ErrorKind::InvalidArgument, "表“" + TableName(def) + "”的唯一索引有重复的键值");
        out.entries.push_back(std::move(keyed[i].first));
    }
    return out;
}

// The last AutoNumber handed out: the highest value of the table's long
// AutoNumber column, so that new rows continue after it.
uint32_t HighestAutoNumber(const TableDef& def, const std::vector<std::vector<Value>>& rows) {
    uint32_t highest = 0;
    for (size_t c = 0; c < def.columns.size(); ++c) {
        const ColumnDef& column = def.columns[c];
        if (!column.IsAutoNumber() || column.type != ColumnType::Long) continue;
        for (const auto& values : rows)
            if (const auto* v = std::get_if<int32_t>(&values[c]); v && *v > 0)
                highest = std::max(highest, static_cast<uint32_t>(*v));
    }
    return highest;
}

// Writes a table's data pages, long values and index trees, fills the
// definition's counts and statistics, and queues its usage maps.
PendingMaps WriteTableContents(TableDef& def, const std::vector<std::vector<Value>>& rows,
                               const DatabaseSettings& settings, const keys::IdeographCodes& ideographs,
                               PageAllocator& allocator, PageSink& sink, MapRecords& maps) {
    LongValueWriter longValues(sink, allocator);
    std::vector<PageNumber> dataPages;
    const std::vector<RowPointer> pointers = WriteRows(def, rows, allocator, sink, longValues, dataPages);
    longValues.Finish();
    def.rowCount = static_cast<uint32_t>(rows.size());
    def.autoNumber = HighestAutoNumber(def, rows);

    PendingMaps pm;
    pm.owned = maps.Add(dataPages);
    std::vector<PageNumber> withRoom;
    if (!dataPages.empty()) withRoom.push_back(dataPages.back());
    pm.free = maps.Add(withRoom);

    for (RealIndexDef& index : def.realIndexes) {
        const KeyedEntries keyed = IndexEntries(def, index, rows, pointers, settings, ideographs);
        index.entryCount = static_cast<uint32_t>(keyed.entries.size());
        index.uniqueCount = keyed.distinct;
        const BuiltIndex built = WriteIndexTree(keyed.entries, def.tdefPage, allocator, sink);
        index.firstPage = built.root;
        pm.indexes.push_back(maps.Add(built.pages));
    }
    for (const ColumnDef& column : def.columns) {
        if (!column.IsLongValue()) continue;
        const uint64_t key = LongValueKey(def.tdefPage, column.number);
        const size_t owned = maps.Add(longValues.PagesOf(key));
        const size_t free = maps.Add(longValues.PagesWithRoomOf(key));
        pm.longValues[column.number] = {owned, free};
    }
    return pm;
}

}  // namespace

std::vector<PageNumber> PlanDefinitionPages(std::span<const TableModel> tables) {
    std::vector<PageNumber> pages;
    PageNumber next = kFirstDefinitionPage;
    DatabaseSettings anySettings;
    for (const TableModel& t : tables) {
        const TableDef def = Prepare(t.definition, anySettings);
        pages.push_back(next);
        next += static_cast<PageNumber>(DefinitionPageCount(EncodeTableDefinition(def).size(), kPageSize));
    }
    return pages;
}

void WriteDatabase(const DatabaseModel& model, PageSink& sink) {
    if (sink.PageSize() != kPageSize) throw Error(ErrorKind::InvalidArgument, "页大小必须为 4096");
    if (model.tables.size() < catalog::kSystemTables.size())
        throw Error(ErrorKind::InvalidArgument, "数据库模型缺少系统表");
    for (size_t i = 0; i < catalog::kSystemTables.size(); ++i)
        if (model.tables[i].definition.name != catalog::SystemTableName(catalog::kSystemTables[i]))
            throw Error(ErrorKind::InvalidArgument, "数据库模型的前四个表必须是系统表");

    std::vector<TableDef> defs;
    for (const TableModel& t : model.tables) defs.push_back(Prepare(t.definition, model.settings));
    const std::vector<PageNumber> firstPages = PlanDefinitionPages(model.tables);
    PageNumber next = kFirstDefinitionPage;
    for (size_t i = 0; i < defs.size(); ++i) {
        defs[i].tdefPage = firstPages[i];
        const size_t count = DefinitionPageCount(EncodeTableDefinition(defs[i]).size(), kPageSize);
        defs[i].tdefPages.clear();
        for (size_t p = 0; p < count; ++p) defs[i].tdefPages.push_back(next++);
    }
    for (size_t i = 0; i < catalog::kSystemTables.size(); ++i)
        if (defs[i].tdefPages.size() != 1 || defs[i].tdefPage != kFirstDefinitionPage + i)
            throw Error(ErrorKind::InvalidArgument, "系统表定义必须各占一页");

    sink.WritePage(0, EncodeHeaderPage(model.settings, kPageSize));
    PageAllocator allocator(next);
    MapRecords maps;
    std::vector<PendingMaps> pending(defs.size());

    const keys::IdeographCodes& ideographs = model.ideographs ? *model.ideographs : keys::IdeographCodes::BuiltIn();
    for (size_t t = 0; t < defs.size(); ++t)
        pending[t] = WriteTableContents(defs[t], model.tables[t].rows, model.settings, ideographs, allocator, sink, maps);

    const std::vector<RowPointer> where = maps.Place(allocator, sink);
    for (size_t t = 0; t < defs.size(); ++t) {
        TableDef& def = defs[t];
        const PendingMaps& pm = pending[t];
        def.ownedPagesMap = where[pm.owned];
        def.freePagesMap = where[pm.free];
        for (size_t i = 0; i < def.realIndexes.size(); ++i) def.realIndexes[i].usedPagesMap = where[pm.indexes[i]];
        for (ColumnDef& column : def.columns) {
            const auto it = pm.longValues.find(column.number);
            if (it == pm.longValues.end()) continue;
            column.longValueOwnedMap = where[it->second.first];
            column.longValueFreeMap = where[it->second.second];
        }
        const Bytes definition = EncodeTableDefinition(def);
        const std::vector<Bytes> pages = SplitDefinition(definition, def.tdefPages, kPageSize);
        for (size_t p = 0; p < pages.size(); ++p) sink.WritePage(def.tdefPages[p], pages[p]);
    }

    // Page 1 last: its free map must cover the finished file.
    sink.WritePage(1, GlobalMapsPage(allocator, sink));
    sink.Finish();
}

void WriteDatabaseFile(const DatabaseModel& model, const std::string& path) {
    const auto sink = CreateFilePageSink(path, kPageSize);
    WriteDatabase(model, *sink);
}

DatabaseModel MakeNewDatabase(DatabaseSettings settings, std::vector<TableModel> userTables,
                              const catalog::CatalogIdentity& identity) {
    DatabaseModel model;
    settings.creationDate = identity.creationDate;
    model.settings = settings;
    for (catalog::SystemTable table : catalog::kSystemTables)
        model.tables.push_back(TableModel{catalog::SystemTableDefinition(table), {}});
    for (TableModel& t : userTables) model.tables.push_back(std::move(t));

    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    std::vector<catalog::UserTableEntry> entries;
    for (size_t i = catalog::kSystemTables.size(); i < model.tables.size(); ++i)
        entries.push_back({model.tables[i].definition.name, pages[i]});
    model.tables[0].rows = catalog::FreshObjectRows(identity, entries);
    model.tables[1].rows = catalog::FreshAceRows(identity, entries);
    return model;
}

}  // namespace jet
