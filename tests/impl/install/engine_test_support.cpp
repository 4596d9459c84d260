/*
 * Shuts the logger down, then reads its log file from the host path as one string.
 */
#include "tests/impl/install/engine_test_support.h"

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"

namespace engine_test {

std::string LogText() {
  Logger::Instance().Shutdown();
  return testing_support::ReadFile(os::ToHostPath(Logger::Instance().LogPath()));
}

}  // namespace engine_test
