// Programs started directly (not through the shell) and waited for: an
// un-elevated start, and regsvr32. Never throws.
#pragma once
#include <cstdint>
#include <string>

// Starts exe un-elevated (see os::CreateProcessUnelevatedW: the child runs
// with KELVARS_ELEVATED=0) with the command line "\"exe\" arguments", waits
// up to 5000 ms and stores the exit code (259 while it still runs) through
// exit_code when given. 0 when it started, ERROR_FILE_NOT_FOUND (2) when exe
// does not exist, else the start error.
std::uint32_t RunUnelevatedAndWait(const std::wstring& exe, const std::wstring& arguments, std::uint32_t* exit_code);

// Runs "regsvr32 /s \"path\"" hidden and waits up to timeout_ms (default:
// no limit; a registration still running then is left to run). This machine
// has no COM registry: "regsvr32" is whatever program the machine provides
// under that name (the machine's C:\Windows\System32, or the host PATH).
// Its exit code, or 0xFFFFFFFF when there is none or it did not start.
std::uint32_t RunRegsvr32(const std::wstring& path, std::uint32_t timeout_ms = 0xFFFFFFFFu);
