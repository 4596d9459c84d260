// The registry's change stamp: a number that moves on with every change of
// a machine's registry, by any process of the machine, and with nothing
// else. A reader that keeps what it read (a value, or a result computed from
// values) may keep it for as long as the stamp is the one it took before the
// read; a different stamp means "read again".
//
// Storage: an 8-byte counter in <machine root>/registry.stamp, beside the
// database and lasting as it does, mapped shared by every process that uses
// the registry (a shared object of the machine, os/base/security.h). Taking
// the stamp costs a lookup of the current machine root and a memory load,
// not a database query. The counter starts at a random number when the file
// is made, so two machine roots (a test's fresh root after another) do not
// give the same stamps.
//
// Order: a change moves the stamp after it is committed, so a reader that
// took the stamp before reading either read the change or will see the stamp
// move. A writer killed between its commit and the move leaves the stamp
// behind that one change until the next change moves it.
//
// 0 is never a stamp: it means the stamp file could not be made or mapped,
// and a reader keeps nothing then. A process that cannot map the file writes
// without moving the stamp, so the machine's other processes may keep what
// they read until the next change that does.
#pragma once
#include <cstdint>
#include <filesystem>

namespace os {

// The stamp of the current machine root's registry; 0 when there is none.
std::uint64_t RegChangeStamp();

// Moves the stamp of the registry whose database is at db_file on; called
// by the registry once a change is committed.
void BumpRegChangeStamp(const std::filesystem::path& db_file);

}  // namespace os
