// The COM side of the platform layer on ole32 and oleaut32: the apartment,
// creation of a class registered in this process and of one registered
// nowhere, the engine creator's error, the thread's error information, BSTRs
// and the system's texts with their fallback.
#include <gtest/gtest.h>

#include <string>

#include "compaction/JRO_TLB.h"
#include "compaction/engine_error.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/system_text.h"
#include "platform/exception.h"

namespace {

namespace com = platform::com;

// The three identifiers differ only in the last digit of their first field (21, 22, 23), so a
// lookup that compared less than the whole value would mix them up. No code here registers
// kNowhere, which is what its test relies on.
constexpr com::CLSID kTestClass{0x6A1F0C21, 0x3B7D, 0x4E0A, {0x9C, 0x51, 0x2D, 0x7E, 0x10, 0x44, 0xA3, 0x01}};
constexpr com::IID IID_ICounter{0x6A1F0C22, 0x3B7D, 0x4E0A, {0x9C, 0x51, 0x2D, 0x7E, 0x10, 0x44, 0xA3, 0x01}};
constexpr com::CLSID kNowhere{0x6A1F0C23, 0x3B7D, 0x4E0A, {0x9C, 0x51, 0x2D, 0x7E, 0x10, 0x44, 0xA3, 0x01}};

class ICounter : public com::IUnknown {
public:
    virtual com::HRESULT COM_CALL Next(int* value) = 0;

protected:
    // Protected and not virtual: deleting through an ICounter pointer does not compile, so holders
    // must give up their reference with Release.
    ~ICounter() = default;
};

class Counter final : public com::ComObject<Counter, ICounter, IID_ICounter> {
public:
    // Counts before storing, so the first call yields 1 and the second 2. The caller must pass a
    // valid pointer, as the value is written unconditionally.
    com::HRESULT COM_CALL Next(int* value) override {
        *value = ++count_;
        return com::S_OK;
    }

private:
    // The private destructor keeps a Counter off the stack and out of reach of a stray delete. The
    // friend declaration lets the ComObject base still reach it.
    friend ComObject;
    ~Counter() = default;
    int count_ = 0;
};

com::HRESULT CreateCounter(com::REFIID riid, void** object) {
    auto* counter = new Counter();
    const com::HRESULT hr = counter->QueryInterface(riid, object);
    // Gives back the creator's own reference whatever QueryInterface answered. After a success the
    // reference in *object keeps the counter alive; after a failure no reference is left and the
    // object goes.
    counter->Release();
    return hr;
}

class ComRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK); }
    void TearDown() override { com::CoUninitialize(); }
};

TEST_F(ComRuntimeTest, ApartmentCallsAreCountedAndBalanced) {
    EXPECT_TRUE(com::IsApartmentOpen());
    // A repeated call on the same thread answers S_FALSE, which is still a success and is counted.
    // It therefore needs its own CoUninitialize, after which the fixture's call must still hold
    // the apartment open.
    EXPECT_EQ(com::CoInitialize(nullptr), com::S_FALSE);
    com::CoUninitialize();
    EXPECT_TRUE(com::IsApartmentOpen());
    // The parameter is reserved and must be null. The refused call is not counted, so no
    // CoUninitialize follows it.
    EXPECT_EQ(com::CoInitialize(reinterpret_cast<void*>(1)), com::E_INVALIDARG);
}

TEST_F(ComRuntimeTest, RegisteredClassIsCreatedThroughOle32) {
    const com::ComPtr<com::IClassFactory> factory = com::MakeClassFactory(CreateCounter);
    {
        // The registration lasts as long as this object. The inner block ends it, together with
        // the pointers created from it, before the last creation is tried.
        const com::ClassRegistration registration(kTestClass, factory.Get());
        ASSERT_EQ(registration.Result(), com::S_OK);
        com::ComPtr<com::IUnknown> object;
        // Asks for IUnknown first and reaches ICounter through QueryInterface; the later creation
        // into "other" asks ole32 for ICounter directly. Both ways must work.
        ASSERT_EQ(com::CoCreateInstance(kTestClass, nullptr, com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER,
                                        com::IID_IUnknown, object.PutVoid()),
                  com::S_OK);
        com::ComPtr<ICounter> counter;
        ASSERT_EQ(object->QueryInterface(IID_ICounter, counter.PutVoid()), com::S_OK);
        int value = 0;
        ASSERT_EQ(counter->Next(&value), com::S_OK);
        ASSERT_EQ(counter->Next(&value), com::S_OK);
        EXPECT_EQ(value, 2) << "the method table reached the object's own method";
        com::ComPtr<com::IUnknown> other;
        EXPECT_EQ(com::CoCreateInstance(kTestClass, nullptr, com::CLSCTX_INPROC_SERVER, IID_ICounter, other.PutVoid()),
                  com::S_OK);
        // An aggregating caller is refused by the factory, through ole32.
        com::ComPtr<com::IUnknown> aggregated;
        // COM lets an aggregating caller ask only for IUnknown at creation. Asking for it keeps
        // the request valid in form, so the outer object is the one reason left to refuse.
        EXPECT_EQ(com::CoCreateInstance(kTestClass, object.Get(), com::CLSCTX_INPROC_SERVER, com::IID_IUnknown,
                                        aggregated.PutVoid()),
                  com::CLASS_E_NOAGGREGATION);
        EXPECT_FALSE(aggregated);
    }
    com::ComPtr<com::IUnknown> after;
    // The factory object itself is still alive here, held by the pointer above. Creation must fail
    // all the same, because ole32 no longer knows the class.
    EXPECT_EQ(com::CoCreateInstance(kTestClass, nullptr, com::CLSCTX_INPROC_SERVER, com::IID_IUnknown, after.PutVoid()),
              com::REGDB_E_CLASSNOTREG)
        << "revoked with its registration";
}

