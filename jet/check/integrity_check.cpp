#include "jet/check/integrity_check.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "jet/catalog/catalog.h"
#include "jet/catalog/catalog_schema.h"
#include "jet/catalog/system_column_names.h"
#include "jet/coding/text_codec.h"
#include "jet/check/ideograph_key_audit.h"
#include "jet/check/index_label.h"
#include "jet/check/index_tree_audit.h"
#include "jet/check/keyed_rows.h"
#include "jet/check/long_value_audit.h"
#include "jet/check/long_value_owners.h"
#include "jet/check/page_census.h"
#include "jet/check/page_owners.h"
#include "jet/check/recomputed_key.h"
#include "jet/check/row_evidence.h"
#include "jet/check/table_salvage.h"
#include "jet/core/error.h"
#include "jet/core/helper_wait.h"
#include "jet/format/data_page.h"
#include "jet/index/index_reader.h"
#include "jet/keys/index_key.h"
#include "jet/table/data_page_rows.h"

namespace jet::check {
namespace {

// A key that is a prefix of another sorts first, so 7F 01 comes before 7F 01 00.
bool BytesLess(const Bytes& a, const Bytes& b) { return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()); }

// The tree audits of one table's indexes (index_tree_audit.h), made on a
// thread of their own while the table's rows are read when the file could
// be opened again for them, else one by one as they are asked for.
class TableTrees {
public:
    TableTrees(Database& db, Database* other, const TableDef& def) : db_(db), def_(def) {
        if (other)
            made_ = std::async(std::launch::async, [other, &def] {
                std::vector<IndexTreeAudit> audits;
                for (const RealIndexDef& index : def.realIndexes)
                    audits.push_back(AuditIndexTree(*other, def, index, IndexLabel(def, index)));
                return audits;
            });
    }
    // Audits already made (on another thread, through another handle).
    TableTrees(Database& db, const TableDef& def, std::vector<IndexTreeAudit> made)
        : db_(db), def_(def), audits_(std::move(made)) {}
    ~TableTrees() {
        if (made_.valid()) made_.wait();
    }
    TableTrees(const TableTrees&) = delete;
    TableTrees& operator=(const TableTrees&) = delete;

    IndexTreeAudit Take(size_t number) {
        if (made_.valid()) audits_ = made_.get();
        if (number < audits_.size()) return std::move(audits_[number]);
        const RealIndexDef& index = def_.realIndexes[number];
        return AuditIndexTree(db_, def_, index, IndexLabel(def_, index));
    }

private:
    Database& db_;
    const TableDef& def_;
    std::future<std::vector<IndexTreeAudit>> made_;
    std::vector<IndexTreeAudit> audits_;
};

class Checker {
public:
    explicit Checker(Database& db) : db_(db) {}

    // Readers take every MSysObjects row's Id, ParentId, Type and Flags as
    // numbers and stop at a row that lacks one; Jet writes all four for
    // every object.
    void IncompleteCatalogRows(const Catalog& catalog) {
        const TableDef& objects = catalog.ObjectsTable();
        std::vector<int> required;
        for (const char16_t* name : {u"Id", u"ParentId", u"Type", u"Flags"})
            if (const int at = objects.FindColumn(name); at >= 0) required.push_back(at);
        for (const CatalogObject& o : catalog.Objects()) {
            std::string lacking;
            for (const int column : required)
                if (static_cast<size_t>(column) >= o.values.size() ||
                    std::holds_alternative<Null>(o.values[static_cast<size_t>(column)]))
                    lacking += (lacking.empty() ? "" : "、") + ToUtf8(objects.columns[static_cast<size_t>(column)].name);
            if (!lacking.empty())
                Add({FindingKind::CatalogRowIncomplete, u"MSysObjects", {}, o.row.page, o.row.row, "Id、ParentId、Type、Flags",
                     "目录项“" + ToUtf8(o.name) + "”缺少 " + lacking});
        }
    }

