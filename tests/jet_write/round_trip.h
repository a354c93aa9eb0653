/*
 * Writes a database model to bytes in memory and opens those bytes again, so that a test can
 * compare what was stored with what is read back. WriteToMemory yields the bytes, and Open takes
 * them over and reads the catalog at once. The ReadBack it returns finds tables by name through
 * that catalog and collects their rows.
 */
#pragma once
// Reading a written database back through the engine's own reader.
#include <memory>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/coding/text_codec.h"
#include "jet/database/database.h"
#include "jet/io/page_sink.h"
#include "jet/writer/database_writer.h"

namespace jet::test {

inline std::vector<uint8_t> WriteToMemory(const DatabaseModel& model) {
    MemoryPageSink sink(kJet4PageSize);
    WriteDatabase(model, sink);
    return sink.TakeBytes();
}

struct ReadBack {
    std::unique_ptr<Database> db;
    Catalog catalog;

    TableDef Table(const std::u16string& name) {
        const CatalogObject* object = catalog.FindTable(name);
        if (!object) throw Error(ErrorKind::Damaged, "table not in catalog");
        return db->ReadTableDef(static_cast<PageNumber>(object->id), name);
    }
    std::vector<std::vector<Value>> Rows(const TableDef& t, std::vector<RowPointer>* pointers = nullptr) {
        std::vector<std::vector<Value>> rows;
        for (RowCursor c = db->Rows(t); c.Next();) {
            rows.push_back(c.Values());
            // Pointers are appended, so they line up with the returned rows only if the caller's
            // vector starts out empty.
            if (pointers) pointers->push_back(c.Pointer());
        }
        return rows;
    }
};

inline ReadBack Open(std::vector<uint8_t> bytes) {
    auto db = Database::OpenMemory(std::move(bytes), "written.mdb");
    Catalog catalog = Catalog::Read(*db);
    return ReadBack{std::move(db), std::move(catalog)};
}

}  // namespace jet::test
