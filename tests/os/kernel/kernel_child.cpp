// Helper process for the kernel-object tests. Usage:
//   kernel_child <command> <name> [args...]
// It prints "ready" (plus details) on standard output once it holds what it
// was asked to, then waits for standard input to close before it exits with
// its handles closed. Exit code 0 on success, 1 on a time-out, 2 on failure.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/base/text.h"
#include "os/kernel/kernel.h"

namespace {

void Ready(const std::string& extra = {}) {
  std::printf("ready%s%s\n", extra.empty() ? "" : " ", extra.c_str());
  std::fflush(stdout);
}

void WaitForStdinClose() {
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
}

int WaitResult(os::DWORD r) {
  if (r == os::WAIT_OBJECT_0) return 0;
  if (r == os::WAIT_TIMEOUT) return 1;
  if (r == os::WAIT_ABANDONED) return 3;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string cmd = argv[1];
  std::wstring name = os::Utf8ToWide(argv[2]);
  if (cmd == "hold-mutex") {
    // Creates (or opens) and owns the mutex; prints whether it existed.
    os::HANDLE m = os::CreateMutexW(true, name);
    if (!m) return 2;
    bool existed = os::LastError() == os::ERROR_ALREADY_EXISTS;
    if (existed && os::WaitForSingleObject(m, 10000) != os::WAIT_OBJECT_0) return 1;
    Ready(existed ? "existed" : "created");
    WaitForStdinClose();
    os::ReleaseMutex(m);
    os::CloseHandle(m);
    return 0;
  }
  if (cmd == "open-mutex") {
    // Exit 0 when the mutex exists, 4 when it does not.
    os::HANDLE m = os::OpenMutexW(name);
    if (!m) return os::LastError() == os::ERROR_FILE_NOT_FOUND ? 4 : 2;
    os::CloseHandle(m);
    return 0;
  }
  if (cmd == "write-mapping") {
    // write-mapping <name> <size> <text>
    if (argc < 5) return 2;
    os::HANDLE h = os::CreateFileMappingW(std::strtoull(argv[3], nullptr, 10), name);
    if (!h) return 2;
    void* view = os::MapViewOfFile(h);
    if (!view) return 2;
    std::memcpy(view, argv[4], std::strlen(argv[4]) + 1);
    Ready();
    WaitForStdinClose();
    os::UnmapViewOfFile(view);
    os::CloseHandle(h);
    return 0;
  }
  if (cmd == "read-mapping") {
    // Prints "ready <size> <text>" of an existing mapping.
    os::HANDLE h = os::OpenFileMappingW(name);
    if (!h) return 2;
    auto* view = static_cast<const char*>(os::MapViewOfFile(h));
    if (!view) return 2;
    Ready(std::to_string(os::GetFileMappingSize(h)) + " " + std::string(view));
    os::UnmapViewOfFile(const_cast<char*>(view));
    os::CloseHandle(h);
    return 0;
  }
  if (cmd == "wait-semaphore" || cmd == "wait-event") {
    // wait-<kind> <name> <timeout ms>: opens, says ready, waits.
    if (argc < 4) return 2;
    os::HANDLE h = cmd == "wait-semaphore" ? os::OpenSemaphoreW(name) : os::OpenEventW(name);
    if (!h) return 2;
    Ready();
    int rc = WaitResult(os::WaitForSingleObject(h, static_cast<os::DWORD>(std::strtoul(argv[3], nullptr, 10))));
    os::CloseHandle(h);
    return rc;
  }
  if (cmd == "release-semaphore") {
    os::HANDLE h = os::OpenSemaphoreW(name);
    if (!h) return 2;
    bool ok = os::ReleaseSemaphore(h, 1, nullptr);
    os::CloseHandle(h);
    return ok ? 0 : 2;
  }
  if (cmd == "set-event") {
    os::HANDLE h = os::OpenEventW(name);
    if (!h) return 2;
    bool ok = os::SetEvent(h);
    os::CloseHandle(h);
    return ok ? 0 : 2;
  }
  return 2;
}