    CheckReport Run() {
        std::optional<Catalog> catalog;
        try {
            // What the catalog's own damage hides, the walk of MSysObjects
            // below reports.
            catalog.emplace(Catalog::Read(db_, RowCursor::Tolerance::SkipDamage));
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            Add({FindingKind::CatalogUnreadable, u"MSysObjects", {}, 0, -1, {}, e.what()});
            return std::move(report_);
        }
        // Readers find MSysObjects by its own row and the tables, the
        // database's properties and the relationships through the root
        // containers; a catalog without one of them is refused by them.
        const bool objectsRow = catalog->FindTable(u"MSysObjects") != nullptr;
        if (!objectsRow)
            Add({FindingKind::CatalogRowMissing, u"MSysObjects", {}, db_.Header().systemTablePages[0], -1, "MSysObjects",
                 "目录中没有 MSysObjects 自己的目录项"});
        CatalogDefinitions(*catalog);
        const auto containers = catalog->Containers();
        for (const auto& wanted : {std::pair{catalog::kTablesId, catalog::kTablesContainerName},
                                   std::pair{catalog::kDatabasesId, catalog::kDatabasesContainerName},
                                   std::pair{catalog::kRelationshipsId, catalog::kRelationshipsContainerName}}) {
            // Plain names, not a structured binding: clang 14 lets no lambda capture one.
            const auto id = wanted.first;
            const std::u16string container = wanted.second;
            // Readers look each one up by its name under the root and take
            // the objects under its Id: a garbled name or a changed Id
            // hides them as surely as a lost row.
            if (std::none_of(containers.begin(), containers.end(), [&](const CatalogObject* c) {
                    return c->parentId == kRootContainerId && c->name == container && c->id == id;
                }))
                Add({FindingKind::CatalogRowMissing, u"MSysObjects", {}, 0, -1, ToUtf8(container), "缺少系统容器"});
        }
        IncompleteCatalogRows(*catalog);
        std::vector<std::unique_ptr<TableDef>> defs;
        // Its pages are checked from the header's page when its row is lost.
        if (!objectsRow) defs.push_back(std::make_unique<TableDef>(catalog->ObjectsTable()));
        for (const CatalogObject* object : catalog->Tables(true)) {
            try {
                defs.push_back(std::make_unique<TableDef>(db_.ReadTableDef(object->TdefPage(), object->name)));
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
                Add({FindingKind::DefinitionUnreadable, object->name, {}, object->TdefPage(), -1, {}, e.what()});
            }
        }
        std::vector<const TableDef*> tables;
        for (const auto& d : defs) tables.push_back(d.get());
        const PageCensus census = TakePageCensus(db_, tables);
        CensusFindings(census, tables);
        owners_.emplace(db_.Pages().PageCount());
        ClaimMappedPages(db_, census, tables, *owners_);
        longValues_ = std::make_shared<const LongValueOwners>(LongValueOwners::Read(db_, tables));
        weighed_->owners = longValues_;
        Tables(tables, census);
        std::vector<Finding> keyFindings;
        ideographKeys_.Finish(keyFindings);
        for (Finding& f : keyFindings) Add(std::move(f));
        OwnerFindings(tables);
        report_.weighed = std::move(weighed_);
        return std::move(report_);
    }

private:
    void Add(Finding f) { (IsNotice(f) ? report_.notices : report_.findings).push_back(std::move(f)); }

    // The catalog is read (by repair too) with the column names and numbers
    // Jet gives its tables; a definition holding others was changed by
    // damage, which that reading would otherwise hide.
    void CatalogDefinitions(const Catalog& catalog) {
        for (catalog::SystemTable which : catalog::kSystemTables) {
            const std::u16string name = catalog::SystemTableName(which);
            const CatalogObject* object = catalog.FindTable(name);
            const PageNumber page = which == catalog::SystemTable::Objects ? db_.Header().systemTablePages[0]
                                    : object                               ? object->TdefPage()
                                                                           : 0;
            if (page == 0) continue;
            try {
                if (catalog::SystemColumnsDamaged(db_.ReadTableDef(page, name), which, db_.Version()))
                    Add({FindingKind::CatalogColumnsChanged, name, {}, page, -1, {}, {}});
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;  // an unreadable definition is reported where the table is read
            }
        }
    }

