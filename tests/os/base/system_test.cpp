/*
 * Checks process-level helpers: GUID creation and its text form, the elevation switch, per-thread
 * ids and last error, the system file time, and Windows command-line splitting and quoting. The
 * command-line tests combine a table of expected splits with round trips through
 * ArgvToCommandLine, including a seeded random run over program paths that contain quotes.
 */
#include "os/base/system.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <set>
#include <thread>

#include "os/base/error.h"
#include "os/kernel/cmdline.h"

namespace {

TEST(SystemTest, GuidTextIsBracedUpperCaseAndUnique) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 200; ++i) {
    os::Guid g = os::NewGuid();
    std::wstring s = os::GuidToString(g);
    // 38 characters are 32 hex digits, 4 hyphens and 2 braces. Index 15 is the first digit of the
    // third group, the GUID version digit.
    ASSERT_EQ(s.size(), 38u);
    EXPECT_EQ(s[0], L'{');
    EXPECT_EQ(s[37], L'}');
    EXPECT_EQ(s[15], L'4');  // version 4
    for (wchar_t c : s) EXPECT_FALSE(c >= L'a' && c <= L'f');
    // The text parses back to the same GUID, and 200 fresh GUIDs are all distinct.
    EXPECT_EQ(os::GuidFromString(s), g);
    EXPECT_TRUE(seen.insert(s).second);
  }
  EXPECT_FALSE(os::GuidFromString(L"{not-a-guid}").has_value());
}

TEST(SystemTest, ElevationFollowsOverrideThenEnvironment) {
  // The override wins whatever the environment says. Setting it to nullopt hands the decision to
  // the environment variable, which is unset again at the end so later tests see no value.
  os::SetElevatedOverride(false);
  EXPECT_FALSE(os::IsElevated());
  os::SetElevatedOverride(true);
  EXPECT_TRUE(os::IsElevated());
  os::SetElevatedOverride(std::nullopt);
  setenv("KELVARS_ELEVATED", "0", 1);
  EXPECT_FALSE(os::IsElevated());
  setenv("KELVARS_ELEVATED", "1", 1);
  EXPECT_TRUE(os::IsElevated());
  unsetenv("KELVARS_ELEVATED");
}

TEST(SystemTest, ThreadIdsDifferAndLastErrorIsPerThread) {
  // other_error starts at 1, so the check passes only if the new thread really reads ERROR_SUCCESS
  // rather than this thread's error.
  os::SetLastError(os::ERROR_ACCESS_DENIED);
  std::uint32_t other = 0;
  os::DWORD other_error = 1;
  std::thread t([&] {
    other = os::GetCurrentThreadId();
    other_error = os::LastError();
  });
  t.join();
  EXPECT_NE(other, os::GetCurrentThreadId());
  EXPECT_EQ(other_error, os::ERROR_SUCCESS);
  EXPECT_EQ(os::LastError(), os::ERROR_ACCESS_DENIED);
}

TEST(SystemTest, FileTimeIsAfter2020) { EXPECT_GT(os::GetSystemTimeAsFileTime(), 132223104000000000ULL); }

TEST(CommandLineTest, SplitsByWindowsRules) {
  struct Case {
    std::wstring line;
    std::vector<std::wstring> argv;
  } cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"\"C:\\Program Files\\p.exe\" x", {L"C:\\Program Files\\p.exe", L"x"}},
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\\\\b", {L"p", L"a\\\\b"}},          // backslashes alone are literal
      {L"p \"a\\\\\" b", {L"p", L"a\\", L"b"}},  // 2n backslashes + quote
      {L"p a\\\"b", {L"p", L"a\"b"}},            // 2n+1 backslashes + quote
      {L"p \"\"", {L"p", L""}},
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},
      // The option builder doubles every backslash; only those before the
      // closing quote fold back, the inner ones stay doubled.
      {L"p --dir \"C:\\\\x\\\\\" --n \"1\" ", {L"p", L"--dir", L"C:\\\\x\\", L"--n", L"1"}},
      {L"  ", {}},
      // The program name takes quotes but no escapes.
      {L"\"C:\\dir\\\" x", {L"C:\\dir\\", L"x"}},
      {L"\"a\"\"b\" c", {L"ab", L"c"}},
  };
  // Each row's whole line is split and compared with its expected argv.
  for (const auto& c : cases) EXPECT_EQ(os::CommandLineToArgv(c.line), c.argv) << c.line;
}

TEST(CommandLineTest, QuotingRoundTrips) {
  std::vector<std::wstring> argv = {
      L"C:\\Program Files\\a.exe", L"", L"plain", L"with space", L"trail\\", L"q\"uote", L"\\\\\"", L"a b\\"};
  // The round trip covers an empty argument, trailing backslashes and embedded quotes.
  EXPECT_EQ(os::CommandLineToArgv(os::ArgvToCommandLine(argv)), argv);
}

// Host folders may hold quotes, which Windows paths never do: whatever the
// program's path, the arguments after it come back exactly, and the program
// comes back without its quotes.
TEST(CommandLineTest, ProgramPathWithQuotesNeverShiftsTheArguments) {
  // The fixed seed makes all 2000 rounds repeat the same inputs. The alphabet holds the characters
  // that quoting rules act on: quote, backslash, space and tab.
  std::mt19937 rng(20261212);
  const std::wstring alphabet = L"ab \"\\\t-=";
  auto random_text = [&](std::size_t max_len) {
    // Each string has a random length from 0 to max_len.
    std::wstring s(rng() % (max_len + 1), L'a');
    for (auto& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::wstring> argv{random_text(12)};
    // Zero to three arguments follow the program path.
    for (std::size_t n = rng() % 4; n > 0; --n) argv.push_back(random_text(8));
    const std::wstring line = os::ArgvToCommandLine(argv);
    std::vector<std::wstring> want = argv;
    // The program name comes back without quotes, so the expected first element has every '"'
    // removed.
    std::erase(want[0], L'"');
    EXPECT_EQ(os::CommandLineToArgv(line), want) << line;
  }
}

}  // namespace
