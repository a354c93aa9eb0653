#pragma once
// The sorter's tests use the tests' one scratch folder.
#include "tests/support/scratch_folder.h"

namespace jet::test {
using test_support::ScratchFolder;
}  // namespace jet::test