    void CensusFindings(const PageCensus& census, const std::vector<const TableDef*>& tables) {
        // A page that is none of the definitions read gives an empty name, and Describe then
        // leaves the table out.
        const auto nameOf = [&](PageNumber tdef) {
            for (const TableDef* d : tables)
                if (d->tdefPage == tdef) return d->name;
            return std::u16string{};
        };
        if (!census.freeMapReadable) Add({FindingKind::FreeMapUnreadable, {}, {}, 1, -1, {}, {}});
        // The first owner gives the finding its table and the others appear only in the count, so
        // three owners read as "3 个".
        for (const auto& [page, owners] : census.claimedTwice)
            Add({FindingKind::PageClaimedTwice, nameOf(owners[0]), {}, page, -1, "1 个所有者",
                 std::to_string(owners.size()) + " 个"});
        for (const auto& [tdef, t] : census.tables) {
            if (!t.mapReadable) Add({FindingKind::UsageMapUnreadable, nameOf(tdef), {}, tdef, -1, {}, t.mapError});
            for (PageNumber p : t.forgotten) Add({FindingKind::PageForgotten, nameOf(tdef), {}, p, -1, {}, {}});
        }
        for (const auto& [owner, pages] : census.strayOwners)
            for (PageNumber p : pages)
                Add({FindingKind::PageOwnerNotTable, {}, {}, p, -1, {}, "所有者字段为第 " + std::to_string(owner) + " 页"});
        for (PageNumber p : census.unnamedDefinitions) Add({FindingKind::DefinitionUnnamed, {}, {}, p, -1, {}, {}});
    }

    // Owners that claim one page besides two tables' maps (the census says
    // those), and pages nothing holds.
    void OwnerFindings(const std::vector<const TableDef*>& tables) {
        for (const auto& [page, owners] : owners_->Conflicts()) {
            const size_t tableMaps = static_cast<size_t>(std::count_if(
                owners.begin(), owners.end(), [](const PageOwner& o) { return o.kind == OwnerKind::TableData; }));
            if (tableMaps == owners.size()) continue;
            std::string seen;
            for (const PageOwner& o : owners) seen += (seen.empty() ? "" : "、") + OwnerText(o, tables);
            // Named after the first owner that is a table's.
            std::u16string table;
            for (const PageOwner& o : owners)
                for (const TableDef* d : tables)
                    if (table.empty() && o.table != 0 && d->tdefPage == o.table) table = d->name;
            Add({FindingKind::PageClaimedTwice, table, {}, page, -1, "1 个所有者", seen});
        }
        for (PageNumber p : owners_->Unaccounted()) {
            const auto page = db_.Pages().Page(p);
            // Access leaves such pages behind (e.g. in the corpus'
            // cn/d16ug-a1l+web_study/code__第十一章__allow__user.mdb; dropped tables' released
            // pages, zero-filled pages, long-value pages of deleted values):
            // worth telling, no damage.
            Add({FindingKind::PageUnowned, {}, {}, p, -1, "空闲页或某个对象的页", "页类型 " + std::to_string(page[0])});
        }
    }

    // What reading a table's rows gives, before any of it is told.
    struct TableReading {
        KeyedRows keyed;
        LongValueAudit values;
        std::vector<int64_t> highest;  // by column: the highest AutoNumber read
    };

    // Every table is read and then told, in catalog order. A large table
    // is read with helper threads of its own (WeighTable). A run of small
    // tables is read, trees and all, by two readers at once (here, and
    // through the file opened again), each taking the next table unread;
    // then the run is told table by table, as if read one after another.
    void Tables(const std::vector<const TableDef*>& tables, const PageCensus& census) {
        // By table: every page its rows are read from (a few bytes a page).
        std::vector<std::vector<PageNumber>> rowPages;
        for (const TableDef* def : tables) rowPages.push_back(census.tables.at(def->tdefPage).RowPages());
        for (size_t i = 0; i < tables.size();) {
            size_t end = i;  // the run of small tables from i
            while (end < tables.size() && end - i < kSmallTablesReadTogether &&
                   rowPages[end].size() < kPagesWorthAThread)
                ++end;
            Database* other = end - i >= 2 ? Reopened(rowReader_) : nullptr;
            if (!other) {
                const TableDef& def = *tables[i];
                KeyedRows keyed = WeighTable(def, census.tables.at(def.tdefPage), rowPages[i]);
                Keep(def, std::move(rowPages[i]), std::move(keyed));
                ++i;
                continue;
            }
            std::vector<TableRead> read =
                ReadTogether(std::span(tables).subspan(i, end - i), std::span(rowPages).subspan(i, end - i), *other);
            for (size_t k = 0; k < read.size(); ++k, ++i) {
                if (read[k].failure) std::rethrow_exception(read[k].failure);
                const TableDef& def = *tables[i];
                TableTrees trees(db_, def, std::move(read[k].trees));
                KeyedRows keyed = Tell(def, census.tables.at(def.tdefPage), rowPages[i], std::move(read[k].rows), trees);
                Keep(def, std::move(rowPages[i]), std::move(keyed));
            }
        }
    }

