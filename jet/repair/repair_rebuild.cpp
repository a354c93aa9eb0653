#include "jet/repair/repair_rebuild.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "jet/catalog/catalog.h"
#include "jet/catalog/property_map.h"
#include "jet/check/integrity_check.h"
#include "jet/check/page_census.h"
#include "jet/check/table_salvage.h"
#include "jet/index/index_reader.h"
#include "jet/keys/index_key.h"
#include "jet/repair/catalog_entries.h"
#include "jet/coding/text_codec.h"
#include "jet/table/usage_map.h"

namespace jet::repair {
namespace {

namespace ck = jet::check;

constexpr size_t kCatalogTables = 4;
constexpr size_t kMaxNameLength = 64;

bool IsDamage(const Error& e) { return e.Kind() == ErrorKind::Damaged || e.Kind() == ErrorKind::Unsupported; }

std::string Quoted(const std::u16string& table) { return "表“" + ToUtf8(table) + "”"; }
std::string At(PageNumber page, int row) {
    std::string s = "第 " + std::to_string(page) + " 页";
    if (row >= 0) s += "第 " + std::to_string(row) + " 行";
    return s;
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The catalog's tables and their definitions, those that can be read.
struct SourceShape {
    std::vector<std::unique_ptr<TableDef>> defs;
    bool complete = true;  // every catalog table's definition read
    ck::PageCensus census;
};

SourceShape ReadShape(Database& db, const Catalog& catalog) {
    SourceShape shape;
    for (const CatalogObject* object : catalog.Tables(true)) {
        try {
            shape.defs.push_back(std::make_unique<TableDef>(db.ReadTableDef(object->TdefPage(), object->name)));
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            shape.complete = false;
        }
    }
    std::vector<const TableDef*> tables;
    for (const auto& d : shape.defs) tables.push_back(d.get());
    shape.census = ck::TakePageCensus(db, tables);
    return shape;
}

// Access's own system tables (the navigation pane's) leave pages behind
// that name them but hold stale rows: real files have them. Only the pages
// of the user's tables are taken back.
bool TakesForgottenPages(const TableDef& def) { return !def.name.starts_with(u"MSys"); }

bool HoldsLiveRows(Database& db, const TableDef& def, const std::vector<PageNumber>& pages) {
    return !pages.empty() && !ck::SalvageTable(db, def, pages).rows.empty();
}

// Definitions no catalog row names that read as a table of this file and
// own live rows on pages no other table claims. A definition without rows is
// what dropping a table leaves behind in files Jet wrote; it is not brought
// back.
std::vector<PageNumber> RecoverableDefinitions(Database& db, const ck::PageCensus& census) {
    std::vector<PageNumber> found;
    for (PageNumber p : census.unnamedDefinitions) {
        const auto stray = census.strayOwners.find(p);
        if (stray == census.strayOwners.end()) continue;
        try {
            const TableDef def = db.ReadTableDef(p, RecoveredTableName(p));
            if (!def.columns.empty() && HoldsLiveRows(db, def, stray->second)) found.push_back(p);
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
        }
    }
    return found;
}

TableDef WritableCopy(const TableDef& source) {
    TableDef def;
    def.name = source.name;
    def.kind = source.kind;
    def.tableType = source.tableType;
    def.autoNumberIncrement = source.autoNumberIncrement;
    def.columns = source.columns;
    for (ColumnDef& c : def.columns) {
        c.longValueOwnedMap = {};
        c.longValueFreeMap = {};
    }
    def.realIndexes = source.realIndexes;
    // A recovered table's relationships name tables by definition pages of
    // the old file; they are left out with the catalog row that held them.
    for (const LogicalIndexDef& l : source.logicalIndexes)
        if (l.foreignKeyRole == 0) def.logicalIndexes.push_back(l);
    return def;
}

std::u16string UniqueName(std::u16string name, const std::set<std::u16string>& taken) {
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
    if (!taken.count(name)) return name;
    for (int n = 2;; ++n) {
        std::u16string candidate = name.substr(0, kMaxNameLength - 4) + Ascii(std::to_string(n));
        if (!taken.count(candidate)) return candidate;
    }
}

class Repairer {
public:
    Repairer(Database& db, const RebuildOptions& options) : db_(db), options_(options) {}

    RepairOutcome Run() {
        // Every reader repair drives (the catalog's, the ideograph learner's)
        // steps over what it cannot read; what that loses, the salvage lists.
        struct Tolerant {
            Database& db;
            explicit Tolerant(Database& d) : db(d) { db.SetSkipDamagedRows(true); }
            ~Tolerant() { db.SetSkipDamagedRows(false); }
        } tolerant(db_);
        const Catalog catalog = Catalog::Read(db_);  // nothing usable without it
        shape_ = ReadShape(db_, catalog);
        if (db_.Version() != JetVersion::Jet3) recoverable_ = RecoverableDefinitions(db_, shape_.census);
        LogCheckedChanges();

        RebuildOptions::Salvage salvage;
        salvage.readRows = [this](const TableDef& def) { return ReadRows(def); };
        salvage.definitionLost = [this](const CatalogObject& object, const Error& e) {
            lostNames_.insert(object.name);
            out_.log.Add(RepairCode::CatalogEntryDropped,
                         Quoted(object.name) + "的定义（第 " + std::to_string(object.TdefPage()) +
                             " 页）无法读取，已删除它的目录项：" + e.what(),
                         object.name);
        };
        salvage.amend = [this](DatabaseModel& model) { Amend(model); };
        RebuildOptions options = options_;
        options.salvage = &salvage;
        out_.rebuilt = RebuildModel(db_, options);
        for (const TableModel& t : out_.rebuilt.model.tables) out_.rowCounts[t.definition.name] = t.RowCount();
        return std::move(out_);
    }

private:
    // Damage the rebuild mends by itself (indexes, counts) is still a change
    // the user is told of: one entry per index or count.
    void LogCheckedChanges() {
        const ck::CheckReport report = ck::CheckDatabase(db_);
        std::map<std::pair<std::u16string, std::u16string>, size_t> indexes;
        for (const ck::Finding& f : report.findings) {
            switch (f.kind) {
                case ck::FindingKind::IndexUnreadable:
                case ck::FindingKind::IndexEntryWithoutRow:
                case ck::FindingKind::IndexMissingRow:
                case ck::FindingKind::IndexOutOfOrder:
                case ck::FindingKind::IndexKeyDiffers: ++indexes[{f.table, f.index}]; break;
                case ck::FindingKind::RowCountStale:
                    out_.log.Add(RepairCode::CountCorrected,
                                 Quoted(f.table) + "保存的行数为 " + f.seen + "，实有 " + f.expected + " 行，已更正", f.table);
                    break;
                case ck::FindingKind::AutoNumberStale:
                    out_.log.Add(RepairCode::CountCorrected,
                                 Quoted(f.table) + "列“" + ToUtf8(f.index) + "”的下一个自动编号值 " + f.seen +
                                     " 落后于已有的值（" + f.expected + "），已更正",
                                 f.table);
                    break;
                default: break;
            }
        }
        for (const auto& [key, count] : indexes)
            out_.log.Add(RepairCode::IndexRebuilt,
                         Quoted(key.first) + "的索引“" + ToUtf8(key.second) + "”已损坏（" + std::to_string(count) +
                             " 处不一致），已按表中的行重建",
                         key.first);
    }


    std::vector<std::vector<Value>> Salvage(const TableDef& def, const std::vector<PageNumber>& pages,
                                            const std::set<PageNumber>& forgotten) {
        ck::TableSalvage salvage = ck::SalvageTable(db_, def, pages);
        std::set<PageNumber> lostPages;
        for (const ck::SalvageLoss& loss : salvage.losses) {
            LogLoss(def.name, loss);
            if (loss.kind == ck::SalvageLossKind::PageNotData || loss.kind == ck::SalvageLossKind::RowTable)
                lostPages.insert(loss.page);
        }
        const size_t known = LogRowsOnLostPages(def, lostPages);
        // Rows of lost pages no index names: the stored row count says how
        // many there were (it may be stale, so this is an estimate).
        if (!lostPages.empty() && def.rowCount > salvage.rows.size() + known) {
            const size_t more = def.rowCount - salvage.rows.size() - known;
            out_.log.rowsLost += more;
            out_.log.Add(RepairCode::RowLost,
                         Quoted(def.name) + "另有约 " + std::to_string(more) +
                             " 行随无法读取的页丢失（按表中保存的行数估计，无法确定是哪些行）",
                         def.name);
        }
        std::map<PageNumber, size_t> recovered;
        for (const ck::SalvagedRow& r : salvage.rows)
            if (forgotten.count(r.at.page)) ++recovered[r.at.page];
        for (const auto& [page, rows] : recovered) {
            out_.log.rowsRecovered += rows;
            out_.log.Add(RepairCode::RowsRecovered,
                         Quoted(def.name) + "第 " + std::to_string(page) + " 页不在表的使用映射中，其中的 " +
                             std::to_string(rows) + " 行已恢复",
                         def.name);
        }
        std::vector<std::vector<Value>> rows;
        std::vector<RowPointer>& pointers = pointers_[def.name];
        pointers.clear();
        for (ck::SalvagedRow& r : salvage.rows) {
            pointers.push_back(r.at);
            rows.push_back(std::move(r.values));
        }
        return rows;
    }

    std::vector<std::vector<Value>> ReadRows(const TableDef& def) {
        const auto found = shape_.census.tables.find(def.tdefPage);
        if (found == shape_.census.tables.end()) return {};
        const ck::TablePages& pages = found->second;
        if (!pages.mapReadable)
            out_.log.Add(RepairCode::PageLost, Quoted(def.name) + "的页使用映射无法读取：" + pages.mapError, def.name);
        std::vector<std::vector<Value>> rows =
            TakesForgottenPages(def)
                ? Salvage(def, pages.RowPages(), std::set<PageNumber>(pages.forgotten.begin(), pages.forgotten.end()))
                : Salvage(def, pages.mapped, {});
        if (def.name == u"MSysObjects") {
            DropDamagedProperties(def, rows);
            DropUntypedObjects(def, rows);
            RestoreContainers(def, rows);
        }
        return rows;
    }

    // The three system containers every Jet 4 catalog holds (Tables,
    // Databases, Relationships: children of the root 0x0F000000, ids
    // 0x0F000001-3). A reader finds tables and the database's own properties
    // through them and refuses a catalog without one, so a container whose
    // row was lost is written anew, from a surviving root container's row
    // (dates, owner), flagged as a system object as Jet writes them.
    void RestoreContainers(const TableDef& def, std::vector<std::vector<Value>>& rows) {
        constexpr int32_t kRoot = 0x0F000000;
        const int id = def.FindColumn(u"Id"), parent = def.FindColumn(u"ParentId"), name = def.FindColumn(u"Name");
        const int type = def.FindColumn(u"Type"), flags = def.FindColumn(u"Flags");
        if (id < 0 || parent < 0 || name < 0 || type < 0 || flags < 0 || db_.Version() == JetVersion::Jet3) return;
        const auto at = [](const std::vector<Value>& row, int column) { return &row[static_cast<size_t>(column)]; };
        const std::vector<Value>* model = nullptr;
        std::set<std::u16string> present;
        std::set<int32_t> ids;
        for (const auto& row : rows) {
            if (const auto* i = std::get_if<int32_t>(at(row, id))) ids.insert(*i);
            if (*at(row, parent) != Value(kRoot)) continue;
            if (const auto* n = std::get_if<std::u16string>(at(row, name))) present.insert(*n);
            if (*at(row, type) == Value(int16_t{3}) && (!model || *at(row, flags) != Value(int32_t{0}))) model = &row;
        }
        if (!model) return;
        const std::vector<Value> shape = *model;
        const std::pair<int32_t, const char16_t*> containers[] = {
            {kRoot + 1, u"Tables"}, {kRoot + 2, u"Databases"}, {kRoot + 3, u"Relationships"}};
        for (const auto& [containerId, containerName] : containers) {
            // A row holding the id under another (damaged) name keeps it.
            if (present.count(containerName) || ids.count(containerId)) continue;
            std::vector<Value> row(shape.size());
            for (const char16_t* kept : {u"DateCreate", u"DateUpdate", u"Owner"})
                if (const int k = def.FindColumn(kept); k >= 0) row[static_cast<size_t>(k)] = shape[static_cast<size_t>(k)];
            row[static_cast<size_t>(id)] = containerId;
            row[static_cast<size_t>(parent)] = kRoot;
            row[static_cast<size_t>(name)] = std::u16string(containerName);
            row[static_cast<size_t>(type)] = int16_t{3};
            row[static_cast<size_t>(flags)] = static_cast<int32_t>(0x80000000u);
            rows.push_back(std::move(row));
            pointers_[def.name].push_back(RowPointer{});
            out_.log.Add(RepairCode::ContainerRestored,
                         "MSysObjects 中的系统容器“" + ToUtf8(containerName) + "”已丢失，已重新写入", u"MSysObjects");
        }
    }

    // A catalog row whose Type is Null names no object the engine can place
    // (the catalog reads it as no table, no query, no container): the damage
    // turned its null-mask bits on or shifted its columns. Jet writes Type
    // with every object, and readers that list the objects stop at the first
    // row without one, so the row is left out and listed.
    void DropUntypedObjects(const TableDef& def, std::vector<std::vector<Value>>& rows) {
        const int type = def.FindColumn(u"Type");
        const int name = def.FindColumn(u"Name");
        if (type < 0) return;
        std::vector<RowPointer>& pointers = pointers_[def.name];
        std::vector<std::vector<Value>> kept;
        std::vector<RowPointer> keptPointers;
        for (size_t r = 0; r < rows.size(); ++r) {
            const RowPointer at = r < pointers.size() ? pointers[r] : RowPointer{};
            if (!std::holds_alternative<Null>(rows[r][static_cast<size_t>(type)])) {
                kept.push_back(std::move(rows[r]));
                keptPointers.push_back(at);
                continue;
            }
            const auto* objectName = name < 0 ? nullptr : std::get_if<std::u16string>(&rows[r][static_cast<size_t>(name)]);
            ++out_.log.rowsLost;
            out_.log.Add(RepairCode::RowLost,
                         "MSysObjects " + At(at.page, at.row) + "（对象“" + (objectName ? ToUtf8(*objectName) : "?") +
                             "”）已损坏，没有对象类型，已删除",
                         u"MSysObjects", RecidOf(at.page, at.row));
        }
        rows = std::move(kept);
        pointers = std::move(keptPointers);
    }

    // An object's property blob that does not decode is dropped: the object
    // stays, without its properties (captions, formats, descriptions...).
    // Jet writes every blob with its magic ("MR2\0", "KKD\0") and an object
    // without properties with none (Null): an empty blob or one without the
    // magic is what the damage left (a long value read through a shifted or
    // overwritten row, a null-mask bit turned on), which other readers refuse.
    void DropDamagedProperties(const TableDef& def, std::vector<std::vector<Value>>& rows) {
        const int lvProp = def.FindColumn(u"LvProp");
        const int name = def.FindColumn(u"Name");
        if (lvProp < 0) return;
        const std::vector<RowPointer>& pointers = pointers_[def.name];
        for (size_t r = 0; r < rows.size(); ++r) {
            auto* blob = std::get_if<Bytes>(&rows[r][static_cast<size_t>(lvProp)]);
            if (!blob) continue;
            try {
                if (!IsPropertyBlob(*blob)) throw Error(ErrorKind::Damaged, "不是属性数据（为空或开头没有其标记）");
                DecodePropertyMap(*blob, db_.GetFormat(), "MSysObjects");
                continue;
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
                const auto* objectName = name < 0 ? nullptr : std::get_if<std::u16string>(&rows[r][static_cast<size_t>(name)]);
                const std::u16string who = objectName ? *objectName : u"?";
                const RowPointer at = r < pointers.size() ? pointers[r] : RowPointer{};
                ++out_.log.valuesLost;
                out_.log.Add(RepairCode::LongValueLost,
                             "对象“" + ToUtf8(who) + "”（MSysObjects " + At(at.page, at.row) + "）的属性已损坏，已删除：" + e.what(),
                             u"MSysObjects", RecidOf(at.page, at.row));
                rows[r][static_cast<size_t>(lvProp)] = Null{};
            }
        }
    }

    // The rows of a page that could not be read are known only by the index
    // entries that still name them: each is listed as lost.
    size_t LogRowsOnLostPages(const TableDef& def, const std::set<PageNumber>& lost) {
        if (lost.empty()) return 0;
        std::set<RowPointer> rows;
        for (const RealIndexDef& index : def.realIndexes) {
            try {
                for (IndexReader r = OpenIndex(db_.Pages(), db_.GetFormat(), db_.FileName(), def, index); r.Next();)
                    if (lost.count(r.Row().page)) rows.insert(r.Row());
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
            }
        }
        for (const RowPointer& row : rows) {
            ++out_.log.rowsLost;
            out_.log.Add(RepairCode::RowLost,
                         Quoted(def.name) + At(row.page, row.row) + "所在的页无法读取（索引中仍有该行的条目），该行已丢失",
                         def.name, RecidOf(row.page, row.row));
        }
        return rows.size();
    }

    void LogLoss(const std::u16string& table, const ck::SalvageLoss& loss) {
        const std::string where = Quoted(table) + At(loss.page, loss.row);
        switch (loss.kind) {
            case ck::SalvageLossKind::PageNotData:
            case ck::SalvageLossKind::RowTable:
                ++out_.log.pagesLost;
                out_.log.Add(RepairCode::PageLost, where + "无法读取，这一页上的行已丢失：" + loss.detail, table);
                break;
            case ck::SalvageLossKind::RowUnreadable:
                ++out_.log.rowsLost;
                out_.log.Add(RepairCode::RowLost, where + "无法解码，已删除：" + loss.detail, table,
                             RecidOf(loss.page, loss.row));
                break;
            case ck::SalvageLossKind::MemoTruncated:
                ++out_.log.valuesLost;
                out_.log.Add(RepairCode::MemoTruncated,
                             where + "列“" + ToUtf8(loss.column) + "”的备注已损坏，只保留了可读的开头部分：" + loss.detail,
                             table, RecidOf(loss.page, loss.row));
                break;
            case ck::SalvageLossKind::LongValueLost:
                ++out_.log.valuesLost;
                out_.log.Add(RepairCode::LongValueLost,
                             where + "列“" + ToUtf8(loss.column) + "”的值无法读取，已设为空值：" + loss.detail, table,
                             RecidOf(loss.page, loss.row));
                break;
        }
    }

    std::set<std::u16string> Names(const DatabaseModel& model) const {
        std::set<std::u16string> names;
        for (const TableModel& t : model.tables) names.insert(t.definition.name);
        return names;
    }

    void Amend(DatabaseModel& model) {
        DropCatalogEntries(model, lostNames_);
        const size_t first = model.tables.size();
        for (PageNumber p : recoverable_) AddRecovered(model, p);
        const size_t ordinary = model.tables.size();
        for (size_t i = kCatalogTables; i < ordinary; ++i) SplitUniqueViolations(model, i);
        std::set<std::u16string> system;
        AddCompactErrors(model, system);
        AddCatalogEntries(model, first, system);
    }

    void AddRecovered(DatabaseModel& model, PageNumber page) {
        const std::u16string name = UniqueName(RecoveredTableName(page), Names(model));
        const TableDef def = db_.ReadTableDef(page, name);
        std::vector<PageNumber> pages;
        try {
            pages = ReadUsageMap(db_.Pages(), db_.GetFormat(), def.ownedPagesMap, ToUtf8(name)).pages;
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
        }
        std::set<PageNumber> forgotten;
        if (const auto stray = shape_.census.strayOwners.find(page); stray != shape_.census.strayOwners.end())
            for (PageNumber p : stray->second)
                if (!std::binary_search(pages.begin(), pages.end(), p)) {
                    pages.push_back(p);
                    forgotten.insert(p);
                }
        std::sort(pages.begin(), pages.end());
        std::vector<std::vector<Value>> rows = Salvage(def, pages, forgotten);
        out_.log.rowsRecovered += rows.size();
        out_.log.Add(RepairCode::TableRecovered,
                     "第 " + std::to_string(page) + " 页的表定义没有目录项，已恢复为" + Quoted(name) + "（" +
                         std::to_string(rows.size()) + " 行）",
                     name);
        model.tables.push_back(TableModel{WritableCopy(def), std::move(rows), nullptr});
    }

    // Rows whose key repeats an earlier row's in a unique index (keys with a
    // Null part are exempt, as in Jet) move to a table of their own.
    void SplitUniqueViolations(DatabaseModel& model, size_t at) {
        TableModel& table = model.tables[at];
        if (table.stream) return;
        const TableDef& def = table.definition;
        std::vector<bool> moved(table.rows.size());
        size_t movedCount = 0;
        const keys::IdeographCodes& codes = model.ideographs ? *model.ideographs : keys::IdeographCodes::BuiltIn();
        const keys::SortOrder sort{model.settings.sortLangId, 0};
        for (const RealIndexDef& index : def.realIndexes) {
            if (!index.IsUnique()) continue;
            std::vector<keys::KeyColumn> columns;
            std::vector<size_t> positions;
            for (const IndexColumn& ic : index.columns) {
                const int c = def.FindColumnByNumber(ic.columnNumber);
                if (c < 0) continue;
                columns.push_back({def.columns[static_cast<size_t>(c)].type, ic.ascending, sort});
                positions.push_back(static_cast<size_t>(c));
            }
            std::set<Bytes> seen;
            std::vector<Value> values;
            Bytes key;
            for (size_t r = 0; r < table.rows.size(); ++r) {
                if (moved[r]) continue;
                values.clear();
                bool hasNull = false;
                for (size_t p : positions) {
                    values.push_back(table.rows[r][p]);
                    hasNull = hasNull || IsNull(values.back());
                }
                if (hasNull) continue;
                keys::EncodeIndexKey(columns, values, key, codes);
                if (seen.insert(key).second) continue;
                moved[r] = true;
                ++movedCount;
            }
        }
        if (movedCount == 0) return;
        TableModel extra;
        extra.definition = def;
        extra.definition.name = UniqueName(MovedRowsTableName(def.name), Names(model));
        extra.definition.realIndexes.clear();
        extra.definition.logicalIndexes.clear();
        const std::vector<RowPointer>& pointers = pointers_[def.name];
        std::vector<std::vector<Value>> kept;
        for (size_t r = 0; r < table.rows.size(); ++r) {
            if (!moved[r]) {
                kept.push_back(std::move(table.rows[r]));
                continue;
            }
            const RowPointer where = r < pointers.size() ? pointers[r] : RowPointer{};
            out_.log.Add(RepairCode::RowMoved,
                         Quoted(def.name) + At(where.page, where.row) + "与另一行在唯一索引中重复，已移到" +
                             Quoted(extra.definition.name),
                         def.name, RecidOf(where.page, where.row));
            extra.rows.push_back(std::move(table.rows[r]));
        }
        table.rows = std::move(kept);
        model.tables.push_back(std::move(extra));
    }

    void AddCompactErrors(DatabaseModel& model, std::set<std::u16string>& system) {
        TableModel errors = CompactErrorTable(out_.log);
        // A file repaired before keeps its old entries, the new ones follow.
        for (TableModel& t : model.tables) {
            if (t.definition.name != kCompactErrorTableName) continue;
            if (t.definition.columns.size() == errors.definition.columns.size() && !t.stream) {
                for (auto& row : errors.rows) t.rows.push_back(std::move(row));
                return;
            }
            errors.definition.name = UniqueName(errors.definition.name, Names(model));
        }
        system.insert(errors.definition.name);
        model.tables.push_back(std::move(errors));
    }

    Database& db_;
    const RebuildOptions& options_;
    SourceShape shape_;
    std::vector<PageNumber> recoverable_;
    std::set<std::u16string> lostNames_;
    std::map<std::u16string, std::vector<RowPointer>> pointers_;
    RepairOutcome out_;
};

}  // namespace

std::u16string MovedRowsTableName(const std::u16string& table) { return table + u"_冲突的行"; }
std::u16string RecoveredTableName(PageNumber page) { return u"找回的表_" + Ascii(std::to_string(page)); }

bool NeedsRepair(Database& db) {
    try {
        const Catalog catalog = Catalog::Read(db);
        const SourceShape shape = ReadShape(db, catalog);
        if (!shape.complete) return true;
        for (const auto& def : shape.defs) {
            const ck::TablePages& t = shape.census.tables.at(def->tdefPage);
            if (!t.mapReadable) return true;
            if (TakesForgottenPages(*def) && HoldsLiveRows(db, *def, t.forgotten)) return true;
        }
        return db.Version() != JetVersion::Jet3 && !RecoverableDefinitions(db, shape.census).empty();
    } catch (const Error& e) {
        if (!IsDamage(e)) throw;
        return true;
    }
}

RepairOutcome RebuildWithRepair(Database& db, const RebuildOptions& options) { return Repairer(db, options).Run(); }

}  // namespace jet::repair
