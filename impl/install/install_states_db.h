// "install_states.db": the last install-state message of each package, as
// compact JSON, in the "db" folder of the product's app-data folder. Every
// write opens its own short-lived connection, so the install thread and the
// downloader's progress thread may write at the same time (the busy time-out
// of OpenSqliteDatabase orders them).
#pragma once
#include <string>

#include "impl/db/sqlite_database.h"
#include "impl/install/ipc_messages.h"

inline constexpr char kCreateInstallStates[] =
    "CREATE TABLE IF NOT EXISTS install_states(id INTEGER PRIMARY KEY AUTOINCREMENT,package_name varchar(256) "
    "unique,install_state TEXT)";

// The "db" folder joined with "install_states.db".
std::wstring InstallStatesDbPath();
// Opens it with the install_states table; throws SQLite::Exception.
SqliteConnection OpenInstallStatesDb();
// REPLACE INTO: one row per pkgname holding the message's compact JSON.
// False without a connection or on any error.
bool WriteInstallState(const SqliteConnection& db, const InstallerStateMessage& message);