    // At most this many small tables are read before being told: what they
    // hold meanwhile stays small.
    static constexpr size_t kSmallTablesReadTogether = 64;

    // A small table read whole, before any of it is told; or why it could
    // not be (told, in turn, by throwing it).
    struct TableRead {
        TableReading rows;
        std::vector<IndexTreeAudit> trees;
        std::exception_ptr failure;
    };

    // `tables` (with their row pages) read by two readers, this thread
    // through the file and another through `other`.
    std::vector<TableRead> ReadTogether(std::span<const TableDef* const> tables,
                                        std::span<const std::vector<PageNumber>> rowPages, Database& other) const {
        std::vector<TableRead> read(rowPages.size());
        std::atomic<size_t> next{0};
        const auto reader = [&](Database& through) {
            for (size_t k; (k = next.fetch_add(1)) < read.size();) {
                const TableDef& def = *tables[k];
                try {
                    read[k].rows = ReadTable(through, def, rowPages[k], {});
                    for (const RealIndexDef& index : def.realIndexes)
                        read[k].trees.push_back(AuditIndexTree(through, def, index, IndexLabel(def, index)));
                } catch (...) {
                    read[k].failure = std::current_exception();
                }
            }
        };
        std::future<void> helper = std::async(std::launch::async, [&] { reader(other); });
        const WaitForHelper wait(helper);
        reader(db_);
        helper.get();
        return read;
    }

    // The weighing kept with the report for repair to take up.
    void Keep(const TableDef& def, std::vector<PageNumber> rowPages, KeyedRows keyed) {
        if (keyed.held.rows.size() <= WeighedTables::kMostHeldRows)
            weighed_->tables.push_back({def, std::move(rowPages), KeyColumns(def), std::move(keyed)});
    }

    // The file opened again for work on a thread of its own; none for a
    // file only in memory.
    Database* Reopened(std::optional<std::unique_ptr<Database>>& handle) {
        if (!handle) {
            try {
                handle = db_.OpenAgain();
            } catch (const Error&) {
                handle = nullptr;  // one thread, then
            }
        }
        return handle->get();
    }

    // The same, for a table large enough to gain by it.
    Database* Second(const std::vector<PageNumber>& rowPages, std::optional<std::unique_ptr<Database>>& handle) {
        return rowPages.size() < kPagesWorthAThread ? nullptr : Reopened(handle);
    }

    // `rowPages`: pages.RowPages(), every page the rows are read from.
    KeyedRows WeighTable(const TableDef& def, const TablePages& pages, const std::vector<PageNumber>& rowPages) {
        TableTrees trees(db_, Second(rowPages, treeWalker_), def);
        TableReading read = ReadTable(db_, def, rowPages, Helpers{Second(rowPages, walker_), Second(rowPages, rowReader_)});
        return Tell(def, pages, rowPages, std::move(read), trees);
    }

    // Reads through `through` and `helpers`; of the checker it only reads the
    // long-value owners, so it may run on any thread.
    TableReading ReadTable(Database& through, const TableDef& def, const std::vector<PageNumber>& rowPages,
                           const Helpers& helpers) const {
        // Only the values keys are made of are weighed here, and only the
        // rows the indexes do not vouch for are held: the rest are read
        // (their losses are findings), counted and let go.
        // By part of the pages read (in page order): the long-value audit
        // and the highest AutoNumber of each column.
        struct PartTally {
            LongValueAudit values;
            std::vector<int64_t> highest;
            std::vector<RowPointer> pageRows;
        };
        std::vector<PartTally> tallies(2);
        for (PartTally& t : tallies) t.highest.assign(def.columns.size(), 0);
        TableReading read;
        read.keyed = ReadKeyedRows(
            through, def, rowPages, longValues_.get(), KeyColumns(def), {},
            [&](size_t part, Database& on, const TableSalvage& page) {
                PartTally& t = tallies.at(part);
                t.pageRows.clear();
                for (const SalvagedRow& r : page.rows) t.pageRows.push_back(r.at);
                AuditLongValues(on, def, t.pageRows, t.values);
                for (size_t k = 0; k < def.columns.size(); ++k) {
                    if (!def.columns[k].IsAutoNumber() || def.columns[k].type != ColumnType::Long) continue;
                    for (const SalvagedRow& r : page.rows)
                        if (const auto* v = std::get_if<int32_t>(&page.Cell(r, k)))
                            t.highest[k] = std::max<int64_t>(t.highest[k], *v);
                }
            },
            helpers);
        read.values = std::move(tallies[0].values);
        for (Finding& f : tallies[1].values.findings) read.values.findings.push_back(std::move(f));
        read.values.pages.insert(read.values.pages.end(), tallies[1].values.pages.begin(), tallies[1].values.pages.end());
        read.highest.assign(def.columns.size(), 0);
        for (size_t k = 0; k < read.highest.size(); ++k)
            read.highest[k] = std::max(tallies[0].highest[k], tallies[1].highest[k]);
        return read;
    }

