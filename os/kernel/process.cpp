/*
 * Starts, opens, waits for, ends and inspects host processes behind Windows-style process handles.
 * Each handle is a ProcessObject that shares a ProcState holding the pid, a pidfd and the end
 * state cached once it is seen. Children started here are also kept by pid in a table of weak
 * pointers, so that OpenProcess of a live child shares the same state, and with it the single
 * reaping. Starting runs ProgramOf, WorkingFolderOf, EnvironmentOf, PrepareChild and LaunchChild
 * in that order on top of posix_spawn. Everything about other processes is read from /proc, and
 * EnumProcesses lists only processes whose environment names this machine root.
 */
#include "os/kernel/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "os/base/machine.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/kernel/cmdline.h"

// The calling process's environment, which EnvironmentOf copies as the base of every child's
// environment.
extern char** environ;

namespace os {
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Small host helpers

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Signals through the pidfd rather than the pid, so the signal reaches the process the descriptor
// was opened for even if its pid number has since been reused.
int PidfdSendSignal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// waitid on a pidfd that also returns the child's resource usage.
int WaitidPidfd(int pidfd, siginfo_t* info, int options, struct rusage* usage) {
  // The raw waitid system call takes a fifth argument for the resource usage, which the library's
  // waitid wrapper does not expose; P_PIDFD selects the process by its pidfd.
  return static_cast<int>(::syscall(SYS_waitid, P_PIDFD, pidfd, info, options, usage));
}

// Clock ticks to 100 ns units, with 100 ticks per second as the fallback when sysconf gives
// nothing usable. At 100 Hz the factor is 10000000 / 100 = 100000, so 250 ticks become 25,000,000
// (2.5 s).
std::uint64_t TicksTo100ns(unsigned long long ticks) {
  static const long hz = [] {
    long v = ::sysconf(_SC_CLK_TCK);
    return v > 0 ? v : 100;
  }();
  return static_cast<std::uint64_t>(ticks) * (10000000ULL / static_cast<std::uint64_t>(hz));
}

// Seconds and microseconds to 100 ns units: tv_sec 2 and tv_usec 500000 give 20,000,000 +
// 5,000,000 = 25,000,000.
std::uint64_t TimevalTo100ns(const struct timeval& tv) {
  return static_cast<std::uint64_t>(tv.tv_sec) * 10000000ULL + static_cast<std::uint64_t>(tv.tv_usec) * 10ULL;
}

// Reads until end of file rather than trusting a size, since /proc files report a size of zero. An
// open failure gives an empty string, and a read error gives what was read before it.
std::string ReadSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // Stops once more than 1 MiB has been gathered, so the result can go past that limit by at
    // most one 4096-byte buffer.
    if (out.size() > (1u << 20)) break;
  }
  ::close(fd);
  return out;
}

// Fields of /proc/<pid>/stat after the command name: index 0 is the state
// (field 3 of the file).
struct ProcStat {
  // '?' stays when the state token is empty; the other fields are in clock ticks as /proc reports
  // them.
  char state = '?';
  long ppid = 0;
  unsigned long long utime = 0, stime = 0, starttime = 0;
};

// The command name in field 2 sits in parentheses and may itself hold spaces or ')', so tokens are
// taken only after the last ')'. Token i is then field i + 3: ppid is f[1] (field 4), utime f[11]
// (field 14), stime f[12] (field 15) and starttime f[19] (field 22), which is why at least 20
// tokens are required.
bool ReadProcStat(long pid, ProcStat* out) {
  std::string s = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close_paren = s.rfind(')');
  if (close_paren == std::string::npos) return false;
  std::istringstream in(s.substr(close_paren + 1));
  std::vector<std::string> f;
  std::string tok;
  while (in >> tok) f.push_back(tok);
  // f[0] = field 3 (state) ... field N is f[N-3].
  if (f.size() < 20) return false;
  out->state = f[0].empty() ? '?' : f[0][0];
  out->ppid = std::strtol(f[1].c_str(), nullptr, 10);
  out->utime = std::strtoull(f[11].c_str(), nullptr, 10);
  out->stime = std::strtoull(f[12].c_str(), nullptr, 10);
  out->starttime = std::strtoull(f[19].c_str(), nullptr, 10);
  return true;
}

// The boot time as a FILETIME value, computed once. The "btime" line of /proc/stat gives seconds
// since the Unix epoch; these are scaled to 100 ns and shifted by the Unix-to-FILETIME epoch
// offset. Without the line, only the offset is returned.
std::uint64_t BootTimeFileTime() {
  static const std::uint64_t boot = []() -> std::uint64_t {
    std::istringstream in(ReadSmallFile("/proc/stat"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("btime ", 0) == 0) {
        unsigned long long secs = std::strtoull(line.c_str() + 6, nullptr, 10);
        return static_cast<std::uint64_t>(secs) * 10000000ULL + 116444736000000000ULL;
      }
    }
    return std::uint64_t{116444736000000000ULL};
  }();
  return boot;
}

// Splits the NUL-separated argument list. "a\0b\0" gives ["a", "b"], because the loop ends once i
// reaches the size; an empty argument in the middle stays as an empty string, and an empty file
// gives no arguments at all.
std::vector<std::string> ReadCmdline(long pid) {
  std::string raw = ReadSmallFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t j = raw.find('\0', i);
    if (j == std::string::npos) j = raw.size();
    args.push_back(raw.substr(i, j - i));
    i = j + 1;
  }
  return args;
}

