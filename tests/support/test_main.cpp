// Test entry: every test process works on a fresh machine root of its own,
// removed when the process ends (kept with KELVARS_KEEP_ROOT=1).
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/test_machine.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto root = std::make_unique<testing_support::TempMachineRoot>();
  return RUN_ALL_TESTS();
}