    // What a table's reading says, told in the order findings have always
    // had: losses, overlaps, long values, counts, then index by index.
    KeyedRows Tell(const TableDef& def, const TablePages& pages, const std::vector<PageNumber>& rowPages,
                   TableReading read, TableTrees& trees) {
        KeyedRows keyed = std::move(read.keyed);
        LongValueAudit& values = read.values;
        const std::vector<int64_t>& highest = read.highest;
        const TableSalvage& salvage = keyed.held;
        for (const SalvageLoss& loss : salvage.losses) {
            FindingKind kind = FindingKind::RowUnreadable;
            switch (loss.kind) {
                case SalvageLossKind::PageNotData: kind = FindingKind::PageNotData; break;
                case SalvageLossKind::RowTable: kind = FindingKind::RowTableDamaged; break;
                case SalvageLossKind::RowUnreadable: kind = FindingKind::RowUnreadable; break;
                case SalvageLossKind::MemoTruncated:
                case SalvageLossKind::LongValueLost: kind = FindingKind::LongValueBroken; break;
                case SalvageLossKind::ValueTooLong: kind = FindingKind::ValueTooLong; break;
                case SalvageLossKind::LongValueForeign: kind = FindingKind::LongValueForeign; break;
            }
            Add({kind, def.name, {}, loss.page, loss.row, {}, loss.detail});
        }
        // The pages the indexes contradict are told here, after the losses;
        // they are weighed once the indexes have been walked, and only when
        // an index misses a row, names one that is not there or holds a key
        // that differs from its row: without any of these, every row is
        // vouched for and no page is in doubt.
        const size_t evidenceAt = report_.findings.size(), evidenceNoticeAt = report_.notices.size();
        Overlaps(def, rowPages);
        // Chains walked to their end; the pages they use are the long values'.
        for (PageNumber p : values.pages) owners_->Claim(p, {OwnerKind::LongValue});
        for (Finding& f : values.findings) Add(std::move(f));
        if (keyed.RowsRead() != def.rowCount)
            Add({FindingKind::RowCountStale, def.name, {}, def.tdefPage, -1, std::to_string(keyed.RowsRead()),
                 std::to_string(def.rowCount)});
        for (size_t k = 0; k < def.columns.size(); ++k)
            if (def.columns[k].IsAutoNumber() && def.columns[k].type == ColumnType::Long &&
                highest[k] > int64_t{def.autoNumber})
                Add({FindingKind::AutoNumberStale, def.name, def.columns[k].name, def.tdefPage, -1,
                     "至少 " + std::to_string(highest[k]), std::to_string(def.autoNumber)});
        const size_t beforeIndexes = report_.findings.size(), noticesBeforeIndexes = report_.notices.size();
        for (size_t i = 0; i < def.realIndexes.size(); ++i) Index(def, i, keyed, trees);
        const auto rowDoubted = [](const Finding& f) {
            return f.kind == FindingKind::IndexMissingRow || f.kind == FindingKind::IndexKeyDiffers ||
                   f.kind == FindingKind::IndexEntryWithoutRow;
        };
        if (std::none_of(report_.findings.begin() + static_cast<std::ptrdiff_t>(beforeIndexes), report_.findings.end(),
                         rowDoubted) &&
            std::none_of(report_.notices.begin() + static_cast<std::ptrdiff_t>(noticesBeforeIndexes),
                         report_.notices.end(), rowDoubted))
            return keyed;
        CheckReport evidence;
        for (const DoubtedPage& doubt : WeighRowEvidence(db_, def, salvage, pages.forgotten, &keyed.elsewhere).pages)
            if (doubt.Contradicted()) {
                Finding f{FindingKind::PageContradicted, def.name, {}, doubt.page, -1, "索引记得的行",
                          doubt.Reason() + "：" + std::to_string(doubt.rows.size()) + " 行存疑"};
                (IsNotice(f) ? evidence.notices : evidence.findings).push_back(std::move(f));
            }
        report_.findings.insert(report_.findings.begin() + static_cast<std::ptrdiff_t>(evidenceAt),
                                std::make_move_iterator(evidence.findings.begin()),
                                std::make_move_iterator(evidence.findings.end()));
        report_.notices.insert(report_.notices.begin() + static_cast<std::ptrdiff_t>(evidenceNoticeAt),
                               std::make_move_iterator(evidence.notices.begin()),
                               std::make_move_iterator(evidence.notices.end()));
        return keyed;
    }

