/*
 * Exercises the kernel's named and unnamed objects (mutexes, file mappings, semaphores and events)
 * both across threads and across child processes. Each cross-process test starts a helper child
 * through Start, which hands it a command and a name; the child reports progress as lines such as
 * "ready created" on its output and tells the outcome by its exit code, 0 when the object was
 * found or acted on, and 1, 2 or 4 for the timeout, full and not-found cases. The parent reads
 * those lines to order its own steps, then checks the handles, error codes and wait results of the
 * os calls it makes on the same objects.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/kernel/kernel.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace {

using Child = testing_support::PipedChild;

// Every child runs the KERNEL_CHILD program; env adds entries such as a different machine root,
// and an empty env leaves the environment as is.
std::unique_ptr<Child> Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  return std::make_unique<Child>(KERNEL_CHILD, args, env);
}

// Reads the steady clock, so measured intervals never go backwards when the wall clock changes.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// ---- Mutexes

TEST(KernelMutex, ChildHoldsThenDiesAndParentTakesItAbandoned) {
  auto child = Start({"hold-mutex", "Local\\Guard"});
  // The child creates and owns the mutex before it prints this line, so the parent's create below
  // meets an existing, owned object.
  ASSERT_EQ(child->ReadLine(), "ready created");

  os::HANDLE m = os::CreateMutexW(true, L"Local\\Guard");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_ALREADY_EXISTS);
  // Initial ownership is not granted for an existing mutex.
  EXPECT_FALSE(os::ReleaseMutex(m));
  EXPECT_EQ(os::LastError(), os::ERROR_NOT_OWNER);
  // The child still owns it, so a zero timeout fails at once.
  EXPECT_EQ(os::WaitForSingleObject(m, 0), os::WAIT_TIMEOUT);
  std::uint64_t start = NowMs();
  EXPECT_EQ(os::WaitForSingleObject(m, 150), os::WAIT_TIMEOUT);
  // Allows 10 ms of timer slack below the 150 ms wait.
  EXPECT_GE(NowMs() - start, 140u);

  child->Kill9();
  // The owner dies without releasing, so the waiter gets the mutex, with WAIT_ABANDONED telling it
  // the data it guards may be half-written; it is now the owner, as the successful release shows.
  EXPECT_EQ(os::WaitForSingleObject(m, 10000), os::WAIT_ABANDONED);
  EXPECT_TRUE(os::ReleaseMutex(m));
  // Recovered: a normal owner from now on.
  EXPECT_EQ(os::WaitForSingleObject(m, 0), os::WAIT_OBJECT_0);
  EXPECT_TRUE(os::ReleaseMutex(m));
  EXPECT_TRUE(os::CloseHandle(m));
}

TEST(KernelMutex, WaiterInAnotherProcessGetsItOnRelease) {
  os::HANDLE m = os::CreateMutexW(true, L"Handoff");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_SUCCESS);
  auto child = Start({"hold-mutex", "Handoff"});
  // The child waits for it; it cannot say ready before we release.
  EXPECT_EQ(child->ReadLine(std::chrono::milliseconds(300)), "");
  EXPECT_TRUE(os::ReleaseMutex(m));
  EXPECT_EQ(child->ReadLine(), "ready existed");
  // The child owns the mutex now, so the parent cannot take it.
  EXPECT_EQ(os::WaitForSingleObject(m, 0), os::WAIT_TIMEOUT);
  // Closing the child's input makes it exit with 0; its exit frees the mutex for the wait that
  // follows.
  child->CloseInput();
  EXPECT_EQ(child->Wait(), 0);
  EXPECT_EQ(os::WaitForSingleObject(m, 5000), os::WAIT_OBJECT_0);
  EXPECT_TRUE(os::ReleaseMutex(m));
  os::CloseHandle(m);
}

TEST(KernelMutex, RecursiveOwnershipAndForeignRelease) {
  // An empty name makes an unnamed mutex, reachable only through this handle.
  os::HANDLE m = os::CreateMutexW(false, L"");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(os::WaitForSingleObject(m, 0), os::WAIT_OBJECT_0);
  // The owning thread takes it a second time without blocking; the count is now 2, so two releases
  // are needed and a third fails.
  EXPECT_EQ(os::WaitForSingleObject(m, 0), os::WAIT_OBJECT_0);
  std::thread other([&] {
    // Another thread of the same process is not the owner: it can neither take nor release the
    // mutex.
    EXPECT_EQ(os::WaitForSingleObject(m, 50), os::WAIT_TIMEOUT);
    EXPECT_FALSE(os::ReleaseMutex(m));
    EXPECT_EQ(os::LastError(), os::ERROR_NOT_OWNER);
  });
  other.join();
  EXPECT_TRUE(os::ReleaseMutex(m));
  EXPECT_TRUE(os::ReleaseMutex(m));
  EXPECT_FALSE(os::ReleaseMutex(m));
  EXPECT_EQ(os::LastError(), os::ERROR_NOT_OWNER);
  os::CloseHandle(m);
}

TEST(KernelMutex, ThreadExitingWhileOwningAbandonsIt) {
  os::HANDLE m = os::CreateMutexW(false, L"Local\\ThreadOwned");
  ASSERT_NE(m, nullptr);
  // The thread takes the mutex and ends without releasing it, which abandons it for the next
  // waiter.
  std::thread([&] { EXPECT_EQ(os::WaitForSingleObject(m, 0), os::WAIT_OBJECT_0); }).join();
  EXPECT_EQ(os::WaitForSingleObject(m, 5000), os::WAIT_ABANDONED);
  EXPECT_TRUE(os::ReleaseMutex(m));
  os::CloseHandle(m);
}

TEST(KernelMutex, OpenOnlyAndLifetime) {
  EXPECT_EQ(os::OpenMutexW(L"Nobody"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_FILE_NOT_FOUND);

  os::HANDLE a = os::CreateMutexW(false, L"Twice");
  // Creating an existing name returns a second handle to the same object and reports
  // ERROR_ALREADY_EXISTS.
  os::HANDLE b = os::CreateMutexW(false, L"Twice");
  EXPECT_EQ(os::LastError(), os::ERROR_ALREADY_EXISTS);
  os::HANDLE c = os::OpenMutexW(L"Twice");
  ASSERT_TRUE(a && b && c);
  os::CloseHandle(a);
  os::CloseHandle(b);
  // Exit code 0 means the child opened the name: handle c alone still keeps the object alive.
  EXPECT_EQ(Start({"open-mutex", "Twice"})->Wait(), 0);
  os::CloseHandle(c);
  // The last handle is gone: so is the object.
  EXPECT_EQ(os::OpenMutexW(L"Twice"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_FILE_NOT_FOUND);
  // Exit code 4 is the child's report that the name was not found.
  EXPECT_EQ(Start({"open-mutex", "Twice"})->Wait(), 4);
}

TEST(KernelMutex, ObjectOfAKilledProcessIsStaleAndStartsFresh) {
  auto child = Start({"hold-mutex", "Global\\Orphan"});
  ASSERT_EQ(child->ReadLine(), "ready created");
  child->Kill9();
  // Nobody holds a handle any more: the name is free, as on Windows.
  EXPECT_EQ(os::OpenMutexW(L"Global\\Orphan"), nullptr);
  os::HANDLE m = os::CreateMutexW(true, L"Global\\Orphan");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_SUCCESS);
  EXPECT_TRUE(os::ReleaseMutex(m));
  os::CloseHandle(m);
}

// A table of names that must, or must not, reach the same object.
TEST(KernelNames, NamespacesAndMachineRoots) {
  auto child = Start({"hold-mutex", "Local\\Shared"});
  ASSERT_EQ(child->ReadLine(), "ready created");
  // The "Local\\" prefix is optional and matched case-insensitively, while the rest of the name is
  // case-sensitive and "Global\\" is a separate namespace.
  struct Case {
    const wchar_t* name;
    bool same;
  } cases[] = {
      {L"Local\\Shared", true},   {L"Shared", true},         {L"local\\Shared", true},
      {L"Global\\Shared", false}, {L"Local\\shared", false}, {L"Local\\Shared2", false},
  };
  for (const auto& c : cases) {
    os::HANDLE m = os::OpenMutexW(c.name);
    EXPECT_EQ(m != nullptr, c.same) << os::WideToUtf8(c.name);
    if (m) os::CloseHandle(m);
  }
  // A process of another machine root sees nothing of this one.
  testing_support::TempDir other;
  // Only the machine root differs, and the outsider exits 4: objects are kept per machine root.
  auto outsider = Start({"open-mutex", "Local\\Shared"}, {"KELVARS_MACHINE_ROOT=" + other.path().string()});
  EXPECT_EQ(outsider->Wait(), 4);
  auto insider = Start({"open-mutex", "Shared"});
  EXPECT_EQ(insider->Wait(), 0);

  // Global and Local objects of one name are separate objects.
  os::HANDLE g = os::CreateMutexW(true, L"Global\\Shared");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_SUCCESS);
  EXPECT_TRUE(os::ReleaseMutex(g));
  os::CloseHandle(g);
}

TEST(KernelNames, OneNameOneTypeAndInvalidNames) {
  os::HANDLE m = os::CreateMutexW(false, L"Typed");
  ASSERT_NE(m, nullptr);
  // A name taken by an object of one type cannot be created or opened as another type; the call
  // fails with ERROR_INVALID_HANDLE.
  EXPECT_EQ(os::CreateEventW(true, false, L"Typed"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(os::OpenSemaphoreW(L"Typed"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_HANDLE);
  os::CloseHandle(m);
  // A namespace prefix with nothing after it is not a name.
  EXPECT_EQ(os::CreateMutexW(false, L"Global\\"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_NAME);
  // Odd characters and long names are fine.
  std::wstring odd = L"Local\\a/b\\..\\c:*?\u00e9" + std::wstring(300, L'x');
  os::HANDLE h = os::CreateMutexW(false, odd);
  ASSERT_NE(h, nullptr);
  os::HANDLE again = os::OpenMutexW(odd);
  EXPECT_NE(again, nullptr);
  os::CloseHandle(again);
  os::CloseHandle(h);
}

// Global objects follow the machine's sharing rule (owner and group of the
// machine root, nobody else); Local objects are the user's alone.
TEST(KernelNames, PermissionsOfTheNamespaces) {
  os::HANDLE g = os::CreateMutexW(false, L"Global\\Perm");
  os::HANDLE l = os::CreateMutexW(false, L"Local\\Perm");
  ASSERT_TRUE(g && l);
  // Keeps the setuid, setgid and sticky bits along with the permissions, so 02770 can be checked
  // on the global folder.
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  auto objects = os::MachineRoot() / "objects";
  // Each user's Local objects live in a folder named after the numeric user id.
  auto local = objects / ("local-" + std::to_string(::getuid()));
  EXPECT_EQ(mode(objects / "global" / "Perm"), 0660u);
  EXPECT_EQ(mode(objects / "global"), 02770u);
  EXPECT_EQ(mode(local / "Perm"), 0600u);
  EXPECT_EQ(mode(local), 0700u);
  os::CloseHandle(g);
  os::CloseHandle(l);
  // The last handle removes the file.
  EXPECT_FALSE(std::filesystem::exists(local / "Perm"));
}

// ---- File mappings

TEST(KernelMapping, OpenerGetsTheCreatorsSizeAndData) {
  auto writer = Start({"write-mapping", "Global\\Board", "10000", "hello from the writer"});
  ASSERT_EQ(writer->ReadLine(), "ready");

  // Asking for 64 bytes on an existing mapping does not shrink it: the opener gets the creator's
  // 10000 bytes.
  os::HANDLE h = os::CreateFileMappingW(64, L"Global\\Board");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_ALREADY_EXISTS);
  EXPECT_EQ(os::GetFileMappingSize(h), 10000u);
  auto* view = static_cast<char*>(os::MapViewOfFile(h));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view, "hello from the writer");
  // The whole creator's size is usable.
  view[9999] = 'z';
  std::strcpy(view, "answer");
  // A view longer than the mapping's 10000 bytes is refused.
  EXPECT_EQ(os::MapViewOfFile(h, 10001), nullptr);

  auto reader = Start({"read-mapping", "Global\\Board"});
  // The reader prints the size and the string it found, so the parent's write is visible in
  // another process.
  EXPECT_EQ(reader->ReadLine(), "ready 10000 answer");
  EXPECT_EQ(reader->Wait(), 0);
  writer->CloseInput();
  EXPECT_EQ(writer->Wait(), 0);

  // Our view keeps it alive after the handle is closed.
  os::CloseHandle(h);
  os::HANDLE again = os::OpenFileMappingW(L"Global\\Board");
  ASSERT_NE(again, nullptr);
  // A view of exactly the mapping's size is allowed, and byte 9999 still holds the 'z' written
  // through the first view.
  auto* view2 = static_cast<char*>(os::MapViewOfFile(again, 10000));
  EXPECT_EQ(view2[9999], 'z');
  EXPECT_TRUE(os::UnmapViewOfFile(view2));
  EXPECT_TRUE(os::UnmapViewOfFile(view));
  // The same view cannot be unmapped twice.
  EXPECT_FALSE(os::UnmapViewOfFile(view));
  os::CloseHandle(again);
  // With the writer gone, every view unmapped and every handle closed, the mapping no longer
  // exists.
  EXPECT_EQ(os::OpenFileMappingW(L"Global\\Board"), nullptr);
  EXPECT_EQ(os::CreateFileMappingW(0, L"Zero"), nullptr);
}

// ---- Semaphores and events

TEST(KernelSemaphore, WakesAWaiterInAnotherProcessAndCountsHold) {
  // Starts at count 0 with a maximum of 2; an initial count above the maximum, as at the end of
  // this test, is refused.
  os::HANDLE s = os::CreateSemaphoreW(0, 2, L"Local\\Slots");
  ASSERT_NE(s, nullptr);
  auto waiter = Start({"wait-semaphore", "Local\\Slots", "20000"});
  ASSERT_EQ(waiter->ReadLine(), "ready");
  // Gives the waiter time to enter its wait, so the release is seen as a wake-up and not as a
  // count already there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::int32_t previous = -1;
  // previous receives the count before the release, which was 0.
  EXPECT_TRUE(os::ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(waiter->Wait(), 0);

  auto timed = Start({"wait-semaphore", "Local\\Slots", "200"});
  // Exit code 1 means the wait timed out: the single unit went to the first waiter.
  EXPECT_EQ(timed->Wait(), 1);

  EXPECT_TRUE(os::ReleaseSemaphore(s, 2, &previous));
  // The count is at its maximum of 2, so one more unit is too many.
  EXPECT_FALSE(os::ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(os::LastError(), os::ERROR_TOO_MANY_POSTS);
  // The child meets the same full count and reports it with exit code 2.
  EXPECT_EQ(Start({"release-semaphore", "Local\\Slots"})->Wait(), 2);
  EXPECT_EQ(os::WaitForSingleObject(s, 0), os::WAIT_OBJECT_0);
  EXPECT_EQ(os::WaitForSingleObject(s, 0), os::WAIT_OBJECT_0);
  EXPECT_EQ(os::WaitForSingleObject(s, 0), os::WAIT_TIMEOUT);
  // After the two units are taken, the child's release of one succeeds, and the parent's wait then
  // gets it.
  EXPECT_EQ(Start({"release-semaphore", "Local\\Slots"})->Wait(), 0);
  EXPECT_EQ(os::WaitForSingleObject(s, 10000), os::WAIT_OBJECT_0);
  os::CloseHandle(s);
  EXPECT_EQ(os::CreateSemaphoreW(3, 2, L"Bad"), nullptr);
}

TEST(KernelEvent, ManualResetWakesAllAutoResetWakesOne) {
  // Manual-reset, initially not set.
  os::HANDLE manual = os::CreateEventW(true, false, L"Global\\Go");
  ASSERT_NE(manual, nullptr);
  std::vector<std::unique_ptr<Child>> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.push_back(Start({"wait-event", "Global\\Go", "20000"}));
    ASSERT_EQ(waiters.back()->ReadLine(), "ready");
  }
  // The event is set from a third process; both waiting children wake.
  EXPECT_EQ(Start({"set-event", "Global\\Go"})->Wait(), 0);
  for (auto& w : waiters) EXPECT_EQ(w->Wait(), 0);
  EXPECT_EQ(os::WaitForSingleObject(manual, 0), os::WAIT_OBJECT_0);  // stays set
  EXPECT_TRUE(os::ResetEvent(manual));
  // After the reset a new waiter times out, reporting exit code 1.
  EXPECT_EQ(Start({"wait-event", "Global\\Go", "150"})->Wait(), 1);
  os::CloseHandle(manual);

  // Auto-reset: each signal lets one waiter through and clears the event again.
  os::HANDLE autoev = os::CreateEventW(false, false, L"Turn");
  ASSERT_NE(autoev, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      if (os::WaitForSingleObject(autoev, 30000) == os::WAIT_OBJECT_0) ++woken;
    });
  }
  // Lets the three threads reach their waits before the first signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Start({"set-event", "Turn"})->Wait(), 0);
  testing_support::WaitUntil([&] { return woken.load() != 0; });
  // A wrongly released second waiter would show up during this extra pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(woken.load(), 1);  // one signal, one waiter
  // Each further signal lets exactly one more through.
  for (int expected = 2; expected <= 3; ++expected) {
    os::SetEvent(autoev);
    testing_support::WaitUntil([&] { return woken.load() >= expected; });
    EXPECT_EQ(woken.load(), expected);
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(woken.load(), 3);
  // The third wake consumed the last signal, so the event is clear.
  EXPECT_EQ(os::WaitForSingleObject(autoev, 0), os::WAIT_TIMEOUT);
  os::CloseHandle(autoev);
}

TEST(KernelHandles, WrongKindsOfHandle) {
  // An unnamed auto-reset event that starts set.
  os::HANDLE e = os::CreateEventW(false, true, L"");
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(os::ReleaseMutex(e));
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(os::ReleaseSemaphore(e, 1, nullptr));
  EXPECT_EQ(os::MapViewOfFile(e), nullptr);
  // The failed mutex, semaphore and mapping calls left the event set, so this wait succeeds.
  EXPECT_EQ(os::WaitForSingleObject(e, 0), os::WAIT_OBJECT_0);
  os::CloseHandle(e);
  EXPECT_FALSE(os::SetEvent(nullptr));
}

}  // namespace
