/*
 * Writes a database as one JSON document: header, tables, indexes, catalog sections and, last, the
 * collected errors. The catalog is read first and picks the tables; the table and index sections
 * walk that same list, so their elements correspond by position. An engine error inside one
 * table's element is caught there, the arrays it left open are closed, and the message is stored
 * both in that element and in the shared problem list, after which the dump goes on. Engine errors
 * outside these elements reach the caller.
 */
#include "tools/jet-dump/dump.h"


#include "jet/index/index_reader.h"
#include "jet/rows/row_cursor.h"
#include "jet/coding/text_codec.h"
#include "jet/catalog/catalog.h"
#include "tools/jet-dump/catalog_json.h"
#include "tools/jet-dump/value_json.h"

namespace jetdump {
namespace {

// Runs `body`; an engine error becomes a problem (the caller records it in
// the document). Any other exception is a fault of the engine or of this
// tool and stops the dump.
template <typename Body>
bool Guarded(std::vector<DumpProblem>& problems, const std::string& what, Body&& body) {
    // The writer is not rewound on an error: whatever the body had opened stays open, and the
    // caller must close it. A false result also means that the last problem in the list is this
    // one, which is why callers may then read problems.back().
    try {
        body();
        return true;
    } catch (const jet::Error& e) {
        problems.push_back({e.Kind(), what + ": " + e.what()});
    }
    return false;
}

void WriteHeader(jet::Database& db, JsonWriter& out) {
    const jet::HeaderInfo& h = db.Header();
    out.Key("header").BeginObject();
    out.Key("version").Integer(h.versionByte);
    out.Key("format").String(h.version == jet::JetVersion::Jet3 ? "Jet3" : "Jet4");
    out.Key("pageSize").Integer(static_cast<int64_t>(h.pageSize));
    out.Key("pageCount").Integer(db.Pages().PageCount());
    out.Key("codePage").Integer(h.codePage);
    out.Key("sortOrder").BeginObject();
    out.Key("lcid").Integer(h.sortLangId);
    out.Key("id").Integer(h.sortId);
    out.Key("version").Integer(h.sortVersion);
    out.EndObject();
    out.Key("encoded").Bool(h.IsEncoded());
    // Tells only whether a password is set; the password itself is not written.
    out.Key("password").String(h.hasPassword ? "set" : "none");
    // Jet 3 files get null for both members, so the header has the same keys in either format.
    if (h.version == jet::JetVersion::Jet4) {
        out.Key("creationDate").String(JetDateToIso(h.creationDate));
        out.Key("engineBuild").Integer(h.engineBuild);
    } else {
        out.Key("creationDate").Null();
        out.Key("engineBuild").Null();
    }
    out.EndObject();
}

void WriteColumn(const jet::ColumnDef& c, JsonWriter& out) {
    namespace td = jet::tdef;
    out.BeginObject();
    out.Key("name").String(std::u16string_view(c.name));
    out.Key("type").String(ColumnTypeName(c.type));
    // A Boolean column is reported with size 0, whatever length its definition holds.
    out.Key("size").Integer(c.IsBoolean() ? 0 : c.length);
    out.Key("fixedLength").Bool((c.flags & td::kColumnFixed) != 0);
    out.Key("nullable").Bool((c.flags & td::kColumnUpdatable) != 0);
    out.Key("autoLong").Bool((c.flags & td::kColumnAutoNumber) != 0);
    out.Key("autoUUID").Bool((c.flags & td::kColumnGuidAutoNumber) != 0);
    // These two keys exist for Numeric columns only; other columns lack them instead of holding
    // null.
    if (c.type == jet::ColumnType::Numeric) {
        out.Key("precision").Integer(c.precision);
        out.Key("scale").Integer(c.scale);
    }
    out.EndObject();
}

// One element of "tables": the JavaScript reader's shape.
void WriteTable(jet::Database& db, const jet::CatalogObject& entry, const DumpOptions& options, JsonWriter& out,
                std::vector<DumpProblem>& problems) {
    out.BeginObject();
    out.Key("name").String(std::u16string_view(entry.name));
    out.Key("system").Bool(entry.IsSystem());
    bool inRows = false;
    const bool ok = Guarded(problems, "table " + jet::ToUtf8(entry.name), [&] {
        // The definition is read before any array is opened, so a failure here leaves an object
        // with just the name, the system mark and the error.
        const jet::TableDef def = db.ReadTableDef(entry.TdefPage(), entry.name);
        out.Key("columns").BeginArray();
        for (const jet::ColumnDef& c : def.columns) WriteColumn(c, out);
        out.EndArray();
        // This count comes from the table definition, not from counting the rows written below, so
        // the two can be compared.
        out.Key("rowCount").Integer(def.rowCount);
        // Leaves only the lambda: Guarded still returns true and the table object is closed below.
        if (!options.rows) return;
        out.Key("rows").BeginArray();
        // Set once the array is open and cleared once it is closed, so after an error it tells
        // whether an EndArray is still owed.
        inRows = true;
        for (jet::RowCursor cursor = db.Rows(def); cursor.Next();) {
            const std::vector<jet::Value>& values = cursor.Values();  // decode before writing: it may throw
            out.BeginArray();
            for (const jet::Value& v : values) WriteValue(out, v);
            out.EndArray();
        }
        out.EndArray();
        inRows = false;
    });
    if (!ok) {
        // If reading the third row fails, the two rows already written stay, the array is closed
        // here and "error" follows it. No row is left half open by that, because its values are
        // fetched before its own array begins.
        if (inRows) out.EndArray();
        out.Key("error").String(problems.back().message);
    }
    out.EndObject();
}

// Written as [page, row], the same two numbers that end each index entry, so entries can be
// matched with rows.
void WritePointer(jet::RowPointer p, JsonWriter& out) {
    out.BeginArray().Integer(p.page).Integer(p.row).EndArray();
}

const char* LogicalKindName(const jet::LogicalIndexDef& li) {
    // There is no default case: a kind outside these three leaves the switch and becomes "other",
    // while the raw kindCode is written beside it.
    switch (li.Kind()) {
        case jet::LogicalIndexKind::Normal: return "normal";
        case jet::LogicalIndexKind::PrimaryKey: return "primaryKey";
        case jet::LogicalIndexKind::ForeignKey: return "foreignKey";
    }
    return "other";
}

void WriteIndexColumns(const jet::TableDef& def, const jet::RealIndexDef& ri, JsonWriter& out) {
    out.Key("columns").BeginArray();
    for (const jet::IndexColumn& ic : ri.columns) {
        out.BeginObject();
        // The index refers to a column by its number, which is looked up rather than used as a
        // position. If no column has that number, the number is still written and the name is
        // null.
        const int at = def.FindColumnByNumber(ic.columnNumber);
        out.Key("number").Integer(ic.columnNumber);
        if (at >= 0) {
            out.Key("name").String(std::u16string_view(def.columns[static_cast<size_t>(at)].name));
        } else {
            out.Key("name").Null();
        }
        out.Key("ascending").Bool(ic.ascending);
        out.EndObject();
    }
    out.EndArray();
}

// One element of "indexes": a table's logical and real indexes, each real
// index with its entries in tree order, and the row pointers of the table's
// live rows in the order of its "rows" (a second scan that decodes no values,
// so nothing per row is held between the sections).
void WriteTableIndexes(jet::Database& db, const jet::CatalogObject& entry, const DumpOptions& options,
                       JsonWriter& out, std::vector<DumpProblem>& problems) {
    out.BeginObject();
    out.Key("table").String(std::u16string_view(entry.name));
    const std::string what = "indexes of table " + jet::ToUtf8(entry.name);
    // These three flags record which arrays are open when an error strikes, so that the code after
    // the lambda can close them from the inside out.
    bool inEntries = false;
    bool inReal = false;
    bool inPointers = false;
    const bool ok = Guarded(problems, what, [&] {
        const jet::TableDef def = db.ReadTableDef(entry.TdefPage(), entry.name);
        out.Key("logicalIndexes").BeginArray();
        for (const jet::LogicalIndexDef& li : def.logicalIndexes) {
            out.BeginObject();
            out.Key("name").String(std::u16string_view(li.name));
            out.Key("number").Integer(li.number);
            out.Key("realIndex").Integer(li.realIndex);
            out.Key("kind").String(LogicalKindName(li));
            out.Key("kindCode").Integer(li.kindCode);
            out.Key("foreignKeyRole").Integer(li.foreignKeyRole);
            out.Key("relatedIndex").Integer(li.relatedIndex);
            out.Key("relatedTablePage").Integer(li.relatedTablePage);
            out.Key("cascadeUpdates").Bool(li.CascadeUpdates());
            out.Key("cascadeDeletes").Bool(li.CascadeDeletes());
            out.Key("cascadeNulls").Bool(li.CascadeNulls());
            out.EndObject();
        }
        out.EndArray();
        out.Key("realIndexes").BeginArray();
        inReal = true;
        for (const jet::RealIndexDef& ri : def.realIndexes) {
            out.BeginObject();
            out.Key("number").Integer(ri.number);
            out.Key("rootPage").Integer(ri.firstPage);
            out.Key("flags").Integer(ri.flags);
            out.Key("unique").Bool(ri.IsUnique());
            out.Key("ignoreNulls").Bool(ri.IgnoresNulls());
            out.Key("required").Bool(ri.IsRequired());
            out.Key("storedEntryCount").Integer(ri.entryCount);
            WriteIndexColumns(def, ri, out);
            if (options.rows) {
                out.Key("entries").BeginArray();
                // Set before the index is opened, so an error from OpenIndex also finds the
                // entries array marked as open and leaves it empty but closed.
                inEntries = true;
                jet::IndexReader reader = jet::OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), def, ri);
                while (reader.Next()) {
                    // Each entry is a flat array of three: the key as hex digits, the page and the
                    // row.
                    out.BeginArray().String(HexString(reader.Key()));
                    out.Integer(reader.Row().page).Integer(reader.Row().row).EndArray();
                }
                out.EndArray();
                inEntries = false;
            }
            out.EndObject();
        }
        out.EndArray();
        inReal = false;
        if (options.rows) {
            out.Key("rowPointers").BeginArray();
            inPointers = true;
            for (jet::RowCursor cursor = db.Rows(def); cursor.Next();) WritePointer(cursor.Pointer(), out);
            out.EndArray();
            inPointers = false;
        }
    });
    if (!ok) {
        // An error among the entries closes their array, puts the message into the real index's
        // object and closes that object too. The next line then closes "realIndexes", and the
        // message is repeated on the table's element.
        if (inEntries) out.EndArray().Key("error").String(problems.back().message).EndObject();
        // One EndArray is enough for both flags: inReal is cleared before "rowPointers" is opened,
        // so they are never set together.
        if (inReal || inPointers) out.EndArray();
        out.Key("error").String(problems.back().message);
    }
    out.EndObject();
}

}  // namespace