    // Sorts the live rows of a page by start and compares neighbours. If any two rows overlap,
    // some neighbouring pair does, so a page with an overlap gets at least one finding, though not
    // one for every pair.
    void Overlaps(const TableDef& def, const std::vector<PageNumber>& pages) {
        for (PageNumber p : pages) {
            if (p == 0 || p >= db_.Pages().PageCount()) continue;
            const auto view = db_.Pages().Page(p);
            if (view[0] != data_page::kPageType) continue;
            const Bytes page(view.begin(), view.end());
            std::vector<std::pair<RowSlot, int>> live;
            try {
                const uint16_t count = RowSlotCount(page, db_.GetFormat(), db_.FileName(), {}, p);
                for (uint16_t r = 0; r < count; ++r) {
                    // A slot that cannot be read is passed over alone, so the rest of the page is
                    // still compared. If the slot count fails, the outer handler passes over the
                    // whole page.
                    try {
                        const RowSlot s = ReadRowSlot(page, db_.GetFormat(), r, db_.FileName(), {}, p);
                        if (!s.deleted && s.extentValid) live.emplace_back(s, r);
                    } catch (const Error&) {
                    }
                }
            } catch (const Error&) {
                continue;
            }
            std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
            // The end offset is exclusive: after a row at 100 to 150, one starting at 150 passes
            // and one starting at 140 is reported, on the later row.
            for (size_t i = 1; i < live.size(); ++i)
                if (live[i].first.start < live[i - 1].first.end)
                    Add({FindingKind::RowsOverlap, def.name, {}, p, live[i].second, {},
                         "与第 " + std::to_string(live[i - 1].second) + " 行重叠"});
        }
    }

    // The tree's own shape, and the pages it holds.
    void IndexTree(const TableDef& def, const RealIndexDef& index, IndexTreeAudit tree) {
        for (PageNumber p : tree.pages) owners_->Claim(p, {OwnerKind::IndexTree, def.tdefPage, index.number});
        for (Finding& f : tree.findings) Add(std::move(f));
    }

