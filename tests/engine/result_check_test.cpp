// The read-back check after writing: a copy that matches its source passes;
// one that lost or gained rows or tables, or whose index does not cover its
// rows, is refused with what differs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/result_check.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/format/tdef.h"
#include "jet/writer/database_writer.h"
#include "jet/table/tdef_writer.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

using Folder = test_support::TempFolder;

jet::TableModel People(int rows, bool indexed = true) {
    jet::TableModel t;
    t.definition.name = u"People";
    jet::ColumnDef id = jet::MakeColumn(u"ID", jet::ColumnType::Long);
    jet::ColumnDef name = jet::MakeColumn(u"Name", jet::ColumnType::Text, 40);
    name.number = 1;
    name.order = 1;
    t.definition.columns = {id, name};
    if (indexed)
        jet::AddIndex(t.definition, u"PrimaryKey", {{0, true}}, jet::tdef::kIndexUnique | jet::tdef::kIndexRequired,
                      jet::LogicalIndexKind::PrimaryKey);
    for (int i = 0; i < rows; ++i) t.rows.push_back({int32_t{i}, std::u16string(u"张三")});
    return t;
}

fs::path Write(const Folder& f, const std::string& name, std::vector<jet::TableModel> tables) {
    const fs::path path = f.Path() / name;
    jet::WriteDatabaseFile(jet::MakeNewDatabase(jet::DatabaseSettings{}, std::move(tables)), path.string());
    return path;
}

TEST(ResultCheck, RefusesACopyThatDiffersFromItsSource) {
    Folder f;
    const fs::path source = Write(f, "source.mdb", {People(30)});
    auto db = jet::Database::Open(source.string());
    EXPECT_NO_THROW(CheckCompactedFile(*db, Write(f, "same.mdb", {People(30)}).string()));

    jet::TableModel extra = People(1);
    extra.definition.name = u"Extra";
    const struct {
        const char* what;
        fs::path copy;
        const char* message;
    } cases[] = {
        {"a row lost", Write(f, "fewer.mdb", {People(29)}), "表“People”的行数与原数据库不符"},
        // A table more or less also changes the catalog's own rows, which
        // are compared first.
        {"a table too many", Write(f, "more.mdb", {People(30), extra}), "“MSysObjects”的行数"},
        {"a table lost", Write(f, "lost.mdb", {}), "“MSysObjects”的行数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            CheckCompactedFile(*db, c.copy.string());
            ADD_FAILURE() << "accepted";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.Kind(), jet::ErrorKind::Damaged);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// An index entry naming a row that is not there, or a row another entry
// names already: the copy's one index leaf is found by its page type and
// owner, and its last entry's row number changed (the rows are in key
// order, so one less names the row before it).
TEST(ResultCheck, RefusesAnIndexThatMissesItsRows) {
    struct Case {
        int change;
        const char* said;
    };
    for (const Case& c : {Case{7, "索引指向不存在的行"}, Case{-1, "索引对同一行有两个条目"}}) {
        SCOPED_TRACE(c.said);
        Folder f;
        const fs::path source = Write(f, "source.mdb", {People(3)});
        const fs::path copy = Write(f, "copy.mdb", {People(3)});
        auto db = jet::Database::Open(source.string());
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        std::vector<char> page(4096);
        bool patched = false;
        for (std::streamoff at = 0; file.read(page.data(), 4096); at += 4096) {
            // A leaf (0x04) of a user table: catalog tables own pages 2-5.
            const uint32_t owner = static_cast<uint8_t>(page[4]) | static_cast<uint8_t>(page[5]) << 8;
            if (page[0] != 0x04 || owner < 6) continue;
            const size_t free = static_cast<size_t>(static_cast<uint8_t>(page[2]) | static_cast<uint8_t>(page[3]) << 8);
            const size_t end = 4096 - free;  // one past the last entry byte: its row number
            page[end - 1] = static_cast<char>(page[end - 1] + c.change);
            file.seekp(at);
            file.write(page.data(), 4096);
            patched = true;
            break;
        }
        ASSERT_TRUE(patched);
        file.close();
        try {
            CheckCompactedFile(*db, copy.string());
            ADD_FAILURE() << "accepted";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.Kind(), jet::ErrorKind::Damaged);
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace engine
