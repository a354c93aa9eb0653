// The procedure through the system's COM into jetengine.dll, registered in
// the test prefix under the JRO class identifier (the ctest fixture runs
// regsvr32): the engine is created by ole32 from the registry, its
// descriptions cross the DLL boundary as oleaut32 error information, and the
// hourglass shows exactly while the engine works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compaction/CompactAccessDatabase.h"
#include "compaction/JRO_TLB.h"
#include "platform/com/apartment.h"
#include "platform/com/system_text.h"
#include "platform/exception.h"
#include "platform/screen_cursor.h"
#include "tests/windows/scratch_folder.h"

namespace {

namespace com = platform::com;
using windows_tests::ReadFile;
using windows_tests::ScratchFolder;
using windows_tests::WriteFile;

class ComProcedureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);
        platform::Screen::SetBackend([this](platform::TCursor cursor) { cursors.push_back(cursor); });
    }
    void TearDown() override {
        platform::Screen::SetBackend(nullptr);
        com::CoUninitialize();
    }
    std::vector<platform::TCursor> cursors;
    ScratchFolder folder{u"过程 测试;1"};
};

TEST_F(ComProcedureTest, EngineComesFromTheRegisteredServer) {
    const com::ComPtr<jro::IJetEngine> engine = jro::CoJetEngine::Create();
    ASSERT_TRUE(engine);
    // Early-bound only: the IDispatch half admits it has no type information.
    com::UINT count = 7;
    EXPECT_EQ(engine->GetTypeInfoCount(&count), com::S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(ComProcedureTest, EngineDescriptionReachesTheCaller) {
    const std::u16string missing = folder.Child(u"没有 这个;库.mdb");
    try {
        compaction::CompactAccessDatabase(missing);
        FAIL() << "a missing database was compacted";
    } catch (const platform::EOleException& error) {
        EXPECT_LT(error.ErrorCode(), 0);
        EXPECT_NE(error.Message(), com::OleErrorText(error.ErrorCode())) << "the engine's own description is shown";
        EXPECT_NE(error.Message().find(u"没有 这个;库.mdb"), std::u16string::npos) << "it names the database";
        EXPECT_NE(error.Message().back(), u'.');
    }
    EXPECT_EQ(cursors, (std::vector<platform::TCursor>{platform::crHourGlass, platform::crDefault}));
    EXPECT_EQ(ReadFile(folder.Child(u"EFTemp.~mdb")), "<missing>");
}

TEST_F(ComProcedureTest, NotADatabaseIsRefusedAndLeftAsItWas) {
    const std::u16string notDatabase = folder.Child(u"文本.mdb");
    WriteFile(notDatabase, std::string(4096, 'x'));
    EXPECT_THROW(compaction::CompactAccessDatabase(notDatabase), platform::EOleException);
    EXPECT_EQ(ReadFile(notDatabase), std::string(4096, 'x'));
    EXPECT_EQ(ReadFile(folder.Child(u"EFTemp.~mdb")), "<missing>");
    EXPECT_EQ(platform::Screen::Cursor(), platform::crDefault);
}

}  // namespace
