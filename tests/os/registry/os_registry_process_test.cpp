// The registry across processes: what one process writes the next one reads,
// writers of several processes at once lose nothing, and the reg tool and
// the library see each other's changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "os/base/system.h"
#include "os/base/text.h"
#include "os/registry/change_stamp.h"
#include "os/registry/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

using namespace os;

// Result of one finished child run. The default of -1 is not a success code, and out holds the
// child's captured standard output as narrow text.
struct RunResult {
  int exit_code = -1;
  std::string out;
};

// args[0] is the program; standard input is the text given (or empty).
RunResult RunWithInput(const std::vector<std::string>& args, const std::optional<std::string>& input) {
  // args must hold at least the program, since args[0] is read unconditionally. Everything after
  // it becomes the child's argument list, and the third argument is left empty.
  const auto r = testing_support::Run(args[0], std::vector<std::string>(args.begin() + 1, args.end()), {}, input);
  return {r.exit_code(), r.out};
}

// Passes std::nullopt rather than an empty string, so the child gets no input text at all.
RunResult RunProgram(const std::vector<std::string>& args) { return RunWithInput(args, std::nullopt); }

std::string SzText(const std::optional<RegValue>& v) {
  if (!v || v->data.size() < 2) return "<none>";
  return WideToUtf8(Utf16leToWide(v->data.data(), v->data.size() - 2));
}

