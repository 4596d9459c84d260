// HoldNamedMutex / ReleaseNamedMutex within one process and across real
// processes (kill -9 included).
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/kernel/kernel.h"
#include "os/kernel/process.h"
#include "tests/platform/proc_test_util.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// A child that holds a named mutex until it is killed.
class Holder {
 public:
  Holder(const std::string& name, bool global, const fs::path& machine_root = {}) {
    static int counter = 0;
    result_file_ = os::ToHostPath(L"C:\\") / ("holder" + std::to_string(++counter) + ".txt");
    fs::create_directories(result_file_.parent_path());
    os::ProcessStartOptions options;
    if (!machine_root.empty()) options.environment = {{"KELVARS_MACHINE_ROOT", machine_root.string()}};
    std::wstring cmd = L"\"" + os::FromHostPath(PROC_MUTEX_CHILD_PATH) + L"\" hold " + os::Utf8ToWide(name) +
                       (global ? L" 1 " : L" 0 ") + L"\"" + os::Utf8ToWide(result_file_.string()) + L"\"";
    h_ = os::CreateProcessW(L"", cmd, options);
  }
  ~Holder() { Kill(); }

  // "taken" (the child holds it now) or "held" (someone else had it).
  std::string Result() {
    std::string r;
    proc_test::WaitUntil([&] {
      r = testing_support::ReadFile(result_file_);
      return !r.empty();
    });
    return r;
  }
  void Kill() {
    if (!h_) return;
    os::TerminateProcess(h_, 9);
    EXPECT_EQ(os::WaitForSingleObject(h_, 20000), os::WAIT_OBJECT_0);
    os::CloseHandle(h_);
    h_ = nullptr;
  }
  bool started() const { return h_ != nullptr; }

 private:
  os::HANDLE h_ = nullptr;
  fs::path result_file_;
};

TEST(NamedMutex, HeldTwiceInOneProcessAndReleasedByItsFullName) {
  EXPECT_FALSE(HoldNamedMutex("KvSingle.exe", true));
  {
    std::lock_guard<std::mutex> lock(g_named_mutex_lock);
    ASSERT_EQ(g_named_mutex_handles.count("Global\\KvSingle.exe"), 1u);
  }
  EXPECT_TRUE(HoldNamedMutex("KvSingle.exe", true));  // exists: held by us
  {
    std::lock_guard<std::mutex> lock(g_named_mutex_lock);
    EXPECT_EQ(g_named_mutex_handles.size(), 1u);
  }
  EXPECT_FALSE(ReleaseNamedMutex("KvSingle.exe", false));  // another name
  EXPECT_TRUE(ReleaseNamedMutex("KvSingle.exe", true));
  EXPECT_FALSE(ReleaseNamedMutex("KvSingle.exe", true));
  {
    std::lock_guard<std::mutex> lock(g_named_mutex_lock);
    EXPECT_TRUE(g_named_mutex_handles.empty());
  }
  // Released: it can be taken again.
  EXPECT_FALSE(HoldNamedMutex("KvSingle.exe", true));
  EXPECT_TRUE(ReleaseNamedMutex("KvSingle.exe", true));
}

TEST(NamedMutex, AnotherProcessHoldsItUntilKilled) {
  Holder child("KvInstance.exe", true);
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.Result(), "taken");

  EXPECT_TRUE(HoldNamedMutex("KvInstance.exe", true));
  // "Global\x" and the per-user "x" are different mutexes.
  EXPECT_FALSE(HoldNamedMutex("KvInstance.exe", false));
  EXPECT_TRUE(ReleaseNamedMutex("KvInstance.exe", false));

  // kill -9: the mutex is abandoned and the next instance takes it over.
  child.Kill();
  EXPECT_FALSE(HoldNamedMutex("KvInstance.exe", true));

  // Now this process holds it: a new child sees "held".
  Holder second("KvInstance.exe", true);
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.Result(), "held");
  second.Kill();

  // Released here, a new child takes it.
  EXPECT_TRUE(ReleaseNamedMutex("KvInstance.exe", true));
  Holder third("KvInstance.exe", true);
  ASSERT_TRUE(third.started());
  EXPECT_EQ(third.Result(), "taken");
}

TEST(NamedMutex, AnotherMachineRootDoesNotSeeIt) {
  testing_support::TempDir other_root;
  Holder elsewhere("KvInstance.exe", true, other_root.path());
  ASSERT_TRUE(elsewhere.started());
  ASSERT_EQ(elsewhere.Result(), "taken");
  EXPECT_FALSE(HoldNamedMutex("KvInstance.exe", true));
  EXPECT_TRUE(ReleaseNamedMutex("KvInstance.exe", true));
  elsewhere.Kill();
}

TEST(NamedMutex, AMutexThatCannotBeCreatedFailsSafe) {
  // The machine's global namespace cannot hold objects (a file stands where
  // its folder belongs): open and create fail, and the guard reports another
  // holder rather than turning itself off.
  fs::path ns = os::MachineRoot() / "objects" / "global";
  fs::create_directories(ns.parent_path());
  fs::remove_all(ns);
  testing_support::WriteFile(ns, "not a folder");
  EXPECT_EQ(os::CreateMutexW(true, L"Global\\KvBlocked.exe"), nullptr);
  EXPECT_TRUE(HoldNamedMutex("KvBlocked.exe", true));
  // Nor does a mutex without a name guard anything.
  EXPECT_TRUE(HoldNamedMutex("", false));
  {
    std::lock_guard<std::mutex> lock(g_named_mutex_lock);
    EXPECT_TRUE(g_named_mutex_handles.empty());
  }
  fs::remove(ns);
  EXPECT_FALSE(HoldNamedMutex("KvBlocked.exe", true));
  EXPECT_TRUE(ReleaseNamedMutex("KvBlocked.exe", true));
}

TEST(NamedMutex, NameTakenByAnotherKindOfObjectCountsAsHeld) {
  // The name exists but is not a mutex we can open: another instance's.
  os::HANDLE event = os::CreateEventW(true, false, L"Global\\KvOther.exe");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(os::OpenMutexW(L"Global\\KvOther.exe"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_TRUE(HoldNamedMutex("KvOther.exe", true));
  {
    std::lock_guard<std::mutex> lock(g_named_mutex_lock);
    EXPECT_TRUE(g_named_mutex_handles.empty());
  }
  os::CloseHandle(event);
}

}  // namespace
