// Test entry: every test works on a fresh machine root of its own, made when
// the test starts and removed when it ends (kept with KELVARS_KEEP_ROOT=1),
// so a test binary passes whole, shuffled and repeated as well as one test
// at a time. What runs outside a test (static set-up, the end of the
// process) has a root of the process's own.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/test_machine.h"

namespace {

class FreshMachineRootPerTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { root_ = std::make_unique<testing_support::TempMachineRoot>(); }
  void OnTestEnd(const testing::TestInfo&) override { root_.reset(); }

 private:
  std::unique_ptr<testing_support::TempMachineRoot> root_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto process_root = std::make_unique<testing_support::TempMachineRoot>();
  testing::UnitTest::GetInstance()->listeners().Append(new FreshMachineRootPerTest);
  return RUN_ALL_TESTS();
}
