// The procedure with the real engine on a damaged database: the repaired
// copy takes the database's name, the original is kept as <name>_Backup.mdb
// (then _Backup1, ...), and the result says what was lost; a sound database
// is compacted exactly as before and a file with nothing usable is refused
// and left alone. mdb-compact says the same and exits with 3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "compaction/CompactAccessDatabase.h"
#include "compaction/repair_summary.h"
#include "engine/jet_engine.h"
#include "platform/com/apartment.h"
#include "platform/exception.h"
#include "platform/text/utf16.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::ReadFile;
using test_support::WriteFile;

const std::string kSource = std::string(AC_SHARED_DIR) + "/corpus/cn/1eez+clothingSale/data__shopdata.asp";
constexpr size_t kPageSize = 4096;
constexpr size_t kTableDataPage = 106;  // a data page of tBillDetail holding 16 rows

std::string Damaged(std::string bytes) {
    bytes.replace(kTableDataPage * kPageSize, kPageSize, std::string(kPageSize, '\0'));
    return bytes;
}

class RepairProcedureTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::com::CoInitialize(nullptr);
        source = ReadFile(platform::text::FromUtf8(kSource));
        ASSERT_FALSE(source.empty()) << "corpus file missing: " << kSource;
    }
    void TearDown() override { platform::com::CoUninitialize(); }

    test_support::TempFolder folder;
    std::string source;
    std::u16string database = folder.Child(u"商品.mdb");
};

TEST_F(RepairProcedureTest, ADamagedDatabaseIsRepairedAndItsOriginalKept) {
    const engine::JetEngineRegistration registration;
    const std::string damaged = Damaged(source);
    WriteFile(database, damaged);

    const compaction::CompactionResult result = compaction::CompactAccessDatabase(database);
    EXPECT_TRUE(result.repaired);
    EXPECT_EQ(result.backupPath, folder.Child(u"商品_Backup.mdb"));
    EXPECT_EQ(ReadFile(result.backupPath), damaged) << "the original is kept as it was";
    EXPECT_NE(ReadFile(database), damaged);
    EXPECT_EQ(result.repair.rowsLost, 16u);
    const std::string message =
        platform::text::ToUtf8(compaction::RepairedMessage(database, result.repair, result.backupPath));
    EXPECT_NE(message.find("已损坏"), std::string::npos) << message;
    EXPECT_NE(message.find("16 行"), std::string::npos) << message;
    EXPECT_NE(message.find("MSysCompactError"), std::string::npos) << message;
    EXPECT_NE(message.find(platform::text::ToUtf8(result.backupPath)), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "EFTemp.~mdb"));

    // The repaired database is sound: compacting it again is a plain success.
    const compaction::CompactionResult again = compaction::CompactAccessDatabase(database);
    EXPECT_FALSE(again.repaired);

    // A later repair does not overwrite the first backup.
    WriteFile(database, damaged);
    const compaction::CompactionResult second = compaction::CompactAccessDatabase(database);
    EXPECT_TRUE(second.repaired);
    EXPECT_EQ(second.backupPath, folder.Child(u"商品_Backup1.mdb"));
    EXPECT_EQ(ReadFile(folder.Child(u"商品_Backup.mdb")), damaged);
}

// The database cut after page 110: tables went whole with their
// definitions, and rows of tBillDetail's lost pages are known only from its
// stored row count. The summary says both, and no fewer rows than were lost;
// what the catalog lost with them (its own property values) is no loss of
// the user's data.
TEST_F(RepairProcedureTest, ACutDatabaseIsRepairedAndTheWordsDoNotUnderstateTheLoss) {
    const engine::JetEngineRegistration registration;
    WriteFile(database, source.substr(0, 110 * kPageSize));
    const compaction::CompactionResult result = compaction::CompactAccessDatabase(database);
    ASSERT_TRUE(result.repaired);
    const compaction::RepairSummary& repair = result.repair;
    EXPECT_GT(repair.rowsEstimated, 0u);
    EXPECT_GE(repair.rowsLost, repair.rowsEstimated);
    EXPECT_GT(repair.tablesLost, 0u);
    EXPECT_EQ(repair.valuesLost, 0u) << "the cut took no memo of a user's table";
    EXPECT_GT(repair.otherRepairs, 0u) << "the catalog's own repairs are counted apart";
    const std::string message =
        platform::text::ToUtf8(compaction::RepairedMessage(database, repair, result.backupPath));
    EXPECT_NE(message.find("约 " + std::to_string(repair.rowsLost) + " 行"), std::string::npos) << message;
    EXPECT_NE(message.find("无法逐行清点，是按表中保存的行数估计的"), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(repair.tablesLost) + " 个表整个丢失"), std::string::npos) << message;
}

