#include "jet/writer/database_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "jet/core/error.h"
#include "jet/core/helper_wait.h"
#include "jet/core/phase_timing.h"
#include "jet/format/tdef.h"
#include "jet/sort/entry_sorter.h"
#include "jet/index/index_builder.h"
#include "jet/keys/index_keyer.h"
#include "jet/table/data_page_writer.h"
#include "jet/rows/long_value_writer.h"
#include "jet/rows/row_writer.h"
#include "jet/coding/text_codec.h"
#include "jet/table/tdef_writer.h"
#include "jet/format/usage_map.h"
#include "jet/table/usage_map_writer.h"

namespace jet {
namespace {

constexpr size_t kPageSize = kJet4PageSize;
constexpr PageNumber kFirstDefinitionPage = 2;
// MSysObjects' first data page follows the four catalog definitions, as in
// the files Access writes: the catalog's containers and system tables (the
// lowest ids, so the first rows) stay near the start of the file, and a file
// cut short keeps them. The other tables' definitions come after it.
constexpr PageNumber kCatalogDataPage = kFirstDefinitionPage + 4;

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
constexpr size_t kMaxInlineMapRecord = usage_map::kInlineBitmap + usage_map::kDefaultBitmapJet4;

// Usage maps collected while writing, placed on host pages at the end: inline
// while the pages fit one bitmap of the default size (the only inline form
// Access is seen to write away from page 0: the 28 table maps of the corpus
// that start past page 0, in cn/bennychak+archive/81__data__bien.asp1,
// cn/cmivan+asp_sample_cms/system__data__KM_09_12_20.mdb and
// cn/tasfe+qiweb/admin__count___db__db_CC_Counter6.mdb, all hold 64 bytes;
// longer ones start at page 0), else as a reference map whose bitmap pages
// are allocated then.
class MapRecords {
public:
    // Maps added from now on belong to `group`: one host page never holds
    // maps of two groups (Jet gives each table its own host page; the four
    // catalog tables share one).
    void BeginGroup(PageNumber group) { group_ = group; }
    size_t Add(std::vector<PageNumber> pages) {
        maps_.push_back(std::move(pages));
        groups_.push_back(group_);
        return maps_.size() - 1;
    }
    // Writes host and bitmap pages and returns each map's row pointer.
    std::vector<RowPointer> Place(PageAllocator& allocator, PageSink& sink) const {
        std::vector<RowPointer> where;
        std::optional<std::pair<PageNumber, DataPageWriter>> host;
        PageNumber hostGroup = 0;
        for (size_t m = 0; m < maps_.size(); ++m) {
            const auto& pages = maps_[m];
            Bytes record;
            if (InlineUsageMapSize(pages) <= kMaxInlineMapRecord) {
                record = EncodeInlineUsageMap(pages, kMaxMapRecord);
            } else {
                ReferenceUsageMap reference =
                    EncodeReferenceUsageMap(pages, 0, kPageSize, [&] { return allocator.Allocate(); });
                for (const auto& [number, page] : reference.bitmapPages) sink.WritePage(number, page);
                record = std::move(reference.record);
            }
            if (host && (!host->second.Fits(record.size()) || groups_[m] != hostGroup)) {
                sink.WritePage(host->first, host->second.Finish());
                host.reset();
            }
            if (!host) {
                host.emplace(allocator.Allocate(), DataPageWriter(kPageSize, 0));
                hostGroup = groups_[m];
            }
            where.push_back(RowPointer{host->first, host->second.Add(record)});
        }
        if (host) sink.WritePage(host->first, host->second.Finish());
        return where;
    }

private:
    std::vector<std::vector<PageNumber>> maps_;
    std::vector<PageNumber> groups_;
    PageNumber group_ = 0;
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

// The name a user knows the real index by: its first logical index's.
std::string FirstIndexName(const TableDef& def, const RealIndexDef& index) {
    for (const LogicalIndexDef& l : def.logicalIndexes)
        if (l.realIndex == index.number) return ToUtf8(l.name);
    return "#" + std::to_string(index.number);
}

// One real index's entries for the rows being written: its key (the
// engine's one keyer, memos keyed by the form this writer gives them), and
// which rows it leaves out.
class IndexEntryMaker {
public:
    IndexEntryMaker(const TableDef& def, const RealIndexDef& index, const DatabaseSettings& settings,
                    const keys::IdeographCodes& ideographs)
        : def_(def),
          index_(index),
          ideographs_(ideographs),
          keyer_(def, index, keys::SortOrder{settings.sortLangId, settings.sortVersion}, ErrorKind::InvalidArgument) {}

