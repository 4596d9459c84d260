// Crash logging: one log line for what really ends the process, a fatal
// signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or std::terminate, and
// nothing for exceptions the program catches. The line is
// "Crash!!!, exception code: {}, exception address: {}" in the installer
// log's format; the process then ends the way it would have without the
// handler.
#pragma once

// Installs the handlers; the logger must be running (its file receives the
// line directly, as the log writer thread may be the one that crashed).
// Later calls do nothing.
void InstallCrashHandler();