// The box's words: only the parts that are not zero, no bracket inside or
// after another, the user's data apart from what else was mended, where
// recovered rows are, and the backup's path alone on the last line.
TEST(RepairedMessage, SaysOnlyWhatHappenedInPlainSentences) {
    using Summary = compaction::RepairSummary;
    const auto summary = [](size_t rows, size_t estimated, size_t values, size_t tables, size_t pages,
                            std::vector<std::u16string> recovery, size_t other) {
        return Summary{rows, estimated, values, tables, pages, std::move(recovery), other};
    };
    const struct {
        const char* label;
        Summary summary;
        std::vector<std::string> says;
        std::vector<std::string> never;
    } cases[] = {
        {"nothing lost", summary(0, 0, 0, 0, 0, {}, 1), {"用户表中没有丢失行或值", "此外还修复了 1 处"}, {"丢失了", "个值"}},
        {"rows only", summary(21, 0, 0, 0, 1, {}, 4), {"用户表中丢失了 21 行。", "此外还修复了 4 处"}, {"0 个", "个值", "约"}},
        {"values only", summary(0, 0, 3, 0, 0, {}, 0), {"用户表中丢失了 3 个备注或 OLE 值。"}, {"0 行", "此外", "个表"}},
        {"estimated rows and values", summary(130, 127, 2, 0, 1, {}, 0),
         {"用户表中丢失了约 130 行和 2 个备注或 OLE 值。", "其中 127 行无法逐行清点，是按表中保存的行数估计的。"}, {"0 个"}},
        {"rows and whole tables", summary(5, 0, 0, 2, 0, {}, 0), {"丢失了 5 行。另有 2 个表整个丢失，其中的行数无法得知。"}, {"0 个"}},
        {"every lost row estimated", summary(127, 127, 0, 0, 1, {}, 0),
         {"用户表中丢失了约 127 行。这些行无法逐行清点，是按表中保存的行数估计的。"}, {"其中"}},
        {"whole tables only", summary(0, 0, 0, 2, 0, {}, 0), {"有 2 个表整个丢失"}, {"丢失了", "另有", "没有丢失"}},
        {"an unreadable page", summary(0, 0, 0, 0, 1, {}, 0), {"有 1 页无法读取，但没有发现因此丢失的行或值"}, {"丢失了"}},
        {"recovered rows", summary(0, 0, 0, 0, 0, {u"找回的表_88", u"订单_冲突的行"}, 0),
         {"找回的行放在表“找回的表_88”、“订单_冲突的行”中，请核对后把需要的行移回原来的表。"}, {}},
    };
    for (const auto& c : cases) {
        const std::string message =
            platform::text::ToUtf8(compaction::RepairedMessage(u"库.mdb", c.summary, u"/站点/库_Backup.asp"));
        for (const std::string& part : c.says) EXPECT_NE(message.find(part), std::string::npos) << c.label << ": " << message;
        for (const std::string& part : c.never) EXPECT_EQ(message.find(part), std::string::npos) << c.label << ": " << message;
        EXPECT_NE(message.find("MSysCompactError"), std::string::npos) << c.label;
        EXPECT_EQ(message.find("处丢失或改动"), std::string::npos) << c.label;
        EXPECT_TRUE(message.ends_with("\n/站点/库_Backup.asp")) << c.label << ": the backup on a line of its own: " << message;
        // No bracket opens inside another or straight after one closes.
        int depth = 0;
        bool stacked = message.find("）（") != std::string::npos;
        for (size_t at = 0; at < message.size(); at += 3) {
            const std::string_view three(message.data() + at, std::min<size_t>(3, message.size() - at));
            if (three == "（") stacked = stacked || ++depth > 1;
            else if (three == "）") --depth;
            else at -= 2;  // not a full-width bracket: step one byte
        }
        EXPECT_FALSE(stacked) << c.label << ": " << message;
    }
}

TEST_F(RepairProcedureTest, ASoundDatabaseKeepsNoBackup) {
    const engine::JetEngineRegistration registration;
    WriteFile(database, source);
    const compaction::CompactionResult result = compaction::CompactAccessDatabase(database);
    EXPECT_FALSE(result.repaired);
    EXPECT_EQ(result.backupPath, u"");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / u8"商品_Backup.mdb"));
}

TEST_F(RepairProcedureTest, AFileWithNothingUsableIsRefusedAndLeftAlone) {
    const engine::JetEngineRegistration registration;
    // MSysObjects' own definition (page 2) zeroed: no catalog to read. (Its
    // data pages alone zeroed are a repair: the tables' definitions remain.)
    std::string bytes = source;
    bytes.replace(2 * kPageSize, kPageSize, std::string(kPageSize, '\0'));
    WriteFile(database, bytes);
    try {
        compaction::CompactAccessDatabase(database);
        ADD_FAILURE() << "compacted a file without a catalog";
    } catch (const platform::Exception& e) {
        EXPECT_NE(platform::text::ToUtf8(e.Message()).find("已损坏"), std::string::npos) << platform::text::ToUtf8(e.Message());
    }
    EXPECT_EQ(ReadFile(database), bytes);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / u8"商品_Backup.mdb"));
}

TEST_F(RepairProcedureTest, MdbCompactPrintsTheRepairAndExitsWithThree) {
    WriteFile(database, Damaged(source));
    const std::string command = std::string("'") + AC_MDB_COMPACT + "' '" +
                                test_support::NativePath(database).string() + "' > '" +
                                (folder.Path() / "out.txt").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const std::string out = ReadFile(folder.Child(u"out.txt"));
    EXPECT_NE(out.find("已损坏"), std::string::npos) << out;
    EXPECT_NE(out.find("商品_Backup.mdb"), std::string::npos) << out;
}

}  // namespace
