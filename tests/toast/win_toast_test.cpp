// The toast library against the machine's toast service.
#include "toast/win_toast.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os/base/com.h"
#include "os/base/system.h"
#include "os/file/path.h"
#include "os/shell/shell_link.h"
#include "tests/toast/toast_test_support.h"

namespace {

using toast_test::CountingHandler;
using toast_test::Counts;
using toast_test::Settle;
using WinToastLib::DismissalReason;
using WinToastLib::WinToast;
using WinToastLib::WinToastTemplate;
using Error = WinToast::WinToastError;
using Outcome = WinToast::ShortcutOutcome;
using Policy = WinToast::ShortcutPolicy;

constexpr const wchar_t* kName = L"Kelvars Toast Test";

WinToastTemplate Simple() {
  WinToastTemplate t(WinToastTemplate::ImageAndText03);
  t.setLine(0, L"one");
  t.setLine(1, L"two");
  return t;
}

class WinToastTest : public ::testing::Test {
 protected:
  // Resets the shared instance before setting names and policy, so no set-up state, shown records
  // or id source carries over from an earlier test. The app name and the app user model id are
  // both kName, and CreateOrRepair lets setUp make the Start menu shortcut when none exists.
  void SetUp() override {
    toast_ = WinToast::sharedInstance();
    toast_->resetForTesting();
    toast_->setAppName(kName);
    toast_->setAppUserModelId(kName);
    toast_->setShortcutPolicy(Policy::CreateOrRepair);
  }
  // Withdraws every toast still recorded, then lets the service's pending events run out, so the
  // handlers are let go while the Counts members below still exist.
  void TearDown() override {
    toast_->withdrawAll();
    Settle();
  }
  // The error is seeded with NotShown, so the check on None proves setUp wrote it. ASSERT here
  // returns only from this helper, not from the calling test.
  void ReadyToShow() {
    Error error = Error::NotShown;
    ASSERT_TRUE(toast_->setUp(&error));
    ASSERT_EQ(error, Error::None);
  }
  // The library takes the new handler; ShowErrorsFreeTheHandler shows that it frees it even when
  // showing fails. A failed show returns -1, and EXPECT lets the caller go on.
  std::int64_t Show(Counts& counts, WinToastTemplate t = Simple()) {
    Error error = Error::NotShown;
    const auto id = toast_->showToast(t, new CountingHandler(counts), &error);
    EXPECT_EQ(error, Error::None);
    return id;
  }
  // The centre's number of the most recently shown toast.
  static std::uint64_t LastShown() {
    // The centre's numbers are not the library's ids, so tests that act on a toast through the
    // centre fetch this number right after showing it. An empty list gives 0 after the failed
    // check.
    auto list = os::toast_center::List();
    EXPECT_FALSE(list.empty());
    return list.empty() ? 0 : list.back().id;
  }
  WinToast* toast_ = nullptr;
  // Outlive TearDown, which lets go of the handlers still held.
  Counts counts, first_counts, second_counts;
};

// Each row writes one service configuration and one set of names and policy onto the same
// instance, which is not reset between rows.
TEST_F(WinToastTest, SetUpErrors) {
  struct Row {
    const char* name;
    os::ToastServiceConfig service;
    const wchar_t* app_name;
    const wchar_t* aumid;
    Policy policy;
    bool ok;
    Error error;
  };
  // A default ToastServiceConfig is available and accepts the app id, so each row below changes
  // one thing only.
  os::ToastServiceConfig unavailable;
  unavailable.available = false;
  os::ToastServiceConfig rejecting;
  rejecting.reject_app_id = true;
  const Row rows[] = {
      {"no toast support", unavailable, kName, kName, Policy::CreateOrRepair, false, Error::SystemUnsupported},
      {"empty app name", {}, L"", kName, Policy::CreateOrRepair, false, Error::MissingNames},
      {"empty app id", {}, kName, L"", Policy::CreateOrRepair, false, Error::MissingNames},
      {"shortcut required but missing", {}, kName, kName, Policy::RequireExisting, false, Error::ShortcutFailed},
      {"app id refused", rejecting, kName, kName, Policy::Ignore, false, Error::AppIdRejected},
      {"ignore policy", {}, kName, kName, Policy::Ignore, true, Error::None},
  };
  // Rows 1 to 3 fail before any shortcut is made, row 4 only looks for an existing one, and rows 5
  // and 6 use Ignore, so no row creates a shortcut.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    os::WriteToastServiceConfig(row.service);
    toast_->setAppName(row.app_name);
    toast_->setAppUserModelId(row.aumid);
    toast_->setShortcutPolicy(row.policy);
    Error error = Error::NotShown;
    // isSetUp must follow the result, so a failed setUp leaves the instance not set up. A second
    // call with no error pointer must give the same answer.
    EXPECT_EQ(toast_->setUp(&error), row.ok);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(toast_->isSetUp(), row.ok);
    EXPECT_EQ(toast_->setUp(nullptr), row.ok);  // a null error pointer is allowed
  }
  // None of the rows above created a shortcut.
  toast_->setAppName(kName);
  // The shortcut path is derived from the app name, which must be kName again here.
  EXPECT_FALSE(os::ShellLinkFileExists(toast_->startMenuShortcutPath()));
}

