#include "impl/install/install_states_db.h"

#include "ipc/packet/ipc_packet.h"
#include "os/path.h"
#include "platform/multi_inst.h"

std::wstring InstallStatesDbPath() {
  return os::wpath::Join(MultiInst::Instance().GetAppDataSubdir(4), L"install_states.db");
}

SqliteConnection OpenInstallStatesDb() { return OpenSqliteDatabase(InstallStatesDbPath(), kCreateInstallStates); }

bool WriteInstallState(const SqliteConnection& db, const InstallerStateMessage& message) {
  if (!db) return false;
  try {
    SQLite::Statement insert(*db, "REPLACE INTO install_states (package_name,install_state) VALUES (?,?)");
    insert.bind(1, message.pkgname);
    insert.bind(2, ipc::DumpCompact(nlohmann::json(message)));
    insert.exec();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