// The last component of a host path: "/usr/bin/x" gives "x", and a name without a slash comes back
// unchanged.
std::string HostBaseName(const std::string& p) {
  std::size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// O_NONBLOCK keeps the open from hanging on a FIFO, and only a regular file whose first two bytes
// are "#!" counts.
bool StartsWithShebang(const std::string& host_path) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char two[2];
    ok = ::pread(fd, two, 2, 0) == 2 && two[0] == '#' && two[1] == '!';
  }
  ::close(fd);
  return ok;
}

// The host path of the image of a process: the script for a "#!" script run
// by its interpreter, else the program file.
struct ImageInfo {
  std::string path;
  std::string argv0;
};

// The path begins as the /proc exe link target, with the " (deleted)" suffix removed that the
// kernel adds once the file has been unlinked.
ImageInfo ReadImage(long pid) {
  ImageInfo info;
  std::string dir = "/proc/" + std::to_string(pid);
  std::error_code ec;
  fs::path exe = fs::read_symlink(dir + "/exe", ec);
  std::string exe_s = ec ? std::string() : exe.string();
  const std::string deleted = " (deleted)";
  if (exe_s.size() > deleted.size() && exe_s.compare(exe_s.size() - deleted.size(), deleted.size(), deleted) == 0)
    exe_s.resize(exe_s.size() - deleted.size());
  // For a script, arguments 1 and 2 are checked. Ones beginning with '-' are skipped as
  // interpreter options, and the first other argument decides: ["/bin/sh", "/opt/run.sh"] gives
  // "/opt/run.sh" when that file starts with "#!".
  std::vector<std::string> args = ReadCmdline(pid);
  if (!args.empty()) info.argv0 = args[0];
  // An interpreter started by the kernel for a script gets
  // [interpreter, optional argument, script, ...].
  for (std::size_t i = 1; i < args.size() && i <= 2; ++i) {
    const std::string& a = args[i];
    if (a.empty()) break;
    if (a[0] == '-') continue;
    std::string candidate = a[0] == '/' ? a : dir + "/cwd/" + a;
    if (StartsWithShebang(candidate)) {
      // A relative script name is joined to the target of the process's cwd link and normalised,
      // so the result is absolute.
      info.path = a[0] == '/' ? a : (fs::read_symlink(dir + "/cwd", ec) / a).lexically_normal().string();
      return info;
    }
    break;
  }
  // Fallbacks in order: the exe link, then an absolute argv[0], then the short command name, which
  // is not a path; callers check for a leading '/' before mapping the result back.
  if (!exe_s.empty()) {
    info.path = exe_s;
  } else if (!args.empty() && !args[0].empty() && args[0][0] == '/') {
    info.path = args[0];
  } else {
    std::string comm = ReadSmallFile(dir + "/comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
    info.path = comm;
  }
  return info;
}

// The machine root a process with this environment works on, by the rule of
// os::MachineRoot; empty when the environment says nothing at all.
std::string MachineRootOfEnvironment(const std::string& environ_block) {
  // Splits the NUL-separated environment block and keeps the last value of each of the three
  // variables. The check for '=' right after the name keeps "HOMEDIR=x" from matching HOME, while
  // "HOME=" still yields an empty value. An empty block, such as an unreadable environ file,
  // returns an empty string and skips MachineRootFor.
  std::string root_var, xdg, home;
  bool any = false;
  std::size_t i = 0;
  while (i < environ_block.size()) {
    std::size_t j = environ_block.find('\0', i);
    if (j == std::string::npos) j = environ_block.size();
    std::string_view entry(environ_block.data() + i, j - i);
    any = true;
    auto take = [&](std::string_view name, std::string* out) {
      if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
        *out = std::string(entry.substr(name.size() + 1));
    };
    take("KELVARS_MACHINE_ROOT", &root_var);
    take("XDG_DATA_HOME", &xdg);
    take("HOME", &home);
    i = j + 1;
  }
  if (!any) return {};
  fs::path root = MachineRootFor(root_var.c_str(), xdg.c_str(), home.c_str());
  // Normalised and stripped of trailing slashes exactly as ThisMachineRoot does, so the two
  // compare as plain strings: "/m/root/" becomes "/m/root", while "/" stays "/".
  std::string s = root.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string ThisMachineRoot() {
  std::error_code ec;
  // Made absolute and then normalised, matching MachineRootOfEnvironment for the comparison in
  // EnumProcesses.
  std::string s = fs::absolute(MachineRoot(), ec).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// ---------------------------------------------------------------------------
// Process objects

struct ProcState {
  // pid, pidfd, child and creation are set before the state is shared and never change afterwards;
  // the fields below the mutex are guarded by it.
  pid_t pid = 0;
  int pidfd = -1;
  bool child = false;
  std::uint64_t creation = 0;

  std::mutex m;
  // The count of ProcessObjects sharing this state; the one that takes it to zero decides whether
  // a child still needs reaping.
  int open_handles = 0;
  bool reaped = false;  // child: waited for; other: seen ended
  DWORD exit_code = 0;
  // Set by TerminateProcess so that a child killed by SIGKILL reports this code instead of 128 +
  // 9.
  std::optional<DWORD> terminate_code;
  std::uint64_t exit_time = 0;
  // CPU times in 100 ns units; only a reaped child gets them, from waitid's resource usage.
  std::uint64_t kernel = 0, user = 0;

  // A background reaper holds its own reference, so the pidfd stays open until the last handle and
  // the reaper are both done.
  ~ProcState() {
    if (pidfd >= 0) ::close(pidfd);
  }

  // Non-blocking: true once the process has ended (a child is then reaped).
  bool CheckEnded() {
    // The lock is held across the whole check, so two threads cannot both wait for the same child
    // or record its end twice.
    std::lock_guard<std::mutex> lock(m);
    if (reaped) return true;
    if (child) {
      siginfo_t info{};
      struct rusage usage {};
      int r;
      do {
        r = WaitidPidfd(pidfd, &info, WEXITED | WNOHANG, &usage);
      } while (r < 0 && errno == EINTR);
      if (r < 0) {
        // Someone else reaped it (should not happen); treat as ended.
        reaped = true;
        // The exit code and the CPU times keep their zero defaults on this path.
        exit_time = GetSystemTimeAsFileTime();
        return true;
      }
      // With WNOHANG, a si_pid of zero means the child is still running.
      if (info.si_pid == 0) return false;
      reaped = true;
      exit_time = GetSystemTimeAsFileTime();
      kernel = TimevalTo100ns(usage.ru_stime);
      user = TimevalTo100ns(usage.ru_utime);
      // A normal exit gives the child's status. A kill by SIGKILL after TerminateProcess gives the
      // code passed to it. Any other signal gives 128 plus its number, so SIGTERM (15) gives 143.
      if (info.si_code == CLD_EXITED) {
        exit_code = static_cast<DWORD>(info.si_status);
      } else if (terminate_code && info.si_status == SIGKILL) {
        exit_code = *terminate_code;
      } else {
        exit_code = 128u + static_cast<DWORD>(info.si_status);
      }
      return true;
    }
    // Another process cannot be waited for, so a readable pidfd, checked without blocking, is the
    // only sign of its end; its exit code stays 0.
    struct pollfd p {
      pidfd, POLLIN, 0
    };
    if (::poll(&p, 1, 0) > 0) {
      reaped = true;
      exit_time = GetSystemTimeAsFileTime();
      return true;
    }
    return false;
  }
};

// Our children by pid, so that OpenProcess of a child shares its end. Never
// destroyed: background reapers may still use it while the program exits.
struct ChildTable {
  // Weak pointers keep the table from holding states alive; an entry is removed by ForgetChild
  // once its child is reaped.
  std::mutex mutex;
  std::map<pid_t, std::weak_ptr<ProcState>> children;
};
ChildTable& Children() {
  static ChildTable* const table = new ChildTable;
  return *table;
}

// Erases the entry only when it has expired or belongs to this state. If pid 1234 has meanwhile
// been given to a newer child, that child's entry holds another state and survives.
void ForgetChild(pid_t pid, const ProcState* state) {
  std::lock_guard<std::mutex> lock(Children().mutex);
  auto it = Children().children.find(pid);
  if (it == Children().children.end()) return;
  auto sp = it->second.lock();
  if (!sp || sp.get() == state) Children().children.erase(it);
}

// Waits up to timeout_ms for the pidfd to become readable (the process ended).
// True when it did.
bool PollEnded(int pidfd, DWORD timeout_ms) {
  using clock = std::chrono::steady_clock;
  // For INFINITE, poll waits without a limit (-1) and the deadline is never read. Otherwise the
  // time left is recomputed on each pass, clamped to 0 and to INT_MAX, so a timeout of 0 polls
  // once without blocking.
  const bool infinite = timeout_ms == INFINITE;
  auto deadline = clock::now() + std::chrono::milliseconds(infinite ? 0 : timeout_ms);
  for (;;) {
    int wait_ms = -1;
    if (!infinite) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      if (left < 0) left = 0;
      wait_ms = static_cast<int>(std::min<long long>(left, INT_MAX));
    }
    struct pollfd p {
      pidfd, POLLIN, 0
    };
    int r = ::poll(&p, 1, wait_ms);
    if (r > 0) return true;
    if (r == 0) {
      // poll works in whole milliseconds and can return slightly early, so a time-out counts only
      // once the deadline has really passed.
      if (!infinite && clock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

class ProcessObject final : public KernelObject {
 public:
  // Each handle adds one to open_handles; the destructor takes it away again.
  explicit ProcessObject(std::shared_ptr<ProcState> state) : state_(std::move(state)) {
    std::lock_guard<std::mutex> lock(state_->m);
    ++state_->open_handles;
  }
  // Only the last handle to a child has work to do; another process is never reaped here.
  ~ProcessObject() override {
    bool last = false;
    bool reaped = false;
    {
      std::lock_guard<std::mutex> lock(state_->m);
      --state_->open_handles;
      last = state_->open_handles == 0;
      reaped = state_->reaped;
    }
    if (!last || !state_->child) return;
    // Already ended, or found ended now (which also reaps it): only the table entry is left to
    // drop.
    if (reaped || state_->CheckEnded()) {
      ForgetChild(state_->pid, state_.get());
      return;
    }
    // Nobody waits for this child any more: reap it in the background so
    // that it does not stay a zombie.
    try {
      // The thread keeps the state alive through its own shared_ptr. A failure to start it is
      // swallowed, since a destructor must not throw.
      std::thread([st = state_] {
        PollEnded(st->pidfd, INFINITE);
        st->CheckEnded();
        ForgetChild(st->pid, st.get());
      }).detach();
    } catch (...) {
    }
  }

  // Ends as soon as the process is seen ended; a zero timeout never blocks.
  DWORD Wait(DWORD timeout_ms) override {
    if (state_->CheckEnded()) return WAIT_OBJECT_0;
    if (timeout_ms == 0) return WAIT_TIMEOUT;
    if (!PollEnded(state_->pidfd, timeout_ms)) {
      // The process may end just at the deadline, so one last check runs before WAIT_TIMEOUT is
      // reported.
      if (state_->CheckEnded()) return WAIT_OBJECT_0;
      return WAIT_TIMEOUT;
    }
    // The pidfd is readable; this call reaps a child and records its exit code and times.
    state_->CheckEnded();
    return WAIT_OBJECT_0;
  }

  const std::shared_ptr<ProcState>& state() const { return state_; }

 private:
  std::shared_ptr<ProcState> state_;
};

// A handle of any other kind of object casts to null, which callers report as
// ERROR_INVALID_HANDLE.
ProcState* StateOf(HANDLE h) {
  auto* p = dynamic_cast<ProcessObject*>(h);
  return p ? p->state().get() : nullptr;
}

// ---------------------------------------------------------------------------
// Finding the program

bool IsBareName(std::wstring_view p) {
  // No separator and no drive colon: "notepad" is bare, while "C:x" and "dir\x" are not.
  for (wchar_t c : p)
    if (c == L'\\' || c == L'/' || c == L':') return false;
  return true;
}

bool HasExtension(std::wstring_view p) { return !wpath::Extension(p).empty(); }

// 0 when host is a file we may try to run, else a Windows error.
DWORD CheckCandidate(const fs::path& host) {
  // stat follows links. ENOTDIR means a component of the path is a file, so it maps to
  // ERROR_PATH_NOT_FOUND; a folder is refused. Execute permission is not checked here, and
  // posix_spawn reports it later through FromSpawnErrno.
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// Candidate names are the name itself and, when it has no extension, the name plus ".exe". Folders
// are tried in order: the program's own folder, the current folder, the system folder, then each
// non-empty PATH entry. In every folder both names are tried before the next folder, so "tool"
// tries "tool" and then "tool.exe" there.
fs::path SearchBareName(std::wstring_view name) {
  std::vector<std::wstring> names{std::wstring(name)};
  if (!HasExtension(name)) names.push_back(std::wstring(name) + L".exe");
  std::vector<fs::path> dirs;
  std::wstring self = GetModuleFileNameW();
  if (!self.empty()) dirs.push_back(ToHostPath(wpath::Parent(self)));
  std::error_code ec;
  dirs.push_back(fs::current_path(ec));
  dirs.push_back(ToHostPath(GetKnownFolder(KnownFolder::kSystem)));
  if (const char* path_env = std::getenv("PATH")) {
    std::string all = path_env;
    std::size_t i = 0;
    // Running up to i == size also takes the last entry after the final ':'; empty entries such as
    // "a::b" are skipped by the j > i test.
    while (i <= all.size()) {
      std::size_t j = all.find(':', i);
      if (j == std::string::npos) j = all.size();
      if (j > i) dirs.emplace_back(all.substr(i, j - i));
      i = j + 1;
    }
  }
  for (const auto& dir : dirs) {
    if (dir.empty()) continue;
    for (const auto& n : names) {
      // Match the file name without case, as the mapper does.
      fs::path direct = dir / WideToUtf8(n);
      if (CheckCandidate(direct) == ERROR_SUCCESS) return direct;
      // A folder that cannot be listed yields no entries through ec, and the error is cleared
      // before the next name.
      for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (EqualsNoCase(Utf8ToWide(entry.path().filename().string()), n) &&
            CheckCandidate(entry.path()) == ERROR_SUCCESS)
          return entry.path();
      }
      ec.clear();
    }
  }
  return {};
}

// posix_spawn errors as the Windows codes callers expect; any other value goes through ErrnoToWin.
DWORD FromSpawnErrno(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_FORMAT;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case E2BIG:
      return ERROR_INVALID_PARAMETER;
    default:
      return ErrnoToWin(err);
  }
}

// ---------------------------------------------------------------------------
// Starting

enum class StdoutMode { kInherit, kNull, kPipe };

// options must not be null, since Spawn and its helpers dereference it; pipe_write_fd is read only
// in kPipe mode.
struct SpawnRequest {
  std::wstring_view application;
  std::wstring_view command_line;
  const ProcessStartOptions* options = nullptr;
  std::vector<std::pair<std::string, std::string>> extra_env;
  StdoutMode stdout_mode = StdoutMode::kInherit;
  int pipe_write_fd = -1;
};

// Only the records whose init succeeded are destroyed, as the two flags track.
class SpawnResources {
 public:
  ~SpawnResources() {
    if (have_actions_) ::posix_spawn_file_actions_destroy(&actions_);
    if (have_attr_) ::posix_spawnattr_destroy(&attr_);
  }
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool have_actions_ = false;
  bool have_attr_ = false;
};

// The program a request starts (its application, else the command line's
// first argument) as a host path, and the child's arguments (the program
// alone when the command line has none). Empty with *error set when there is
// no program or it cannot be found.
fs::path ProgramOf(const SpawnRequest& req, std::vector<std::wstring>& wargs, DWORD* error) {
  // With no application, the command line's first argument is the program: "tool -v" gives the
  // program "tool" and the arguments ["tool", "-v"]. An application with an empty command line
  // gets argv [application].
  std::wstring program = std::wstring(req.application);
  wargs = CommandLineToArgv(req.command_line);
  if (program.empty()) {
    if (wargs.empty() || wargs[0].empty()) {
      *error = ERROR_INVALID_PARAMETER;
      return {};
    }
    program = wargs[0];
  }
  if (wargs.empty()) wargs.push_back(program);

  // ResolveProgramPath sets the last error; the fallback makes sure an empty result never comes
  // back with ERROR_SUCCESS.
  fs::path host = ResolveProgramPath(program);
  if (host.empty()) {
    *error = LastError();
    if (*error == ERROR_SUCCESS) *error = ERROR_FILE_NOT_FOUND;
  }
  return host;
}

// The host folder the child starts in, left empty for the caller's own.
// False with ERROR_DIRECTORY when the options name one that is no folder.
bool WorkingFolderOf(const ProcessStartOptions& opt, std::string& workdir, DWORD* error) {
  // An empty working_dir leaves workdir empty, and PrepareChild then adds no folder change.
  if (opt.working_dir.empty()) return true;
  fs::path wd = ToHostPath(opt.working_dir);
  std::error_code ec;
  if (wd.empty() || !fs::is_directory(wd, ec)) {
    *error = ERROR_DIRECTORY;
    return false;
  }
  workdir = fs::absolute(wd, ec).string();
  return true;
}

// The child's environment as "NAME=value" entries: the caller's, with the
// machine root, the options' variables and the request's own set over it (a
// later setting of a name wins).
std::vector<std::string> EnvironmentOf(const SpawnRequest& req) {
  // The machine root goes in first, so the options' variables and then extra_env can override it.
  // A caller's variable whose name appears among the overrides is dropped, and an entry without
  // '=' is compared by its whole text.
  std::vector<std::pair<std::string, std::string>> overrides;
  {
    std::error_code ec;
    fs::path root = fs::absolute(MachineRoot(), ec);
    overrides.emplace_back("KELVARS_MACHINE_ROOT", root.string());
  }
  for (const auto& kv : req.options->environment) overrides.push_back(kv);
  for (const auto& kv : req.extra_env) overrides.push_back(kv);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& kv) { return kv.first == name; });
    if (!replaced) env.emplace_back(entry);
  }
  // Later overrides win.
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < overrides.size(); ++j)
      if (overrides[j].first == overrides[i].first) later = true;
    if (!later) env.push_back(overrides[i].first + "=" + overrides[i].second);
  }
  return env;
}

