// The module table: built-in modules, shared libraries loaded from a file and
// the program itself, all behind the same LoadLibrary/GetProcAddress calls.
#include "os/kernel/module.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/kernel/resources.h"
#include "tests/support/test_machine.h"

namespace {

// Counts calls of CountLoad, which the table makes on every load of the built-in module.
int g_loads = 0;
int First() { return 1; }
int Second() { return 2; }
void CountLoad() { ++g_loads; }

// Entry points of the built-in module, looked up by GetProcAddress under these names.
const os::ModuleEntry kEntries[] = {
    {"First", os::AsProc(&First)},
    {"Second", os::AsProc(&Second)},
};

TEST(ModuleTable, BuiltInModulesAreFoundByNameAndHideEntriesOnRequest) {
  ASSERT_TRUE(os::RegisterBuiltInModule(L"TestMod.dll", kEntries, &CountLoad));
  // A name that differs only in case and in the missing ".dll" is the same module, so registering
  // it again fails.
  EXPECT_FALSE(os::RegisterBuiltInModule(L"testmod", kEntries));
  // Not loaded yet: GetModuleHandleW does not find it.
  EXPECT_EQ(os::GetModuleHandleW(L"testmod.dll"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_MOD_NOT_FOUND);

  os::HMODULE m = os::LoadLibraryW(L"testmod.dll");
  ASSERT_NE(m, nullptr);
  // The load callback ran once for this first load.
  EXPECT_EQ(g_loads, 1);
  // A directory and a missing extension are ignored, and case does not matter; each of these calls
  // is another load, so the callback count reaches 3.
  EXPECT_EQ(os::LoadLibraryW(L"C:\\Windows\\System32\\TESTMOD"), m);
  EXPECT_EQ(os::LoadLibraryExW(L"TestMod.DLL", nullptr, 0), m);
  EXPECT_EQ(g_loads, 3);
  EXPECT_EQ(os::GetModuleHandleW(L"TESTMOD.dll"), m);

  EXPECT_EQ(os::ProcAs<int (*)()>(os::GetProcAddress(m, "First"))(), 1);
  EXPECT_EQ(os::ProcAs<int (*)()>(os::GetProcAddress(m, "Second"))(), 2);
  EXPECT_EQ(os::GetProcAddress(m, "Third"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_PROC_NOT_FOUND);

  // Hiding takes only an entry name; the other entry of the module still resolves.
  os::SetModuleEntryHidden("First", true);
  EXPECT_EQ(os::GetProcAddress(m, "First"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_PROC_NOT_FOUND);
  EXPECT_NE(os::GetProcAddress(m, "Second"), nullptr);
  os::SetModuleEntryHidden("First", false);
  EXPECT_NE(os::GetProcAddress(m, "First"), nullptr);

  // A built-in stays loaded.
  EXPECT_TRUE(os::FreeLibrary(m));
  EXPECT_NE(os::GetProcAddress(m, "First"), nullptr);
}

TEST(ModuleTable, TheProgramIsAModuleWithoutEntryPoints) {
  // A null name, an empty name and the program's own file name all give the same handle.
  os::HMODULE self = os::GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(os::GetModuleHandleW(L""), self);
  EXPECT_EQ(os::GetModuleHandleW(os::wpath::FileName(os::GetModuleFileNameW()).c_str()), self);
  EXPECT_EQ(os::GetProcAddress(self, "main"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_PROC_NOT_FOUND);
  // Freeing the program's handle leaves it loaded.
  EXPECT_TRUE(os::FreeLibrary(self));
  EXPECT_EQ(os::GetModuleHandleW(nullptr), self);
}

TEST(ModuleTable, HandlesItDidNotGiveAreInvalid) {
  // The address of a local variable is a pointer the module table never gave out.
  int not_a_module = 0;
  EXPECT_EQ(os::GetProcAddress(nullptr, "First"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(os::GetProcAddress(&not_a_module, "First"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(os::FreeLibrary(nullptr));
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(os::FreeLibrary(&not_a_module));
  // A name that is neither registered nor a file path is not found.
  EXPECT_EQ(os::LoadLibraryW(L"gdiplus.dll"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_MOD_NOT_FOUND);
}

// Maps a Windows path onto the host and creates its parent folders, so a copy or write to it can
// succeed.
std::filesystem::path Host(const std::wstring& path) {
  std::filesystem::path host = os::ToHostPath(path);
  std::filesystem::create_directories(host.parent_path());
  return host;
}

TEST(ModuleTable, SharedLibrariesLoadFromTrustedFilesOnly) {
  const std::wstring path = L"C:\\libs\\answer.dll";
  // MODULE_TEST_LIB is the built library; 0644 leaves it writable by its owner only.
  std::filesystem::copy_file(MODULE_TEST_LIB, Host(path));
  ::chmod(os::ToHostPath(path).c_str(), 0644);

  os::HMODULE a = os::LoadLibraryExW(path, nullptr, 0);
  ASSERT_NE(a, nullptr) << os::LastError();
  auto answer = os::ProcAs<int (*)()>(os::GetProcAddress(a, "kelvars_module_test_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(os::GetProcAddress(a, "kelvars_module_test_nothing"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_PROC_NOT_FOUND);
  // A loaded file is found by its full path in any case, or by its file name alone.
  EXPECT_EQ(os::GetModuleHandleW(L"c:\\LIBS\\answer.dll"), a);
  EXPECT_EQ(os::GetModuleHandleW(L"Answer.dll"), a);

  // Every load is a handle of its own, released once.
  os::HMODULE b = os::LoadLibraryW(path.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_TRUE(os::FreeLibrary(a));
  // The handle was freed once already, so a second free fails.
  EXPECT_FALSE(os::FreeLibrary(a));
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(os::GetModuleHandleW(L"answer.dll"), b);
  EXPECT_EQ(os::ProcAs<int (*)()>(os::GetProcAddress(b, "kelvars_module_test_answer"))(), 42);
  { os::ScopedModule scoped(b); }
  EXPECT_EQ(os::GetModuleHandleW(L"answer.dll"), nullptr);

  // No search path, no link, nothing writable by others, no file that is not
  // a library.
  std::filesystem::create_symlink(os::ToHostPath(path), Host(L"C:\\planted\\link.dll"));
  std::filesystem::copy_file(os::ToHostPath(path), Host(L"C:\\planted\\open.dll"));
  ::chmod(os::ToHostPath(L"C:\\planted\\open.dll").c_str(), 0646);
  testing_support::WriteFile(Host(L"C:\\planted\\text.dll"), "not a library");
  ::chmod(os::ToHostPath(L"C:\\planted\\text.dll").c_str(), 0644);
  struct Case {
    std::wstring path;
    os::DWORD error;
  } refused[] = {
      {L"answer.dll", os::ERROR_MOD_NOT_FOUND},
      {L"libs\\answer.dll", os::ERROR_MOD_NOT_FOUND},
      {L"C:\\libs\\missing.dll", os::ERROR_MOD_NOT_FOUND},
      {L"C:\\planted\\link.dll", os::ERROR_ACCESS_DENIED},
      {L"C:\\planted\\open.dll", os::ERROR_ACCESS_DENIED},
      {L"C:\\planted\\text.dll", os::ERROR_BAD_EXE_FORMAT},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(os::LoadLibraryExW(c.path, nullptr, 0), nullptr) << os::WideToUtf8(c.path);
    EXPECT_EQ(os::LastError(), c.error) << os::WideToUtf8(c.path);
  }
}

TEST(ModuleTable, TwoFilesLoadedInTurnAreTwoLibraries) {
  // Each load opens its file through a descriptor whose number the next
  // load reuses; the second file must still be the one loaded.
  const std::wstring first = L"C:\\libs\\first.dll", second = L"C:\\libs\\second.dll";
  for (const std::wstring& path : {first, second}) {
    std::filesystem::copy_file(MODULE_TEST_LIB, Host(path));
    ::chmod(os::ToHostPath(path).c_str(), 0644);
  }
  // Both are loaded before either is freed, so they are open at the same time.
  os::ScopedModule a(os::LoadLibraryExW(first, nullptr, 0));
  os::ScopedModule b(os::LoadLibraryExW(second, nullptr, 0));
  ASSERT_TRUE(a && b);
  const os::FARPROC in_a = os::GetProcAddress(a.get(), "kelvars_module_test_answer");
  const os::FARPROC in_b = os::GetProcAddress(b.get(), "kelvars_module_test_answer");
  ASSERT_NE(in_a, nullptr);
  // Distinct addresses show that two distinct libraries are mapped.
  EXPECT_NE(in_a, in_b);
  // The same file again is the same library.
  os::ScopedModule again(os::LoadLibraryExW(first, nullptr, 0));
  // Loading the first path again yields the same function address as the first load.
  EXPECT_EQ(os::GetProcAddress(again.get(), "kelvars_module_test_answer"), in_a);
}

}  // namespace