// A first call creates Start Menu\Programs\<kName>.lnk pointing at this test executable, with no
// arguments, its folder as working directory, and kName as app id. Later calls, including the one
// inside setUp, report Unchanged.
TEST_F(WinToastTest, StartMenuShortcutIsCreatedThenKept) {
  EXPECT_EQ(toast_->ensureStartMenuShortcut(), Outcome::Created);
  const std::wstring path = toast_->startMenuShortcutPath();
  EXPECT_EQ(path, os::GetKnownFolder(os::KnownFolder::kStartMenuPrograms) + L"\\" + kName + L".lnk");
  os::ShellLink link;
  ASSERT_EQ(os::LoadShellLink(path, &link), os::S_OK);
  const std::wstring self = os::GetModuleFileNameW();
  EXPECT_EQ(link.target, self);
  EXPECT_EQ(link.arguments, L"");
  EXPECT_EQ(link.working_directory, os::wpath::Parent(self));
  EXPECT_EQ(link.app_user_model_id, kName);
  EXPECT_EQ(toast_->ensureStartMenuShortcut(), Outcome::Unchanged);
  ReadyToShow();
  EXPECT_EQ(toast_->ensureStartMenuShortcut(), Outcome::Unchanged);
}

// Only the app id stored in the link is changed to another value.
TEST_F(WinToastTest, ShortcutWithAnotherAppIdIsRepairedOnlyWhenAllowed) {
  ASSERT_EQ(toast_->ensureStartMenuShortcut(), Outcome::Created);
  const std::wstring path = toast_->startMenuShortcutPath();
  os::ShellLink link;
  ASSERT_EQ(os::LoadShellLink(path, &link), os::S_OK);
  link.app_user_model_id = L"Other.App";
  ASSERT_EQ(os::SaveShellLink(path, link), os::S_OK);

  // RequireExisting does not accept a link whose app id differs. The error starts at None, so the
  // check sees setUp write ShortcutFailed.
  toast_->setShortcutPolicy(Policy::RequireExisting);
  Error error = Error::None;
  EXPECT_FALSE(toast_->setUp(&error));
  EXPECT_EQ(error, Error::ShortcutFailed);

  // CreateOrRepair rewrites only the app id and keeps the target.
  toast_->setShortcutPolicy(Policy::CreateOrRepair);
  EXPECT_EQ(toast_->ensureStartMenuShortcut(), Outcome::Repaired);
  ASSERT_EQ(os::LoadShellLink(path, &link), os::S_OK);
  EXPECT_EQ(link.app_user_model_id, kName);
  EXPECT_EQ(link.target, os::GetModuleFileNameW());  // the rest of the link is kept
}

