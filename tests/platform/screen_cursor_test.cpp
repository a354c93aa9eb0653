/*
 * Checks that Screen passes cursor changes to its backend and remembers the value when there is
 * none.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/screen_cursor.h"

using platform::Screen;

TEST(ScreenCursor, BackendSeesEveryChangeAndValueHoldsWithoutOne) {
    ASSERT_EQ(platform::crDefault, 0);
    ASSERT_EQ(platform::crHourGlass, -11);
    std::vector<platform::TCursor> shown;
    Screen::SetBackend([&](platform::TCursor cursor) { shown.push_back(cursor); });
    Screen::SetCursor(platform::crHourGlass);
    EXPECT_EQ(Screen::Cursor(), platform::crHourGlass);
    Screen::SetCursor(platform::crDefault);
    EXPECT_EQ(shown, (std::vector<platform::TCursor>{platform::crHourGlass, platform::crDefault}));

    // The backend refers to the local vector, so it has to be removed before the test returns.
    Screen::SetBackend(nullptr);
    Screen::SetCursor(platform::crHourGlass);
    EXPECT_EQ(Screen::Cursor(), platform::crHourGlass);
    EXPECT_EQ(shown.size(), 2u) << "a removed backend is not called";
    // The cursor is static state; this puts the default back for later tests.
    Screen::SetCursor(platform::crDefault);
}
