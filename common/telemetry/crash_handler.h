// Crash logging: one log line for what really ends the process, a fatal
// signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or std::terminate, and
// nothing for exceptions the program catches. The line is
// "Crash!!!, exception code: {}, exception address: {}" in the installer
// log's format; the process then ends the way it would have without the
// handler. The line is built in a fixed buffer and written with one write
// to the log file opened beforehand: no allocation, no lock (not the
// logger's, which the faulting thread or another may hold), no time zone
// lookup (the offset is taken at installation), so it is safe inside the
// signal handler; of threads faulting together only the first writes.
#pragma once

// Installs the handlers; the logger must be running (its file receives the
// line directly, as the log writer thread may be the one that crashed).
// Later calls do nothing.
void InstallCrashHandler();
