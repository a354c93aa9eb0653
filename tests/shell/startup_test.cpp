// Start-up and shutdown of the application object: the main thread's COM
// apartment is opened with it and closed with it, and only what it opened.
#include "platform/com/apartment.h"
#include "platform/com/hresult.h"
#include "shell/application.h"

#include <gtest/gtest.h>

namespace {

namespace com = platform::com;

// Each case builds and destroys its own application object, as the program does once.
void RunApplicationObject(bool* initializedDuringLife, bool* openDuringLife) {
    int argc = 1;
    char name[] = "startup_test";
    char* argv[] = {name, nullptr};
    shell::TApplication application(argc, argv);
    *initializedDuringLife = application.ComInitialized();
    *openDuringLife = com::IsApartmentOpen();
}

TEST(StartUp, OpensTheApartmentAndClosesItAtExit) {
    ASSERT_FALSE(com::IsApartmentOpen());
    bool initialized = false;
    bool open = false;
    RunApplicationObject(&initialized, &open);
    EXPECT_TRUE(initialized);
    EXPECT_TRUE(open);
    EXPECT_FALSE(com::IsApartmentOpen());
}

TEST(StartUp, ClosesOnlyItsOwnShareOfAnApartmentOpenedBefore) {
    ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);
    bool initialized = false;
    bool open = false;
    RunApplicationObject(&initialized, &open);
    EXPECT_TRUE(initialized);
    EXPECT_TRUE(open);
    EXPECT_TRUE(com::IsApartmentOpen());
    com::CoUninitialize();
    EXPECT_FALSE(com::IsApartmentOpen());
}

TEST(StartUp, TheTitleIsNotAppendedToWindowCaptions) {
    int argc = 1;
    char name[] = "startup_test";
    char* argv[] = {name, nullptr};
    shell::TApplication application(argc, argv);
    const QString displayName = QGuiApplication::applicationDisplayName();
    shell::TApplication::SetTitle(shell::kApplicationTitle);
    EXPECT_EQ(shell::TApplication::Title(), std::u16string(u"Access数据库压缩工具"));
    // Qt would add a display name to every caption, and the task bar must show the window's own.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), displayName);
}

}  // namespace
