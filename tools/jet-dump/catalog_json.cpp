/*
 * Writes five consecutive members into a JSON object that the caller has opened and will close,
 * each an array built from one view of the already loaded catalog. Every section opens its own key
 * and array and closes them again, so the writer is back at the caller's object between sections.
 * The catalog is only read here. Fields that may be absent are still written, as null, so the
 * entries of one array share the same keys.
 */
#include "tools/jet-dump/catalog_json.h"

#include <map>
#include <optional>

#include "tools/jet-dump/value_json.h"

namespace jetdump {
namespace {

// An absent text becomes null and a present but empty one stays an empty string, so a reader of
// the dump can tell the two apart.
void OptionalText(JsonWriter& out, const char* key, const std::optional<std::u16string>& text) {
    out.Key(key);
    if (text) {
        out.String(std::u16string_view(*text));
    } else {
        out.Null();
    }
}

void WriteObjects(const jet::Catalog& catalog, JsonWriter& out) {
    out.Key("objects").BeginArray();
    for (const jet::CatalogObject& o : catalog.Objects()) {
        out.BeginObject();
        out.Key("id").Integer(o.id);
        out.Key("parentId").Integer(o.parentId);
        out.Key("name").String(std::u16string_view(o.name));
        out.Key("type").Integer(o.type);
        out.Key("flags").Integer(o.flags);
        out.Key("system").Bool(o.IsSystem());
        out.EndObject();
    }
    out.EndArray();
}

void WriteProperties(const jet::Catalog& catalog, JsonWriter& out) {
    out.Key("properties").BeginArray();
    for (const jet::CatalogObject& o : catalog.Objects()) {
        // Objects without properties are left out, so this array can be shorter than "objects";
        // its entries are matched by name and type, not by position.
        if (!o.properties) continue;
        out.BeginObject();
        out.Key("object").String(std::u16string_view(o.name));
        out.Key("objectType").Integer(o.type);
        out.Key("form").String(o.properties->sourceForm == jet::JetVersion::Jet3 ? "Jet3" : "Jet4");
        out.Key("groups").BeginArray();
        for (const jet::PropertyGroup& g : o.properties->groups) {
            out.BeginObject();
            out.Key("kind").Integer(g.kind);
            out.Key("name").String(std::u16string_view(g.name));
            out.Key("properties").BeginArray();
            for (const jet::Property& p : g.properties) {
                out.BeginObject();
                out.Key("name").String(std::u16string_view(p.name));
                out.Key("type").Integer(p.type);
                out.Key("flags").Integer(p.flags);
                // The key goes out alone because WriteValue supplies the value that belongs to it;
                // nothing may be written in between.
                out.Key("value");
                WriteValue(out, p.Decoded());
                out.EndObject();
            }
            out.EndArray();
            out.EndObject();
        }
        out.EndArray();
        out.EndObject();
    }
    out.EndArray();
}

void WriteQueries(const jet::Catalog& catalog, JsonWriter& out) {
    out.Key("queries").BeginArray();
    for (const jet::CatalogObject* q : catalog.Queries()) {
        out.BeginObject();
        out.Key("name").String(std::u16string_view(q->name));
        out.Key("id").Integer(q->id);
        out.Key("flags").Integer(q->flags);
        out.Key("queryType").Integer(q->QueryType());
        out.Key("definition").BeginArray();
        // The definition rows are found through the query's id, not its name.
        for (const jet::QueryRecord* r : catalog.QueryDefinition(q->id)) {
            out.BeginObject();
            out.Key("attribute").Integer(r->attribute);
            // The order is a string of bytes, so it is written as hex digits rather than as a
            // number.
            out.Key("order").String(HexString(r->order));
            OptionalText(out, "name1", r->name1);
            OptionalText(out, "name2", r->name2);
            OptionalText(out, "expression", r->expression);
            out.Key("flag");
            // This asks whether a flag is stored, not whether it is nonzero: a stored 0 is written
            // as 0, a missing flag as null.
            if (r->flag) {
                out.Integer(*r->flag);
            } else {
                out.Null();
            }
            out.EndObject();
        }
        out.EndArray();
        out.EndObject();
    }
    out.EndArray();
}

// MSysRelationships holds one row per column pair; a relationship is the
// rows sharing a name, kept in stored order.
void WriteRelationships(const jet::Catalog& catalog, JsonWriter& out) {
    // The map sorts by name, so this list keeps the order in which names first appear. Rows named
    // B, A, B give the order B, A, with two rows under B and one under A.
    std::vector<std::u16string> order;
    std::map<std::u16string, std::vector<const jet::RelationshipRecord*>> byName;
    for (const jet::RelationshipRecord& r : catalog.RelationshipRows()) {
        // Looking up a new name creates an empty list, and that emptiness marks the first sight of
        // the name. The test has to come before the push_back, or no name would ever reach the
        // order list.
        auto& rows = byName[r.name];
        if (rows.empty()) order.push_back(r.name);
        // Addresses are kept, not copies, so the rows must stay in place until the array below is
        // written.
        rows.push_back(&r);
    }
    out.Key("relationships").BeginArray();
    for (const std::u16string& name : order) {
        const auto& rows = byName[name];
        // Each name in the order list has at least one row, so front() has an element. The flags
        // and both table names are taken from this first row for the whole relationship; only the
        // column pairs come from every row.
        const jet::RelationshipRecord& first = *rows.front();
        out.BeginObject();
        out.Key("name").String(std::u16string_view(name));
        out.Key("flags").Integer(first.flags);
        out.Key("table").String(std::u16string_view(first.table));
        out.Key("referencedTable").String(std::u16string_view(first.referencedTable));
        out.Key("columns").BeginArray();
        for (const jet::RelationshipRecord* r : rows) {
            out.BeginObject();
            out.Key("index").Integer(r->columnIndex);
            out.Key("column").String(std::u16string_view(r->column));
            out.Key("referencedColumn").String(std::u16string_view(r->referencedColumn));
            out.EndObject();
        }
        out.EndArray();
        out.EndObject();
    }
    out.EndArray();
}

void WriteLinkedTables(const jet::Catalog& catalog, JsonWriter& out) {
    out.Key("linkedTables").BeginArray();
    for (const jet::CatalogObject* t : catalog.LinkedTables()) {
        out.BeginObject();
        out.Key("name").String(std::u16string_view(t->name));
        out.Key("type").Integer(t->type);
        OptionalText(out, "database", t->database);
        OptionalText(out, "foreignName", t->foreignName);
        OptionalText(out, "connect", t->connect);
        out.EndObject();
    }
    out.EndArray();
}

}  // namespace

// The order of these calls is the order of the members in the output. Each call leaves the writer
// where it found it, inside the caller's object.
void WriteCatalogSections(const jet::Catalog& catalog, JsonWriter& out) {
    WriteObjects(catalog, out);
    WriteProperties(catalog, out);
    WriteQueries(catalog, out);
    WriteRelationships(catalog, out);
    WriteLinkedTables(catalog, out);
}

}  // namespace jetdump
