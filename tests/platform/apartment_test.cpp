/*
 * Checks that an apartment is a count kept for each thread: CoInitialize raises it, CoUninitialize
 * lowers it, and IsApartmentOpen tells whether the calling thread's count is above zero.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/hresult.h"

namespace com = platform::com;

namespace {

// Each case runs on a thread of its own, so it starts with no apartment.
template <typename Body>
void OnFreshThread(Body body) {
    std::thread thread(body);
    // Joining before returning lets the body capture the caller's locals by reference, and its
    // writes are visible to the next expectation.
    thread.join();
}

}  // namespace

TEST(Apartment, InitialisationIsCountedAndBalanced) {
    OnFreshThread([] {
        EXPECT_FALSE(com::IsApartmentOpen());
        EXPECT_EQ(com::CoInitialize(nullptr), com::S_OK);
        // S_FALSE is still a success that counts, so it needs its own CoUninitialize.
        EXPECT_EQ(com::CoInitialize(nullptr), com::S_FALSE);
        com::CoUninitialize();
        EXPECT_TRUE(com::IsApartmentOpen()) << "one CoInitialize is still unbalanced";
        com::CoUninitialize();
        EXPECT_FALSE(com::IsApartmentOpen());
        com::CoUninitialize();  // without an apartment: no effect, in particular no negative count
        EXPECT_EQ(com::CoInitialize(nullptr), com::S_OK);
        com::CoUninitialize();
        EXPECT_FALSE(com::IsApartmentOpen());
    });
}

TEST(Apartment, ReservedArgumentMustBeNull) {
    OnFreshThread([] {
        int reserved = 0;
        EXPECT_EQ(com::CoInitialize(&reserved), com::E_INVALIDARG);
        EXPECT_FALSE(com::IsApartmentOpen());
    });
}

TEST(Apartment, BelongsToOneThread) {
    OnFreshThread([] {
        ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);
        // Starts true, so the expectation holds only if the inner thread wrote false.
        bool openElsewhere = true;
        OnFreshThread([&] { openElsewhere = com::IsApartmentOpen(); });
        EXPECT_FALSE(openElsewhere);
        com::CoUninitialize();
    });
}