// setUp runs on a thread of its own, which must end with its COM init count back at 0. No thread
// may end with COM still initialized.
TEST_F(WinToastTest, ComIsBalancedOnTheSetUpThread) {
  const auto unbalanced_before = os::ComUnbalancedUninitCount();
  // -1 makes the check fail if the thread never ran the lambda.
  int count_after = -1;
  bool ok = false;
  std::thread install_thread([&] {
    ok = toast_->setUp(nullptr);
    count_after = os::ComInitCount();
  });
  install_thread.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(count_after, 0);
  EXPECT_EQ(os::ComThreadsEndedInitialized(), 0u);
  // With COM already up in another model on the caller's thread.
  ASSERT_EQ(os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED), os::S_OK);
  EXPECT_EQ(toast_->ensureStartMenuShortcut(), Outcome::Unchanged);
  EXPECT_EQ(os::ComInitCount(), 1);
  os::CoUninitialize();
  EXPECT_EQ(os::ComUnbalancedUninitCount(), unbalanced_before);
}

TEST_F(WinToastTest, ShowErrorsFreeTheHandler) {
  Error error = Error::None;
  EXPECT_EQ(toast_->showToast(Simple(), new CountingHandler(counts), &error), -1);
  EXPECT_EQ(error, Error::NotSetUp);
  EXPECT_EQ(counts.alive, 0);

  ReadyToShow();
  // A null handler is refused with BadHandler and returns -1.
  EXPECT_EQ(toast_->showToast(Simple(), nullptr, &error), -1);
  EXPECT_EQ(error, Error::BadHandler);

  struct Row {
    const char* name;
    os::ToastServiceConfig service;
    WinToastTemplate toast;
    Error error;
  };
  // Builds a default service configuration with the one change the lambda makes.
  auto service = [](auto change) {
    os::ToastServiceConfig c;
    change(c);
    return c;
  };
  // A 300-character image path makes composing the toast document fail.
  WinToastTemplate long_image = Simple();
  long_image.imagePath = std::wstring(300, L'x');
  // The first three failures return -1 with the error set to None, the two registration failures
  // give BadHandler, and a failed Show gives NotShown.
  const Row rows[] = {
      {"notifier fails", service([](auto& c) { c.fail_notifier = true; }), Simple(), Error::None},
      {"no starting document", service([](auto& c) { c.fail_template = true; }), Simple(), Error::None},
      {"composition fails", {}, long_image, Error::None},
      {"Activated cannot be registered", service([](auto& c) { c.fail_register = L"Activated"; }), Simple(),
       Error::BadHandler},
      {"Failed cannot be registered", service([](auto& c) { c.fail_register = L"Failed"; }), Simple(),
       Error::BadHandler},
      {"Show fails", service([](auto& c) { c.fail_show = true; }), Simple(), Error::NotShown},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    os::WriteToastServiceConfig(row.service);
    // Every row expects a different value than this seed, so each check proves showToast wrote the
    // error.
    error = Error::MissingNames;  // never the answer here
    EXPECT_EQ(toast_->showToast(row.toast, new CountingHandler(counts), &error), -1);
    EXPECT_EQ(error, row.error);
    // The handler may be let go on the service's thread, so the alive count is read only after
    // Settle.
    EXPECT_TRUE(Settle());
    EXPECT_EQ(counts.alive, 0);
    // A toast that was not shown leaves no record behind.
    EXPECT_TRUE(toast_->shownToastIds().empty());
    EXPECT_TRUE(os::toast_center::List().empty());
  }
  EXPECT_EQ(counts.created, static_cast<int>(std::size(rows)) + 1);
}

// expirationMs is milliseconds, and the spooled expiry is a FILETIME in 100 ns units. 60000 ms is
// 600000000 units, so the expiry is at least that far past the time taken before showing.
TEST_F(WinToastTest, ShownToastIsSpooledWithItsExpiry) {
  ReadyToShow();
  auto t = Simple();
  t.expirationMs = 60000;
  const auto before = os::GetSystemTimeAsFileTime();
  const auto id = Show(counts, t);
  ASSERT_GE(id, 0);
  // Ids lie in 0..4294967295, the range of a 32-bit unsigned number.
  EXPECT_LE(id, 4294967295LL);
  const auto spool = os::toast_center::ReadSpool();
  ASSERT_EQ(spool.size(), 1u);
  EXPECT_EQ(spool[0].app_id, kName);
  EXPECT_NE(spool[0].xml.find(L"<text id=\"1\">one</text>"), std::wstring::npos);
  ASSERT_TRUE(spool[0].expiration);
  EXPECT_GE(*spool[0].expiration, before + 600000000ULL);
  EXPECT_EQ(toast_->shownToastIds(), std::vector<std::int64_t>{id});
}

