/*
 * Checks how jro::CoJetEngine::Create reaches the class registered under CLSID_JetEngine: the
 * identifiers, the slot of CompactDatabase and the exception raised when creation fails. A fake
 * engine or a small class factory plays the registered class. Tests that create objects do so in
 * an inner block, so that the objects are gone before CoUninitialize runs.
 */
#include <gtest/gtest.h>

#include <optional>

#include "compaction/JRO_TLB.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/system_text.h"
#include "platform/exception.h"
#include "tests/support/fake_jet_engine.h"

namespace com = platform::com;

TEST(JroDeclarations, IdentifiersInRegistryForm) {
    EXPECT_EQ(com::GuidToString(jro::CLSID_JetEngine), u"{DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}");
    EXPECT_EQ(com::GuidToString(jro::IID_IJetEngine), u"{9F63D980-FF25-11D1-BB6F-00C04FAE22DA}");
}

// A caller compiled against another declaration of IJetEngine reaches
// CompactDatabase by its slot: the eighth entry of the method table, after
// the three of IUnknown and the four of IDispatch.
TEST(JroDeclarations, CompactDatabaseIsTheEighthSlot) {
    ASSERT_TRUE(com::SUCCEEDED(com::CoInitialize(nullptr)));
    {
        test_support::FakeJetEngine fake;
        fake.Script(test_support::SucceedWithoutOutput());
        const auto engine = jro::CoJetEngine::Create();
        using Slot = com::HRESULT (*)(void* self, com::BSTR, com::BSTR);
        void* self = engine.Get();
        // The object begins with a pointer to its method table, so reading it as Slot** gives an
        // array of entries. Indexes start at 0, which makes the eighth entry table[7], and self is
        // passed by hand because the call bypasses the C++ declaration.
        Slot* table = *static_cast<Slot**>(self);
        const com::Bstr source(u"source connection");
        const com::Bstr destination(u"destination connection");
        EXPECT_EQ(table[7](self, source.Get(), destination.Get()), com::S_OK);
        ASSERT_EQ(fake.Calls().size(), 1u);
        EXPECT_EQ(fake.Calls()[0].source, u"source connection");
        EXPECT_EQ(fake.Calls()[0].destination, u"destination connection");
    }
    com::CoUninitialize();
}

TEST(CoJetEngine, FailureNamesTheReasonAndTheClass) {
    // One way for creation to fail: the conditions that hold beforehand and the code the exception
    // must carry.
    struct Case {
        const char* what;
        bool initialise;
        bool registered;
        bool offerInterface;
        com::HRESULT expected;
    };
    const Case cases[] = {
        {"engine not installed", true, false, true, com::REGDB_E_CLASSNOTREG},
        {"no apartment", false, true, true, com::CO_E_NOTINITIALIZED},
        {"object without IJetEngine", true, true, false, com::E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        if (c.initialise) {
            ASSERT_TRUE(com::SUCCEEDED(com::CoInitialize(nullptr)));
        }
        {
            // Left empty when the class should be unregistered. Being declared inside the block,
            // the fake is destroyed before the apartment is closed.
            std::optional<test_support::FakeJetEngine> fake;
            if (c.registered) fake.emplace().OfferIJetEngine(c.offerInterface);
            try {
                jro::CoJetEngine::Create();
                ADD_FAILURE() << c.what << ": created";
            } catch (const platform::EOleException& error) {
                EXPECT_EQ(error.ErrorCode(), c.expected) << c.what;
                const std::u16string reason = com::SysErrorMessage(c.expected);
                // Without this check, an empty text would let the comparison below expect a
                // message that gives no reason.
                EXPECT_FALSE(reason.empty()) << c.what;
                EXPECT_EQ(error.Message(), reason + u", ClassID: {DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}") << c.what;
            }
            if (fake) {
                EXPECT_EQ(fake->LiveObjects(), 0) << c.what << ": the half-made object is released";
            }
        }
        // Each round undoes its own CoInitialize, because the "no apartment" case needs a thread
        // on which none is in force.
        if (c.initialise) com::CoUninitialize();
    }
}

TEST(CoJetEngine, UnknownCodeFallsBackToOleErrorText) {
    // A factory failing with a code the layer has no text for.
    ASSERT_TRUE(com::SUCCEEDED(com::CoInitialize(nullptr)));
    {
        const auto factory = com::MakeClassFactory([](com::REFIID, void**) { return com::MakeHresult(0x8007045A); });
        // Declared after the factory, so it is destroyed first, while the factory is still held.
        com::ClassRegistration registration(jro::CLSID_JetEngine, factory.Get());
        try {
            jro::CoJetEngine::Create();
            ADD_FAILURE() << "created";
        } catch (const platform::EOleException& error) {
            EXPECT_EQ(error.Message(), u"OLE error 8007045a, ClassID: {DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}");
        }
    }
    com::CoUninitialize();
}
