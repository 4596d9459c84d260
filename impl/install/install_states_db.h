// "install_states.db": the last install-state message of each package, as
// compact JSON, in the "db" folder of the product's app-data folder. Every
// store opens its own short-lived connection, so the install thread and the
// downloader's progress thread may store at the same time, and so may the
// platform's own processes.
//
// A store waits for the locks of other connections up to a bound: SQLite's
// busy wait of each connection ends at the bound, and a lock that SQLite
// reports without waiting (some states of a WAL file, another connection
// opening or closing the file) is tried again until the bound. A row is
// given up only when a lock outlasts the bound, or on an error that is not
// a lock; the log then says why and how long the store waited.
#pragma once
#include <chrono>
#include <string>

#include "common/db/sqlite_database.h"
#include "impl/install/ipc_messages.h"

inline constexpr char kCreateInstallStates[] =
    "CREATE TABLE IF NOT EXISTS install_states(id INTEGER PRIMARY KEY AUTOINCREMENT,package_name varchar(256) "
    "unique,install_state TEXT)";

// How long one store may wait for other connections' locks in all.
inline constexpr std::chrono::milliseconds kInstallStateStoreBound{20000};

// The "db" folder joined with "install_states.db".
std::wstring InstallStatesDbPath();
// Opens it with the install_states table; throws SQLite::Exception.
SqliteConnection OpenInstallStatesDb();
// REPLACE INTO on a connection of its own: one row per pkgname holding the
// message's compact JSON. True when the row is stored; false, logged,
// otherwise (see above).
bool StoreInstallState(const InstallerStateMessage& message, std::chrono::milliseconds bound = kInstallStateStoreBound);
