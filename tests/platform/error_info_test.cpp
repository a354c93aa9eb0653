/*
 * Checks the error slot that ReportError and SetErrorInfo fill and GetErrorInfo empties, and the
 * object that CreateErrorInfo makes. Errors are stored and then read back through one helper, and
 * since that read removes them, the order of calls within a test matters. The slot belongs to the
 * thread and not to a test, so a test that needs it empty has to clear it first.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"

namespace com = platform::com;

namespace {

// Takes the thread's error information: its description, or nullopt when there is none.
std::optional<std::u16string> TakeDescription() {
    com::ComPtr<com::IErrorInfo> info;
    const com::HRESULT hr = com::GetErrorInfo(0, info.Put());
    // S_FALSE is a success code, so a SUCCEEDED check could not tell an empty slot from a full
    // one; the code has to be compared exactly.
    if (hr == com::S_FALSE) {
        EXPECT_FALSE(info);
        return std::nullopt;
    }
    EXPECT_EQ(hr, com::S_OK);
    com::Bstr description;
    EXPECT_EQ(info->GetDescription(description.Put()), com::S_OK);
    return description.ToString();
}

}  // namespace

TEST(ErrorInfo, IsTakenOnceAndThenGone) {
    // Drops whatever an earlier test on this thread left behind.
    com::SetErrorInfo(0, nullptr);
    EXPECT_EQ(TakeDescription(), std::nullopt);

    EXPECT_EQ(com::ReportError(com::E_FAIL, u"磁盘已满。"), com::E_FAIL);
    EXPECT_EQ(TakeDescription(), u"磁盘已满。");
    EXPECT_EQ(TakeDescription(), std::nullopt) << "GetErrorInfo clears what it hands out";

    // The slot holds one error and is no queue: the second report replaces the first.
    com::ReportError(com::E_FAIL, u"first");
    com::ReportError(com::E_FAIL, u"second");
    EXPECT_EQ(TakeDescription(), u"second");

    com::ReportError(com::E_FAIL, u"cleared");
    EXPECT_EQ(com::SetErrorInfo(0, nullptr), com::S_OK);
    EXPECT_EQ(TakeDescription(), std::nullopt);
}

TEST(ErrorInfo, CreatedObjectCarriesEveryField) {
    com::ComPtr<com::ICreateErrorInfo> creator;
    ASSERT_EQ(com::CreateErrorInfo(creator.Put()), com::S_OK);
    // All eleven numbers differ, so a field that is dropped or swapped on the way shows in the
    // comparison.
    const com::GUID guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    std::u16string source = u"JetEngine";
    std::u16string description = u"找不到文件";
    std::u16string helpFile = u"jet.hlp";
    creator->SetGUID(guid);
    creator->SetSource(source.data());
    creator->SetDescription(description.data());
    creator->SetHelpFile(helpFile.data());
    creator->SetHelpContext(42);

    com::ComPtr<com::IErrorInfo> info;
    // The setters and the getters are two interfaces of one object; QueryInterface leads from one
    // to the other.
    ASSERT_EQ(creator->QueryInterface(com::IID_IErrorInfo, info.PutVoid()), com::S_OK);
    com::GUID readGuid{};
    com::DWORD context = 0;
    com::Bstr readSource, readDescription, readHelpFile;
    ASSERT_EQ(info->GetGUID(&readGuid), com::S_OK);
    ASSERT_EQ(info->GetSource(readSource.Put()), com::S_OK);
    ASSERT_EQ(info->GetDescription(readDescription.Put()), com::S_OK);
    ASSERT_EQ(info->GetHelpFile(readHelpFile.Put()), com::S_OK);
    ASSERT_EQ(info->GetHelpContext(&context), com::S_OK);
    EXPECT_EQ(readGuid, guid);
    EXPECT_EQ(readSource.View(), source);
    EXPECT_EQ(readDescription.View(), description);
    EXPECT_EQ(readHelpFile.View(), helpFile);
    EXPECT_EQ(context, 42u);

    com::ComPtr<com::IUnknown> unknown;
    EXPECT_EQ(info->QueryInterface(com::IID_IUnknown, unknown.PutVoid()), com::S_OK);
    // A refused query must also leave the output pointer empty, not just return the error code.
    com::ComPtr<com::IUnknown> none;
    EXPECT_EQ(info->QueryInterface(com::IID_IDispatch, none.PutVoid()), com::E_NOINTERFACE);
    EXPECT_FALSE(none);
}

TEST(ErrorInfo, BelongsToOneThread) {
    com::ReportError(com::E_FAIL, u"main thread");
    // Starts as a text that is stored nowhere, so a thread body that did not run cannot pass for
    // an empty slot.
    std::optional<std::u16string> seenElsewhere = u"not run";
    std::thread([&] {
        seenElsewhere = TakeDescription();
        com::ReportError(com::E_FAIL, u"other thread");  // released when that thread ends
    }).join();
    EXPECT_EQ(seenElsewhere, std::nullopt);
    EXPECT_EQ(TakeDescription(), u"main thread");
}

TEST(ErrorInfo, ReservedArgumentsMustBeZero) {
    com::ComPtr<com::IErrorInfo> info;
    EXPECT_EQ(com::GetErrorInfo(1, info.Put()), com::E_INVALIDARG);
    EXPECT_EQ(com::SetErrorInfo(1, nullptr), com::E_INVALIDARG);
    EXPECT_EQ(com::GetErrorInfo(0, nullptr), com::E_INVALIDARG);
}
