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
    EXPECT_EQ(result.rowsLost, 16u);
    const std::string message = platform::text::ToUtf8(result.message);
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
// stored row count. The words say both, and no fewer rows than were lost.
TEST_F(RepairProcedureTest, ACutDatabaseIsRepairedAndTheWordsDoNotUnderstateTheLoss) {
    const engine::JetEngineRegistration registration;
    WriteFile(database, source.substr(0, 110 * kPageSize));
    const compaction::CompactionResult result = compaction::CompactAccessDatabase(database);
    ASSERT_TRUE(result.repaired);
    EXPECT_GT(result.rowsEstimated, 0u);
    EXPECT_GE(result.rowsLost, result.rowsEstimated);
    EXPECT_GT(result.tablesLost, 0u);
    const std::string message = platform::text::ToUtf8(result.message);
    EXPECT_NE(message.find("约 " + std::to_string(result.rowsLost) + " 行"), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(result.rowsEstimated) + " 行是按表中保存的行数估计的"), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(result.tablesLost) + " 个表整个丢失"), std::string::npos) << message;
}

TEST(RepairedMessage, SaysWhatWasLostAndHowSureTheCountIs) {
    const struct {
        compaction::RepairSummary summary;
        std::vector<std::string> says;
    } cases[] = {
        {{1, 0, 0, 0, 0, 0}, {"修复没有丢失行或值"}},
        {{17, 16, 0, 0, 0, 1}, {"修复中丢失了 16 行、0 个值", "（共 17 处丢失或改动）"}},
        {{4, 130, 127, 2, 0, 1}, {"修复中丢失了约 130 行、2 个值（其中 127 行是按表中保存的行数估计的）"}},
        {{3, 5, 0, 0, 2, 0}, {"修复中丢失了 5 行、0 个值，另有 2 个表整个丢失（其中的行数无法得知，不在上述行数之内）"}},
        {{2, 0, 0, 0, 2, 0}, {"修复中有 2 个表整个丢失"}},
        {{1, 0, 0, 0, 0, 1}, {"修复中有 1 页无法读取，没有发现因此丢失的行或值"}},
    };
    for (const auto& c : cases) {
        const std::string message = platform::text::ToUtf8(compaction::RepairedMessage(u"库.mdb", c.summary, u"库_Backup.mdb"));
        for (const std::string& part : c.says) EXPECT_NE(message.find(part), std::string::npos) << message;
        EXPECT_NE(message.find("MSysCompactError"), std::string::npos) << message;
        EXPECT_NE(message.find("库_Backup.mdb"), std::string::npos) << message;
    }
}

TEST_F(RepairProcedureTest, ASoundDatabaseKeepsNoBackup) {
    const engine::JetEngineRegistration registration;
    WriteFile(database, source);
    const compaction::CompactionResult result = compaction::CompactAccessDatabase(database);
    EXPECT_FALSE(result.repaired);
    EXPECT_TRUE(result.message.empty());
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
