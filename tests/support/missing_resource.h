#pragma once
// A test that needs a corpus file, the shared sort-key data or an
// independent reader that this machine lacks: skipped on a developer's
// machine, failed under CI (CI=true), where scripts/setup.sh and the shared
// folder must provide everything. Use in place of GTEST_SKIP():
//   if (!fs::exists(file)) AC_MISSING_RESOURCE() << "corpus file missing: " << file;
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace test_support {

inline bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace test_support

#define AC_MISSING_RESOURCE()                                                                              \
    return GTEST_MESSAGE_("needed for this test (missing resources fail under CI=true, else skip): ",        \
                          ::test_support::RunningUnderCi() ? ::testing::TestPartResult::kFatalFailure      \
                                                           : ::testing::TestPartResult::kSkip)
