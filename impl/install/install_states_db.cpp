/*
 * Keeps each package's latest install-state message as one row of install_states.db.
 * StoreInstallState serializes the message once and then loops: it opens a fresh connection whose
 * busy wait is the time left, and it REPLACEs the row. On a lock error it pauses and tries again
 * while the deadline allows.
 */
#include "impl/install/install_states_db.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "ipc/packet/ipc_packet.h"
#include "os/file/path.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The pause before a lock that SQLite reported without waiting is tried
// again.
constexpr milliseconds kRetryPause{20};

// The mask reduces an extended result code to its primary code, so extended busy and locked
// variants also count as locks.
bool IsLock(const SQLite::Exception& e) {
  const int primary = e.getErrorCode() & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

std::wstring InstallStatesDbPath() {
  return os::wpath::Join(MultiInst::Instance().GetAppDataSubdir(4), L"install_states.db");
}

SqliteConnection OpenInstallStatesDb() { return OpenSqliteDatabase(InstallStatesDbPath(), kCreateInstallStates); }

bool StoreInstallState(const InstallerStateMessage& message, milliseconds bound) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + bound;
  auto waited_ms = [start] { return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count(); };
  const std::string row = ipc::DumpCompact(nlohmann::json(message));
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    try {
      SqliteConnection db = OpenSqliteDatabase(InstallStatesDbPath(), kCreateInstallStates,
                                               static_cast<int>(std::max<milliseconds::rep>(left.count(), 1)));
      SQLite::Statement insert(*db, "REPLACE INTO install_states (package_name,install_state) VALUES (?,?)");
      insert.bind(1, message.pkgname);
      insert.bind(2, row);
      insert.exec();
      return true;
    } catch (const SQLite::Exception& e) {
      // A pause happens only if it ends before the deadline; with 15 ms left, the lock error is
      // final and is logged.
      if (IsLock(e) && Clock::now() + kRetryPause < deadline) {
        std::this_thread::sleep_for(kRetryPause);
        continue;
      }
      KLOG("install state of {} not stored: {} (after {} ms; waits up to {} ms)", message.pkgname, e.what(),
           waited_ms(), bound.count());
      return false;
    } catch (const std::exception& e) {
      KLOG("install state of {} not stored: {}", message.pkgname, e.what());
      return false;
    }
  }
}
