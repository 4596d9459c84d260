// Processes that a test started and that outlive it. Everything a test
// starts (through the harness or through the code under test) carries the
// test's machine root in its environment, so they are found by that.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Running processes other than this one whose environment has
// KELVARS_MACHINE_ROOT set to root (processes that have ended and wait to
// be reaped carry no environment).
std::vector<pid_t> ProcessesOfRoot(const std::filesystem::path& root);

// Gives the processes of root up to grace to end, then kills those still
// running and describes each ("<pid> <command line>").
std::vector<std::string> EndProcessesOfRoot(const std::filesystem::path& root, std::chrono::milliseconds grace);

}  // namespace testing_support