// The null-terminated array of the strings, as posix_spawn takes it.
std::vector<char*> CStringArray(std::vector<std::string>& strings) {
  // The pointers point into the strings, so the strings must outlive the spawn and stay unchanged;
  // they are taken by non-const reference because data() must be writable.
  std::vector<char*> array;
  array.reserve(strings.size() + 1);
  for (auto& s : strings) array.push_back(s.data());
  array.push_back(nullptr);
  return array;
}

// The child's standard streams, folder, signal state and process group.
// ERROR_SUCCESS, or ERROR_NOT_ENOUGH_MEMORY when the spawn records cannot
// be made.
DWORD PrepareChild(const SpawnRequest& req, const std::string& workdir, SpawnResources& res) {
  // Both flags are set even when one init fails, so SpawnResources destroys only what was really
  // made.
  res.have_actions_ = ::posix_spawn_file_actions_init(&res.actions_) == 0;
  res.have_attr_ = ::posix_spawnattr_init(&res.attr_) == 0;
  if (!res.have_actions_ || !res.have_attr_) return ERROR_NOT_ENOUGH_MEMORY;

  // stdin is inherited only when the options allow it and stdout is inherited too, so a captured
  // command always reads /dev/null.
  bool inherit = req.options->inherit_stdio && req.stdout_mode == StdoutMode::kInherit;
  if (!inherit) ::posix_spawn_file_actions_addopen(&res.actions_, 0, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on the copy, so the pipe made with O_CLOEXEC still reaches the child
  // on 1 and 2, while the original descriptor closes at exec.
  if (req.stdout_mode == StdoutMode::kPipe) {
    ::posix_spawn_file_actions_adddup2(&res.actions_, req.pipe_write_fd, 1);
    ::posix_spawn_file_actions_adddup2(&res.actions_, req.pipe_write_fd, 2);
  } else if (!inherit) {
    ::posix_spawn_file_actions_addopen(&res.actions_, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&res.actions_, 1, 2);
  }
  // The change of folder happens in the child before exec, which is why Spawn passes the program
  // as an absolute path.
  if (!workdir.empty()) ::posix_spawn_file_actions_addchdir_np(&res.actions_, workdir.c_str());

  // An empty mask and the default action for every signal keep the child from inheriting this
  // process's blocked or ignored signals. Process group 0 makes the child lead a new group whose
  // id is its pid, which TerminateProcess relies on.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&res.attr_, &none);
  ::posix_spawnattr_setsigdefault(&res.attr_, &all);
  ::posix_spawnattr_setpgroup(&res.attr_, 0);
  ::posix_spawnattr_setflags(&res.attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  return ERROR_SUCCESS;
}

// Starts the program (an absolute host path) and enters the child in the
// table of children; null with *error set when it cannot be started or
// followed.
std::shared_ptr<ProcState> LaunchChild(const std::string& program, SpawnResources& res, std::vector<std::string>& args,
                                       std::vector<std::string>& env, DWORD* error) {
  std::vector<char*> argv = CStringArray(args);
  std::vector<char*> envp = CStringArray(env);
  auto state = std::make_shared<ProcState>();
  state->child = true;
  pid_t pid = 0;
  // Hold the table lock so that a background reaper of an earlier child
  // with a reused pid cannot remove the new entry.
  std::lock_guard<std::mutex> lock(Children().mutex);
  int rc = ::posix_spawn(&pid, program.c_str(), &res.actions_, &res.attr_, argv.data(), envp.data());
  if (rc != 0) {
    *error = FromSpawnErrno(rc);
    return nullptr;
  }
  state->pid = pid;
  state->creation = GetSystemTimeAsFileTime();
  // The child has not been waited for, so its pid cannot have been reused yet, and the pidfd is
  // sure to refer to this child.
  state->pidfd = PidfdOpen(pid);
  if (state->pidfd < 0) {
    // Cannot follow the child: end it rather than leave it unmanaged.
    ::kill(pid, SIGKILL);
    // Reaping right after the kill leaves no zombie behind for a child that cannot be followed.
    int status = 0;
    ::waitpid(pid, &status, 0);
    *error = ErrnoToWin(errno);
    return nullptr;
  }
  // Stored as a weak pointer; the returned shared_ptr is what keeps the state alive.
  Children().children[pid] = state;
  return state;
}

// The program and folder are checked before any spawn record is made, so a bad request fails early
// with *error set and returns null.
std::shared_ptr<ProcState> Spawn(const SpawnRequest& req, DWORD* error) {
  *error = ERROR_SUCCESS;
  std::vector<std::wstring> wargs;
  const fs::path host = ProgramOf(req, wargs, error);
  if (host.empty()) return nullptr;
  std::string workdir;
  if (!WorkingFolderOf(*req.options, workdir, error)) return nullptr;

  // argv and environment as UTF-8.
  std::vector<std::string> args;
  args.reserve(wargs.size());
  for (const auto& a : wargs) args.push_back(WideToUtf8(a));
  std::vector<std::string> env = EnvironmentOf(req);

  SpawnResources res;
  *error = PrepareChild(req, workdir, res);
  if (*error != ERROR_SUCCESS) return nullptr;
  // Absolute: the child changes its folder before the program is loaded.
  std::error_code ec;
  return LaunchChild(fs::absolute(host, ec).string(), res, args, env, error);
}

// The new handle takes one reference to the state; the process id is written only when the start
// succeeds.
HANDLE StartProcess(const SpawnRequest& req, DWORD* process_id) noexcept {
  try {
    DWORD error = ERROR_SUCCESS;
    auto state = Spawn(req, &error);
    if (!state) {
      SetLastError(error);
      return nullptr;
    }
    if (process_id) *process_id = static_cast<DWORD>(state->pid);
    SetLastError(ERROR_SUCCESS);
    return new ProcessObject(std::move(state));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_INTERNAL_ERROR);
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

fs::path ResolveProgramPath(std::wstring_view program) noexcept {
  // A bare name is searched for with SearchBareName; any other name is mapped to a host path and
  // checked where it is.
  try {
    if (program.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return {};
    }
    if (IsBareName(program)) {
      fs::path found = SearchBareName(program);
      SetLastError(found.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
      return found;
    }
    fs::path host = ToHostPath(program);
    if (host.empty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return {};
    }
    DWORD err = CheckCandidate(host);
    // A missing file without an extension is tried again with ".exe": "C:\Tools\run" falls back to
    // "C:\Tools\run.exe".
    if (err == ERROR_FILE_NOT_FOUND && !HasExtension(program)) {
      fs::path with_exe = ToHostPath(std::wstring(program) + L".exe");
      if (!with_exe.empty() && CheckCandidate(with_exe) == ERROR_SUCCESS) {
        host = with_exe;
        err = ERROR_SUCCESS;
      }
    }
    // A missing file whose parent is not a folder reports ERROR_PATH_NOT_FOUND, like Windows,
    // rather than ERROR_FILE_NOT_FOUND.
    if (err == ERROR_FILE_NOT_FOUND) {
      std::error_code ec;
      fs::path parent = host.parent_path();
      if (!parent.empty() && !fs::is_directory(parent, ec)) err = ERROR_PATH_NOT_FOUND;
    }
    SetLastError(err);
    if (err != ERROR_SUCCESS) return {};
    return host;
  } catch (...) {
    SetLastError(ERROR_INTERNAL_ERROR);
    return {};
  }
}

HANDLE CreateProcessW(std::wstring_view application, std::wstring_view command_line, const ProcessStartOptions& options,
                      DWORD* process_id) noexcept {
  SpawnRequest req;
  req.application = application;
  req.command_line = command_line;
  req.options = &options;
  return StartProcess(req, process_id);
}

HANDLE CreateProcessUnelevatedW(std::wstring_view application, std::wstring_view command_line,
                                const ProcessStartOptions& options, DWORD* process_id) noexcept {
  SpawnRequest req;
  req.application = application;
  req.command_line = command_line;
  req.options = &options;
  try {
    // extra_env comes last in EnvironmentOf, so this "0" overrides any value the caller or the
    // options carry.
    req.extra_env.emplace_back("KELVARS_ELEVATED", "0");
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return StartProcess(req, process_id);
}

HANDLE OpenProcess(DWORD /*desired_access*/, bool /*inherit*/, DWORD process_id) noexcept {
  try {
    if (process_id == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    {
      // A live child of ours shares its existing state, so both handles see the same end and exit
      // code and only one side reaps it. The state's own lock is taken inside CheckEnded while the
      // table lock is held.
      std::lock_guard<std::mutex> lock(Children().mutex);
      auto it = Children().children.find(static_cast<pid_t>(process_id));
      if (it != Children().children.end()) {
        if (auto sp = it->second.lock()) {
          if (!sp->CheckEnded()) return new ProcessObject(std::move(sp));
        }
      }
    }
    ProcStat st;
    // Processes that are zombies or dead, and ones whose stat cannot be read, are refused like a
    // pid that does not exist.
    if (!ReadProcStat(static_cast<long>(process_id), &st) || st.state == 'Z' || st.state == 'X') {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    int fd = PidfdOpen(static_cast<pid_t>(process_id));
    if (fd < 0) {
      SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ErrnoToWin(errno));
      return nullptr;
    }
    auto state = std::make_shared<ProcState>();
    state->pid = static_cast<pid_t>(process_id);
    state->pidfd = fd;
    state->child = false;
    // The creation time is the boot time plus the start ticks: starttime 12345 at 100 Hz is 123.45
    // s after boot, adding 1,234,500,000.
    state->creation = BootTimeFileTime() + TicksTo100ns(st.starttime);
    SetLastError(ERROR_SUCCESS);
    return new ProcessObject(std::move(state));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

DWORD GetProcessId(HANDLE process) noexcept {
  ProcState* st = StateOf(process);
  if (!st) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(st->pid);
}

// Null both for a bad handle, with the last error set, and for a running process, without it; a
// process that is not a child always reads 0 once it has ended.
std::optional<DWORD> GetProcessExitStatus(HANDLE process) noexcept {
  ProcState* st = StateOf(process);
  if (!st) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  if (!st->CheckEnded()) return std::nullopt;
  std::lock_guard<std::mutex> lock(st->m);
  return st->exit_code;
}

bool GetExitCodeProcess(HANDLE process, DWORD* exit_code) noexcept {
  ProcState* st = StateOf(process);
  if (!st || !exit_code) {
    SetLastError(st ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return false;
  }
  std::optional<DWORD> status = GetProcessExitStatus(process);
  *exit_code = status ? *status : STILL_ACTIVE;
  return true;
}

bool TerminateProcess(HANDLE process, DWORD exit_code) noexcept {
  ProcState* st = StateOf(process);
  if (!st) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (st->CheckEnded()) return true;
  std::lock_guard<std::mutex> lock(st->m);
  // Checked again under the lock, since another thread may have reaped the child after CheckEnded
  // returned.
  if (st->reaped) return true;
  if (st->child) {
    // Recorded before the kill, so the CheckEnded that reaps the child maps its SIGKILL death to
    // this code.
    st->terminate_code = exit_code;
    // The child leads its own process group (unless it left it); end the
    // helpers it started with it. Its pid stays reserved until we reap it.
    if (::getpgid(st->pid) == st->pid) ::kill(-st->pid, SIGKILL);
  }
  // ESRCH means the process is gone already, which counts as success. The call returns without
  // waiting for the end.
  if (PidfdSendSignal(st->pidfd, SIGKILL) != 0 && errno != ESRCH) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool GetProcessTimes(HANDLE process, std::uint64_t* creation, std::uint64_t* exit, std::uint64_t* kernel,
                     std::uint64_t* user) noexcept {
  ProcState* st = StateOf(process);
  if (!st) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // An ended child reports the recorded exit time and resource-usage times. An ended process that
  // is not a child has no such record and gets ERROR_ACCESS_DENIED. A running one has its times
  // read from /proc, with an exit time of 0.
  bool ended = st->CheckEnded();
  std::uint64_t c = st->creation, e = 0, k = 0, u = 0;
  if (ended) {
    std::lock_guard<std::mutex> lock(st->m);
    e = st->exit_time;
    k = st->kernel;
    u = st->user;
    if (!st->child) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  } else {
    ProcStat ps;
    if (!ReadProcStat(st->pid, &ps)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    k = TicksTo100ns(ps.stime);
    u = TicksTo100ns(ps.utime);
  }
  if (creation) *creation = c;
  if (exit) *exit = e;
  if (kernel) *kernel = k;
  if (user) *user = u;
  return true;
}

bool GetSystemTimes(std::uint64_t* idle, std::uint64_t* kernel, std::uint64_t* user) noexcept {
  try {
    // The first line of /proc/stat, labelled "cpu", sums all CPUs; values missing at its end read
    // as 0.
    std::istringstream in(ReadSmallFile("/proc/stat"));
    std::string label;
    unsigned long long v[8] = {};
    if (!(in >> label) || label != "cpu") {
      SetLastError(ERROR_NOT_SUPPORTED);
      return false;
    }
    for (auto& x : v) in >> x;
    // user nice system idle iowait irq softirq steal
    unsigned long long id = v[3] + v[4];
    if (idle) *idle = TicksTo100ns(id);
    if (kernel) *kernel = TicksTo100ns(v[2] + v[5] + v[6] + v[7] + id);
    if (user) *user = TicksTo100ns(v[0] + v[1]);
    return true;
  } catch (...) {
    SetLastError(ERROR_INTERNAL_ERROR);
    return false;
  }
}

std::uint64_t GetProcessPrivateKB(HANDLE process) noexcept {
  ProcState* st = StateOf(process);
  if (!st) return 0;
  try {
    // The private memory is the anonymous resident memory plus swap, in kB: "RssAnon: 2048 kB" and
    // "VmSwap: 512 kB" give 2560. A bad handle or an unreadable file gives 0.
    std::istringstream in(ReadSmallFile("/proc/" + std::to_string(st->pid) + "/status"));
    std::string line;
    std::uint64_t kb = 0;
    while (std::getline(in, line)) {
      if (line.rfind("RssAnon:", 0) == 0 || line.rfind("VmSwap:", 0) == 0)
        kb += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return kb;
  } catch (...) {
    return 0;
  }
}

std::wstring GetProcessImagePath(HANDLE process) noexcept {
  ProcState* st = StateOf(process);
  if (!st) return {};
  try {
    ImageInfo info = ReadImage(st->pid);
    // Only an absolute host path maps back to a Windows path; the command-name fallback of
    // ReadImage gives an empty result.
    if (info.path.empty() || info.path[0] != '/') return {};
    return FromHostPath(info.path);
  } catch (...) {
    return {};
  }
}

std::vector<ProcessEntry> EnumProcesses() noexcept {
  std::vector<ProcessEntry> out;
  try {
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    std::vector<long> pids;
    while (struct dirent* e = ::readdir(d)) {
      char* end = nullptr;
      long pid = std::strtol(e->d_name, &end, 10);
      if (pid > 0 && end && *end == '\0') pids.push_back(pid);
    }
    ::closedir(d);
    // Only the all-digit entries of /proc are process ids, and they are listed in ascending order.
    std::sort(pids.begin(), pids.end());
    const std::string root = ThisMachineRoot();
    const long self = static_cast<long>(::getpid());
    for (long pid : pids) {
      ProcStat st;
      if (!ReadProcStat(pid, &st) || st.state == 'Z' || st.state == 'X') continue;
      // This process is always listed. For the others, an unreadable environment yields an empty
      // root, which drops the process unless this process's root is empty too.
      if (pid != self && MachineRootOfEnvironment(ReadSmallFile("/proc/" + std::to_string(pid) + "/environ")) != root)
        continue;
      ImageInfo img = ReadImage(pid);
      ProcessEntry pe;
      pe.process_id = static_cast<DWORD>(pid);
      pe.parent_process_id = static_cast<DWORD>(st.ppid);
      pe.image_name = Utf8ToWide(HostBaseName(img.path));
      // The image name comes from the image path, while argv0_name splits at either separator:
      // "C:\Apps\tool.exe" gives "tool.exe".
      pe.image_path = !img.path.empty() && img.path[0] == '/' ? FromHostPath(img.path) : std::wstring();
      // argv[0] may be a Windows path (our children) or a host path.
      std::wstring a0 = Utf8ToWide(img.argv0);
      std::size_t cut = a0.find_last_of(L"\\/");
      pe.argv0_name = cut == std::wstring::npos ? a0 : a0.substr(cut + 1);
      out.push_back(std::move(pe));
    }
  } catch (...) {
  }
  return out;
}

// Matches either the image name or argv[0]'s name, without case; an empty name matches nothing.
std::vector<ProcessEntry> FindProcessesByName(std::wstring_view name) noexcept {
  std::vector<ProcessEntry> out;
  if (name.empty()) return out;
  try {
    for (auto& pe : EnumProcesses()) {
      if (EqualsNoCase(pe.image_name, name) || EqualsNoCase(pe.argv0_name, name)) out.push_back(std::move(pe));
    }
  } catch (...) {
  }
  return out;
}

// Both pipe ends are close-on-exec, so only the child's copies on 1 and 2 survive exec. The write
// end is closed here right after Spawn, so that end of file arrives once the child and whatever it
// started close their copies.
CommandCapture RunCommandCapture(std::wstring_view command_line, DWORD timeout_ms, std::size_t max_output,
                                 const ProcessStartOptions& options) noexcept {
  CommandCapture result;
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.start_error = SetLastErrorFromErrno();
    return result;
  }
  try {
    SpawnRequest req;
    req.command_line = command_line;
    req.options = &options;
    req.stdout_mode = StdoutMode::kPipe;
    req.pipe_write_fd = fds[1];
    DWORD error = ERROR_SUCCESS;
    auto state = Spawn(req, &error);
    ::close(fds[1]);
    fds[1] = -1;
    if (!state) {
      ::close(fds[0]);
      result.start_error = error;
      SetLastError(error);
      return result;
    }
    // A handle on the stack: its destructor reaps the child or hands it to a background reaper on
    // every return after this point.
    ProcessObject proc(state);
    result.started = true;
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    char buf[65536];
    auto drain = [&]() -> bool {  // false at end of file
      for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
          // Output past max_output is read and dropped, so the child never stalls on a full pipe.
          // With max_output 100, 90 bytes kept and 30 read, 10 are taken and truncated is set.
          std::size_t room = max_output > result.output.size() ? max_output - result.output.size() : 0;
          std::size_t take = std::min<std::size_t>(room, static_cast<std::size_t>(n));
          result.output.append(buf, take);
          if (take < static_cast<std::size_t>(n)) result.truncated = true;
          continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        // Any read error other than EAGAIN is treated like end of file and stops further reads.
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
    };

    using clock = std::chrono::steady_clock;
    const bool infinite = timeout_ms == INFINITE;
    auto deadline = clock::now() + std::chrono::milliseconds(infinite ? 0 : timeout_ms);
    bool pipe_open = true;
    bool ended = false;
    while (!ended) {
      int wait_ms = -1;
      if (!infinite) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        // The deadline passed with the process still running: the loop ends with ended false,
        // which marks a time-out.
        if (left <= 0) break;
        wait_ms = static_cast<int>(std::min<long long>(left, INT_MAX));
      }
      // Once the pipe is done its slot holds -1, which poll ignores.
      struct pollfd p[2] = {{state->pidfd, POLLIN, 0}, {pipe_open ? fds[0] : -1, POLLIN, 0}};
      int r = ::poll(p, 2, wait_ms);
      if (r < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (pipe_open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) pipe_open = drain();
      // The loop ends when the process ends, even if the pipe is still open.
      if (p[0].revents & POLLIN) ended = true;
    }
    if (!ended) {
      result.timed_out = true;
      // A timed-out command is ended with exit code 1, and its end is awaited for up to 10 s;
      // result.exit_code is left unset.
      TerminateProcess(&proc, 1);
      PollEnded(state->pidfd, 10000);
    }
    // Whatever the command wrote before it ended is in the pipe now; helpers
    // it left behind may keep the pipe open, so do not wait for its end.
    if (pipe_open) drain();
    ::close(fds[0]);
    fds[0] = -1;
    // Reaps the child and records its exit code before the handle is released.
    state->CheckEnded();
    if (!result.timed_out) {
      std::lock_guard<std::mutex> lock(state->m);
      result.exit_code = state->exit_code;
    }
    SetLastError(result.timed_out ? ERROR_TIMEOUT : ERROR_SUCCESS);
    return result;
  } catch (...) {
    // Each end is set to -1 once closed, so nothing is closed twice here.
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
    result.start_error = ERROR_NOT_ENOUGH_MEMORY;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return result;
  }
}

}  // namespace os