    // The row's key into `key`; false for a row the index leaves out (all
    // parts null in an index that ignores nulls). `anyNull` tells whether a
    // part is null, which exempts the key from uniqueness, as in Jet.
    bool Key(const std::vector<Value>& row, Bytes& key, bool& anyNull) const {
        bool allNull = true;
        anyNull = false;
        for (size_t k = 0; k < keyer_.Positions().size(); ++k) {
            const bool null = IsNull(row[keyer_.Positions()[k]]) && keyer_.Columns()[k].type != ColumnType::Boolean;
            allNull = allNull && null;
            anyNull = anyNull || null;
        }
        if (allNull && index_.IgnoresNulls()) return false;
        try {
            keyer_.RowKey(row, ideographs_, key, keys::MemoKeying::AsWritten);
        } catch (const Error& e) {
            // Keep the cause's kind; say where the key was needed.
            throw Error(e.Kind(), "表“" + TableName(def_) + "”的索引" + IndexNames(def_, index_) + "：" + e.what(),
                        SortKeyFacts{e.SortKey().character, TableName(def_), FirstIndexName(def_, index_)});
        }
        return true;
    }

private:
    const TableDef& def_;
    const RealIndexDef& index_;
    const keys::IdeographCodes& ideographs_;
    keys::IndexKeyer keyer_;
};

// The columns whose highest value is the table's last AutoNumber (long
// AutoNumber columns), so that new rows continue after it.
std::vector<size_t> AutoNumberColumns(const TableDef& def) {
    std::vector<size_t> columns;
    for (size_t c = 0; c < def.columns.size(); ++c)
        if (def.columns[c].IsAutoNumber() && def.columns[c].type == ColumnType::Long) columns.push_back(c);
    return columns;
}

// Sorts every index's entries, two sorters at a time: each owns its memory
// and spill file, so they share nothing.
void FinishSorting(std::vector<std::unique_ptr<IndexEntrySorter>>& sorters) {
    if (sorters.size() < 2) {
        for (auto& s : sorters) s->Finish();
        return;
    }
    std::future<void> other = std::async(std::launch::async, [&] {
        for (size_t i = 1; i < sorters.size(); i += 2) sorters[i]->Finish();
    });
    const WaitForHelper wait(other);
    for (size_t i = 0; i < sorters.size(); i += 2) sorters[i]->Finish();
    other.get();
}

// Writes one index's tree from its sorted entries, counting distinct keys.
// Refuses duplicate keys in a unique index; keys with a NULL part are exempt.
void WriteIndex(const TableDef& def, RealIndexDef& index, IndexEntrySorter& entries, PageAllocator& allocator,
                PageSink& sink, MapRecords& maps, std::vector<size_t>& indexMaps) {
    IndexTreeWriter tree(def.tdefPage, allocator, sink);
    Bytes previous;
    bool first = true;
    uint32_t distinct = 0, count = 0;
    SortedEntry e;
    while (entries.Next(e)) {
        const bool same = !first && std::equal(e.key.begin(), e.key.end(), previous.begin(), previous.end());
        if (!same) {
            ++distinct;
            previous.assign(e.key.begin(), e.key.end());
        } else if (index.IsUnique() && !e.flag) {
            throw Error(ErrorKind::InvalidArgument, "表“" + TableName(def) + "”的唯一索引有重复的键值");
        }
        first = false;
        // Equal entries (the same key for the same row) cannot come from
        // distinct rows; the tree writer refuses them as a writer fault.
        tree.Add(e.key, e.row);
        ++count;
    }
    const BuiltIndex built = tree.Finish();
    index.entryCount = count;
    index.uniqueCount = distinct;
    index.firstPage = built.root;
    indexMaps.push_back(maps.Add(built.pages));
}

// Writes a table's data pages, long values and index trees in one pass over
// its rows, fills the definition's counts and statistics, and queues its
// usage maps. Index entries go to sorters as the rows are placed, so rows
// are never held.
PendingMaps WriteTableContents(TableDef& def, const TableModel& table, const DatabaseSettings& settings,
                               const keys::IdeographCodes& ideographs, const SortSpace& space,
                               PageAllocator& allocator, PageSink& sink, MapRecords& maps,
                               std::optional<PageNumber> firstDataPage = std::nullopt) {
    LongValueWriter longValues(sink, allocator);
    RowWriter writer(def, longValues, def.tdefPage);
    std::vector<PageNumber> dataPages;
    std::vector<IndexEntryMaker> keyers;
    std::vector<std::unique_ptr<IndexEntrySorter>> sorters;
    const std::string folder = SpillFolder(space);
    const size_t share = space.memoryBudget / std::max<size_t>(1, def.realIndexes.size());
    for (const RealIndexDef& index : def.realIndexes) {
        keyers.emplace_back(def, index, settings, ideographs);
        sorters.push_back(std::make_unique<IndexEntrySorter>(share, folder));
    }
    const std::vector<size_t> autoNumbers = AutoNumberColumns(def);
    uint32_t highestAutoNumber = 0;
    uint32_t rowCount = 0;
    std::optional<std::pair<PageNumber, DataPageWriter>> page;
    // A page set aside for the table is its first, even without rows.
    if (firstDataPage) {
        page.emplace(*firstDataPage, DataPageWriter(kPageSize, def.tdefPage));
        dataPages.push_back(*firstDataPage);
    }
    std::optional<timing::PhaseScope> timed(std::in_place, timing::Phase::Rows);
    Bytes key;
    size_t written = 0;
    table.ForEachRow([&](const std::vector<Value>& values) {
        const bool deleted = written < table.deleted.size() && table.deleted[written];
        ++written;
        const Bytes row = writer.Pack(values);
        if (page && !page->second.Fits(row.size())) {
            sink.WritePage(page->first, page->second.Finish());
            page.reset();
        }
        if (!page) {
            page.emplace(allocator.Allocate(), DataPageWriter(kPageSize, def.tdefPage));
            dataPages.push_back(page->first);
        }
        const RowPointer pointer{page->first, page->second.Add(row, deleted)};
        // A deleted row's AutoNumber stays used: Jet never hands it out again.
        for (const size_t c : autoNumbers)
            if (const auto* v = std::get_if<int32_t>(&values[c]); v && *v > 0)
                highestAutoNumber = std::max(highestAutoNumber, static_cast<uint32_t>(*v));
        if (deleted) return;
        for (size_t i = 0; i < keyers.size(); ++i) {
            bool anyNull = false;
            if (keyers[i].Key(values, key, anyNull)) sorters[i]->Add(key, pointer, anyNull);
        }
        ++rowCount;
    });
    if (page) sink.WritePage(page->first, page->second.Finish());
    longValues.Finish();
    def.rowCount = rowCount;
    def.autoNumber = highestAutoNumber;

    PendingMaps pm;
    pm.owned = maps.Add(dataPages);
    std::vector<PageNumber> withRoom;
    if (!dataPages.empty()) withRoom.push_back(dataPages.back());
    pm.free = maps.Add(withRoom);
    // Jet's order on the map host: owned, free, long-value pairs, then index maps.
    for (const ColumnDef& column : def.columns) {
        if (!column.IsLongValue()) continue;
        const uint64_t columnKey = LongValueKey(def.tdefPage, column.number);
        const size_t owned = maps.Add(longValues.PagesOf(columnKey));
        const size_t free = maps.Add(longValues.PagesWithRoomOf(columnKey));
        pm.longValues[column.number] = {owned, free};
    }

    timed.emplace(timing::Phase::Indexes);
    FinishSorting(sorters);
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
        WriteIndex(def, def.realIndexes[i], *sorters[i], allocator, sink, maps, pm.indexes);
        sorters[i].reset();  // its memory (and any spill file) is done with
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
        if (next == kCatalogDataPage && pages.size() == DatabaseModel::kFirstUserTable) ++next;
    }
    return pages;
}

namespace {
constexpr bool CatalogLeadsInRoleOrder() {
    for (size_t i = 0; i < catalog::kSystemTables.size(); ++i)
        if (DatabaseModel::CatalogIndex(catalog::kSystemTables[i]) != i) return false;
    return true;
}
static_assert(CatalogLeadsInRoleOrder());
}  // namespace

const TableModel& DatabaseModel::CatalogTable(catalog::SystemTable role) const {
    const size_t at = CatalogIndex(role);
    if (at >= tables.size()) throw Error(ErrorKind::InvalidArgument, "数据库模型缺少系统表");
    return tables[at];
}

TableModel& DatabaseModel::CatalogTable(catalog::SystemTable role) {
    return const_cast<TableModel&>(std::as_const(*this).CatalogTable(role));
}

void TableModel::ForEachRow(const std::function<void(const std::vector<Value>&)>& visit) const {
    if (stream) {
        stream->ForEachRow(visit);
        return;
    }
    for (const auto& row : rows) visit(row);
}

std::string SpillFolder(const SortSpace& space) {
    if (!space.folder.empty()) return space.folder;
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

void WriteDatabase(const DatabaseModel& model, PageSink& sink, const SortSpace& space) {
    if (sink.PageSize() != kPageSize) throw Error(ErrorKind::InvalidArgument, "页大小必须为 4096");
    if (model.tables.size() < DatabaseModel::kFirstUserTable)
        throw Error(ErrorKind::InvalidArgument, "数据库模型缺少系统表");
    for (catalog::SystemTable role : catalog::kSystemTables)
        if (model.CatalogTable(role).definition.name != catalog::SystemTableName(role))
            throw Error(ErrorKind::InvalidArgument, "数据库模型的前四个表必须是系统表");

    std::vector<TableDef> defs;
    for (const TableModel& t : model.tables) defs.push_back(Prepare(t.definition, model.settings));
    const std::vector<PageNumber> firstPages = PlanDefinitionPages(model.tables);
    PageNumber next = kFirstDefinitionPage;
    for (size_t i = 0; i < defs.size(); ++i) {
        next = firstPages[i];
        defs[i].tdefPage = firstPages[i];
        const size_t count = DefinitionPageCount(EncodeTableDefinition(defs[i]).size(), kPageSize);
        defs[i].tdefPages.clear();
        for (size_t p = 0; p < count; ++p) defs[i].tdefPages.push_back(next++);
    }
    next = std::max(next, kCatalogDataPage + 1);
    for (size_t i = 0; i < DatabaseModel::kFirstUserTable; ++i)
        if (defs[i].tdefPages.size() != 1 || defs[i].tdefPage != kFirstDefinitionPage + i)
            throw Error(ErrorKind::InvalidArgument, "系统表定义必须各占一页");

    sink.WritePage(0, EncodeHeaderPage(model.settings, kPageSize));
    PageAllocator allocator(next);
    MapRecords maps;
    std::vector<PendingMaps> pending(defs.size());

    const keys::IdeographCodes& ideographs = model.ideographs ? *model.ideographs : keys::IdeographCodes::BuiltIn();
    for (size_t t = 0; t < defs.size(); ++t) {
        maps.BeginGroup(t < DatabaseModel::kFirstUserTable ? kFirstDefinitionPage : defs[t].tdefPage);
        const bool objects = t == DatabaseModel::CatalogIndex(catalog::SystemTable::Objects);
        pending[t] = WriteTableContents(defs[t], model.tables[t], model.settings, ideographs, space, allocator, sink, maps,
                                        objects ? std::optional<PageNumber>(kCatalogDataPage) : std::nullopt);
    }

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

void WriteDatabaseFile(const DatabaseModel& model, const std::string& path, SortSpace space,
                       Durability durability) {
    if (space.folder.empty()) {
        const size_t slash = path.find_last_of('/');
        space.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    const auto sink = CreateFilePageSink(path, kPageSize, durability);
    WriteDatabase(model, *sink, space);
}

DatabaseModel MakeNewDatabase(DatabaseSettings settings, std::vector<TableModel> userTables,
                              const catalog::CatalogIdentity& identity) {
    DatabaseModel model;
    settings.creationDate = identity.creationDate;
    model.settings = settings;
    for (catalog::SystemTable table : catalog::kSystemTables)
        model.tables.push_back(TableModel{catalog::SystemTableDefinition(table), {}, nullptr, {}});
    for (TableModel& t : userTables) model.tables.push_back(std::move(t));

    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    std::vector<catalog::UserTableEntry> entries;
    for (size_t i = DatabaseModel::kFirstUserTable; i < model.tables.size(); ++i)
        entries.push_back({model.tables[i].definition.name, pages[i]});
    model.Objects().rows = catalog::FreshObjectRows(identity, entries);
    model.Aces().rows = catalog::FreshAceRows(identity, entries);
    return model;
}

}  // namespace jet