// Columns are the handler's counts: activations without an action, the parsed action, dismissals,
// the dismissal reason, and failures. Rows expect -1000 for action and -1 for reason when that
// callback should not run.
TEST_F(WinToastTest, EventsReachTheHandler) {
  ReadyToShow();
  struct Row {
    const char* name;
    std::function<bool(std::uint64_t)> act;
    int activated, action, dismissed, reason, failed;
  };
  // Activation arguments are read as an integer: leading blanks and a sign are taken and trailing
  // text is ignored ("  -3x" gives -3). "x7" gives action 0. Empty or absent arguments give a
  // plain activation instead.
  const Row rows[] = {
      {"action 2", [](auto n) { return os::toast_center::Activate(n, L"2"); }, 0, 2, 0, -1, 0},
      {"action with blanks and sign", [](auto n) { return os::toast_center::Activate(n, L"  -3x"); }, 0, -3, 0, -1, 0},
      {"not a number", [](auto n) { return os::toast_center::Activate(n, L"x7"); }, 0, 0, 0, -1, 0},
      {"empty arguments", [](auto n) { return os::toast_center::Activate(n, L""); }, 1, -1000, 0, -1, 0},
      {"no activation arguments", [](auto n) { return os::toast_center::Activate(n, std::nullopt); }, 1, -1000, 0, -1,
       0},
      {"user closed it", [](auto n) { return os::toast_center::Dismiss(n, os::ToastDismissalReason::UserCanceled); }, 0,
       -1000, 1, 0, 0},
      {"timed out", [](auto n) { return os::toast_center::Dismiss(n, os::ToastDismissalReason::TimedOut); }, 0, -1000,
       1, 2, 0},
      {"unreadable reason", [](auto n) { return os::toast_center::Dismiss(n, std::nullopt); }, 0, -1000, 0, -1, 0},
      {"failed", [](auto n) { return os::toast_center::Fail(n); }, 0, -1000, 0, -1, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Counts counts;
    const auto id = Show(counts);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(row.act(LastShown()));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(counts.activated, row.activated);
    EXPECT_EQ(counts.action, row.action);
    EXPECT_EQ(counts.dismissed, row.dismissed);
    EXPECT_EQ(counts.reason, row.reason);
    EXPECT_EQ(counts.failed, row.failed);
    // After any of these events the toast is retired, but its record stays until it is withdrawn.
    EXPECT_TRUE(toast_->isRetired(id));
    toast_->withdrawAll();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(counts.alive, 0);
  }
}

// The toast expires after 1 ms, and the 20 ms sleep makes sure the expiry has passed. A
// UserCanceled dismissal arriving after that is reported as TimedOut.
TEST_F(WinToastTest, UserCancelAfterExpiryReportsTimedOut) {
  ReadyToShow();
  auto t = Simple();
  t.expirationMs = 1;
  ASSERT_GE(Show(counts, t), 0);
  const auto n = LastShown();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(os::toast_center::Dismiss(n, os::ToastDismissalReason::UserCanceled));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(counts.reason, static_cast<int>(DismissalReason::TimedOut));
}

// A retired record keeps its handler until the next event for any toast drops it. After the second
// activation only the second, now retired, record is left.
TEST_F(WinToastTest, RetiredRecordIsDroppedAtTheNextEvent) {
  ReadyToShow();
  const auto first = Show(first_counts);
  const auto first_n = LastShown();
  const auto second = Show(second_counts);
  const auto second_n = LastShown();
  ASSERT_TRUE(os::toast_center::Activate(first_n, L""));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(toast_->isRetired(first));
  EXPECT_EQ(first_counts.alive, 1);  // its record still holds the delegates
  ASSERT_TRUE(os::toast_center::Activate(second_n, L""));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(toast_->shownToastIds(), std::vector<std::int64_t>{second});
  EXPECT_TRUE(toast_->isRetired(second));
  EXPECT_EQ(first_counts.alive, 0);
  EXPECT_EQ(second_counts.alive, 1);
}

// All ids are non-negative, so a+b+c+1 is larger than each of them and is not any of them.
TEST_F(WinToastTest, Withdraw) {
  ReadyToShow();
  const auto a = Show(counts);
  const auto b = Show(counts);
  const auto c = Show(counts);
  EXPECT_FALSE(toast_->withdrawToast(a + b + c + 1));  // unknown id
  EXPECT_EQ(toast_->shownToastIds().size(), 3u);

  // A second withdrawal of the same id finds nothing and returns false.
  EXPECT_TRUE(toast_->withdrawToast(b));
  EXPECT_FALSE(toast_->withdrawToast(b));
  ASSERT_TRUE(Settle());
  // Withdrawing removes the toast from the centre's list and spool and gives its handler one
  // ApplicationHidden dismissal. The other two handlers stay alive.
  EXPECT_EQ(os::toast_center::List().size(), 2u);
  EXPECT_EQ(os::toast_center::ReadSpool().size(), 2u);
  EXPECT_EQ(counts.dismissed, 1);
  EXPECT_EQ(counts.reason, static_cast<int>(DismissalReason::ApplicationHidden));
  EXPECT_EQ(counts.alive, 2);

  toast_->withdrawAll();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(toast_->shownToastIds().empty());
  EXPECT_TRUE(os::toast_center::ReadSpool().empty());
  EXPECT_EQ(counts.alive, 0);
}

// The id source returns 7, 7, then 9 from then on, since std::min holds the index at the last
// entry. The second show draws 7, finds it taken and draws again, getting 9.
TEST_F(WinToastTest, DuplicateIdGetsAFreshOne) {
  ReadyToShow();
  std::vector<std::uint32_t> ids = {7, 7, 9};
  std::size_t next = 0;
  WinToast::setIdSourceForTesting([&] { return ids[std::min(next++, ids.size() - 1)]; });
  const auto first = Show(first_counts);
  const auto second = Show(second_counts);
  // Clears the test id source before any check can return early, so the resetForTesting in later
  // tests is not the only thing undoing it.
  WinToast::setIdSourceForTesting(nullptr);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 9);
  EXPECT_EQ(toast_->shownToastIds(), (std::vector<std::int64_t>{7, 9}));
  // The second toast's events concern its own record only.
  ASSERT_TRUE(os::toast_center::Activate(LastShown(), L""));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(toast_->isRetired(7));
  EXPECT_TRUE(toast_->isRetired(9));
  // 7 was not retired by the activation of 9, so it can still be withdrawn.
  EXPECT_TRUE(toast_->withdrawToast(7));
}