TEST_F(ComRuntimeTest, UnregisteredClassIsNotRegistered) {
    com::ComPtr<com::IUnknown> object;
    EXPECT_EQ(com::CoCreateInstance(kNowhere, nullptr, com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER,
                                    com::IID_IUnknown, object.PutVoid()),
              com::REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(object);
}

// Nothing in this scratch prefix registers the JRO class: the creator's error
// carries the system's text (or the fallback) and the class identifier.
TEST_F(ComRuntimeTest, EngineCreatorReportsAMissingJetEngine) {
    try {
        jro::CoJetEngine::Create();
        FAIL() << "a JetEngine was created";
    } catch (const platform::EOleException& error) {
        EXPECT_EQ(error.ErrorCode(), com::REGDB_E_CLASSNOTREG);
        // The expected text is built with OleErrorText instead of being spelt out, so the check
        // does not depend on the display language of Windows.
        EXPECT_EQ(error.Message(),
                  com::OleErrorText(com::REGDB_E_CLASSNOTREG) + u", ClassID: {DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}");
    }
}

TEST_F(ComRuntimeTest, ErrorInformationTravelsThroughOleaut32) {
    EXPECT_EQ(com::ReportError(com::E_FAIL, u"无法打开数据库“库.mdb”：文件不存在。 .", u"JetEngine"), com::E_FAIL);
    com::ComPtr<com::IErrorInfo> info;
    ASSERT_EQ(com::GetErrorInfo(0, info.Put()), com::S_OK);
    com::Bstr description;
    com::Bstr source;
    ASSERT_EQ(info->GetDescription(description.Put()), com::S_OK);
    ASSERT_EQ(info->GetSource(source.Put()), com::S_OK);
    EXPECT_EQ(description.ToString(), u"无法打开数据库“库.mdb”：文件不存在。 .");
    EXPECT_EQ(source.ToString(), u"JetEngine");
    com::ComPtr<com::IErrorInfo> again;
    EXPECT_EQ(com::GetErrorInfo(0, again.Put()), com::S_FALSE) << "taking it clears it";
    EXPECT_FALSE(again);

    // The compaction's reading of it: trailing blanks and full stops go.
    const auto engineMessage = [](com::HRESULT hr) {
        try {
            compaction::ThrowEngineError(hr);
        } catch (const platform::EOleException& e) {
            return e.Message();
        }
    };
    com::ReportError(com::E_FAIL, u"磁盘已满. ");
    EXPECT_EQ(engineMessage(com::E_FAIL), u"磁盘已满");
    com::SetErrorInfo(0, nullptr);
    EXPECT_EQ(engineMessage(0x80041234), com::OleErrorText(0x80041234));
}

TEST_F(ComRuntimeTest, BstrsComeFromOleaut32) {
    // The length is given because the text has a NUL inside: two characters, the NUL and one more
    // make 4 units, or 8 bytes. Code that stopped at the NUL would report 2.
    const com::Bstr text(std::u16string(u"数据\0库", 4));
    EXPECT_EQ(text.Length(), 4u);
    EXPECT_EQ(com::SysStringByteLen(text.Get()), 8u);
    EXPECT_EQ(text.ToString(), std::u16string(u"数据\0库", 4));
    // A null BSTR counts as an empty string, so asking for its length is allowed.
    EXPECT_EQ(com::SysStringLen(nullptr), 0u);
    // A raw BSTR has no owner object, so it must be freed by hand below.
    const com::BSTR copy = com::SysAllocString(u"压缩");
    EXPECT_EQ(com::SysStringLen(copy), 2u);
    com::SysFreeString(copy);
}

TEST(SystemText, FallbackWhenTheSystemHasNoText) {
    // The fallback shows the code as eight lower-case hex digits without a prefix.
    EXPECT_EQ(com::OleErrorText(static_cast<com::HRESULT>(0xA0001234u)), u"OLE error a0001234");
    const std::u16string known = com::SysErrorMessage(com::E_INVALIDARG);
    ASSERT_FALSE(known.empty()) << "the system knows E_INVALIDARG";
    // Windows ends its message texts with a line break, which would spoil a message shown in a
    // sentence. SysErrorMessage has to remove it.
    EXPECT_NE(known.back(), u'\n');
    EXPECT_NE(known.back(), u'\r');
    EXPECT_EQ(com::OleErrorText(com::E_INVALIDARG), known);
}

}  // namespace
