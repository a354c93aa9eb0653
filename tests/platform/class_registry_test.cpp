/*
 * Runs class creation through the registry: a factory is registered under a class id,
 * CoCreateInstance finds it by id and context, and the factory builds a Greeter and hands out the
 * interface asked for. The tag given to a factory shows up in its objects, which tells the cases
 * which registration served a call. A live-object count shared by all Greeters catches reference
 * leaks on success and failure paths alike. The fixture opens an apartment before each case, since
 * creation is refused without one.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

namespace com = platform::com;

namespace {

constexpr com::CLSID kClass{0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr com::IID kIGreeter{0x1A2B3C4D, 0x0003, 0x0004, {1, 2, 3, 4, 5, 6, 7, 8}};

class IGreeter : public com::IUnknown {
public:
    virtual int Tag() = 0;

protected:
    // Protected and non-virtual, so nobody can delete through the interface; an object's life ends
    // through Release.
    ~IGreeter() = default;
};

// Raised and lowered by Greeter's constructor and destructor, and expected to be back at zero
// after each case.
std::atomic<int> liveGreeters{0};

class Greeter final : public com::ComObject<Greeter, IGreeter, kIGreeter> {
public:
    explicit Greeter(int tag) : tag_(tag) { ++liveGreeters; }
    ~Greeter() { --liveGreeters; }
    int Tag() override { return tag_; }

private:
    int tag_;
};

// Builds a factory whose objects all carry the given tag. The lambda captures the tag by value
// because the factory outlives this call.
com::ComPtr<com::IClassFactory> GreeterFactory(int tag) {
    return com::MakeClassFactory([tag](com::REFIID riid, void** object) {
        auto* greeter = new Greeter(tag);
        const com::HRESULT hr = greeter->QueryInterface(riid, object);
        // Drops the creation reference. After a successful QueryInterface the caller's reference
        // keeps the object alive; after a failed one this is the last reference, so the object is
        // destroyed here.
        greeter->Release();
        return hr;
    });
}

class ClassRegistry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(com::SUCCEEDED(com::CoInitialize(nullptr))); }
    void TearDown() override {
        com::CoUninitialize();
        // The locals of the test body are destroyed before TearDown runs, so their ComPtrs have
        // already let go and a nonzero count means a leaked reference.
        EXPECT_EQ(liveGreeters, 0) << "every object must be released";
    }

    // CoCreateInstance with defaults for whatever a case does not vary.
    static com::HRESULT Create(com::ComPtr<IGreeter>& greeter, com::IUnknown* outer = nullptr,
                               com::DWORD context = com::CLSCTX_INPROC_SERVER, const com::IID& riid = kIGreeter,
                               const com::CLSID& clsid = kClass) {
        return com::CoCreateInstance(clsid, outer, context, riid, greeter.PutVoid());
    }
};

}  // namespace

TEST_F(ClassRegistry, CreatesRegisteredClassAndFailsWithTheRealCodes) {
    const auto factory = GreeterFactory(7);
    com::ClassRegistration registration(kClass, factory.Get());
    ASSERT_EQ(registration.Result(), com::S_OK);

    com::ComPtr<IGreeter> greeter;
    ASSERT_EQ(Create(greeter), com::S_OK);
    EXPECT_EQ(greeter->Tag(), 7);
    greeter.Reset();

    // A real object to pass as the outer one in the aggregation case below.
    com::ComPtr<IGreeter> outerObject;
    ASSERT_EQ(Create(outerObject), com::S_OK);

    // Both ids differ from the registered ones in the last byte only (9 instead of 8), so a
    // comparison that stopped short of the full id would be noticed.
    constexpr com::CLSID kOtherClass{0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 9}};
    constexpr com::IID kOtherInterface{0x1A2B3C4D, 0x0003, 0x0004, {1, 2, 3, 4, 5, 6, 7, 9}};
    struct Case {
        const char* what;
        com::IUnknown* outer;
        com::DWORD context;
        com::IID riid;
        com::CLSID clsid;
        com::HRESULT expected;
    };
    // Each row departs from the working call in one respect, so the code can be traced to it. The
    // aggregation row also asks for IUnknown, the one interface COM allows when aggregating, so
    // that the refusal is about the outer object and not the interface.
    const Case cases[] = {
        {"unknown class", nullptr, com::CLSCTX_INPROC_SERVER, kIGreeter, kOtherClass, com::REGDB_E_CLASSNOTREG},
        {"class not in that context", nullptr, com::CLSCTX_LOCAL_SERVER, kIGreeter, kClass, com::REGDB_E_CLASSNOTREG},
        {"interface the object lacks", nullptr, com::CLSCTX_INPROC_SERVER, kOtherInterface, kClass,
         com::E_NOINTERFACE},
        {"aggregation", outerObject.Get(), com::CLSCTX_INPROC_SERVER, com::IID_IUnknown, kClass,
         com::CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        com::ComPtr<IGreeter> result;
        EXPECT_EQ(Create(result, c.outer, c.context, c.riid, c.clsid), c.expected) << c.what;
        EXPECT_FALSE(result) << c.what << ": a failure leaves no object";
    }
    // Called directly because Create always supplies a place for the result.
    EXPECT_EQ(com::CoCreateInstance(kClass, nullptr, com::CLSCTX_INPROC_SERVER, kIGreeter, nullptr), com::E_POINTER);
}

TEST_F(ClassRegistry, CreationNeedsAnApartmentOnTheCallingThread) {
    const auto factory = GreeterFactory(1);
    com::ClassRegistration registration(kClass, factory.Get());
    // Closes the fixture's apartment while the class stays registered, so the failure below comes
    // from the apartment and not from a missing class.
    com::CoUninitialize();
    com::ComPtr<IGreeter> greeter;
    EXPECT_EQ(Create(greeter), com::CO_E_NOTINITIALIZED);
    EXPECT_FALSE(greeter);
    // Reopens the apartment, which also gives TearDown's CoUninitialize its partner. The class is
    // not registered again, so the next creation shows that the registration outlasted the closed
    // apartment.
    ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);
    EXPECT_EQ(Create(greeter), com::S_OK);
}

TEST_F(ClassRegistry, LatestRegistrationWinsUntilRevoked) {
    const auto first = GreeterFactory(1);
    const auto second = GreeterFactory(2);
    com::DWORD firstCookie = 0;
    com::DWORD secondCookie = 0;
    ASSERT_EQ(com::CoRegisterClassObject(kClass, first.Get(), com::CLSCTX_INPROC_SERVER, com::REGCLS_MULTIPLEUSE,
                                         &firstCookie),
              com::S_OK);
    ASSERT_EQ(com::CoRegisterClassObject(kClass, second.Get(), com::CLSCTX_INPROC_SERVER, com::REGCLS_MULTIPLEUSE,
                                         &secondCookie),
              com::S_OK);
    EXPECT_NE(firstCookie, secondCookie);

    com::ComPtr<IGreeter> greeter;
    ASSERT_EQ(Create(greeter), com::S_OK);
    EXPECT_EQ(greeter->Tag(), 2);

    EXPECT_EQ(com::CoRevokeClassObject(secondCookie), com::S_OK);
    // The pointer still holds the object tagged 2; it has to be released when the slot is reused,
    // or the count in TearDown stays above zero.
    ASSERT_EQ(Create(greeter), com::S_OK);
    EXPECT_EQ(greeter->Tag(), 1);

    EXPECT_EQ(com::CoRevokeClassObject(secondCookie), com::E_INVALIDARG) << "a cookie is revoked once";
    EXPECT_EQ(com::CoRevokeClassObject(firstCookie), com::S_OK);
    EXPECT_EQ(Create(greeter), com::REGDB_E_CLASSNOTREG);
}

TEST_F(ClassRegistry, RegistrationHoldsItsOwnReferenceToTheFactory) {
    com::ComPtr<com::IClassFactory> factory = GreeterFactory(3);
    com::ClassRegistration registration(kClass, factory.Get());
    factory.Reset();  // only the registry keeps the factory alive now
    com::ComPtr<IGreeter> greeter;
    ASSERT_EQ(Create(greeter), com::S_OK);
    EXPECT_EQ(greeter->Tag(), 3);
}

TEST_F(ClassRegistry, RejectsIncompleteRegistrations) {
    // Starts nonzero so that the failing call can be seen to clear it.
    com::DWORD cookie = 99;
    EXPECT_EQ(com::CoRegisterClassObject(kClass, nullptr, com::CLSCTX_INPROC_SERVER, 0, &cookie), com::E_INVALIDARG);
    EXPECT_EQ(cookie, 0u);
    const auto factory = GreeterFactory(1);
    EXPECT_EQ(com::CoRegisterClassObject(kClass, factory.Get(), com::CLSCTX_INPROC_SERVER, 0, nullptr),
              com::E_POINTER);
    // Had the call without a cookie registered the factory before failing, nobody could revoke it
    // and this creation would succeed.
    com::ComPtr<IGreeter> greeter;
    EXPECT_EQ(Create(greeter), com::REGDB_E_CLASSNOTREG);
}