// Events arrive on the service's thread while the caller's thread shows and
// withdraws toasts; run under ThreadSanitizer to check the table's locking.
TEST_F(WinToastTest, EventsWhileShowing) {
  ReadyToShow();
  constexpr int kToasts = 60;
  std::atomic<bool> done{false};
  std::thread user([&] {
    int acted = 0;
    // Stops once showing is done and the centre lists nothing, or after 20000 rounds. Each listed
    // toast gets an activation, a dismissal or a failure, in turn.
    for (int round = 0; round < 20000 && !(done && os::toast_center::List().empty()); ++round) {
      for (const auto& shown : os::toast_center::List()) {
        switch (acted++ % 3) {
          case 0:
            os::toast_center::Activate(shown.id, L"1");
            break;
          case 1:
            os::toast_center::Dismiss(shown.id, os::ToastDismissalReason::UserCanceled);
            break;
          default:
            os::toast_center::Fail(shown.id);
            break;
        }
      }
      std::this_thread::yield();
    }
  });
  std::vector<std::int64_t> ids;
  for (int i = 0; i < kToasts; ++i) {
    const auto id = Show(counts);
    EXPECT_GE(id, 0);
    ids.push_back(id);
    // For i = 0, 7, ..., 56 this withdraws ids[0], ids[3], ..., ids[28]. The toast may already
    // have been retired by the user thread, so the result is ignored.
    if (i % 7 == 0) toast_->withdrawToast(ids[i / 2]);
    (void)toast_->shownToastIds();
  }
  done = true;
  user.join();
  ASSERT_TRUE(Settle());
  toast_->withdrawAll();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(counts.created, kToasts);
  EXPECT_EQ(counts.actions + counts.dismissed + counts.failed, kToasts);
  EXPECT_EQ(counts.alive, 0);
}

}  // namespace