    void Index(const TableDef& def, size_t number, const KeyedRows& keyed, TableTrees& trees) {
        const RealIndexDef& index = def.realIndexes[number];
        const std::u16string name = IndexLabel(def, index);
        if (keyed.Vouched()) {
            // Every entry names a row of its own with the row's key: only the
            // order of the keys is left to tell.
            for (PageNumber leaf : keyed.outOfOrder[number])
                Add({FindingKind::IndexOutOfOrder, def.name, name, leaf, -1, {}, {}});
            IndexTree(def, index, trees.Take(number));
            return;
        }
        const TableSalvage& salvage = keyed.held;
        const RowsByPointer rowAt(salvage);
        std::vector<size_t> positions;
        const auto columns = RecomputableKey(db_, def, index, positions);
        std::vector<bool> covered(salvage.rows.size());
        Bytes previous, recomputed;
        bool first = true;
        std::vector<Value> values;
        try {
            IndexReader reader = OpenIndex(db_.Pages(), db_.GetFormat(), db_.FileName(), def, index);
            while (reader.Next()) {
                const Bytes& key = reader.Key();
                if (!first && BytesLess(key, previous))
                    Add({FindingKind::IndexOutOfOrder, def.name, name, reader.LeafPage(), -1, {}, {}});
                previous = key;
                first = false;
                // A row of a page every index vouches for agrees with this entry.
                if (keyed.elsewhere.Vouched(reader.Row().page)) continue;
                const std::optional<size_t> found = rowAt.Find(reader.Row());
                if (!found) {
                    Add({FindingKind::IndexEntryWithoutRow, def.name, name, reader.LeafPage(), -1,
                         {}, "指向第 " + std::to_string(reader.Row().page) + " 页第 " + std::to_string(reader.Row().row) + " 行"});
                    continue;
                }
                if (covered[*found]) {
                    // One row, one entry: a second one is no entry of its own row.
                    Add({FindingKind::IndexEntryWithoutRow, def.name, name, reader.LeafPage(), -1, "每行一个条目",
                         "第 " + std::to_string(reader.Row().page) + " 页第 " + std::to_string(reader.Row().row) +
                             " 行的第二个条目"});
                    continue;
                }
                covered[*found] = true;
                if (!columns) continue;
                const SalvagedRow& row = salvage.rows[*found];
                values.clear();
                for (size_t p : positions) values.push_back(salvage.Cell(row, p));
                try {
                    keys::EncodeIndexKey(*columns, values, recomputed);
                } catch (const Error& e) {
                    // A character whose code only the file knows: judged
                    // once every entry of the file has been read.
                    if (e.Kind() != ErrorKind::UnknownSortKey) continue;
                    std::vector<Finding> keyFindings;
                    ideographKeys_.Entry(def.name, name, row.at.page, row.at.row, *columns, values, key, keyFindings);
                    for (Finding& f : keyFindings) Add(std::move(f));
                    continue;
                }
                if (recomputed != key)
                    Add({FindingKind::IndexKeyDiffers, def.name, name, row.at.page, row.at.row, {}, {}});
            }
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            Add({FindingKind::IndexUnreadable, def.name, name, index.firstPage, -1, {}, e.what()});
            // The pages the tree still reaches are its own, whatever is wrong with it.
            for (PageNumber p : trees.Take(number).pages)
                owners_->Claim(p, {OwnerKind::IndexTree, def.tdefPage, index.number});
            return;
        }
        IndexTree(def, index, trees.Take(number));
        for (size_t i = 0; i < covered.size(); ++i) {
            if (covered[i]) continue;
            if (index.IgnoresNulls()) {
                const SalvagedRow& row = salvage.rows[i];
                bool allNull = true;
                for (const IndexColumn& ic : index.columns) {
                    const int at = def.FindColumnByNumber(ic.columnNumber);
                    if (at >= 0 && !IsNull(salvage.Cell(row, static_cast<size_t>(at)))) allNull = false;
                }
                if (allNull) continue;
            }
            Add({FindingKind::IndexMissingRow, def.name, name, salvage.rows[i].at.page, salvage.rows[i].at.row, {}, {}});
        }
    }

    Database& db_;
    CheckReport report_;
    std::optional<PageOwners> owners_;
    std::shared_ptr<const LongValueOwners> longValues_ = std::make_shared<const LongValueOwners>();
    // The file opened again (Second): for a table's index walks, for its
    // tree audits and for the second half of its rows, while the first half
    // is read here.
    std::optional<std::unique_ptr<Database>> walker_, treeWalker_, rowReader_;
    std::shared_ptr<WeighedTables> weighed_ = std::make_shared<WeighedTables>();
    IdeographKeyAudit ideographKeys_;
};

}  // namespace

CheckReport CheckDatabase(Database& db) { return Checker(db).Run(); }

CheckReport CheckDatabaseFile(const std::string& path) {
    std::unique_ptr<Database> db;
    try {
        db = Database::Open(path);
    } catch (const Error& e) {
        // A failure to read the file says nothing about its contents, so it is thrown on. Any
        // other Error while opening becomes a report with a single finding, for which Usable
        // returns false.
        if (e.Kind() == ErrorKind::Io) throw;
        CheckReport report;
        report.findings.push_back({FindingKind::FileUnreadable, {}, {}, 0, -1, {}, e.what()});
        return report;
    }
    return CheckDatabase(*db);
}

}  // namespace jet::check
