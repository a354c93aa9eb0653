// The engine's refusal for want of a Chinese PRC key reaches the procedure's
// caller as its own error, with the character, table and index taken from
// the error information's own fields; anything short of that stays a plain
// error with the engine's description.
#include <gtest/gtest.h>

#include <string>

#include "compaction/JRO_TLB.h"
#include "compaction/engine_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"

namespace {

namespace com = platform::com;

// Leaves error information as an engine would: description, help context
// and help file.
void Leave(com::HRESULT hr, const std::u16string& description, com::DWORD context, std::u16string place) {
    com::ReportError(hr, description, u"JetEngine");
    com::ComPtr<com::IErrorInfo> info;
    ASSERT_EQ(com::GetErrorInfo(0, info.Put()), com::S_OK);
    com::ComPtr<com::ICreateErrorInfo> facts;
    ASSERT_EQ(info->QueryInterface(com::IID_ICreateErrorInfo, facts.PutVoid()), com::S_OK);
    facts->SetHelpContext(context);
    facts->SetHelpFile(place.data());
    com::SetErrorInfo(0, info.Get());
}

TEST(EngineError, AnUnknownChineseKeyArrivesAsItsOwnErrorWithItsFacts) {
    const std::u16string place = std::u16string(u"商品") + jro::kFactSeparator + u"名称索引";
    Leave(jro::JET_E_UNKNOWNPRCKEY, u"无法压缩数据库“a.mdb”：……. ", 0x67D0, place);
    try {
        compaction::ThrowEngineError(jro::JET_E_UNKNOWNPRCKEY);
    } catch (const compaction::UnknownPrcKeyError& e) {
        EXPECT_EQ(e.Character(), u'某');
        EXPECT_EQ(e.Table(), u"商品");
        EXPECT_EQ(e.Index(), u"名称索引");
        EXPECT_EQ(e.Message(), u"无法压缩数据库“a.mdb”：……") << "trimmed like any description";
        EXPECT_EQ(e.ErrorCode(), jro::JET_E_UNKNOWNPRCKEY);
        return;
    }
    ADD_FAILURE() << "not raised as UnknownPrcKeyError";
}

// Another code with the same fields set, or the code without a character
// (an engine that does not fill them): a plain error, no question to ask.
TEST(EngineError, WithoutTheCodeAndACharacterItIsAPlainError) {
    const struct {
        const char* label;
        com::HRESULT hr;
        com::DWORD context;
    } cases[] = {
        {"other code", com::E_FAIL, 0x67D0},
        {"no character", jro::JET_E_UNKNOWNPRCKEY, 0},
        {"beyond UTF-16 units", jro::JET_E_UNKNOWNPRCKEY, 0x1F600},
    };
    for (const auto& c : cases) {
        Leave(c.hr, u"无法压缩", c.context, u"表\x1F索引");
        try {
            compaction::ThrowEngineError(c.hr);
        } catch (const compaction::UnknownPrcKeyError&) {
            ADD_FAILURE() << c.label << ": taken for an unknown key";
        } catch (const platform::EOleException& e) {
            EXPECT_EQ(e.Message(), u"无法压缩") << c.label;
            EXPECT_EQ(e.ErrorCode(), c.hr) << c.label;
        }
    }
}

}  // namespace