std::vector<DumpProblem> DumpDatabase(jet::Database& db, const DumpOptions& options, JsonWriter& out) {
    std::vector<DumpProblem> problems;
    // Read before anything is written and outside Guarded, so an error here leaves the output
    // untouched and goes to the caller.
    const jet::Catalog catalog = jet::Catalog::Read(db);

    out.BeginObject();
    out.Key("dumper").String("jet-dump");
    out.Key("file").String(options.fileLabel.empty() ? db.FileName() : options.fileLabel);
    WriteHeader(db, out);

    // The list holds pointers to catalog objects, so the catalog has to stay alive through both
    // loops.
    const std::vector<const jet::CatalogObject*> dumped = catalog.Tables(options.systemTables);
    out.Key("tables").BeginArray();
    for (const jet::CatalogObject* t : dumped) WriteTable(db, *t, options, out, problems);
    out.EndArray();

    out.Key("indexes").BeginArray();
    // Each definition is read again in this pass, so a table whose definition cannot be read adds
    // two problems, one starting with "table" and one with "indexes of table".
    for (const jet::CatalogObject* t : dumped) WriteTableIndexes(db, *t, options, out, problems);
    out.EndArray();

    WriteCatalogSections(catalog, out);

    // Written last because the passes above are still adding to the list. Only the messages go
    // into the document; the error kinds reach the caller through the returned list.
    out.Key("errors").BeginArray();
    for (const DumpProblem& p : problems) out.String(p.message);
    out.EndArray();
    out.EndObject();
    return problems;
}

}  // namespace jetdump
