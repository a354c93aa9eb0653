// A repaired copy that fails its checks is removed through the engine's own
// file calls, which take the UTF-8 name to the wide API: in a Chinese folder
// under a Chinese name it goes too, and one that passes stays.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/repair_step.h"
#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "platform/text/utf16.h"
#include "platform/win/win32.h"
#include "tests/windows/scratch_folder.h"

namespace {

using windows_tests::ScratchFolder;

std::string Utf8(const std::u16string& path) { return platform::text::ToUtf8(path); }

bool Exists(const std::u16string& path) {
    return ::GetFileAttributesW(platform::win::Wide(path)) != INVALID_FILE_ATTRIBUTES;
}

std::map<std::u16string, size_t> LiveRows(const std::string& path) {
    const std::unique_ptr<jet::Database> db = jet::Database::Open(path);
    const jet::Catalog catalog = jet::Catalog::Read(*db);
    std::map<std::u16string, size_t> rows;
    for (const jet::CatalogObject* object : catalog.Tables(true)) {
        const jet::TableDef def = db->ReadTableDef(object->TdefPage(), object->name);
        size_t n = 0;
        for (jet::RowCursor c = db->Rows(def); c.Next();) ++n;
        rows[object->name] = n;
    }
    return rows;
}

TEST(RepairedCopy, OneThatFailsItsCheckIsRemovedFromAChinesePath) {
    const ScratchFolder folder(u"修复 副本");
    for (const bool rowsAgree : {true, false}) {
        SCOPED_TRACE(rowsAgree ? "rows agree" : "one row short");
        const std::u16string copy = folder.Child(u"数据库 修复后.mdb");
        ASSERT_TRUE(::CopyFileW(platform::win::Wide(AC_SOUND_DATABASE), platform::win::Wide(copy), FALSE));
        // The corpus is read-only and the copy takes its attributes; the
        // engine's own copies never are, and Windows deletes no read-only file.
        ASSERT_TRUE(::SetFileAttributesW(platform::win::Wide(copy), FILE_ATTRIBUTE_NORMAL));
        std::map<std::u16string, size_t> claimed = LiveRows(Utf8(copy));
        ASSERT_FALSE(claimed.empty());
        if (!rowsAgree) ++claimed.begin()->second;
        if (rowsAgree) {
            EXPECT_NO_THROW(engine::CheckRepairedCopy(claimed, Utf8(copy)));
            EXPECT_TRUE(Exists(copy)) << "a copy that passes its checks is kept";
        } else {
            try {
                engine::CheckRepairedCopy(claimed, Utf8(copy));
                ADD_FAILURE() << "a copy with the wrong rows passed";
            } catch (const jet::Error& error) {
                EXPECT_EQ(error.Kind(), jet::ErrorKind::Damaged) << error.what();
            }
            EXPECT_FALSE(Exists(copy)) << "the failed copy stayed behind";
        }
        ::DeleteFileW(platform::win::Wide(copy));
    }
}

}  // namespace