TEST(RegistryProcessTest, ChildSeesParentAndParentSeesChild) {
  ASSERT_EQ(
      RegPutValue(HKEY_CURRENT_USER, L"Software\\Mirelta\\Kelvars", L"Version", REG_SZ, RegStringBytes(L"5.2.0.1")),
      ERROR_SUCCESS);
  // The value is asked for as "version" although it was written as "Version", so the child's
  // lookup must ignore case.
  auto r = RunProgram({REG_CHILD, "get", "Software\\Mirelta\\Kelvars", "version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "5.2.0.1");
  // The key path is lower-cased this time, and the non-ASCII text must survive the trip from the
  // child's UTF-8 argument to stored UTF-16 and back through SzText.
  r = RunProgram({REG_CHILD, "put", "software\\mirelta\\kelvars", "Env", "ünï"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(SzText(RegGetValue(HKEY_CURRENT_USER, L"Software\\Mirelta\\Kelvars", L"env")), "ünï");
}

// Four children and this process write kCount values each into the same key at once, so a write
// lost to a race shows up as a short count below.
TEST(RegistryProcessTest, ConcurrentWritersOfSeveralProcessesLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kCount = 60;
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Every child is started before this process begins writing, so their bursts overlap with the
    // loop that follows. Each child gets its own name prefix (p0 to p3), so no two writers share a
    // value name.
    children.push_back(std::make_unique<testing_support::ChildProcess>(
        REG_CHILD, std::vector<std::string>{"burst", "Software\\Conc", "p" + std::to_string(p), std::to_string(kCount)},
        testing_support::ChildOptions().NullIn().PipeOut()));
    // A positive pid confirms the child was spawned before the next one is started.
    ASSERT_GT(children.back()->pid(), 0);
  }
  // This process writes at the same time.
  for (int i = 0; i < kCount; ++i) {
    // The value is stored as the eight raw bytes of a uint64 in host byte order, the same layout
    // the check on p3_59 expects.
    std::uint64_t v = static_cast<std::uint64_t>(i);
    ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\Conc", L"parent_" + std::to_wstring(i), REG_QWORD,
                          std::string(reinterpret_cast<char*>(&v), 8)),
              ERROR_SUCCESS);
  }
  for (auto& child : children) {
    // The child's output pipe is drained before Wait, so a child that fills the pipe cannot block
    // forever and run into the 120-second limit.
    child->ReadAll();
    EXPECT_EQ(child->Wait(std::chrono::seconds(120)), 0);
  }

  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Conc", 0, KEY_READ, &k), ERROR_SUCCESS);
  int values = 0;
  wchar_t name[64];
  // Enumerates by index until the first non-success code. len is reset on every round because each
  // call overwrites it with the length of the name it returned.
  for (DWORD i = 0;; ++i) {
    DWORD len = 64;
    if (RegEnumValueW(k, i, name, &len, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ++values;
  }
  RegCloseKey(k);
  // (4 + 1) * 60 = 300 distinct value names, one per write from each of the five writers.
  EXPECT_EQ(values, (kProcesses + 1) * kCount);
  // The test expects each child to also create kCount sub-keys under Software\Conc\shared, giving
  // 4 * 60 = 240 below.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Conc\\shared", 0, KEY_READ, &k), ERROR_SUCCESS);
  int keys = 0;
  for (DWORD i = 0;; ++i) {
    DWORD len = 64;
    if (RegEnumKeyExW(k, i, name, &len) != ERROR_SUCCESS) break;
    ++keys;
  }
  RegCloseKey(k);
  EXPECT_EQ(keys, kProcesses * kCount);
  auto v = RegGetValue(HKEY_CURRENT_USER, L"Software\\Conc", L"p3_59");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, REG_QWORD);
  // 0x3b is 59, the last index (kCount - 1) written by process 3, as eight little-endian bytes.
  EXPECT_EQ(v->data, std::string("\x3b\0\0\0\0\0\0\0", 8));
}

// The change stamp moves with each change another process commits (and a
// failed change or a read moves nothing); another machine root has stamps
// of its own.
TEST(RegistryProcessTest, TheChangeStampMovesWithEveryChangeOfAnyProcess) {
  // (The first use makes the hives.)
  EXPECT_TRUE(RegGetValue(HKEY_CURRENT_USER, L"Software\\Stamp", L"v") == std::nullopt);
  // The read just before this has created the hives, so a stamp now exists and must be non-zero.
  const std::uint64_t before = RegChangeStamp();
  ASSERT_NE(before, 0u);
  EXPECT_TRUE(RegGetValue(HKEY_CURRENT_USER, L"Software\\Stamp", L"v") == std::nullopt);
  // The child exits 1 because the value is missing. That read, and this process's own read, must
  // leave the stamp where it was.
  EXPECT_EQ(RunProgram({REG_CHILD, "get", "Software\\Stamp", "v"}).exit_code, 1);
  EXPECT_EQ(RegChangeStamp(), before) << "reads change nothing";

  // Each change below is checked only for inequality with the previous stamp, not for any
  // particular step size.
  ASSERT_EQ(RunProgram({REG_CHILD, "put", "Software\\Stamp", "v", "1"}).exit_code, 0);
  const std::uint64_t after_child = RegChangeStamp();
  EXPECT_NE(after_child, before);
  ASSERT_EQ(RunProgram({REG_TOOL, "add", "HKCU\\Software\\Stamp", "/v", "w", "/d", "2", "/f"}).exit_code, 0);
  EXPECT_NE(RegChangeStamp(), after_child);
  const std::uint64_t after_tool = RegChangeStamp();
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\Stamp", L"x", REG_SZ, RegStringBytes(L"3")), ERROR_SUCCESS);
  EXPECT_NE(RegChangeStamp(), after_tool) << "this process's own change";
  const std::uint64_t after_own = RegChangeStamp();
  // Forces this process to count as unelevated so the HKLM write is refused. Passing nullopt
  // afterwards clears the override again.
  SetElevatedOverride(false);
  EXPECT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Stamp", L"x", REG_SZ, RegStringBytes(L"4")),
            ERROR_ACCESS_DENIED);
  SetElevatedOverride(std::nullopt);
  EXPECT_EQ(RegChangeStamp(), after_own) << "a refused change";
  {
    // For the scope of this block, the temporary root gives the registry a separate store. Its
    // stamp is non-zero and differs from this root's, and the write made there must not move this
    // root's stamp, as checked after the block.
    testing_support::TempMachineRoot other;
    const std::uint64_t elsewhere = RegChangeStamp();
    EXPECT_NE(elsewhere, 0u);
    EXPECT_NE(elsewhere, after_own);
    ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\Stamp", L"x", REG_SZ, RegStringBytes(L"5")), ERROR_SUCCESS);
  }
  EXPECT_EQ(RegChangeStamp(), after_own) << "a change under another root";
}

TEST(RegistryProcessTest, RegToolAndLibrarySeeEachOther) {
  // Library -> tool.
  std::uint64_t channel = 2000;
  // Writes to HKEY_LOCAL_MACHINE need elevation, so it is forced on only around these three puts.
  SetElevatedOverride(true);
  ASSERT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars", L"ChannelId", REG_QWORD,
                        std::string(reinterpret_cast<char*>(&channel), 8)),
            ERROR_SUCCESS);
  ASSERT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars", L"InstallPath", REG_SZ,
                        RegStringBytes(L"D:\\Kelvars")),
            ERROR_SUCCESS);
  // The empty svid value gives the sub-key Env something to hold. The query output below lists Env
  // only as a key heading, without its values.
  ASSERT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars\\Env", L"svid", REG_SZ, RegStringBytes(L"")),
            ERROR_SUCCESS);
  SetElevatedOverride(std::nullopt);
  auto r = RunProgram({REG_TOOL, "query", "HKLM\\SOFTWARE\\Mirelta\\Kelvars"});
  EXPECT_EQ(r.exit_code, 0);
  // The expected layout is: a blank line, the key's full name, then each value on a line indented
  // four spaces with four-space separators. The QWORD 2000 is shown as 0x7d0. After another blank
  // line comes the sub-key's full name.
  EXPECT_EQ(r.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Mirelta\\Kelvars\n"
            "    ChannelId    REG_QWORD    0x7d0\n"
            "    InstallPath    REG_SZ    D:\\Kelvars\n\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Mirelta\\Kelvars\\Env\n");
  // The key path and value name are matched without case, but the output keeps the stored spelling
  // "ChannelId".
  r = RunProgram({REG_TOOL, "query", "hklm\\software\\mirelta\\kelvars", "/v", "channelid"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("ChannelId    REG_QWORD    0x7d0"), std::string::npos);
  EXPECT_EQ(RunProgram({REG_TOOL, "query", "HKLM\\SOFTWARE\\Mirelta\\Kelvars", "/v", "Nope"}).exit_code, 1);

  // Tool -> library, typed data; HKLM needs an elevated tool.
  ::setenv("KELVARS_ELEVATED", "0", 1);
  EXPECT_EQ(RunProgram({REG_TOOL, "add", "HKLM\\SOFTWARE\\Mirelta\\Kelvars", "/v", "X", "/d", "1", "/f"}).exit_code, 1);
  // Each case gives the tool's type name and data text, and the stored type and bytes expected.
  // "0x10" becomes 10 00 00 00. 4294967296 (2^32) becomes 00 00 00 00 01 00 00 00. "01ff" is read
  // as hex pairs. In "a\\0b", the backslash-zero separator splits the text into "a" and "b", each
  // stored NUL-terminated, followed by one extra empty string.
  struct Case {
    const char* type;
    const char* data;
    DWORD want_type;
    std::string want;
  } cases[] = {
      {"REG_SZ", "héllo", REG_SZ, RegStringBytes(L"héllo")},
      {"REG_EXPAND_SZ", "%TEMP%\\x", REG_EXPAND_SZ, RegStringBytes(L"%TEMP%\\x")},
      {"REG_DWORD", "0x10", REG_DWORD, std::string("\x10\0\0\0", 4)},
      {"REG_QWORD", "4294967296", REG_QWORD, std::string("\0\0\0\0\1\0\0\0", 8)},
      {"REG_BINARY", "01ff", REG_BINARY, std::string("\x01\xff", 2)},
      {"REG_MULTI_SZ", "a\\0b", REG_MULTI_SZ, RegStringBytes(L"a") + RegStringBytes(L"b") + RegStringBytes(L"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The value name equals the type name, so each case writes its own value and the later REG_SZ
    // and reg_binary steps can find theirs.
    r = RunProgram({REG_TOOL, "add", "HKCU\\Software\\Tool", "/v", c.type, "/t", c.type, "/d", c.data, "/f"});
    EXPECT_EQ(r.exit_code, 0);
    auto v = RegGetValue(HKEY_CURRENT_USER, L"Software\\Tool", Utf8ToWide(c.type));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, c.want_type);
    EXPECT_EQ(v->data, c.want);
  }
  // 4294967296 does not fit in 32 bits, so a REG_DWORD add of it is rejected with exit code 1.
  EXPECT_EQ(
      RunProgram({REG_TOOL, "add", "HKCU\\Software\\Tool", "/v", "bad", "/t", "REG_DWORD", "/d", "4294967296", "/f"})
          .exit_code,
      1);
  // Without /f an existing value is overwritten only when the user agrees.
  r = RunWithInput({REG_TOOL, "add", "HKCU\\Software\\Tool", "/v", "REG_SZ", "/d", "kept"}, "no\n");
  EXPECT_EQ(SzText(RegGetValue(HKEY_CURRENT_USER, L"Software\\Tool", L"REG_SZ")), "héllo");
  r = RunWithInput({REG_TOOL, "add", "HKCU\\Software\\Tool", "/v", "REG_SZ", "/d", "new"}, "yes\n");
  EXPECT_EQ(SzText(RegGetValue(HKEY_CURRENT_USER, L"Software\\Tool", L"REG_SZ")), "new");
  // Default value, value deletion, key deletion.
  EXPECT_EQ(RunProgram({REG_TOOL, "add", "HKCU\\Software\\Tool\\Sub", "/ve", "/d", "def", "/f"}).exit_code, 0);
  EXPECT_EQ(SzText(RegGetValue(HKEY_CURRENT_USER, L"Software\\Tool\\Sub", L"")), "def");
  // The lower-case name still matches "REG_BINARY". The repeated delete finds nothing and exits 1.
  EXPECT_EQ(RunProgram({REG_TOOL, "delete", "HKCU\\Software\\Tool", "/v", "reg_binary", "/f"}).exit_code, 0);
  EXPECT_FALSE(RegGetValue(HKEY_CURRENT_USER, L"Software\\Tool", L"REG_BINARY"));
  EXPECT_EQ(RunProgram({REG_TOOL, "delete", "HKCU\\Software\\Tool", "/v", "reg_binary", "/f"}).exit_code, 1);
  // Without /v the whole key is deleted, which the failed open below confirms.
  EXPECT_EQ(RunProgram({REG_TOOL, "delete", "HKCU\\Software\\Tool", "/f"}).exit_code, 0);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tool", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  // An unknown command exits 1.
  EXPECT_EQ(RunProgram({REG_TOOL, "frobnicate"}).exit_code, 1);
}

TEST(RegistryProcessTest, RegToolExportsTheKeyTree) {
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\Exp\\Child", L"n", REG_SZ, RegStringBytes(L"v")), ERROR_SUCCESS);
  // The export file is placed inside the directory named by KELVARS_MACHINE_ROOT.
  std::string file = (std::filesystem::path(std::getenv("KELVARS_MACHINE_ROOT")) / "out.reg").string();
  // /y lets the export write the file without asking.
  auto r = RunProgram({REG_TOOL, "export", "HKCU\\Software\\Exp", file, "/y"});
  ASSERT_EQ(r.exit_code, 0);
  // Opened in binary mode so the CRLF line endings are compared exactly as written.
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compared as narrow text, so the file is expected to be single-byte text with no byte-order
  // mark. Exp has no values, so its section is only its heading followed by a blank line.
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Exp]\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Exp\\Child]\r\n"
            "\"n\"=\"v\"\r\n\r\n");
  // A key that does not exist fails the export with exit code 1.
  EXPECT_EQ(RunProgram({REG_TOOL, "export", "HKCU\\Software\\Missing", file, "/y"}).exit_code, 1);
}

}  // namespace
