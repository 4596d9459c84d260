#include "os/registry/change_stamp.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "os/base/machine.h"
#include "os/base/security.h"

namespace os {
namespace {

constexpr char kStampFile[] = "registry.stamp";
constexpr std::size_t kStampSize = sizeof(std::uint64_t);

// The mapped counters, one per stamp file this process has used; kept for
// the life of the process (a page of address space each).
std::mutex g_mutex;
std::map<std::string, std::uint64_t*>& Counters() {
  static auto* counters = new std::map<std::string, std::uint64_t*>();
  return *counters;
}

std::uint64_t RandomStart() {
  std::random_device device;
  std::uint64_t value = 0;
  while (value == 0) value = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  return value;
}

// Maps the counter of a stamp file, making the file when it is missing;
// null when that fails (nothing is kept then, so a later call tries again).
std::uint64_t* MapCounter(const std::filesystem::path& file) {
  const int fd = OpenSharedObjectFile(file, true);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Growing a file that another process has just grown changes nothing, so
  // racing makers agree on one counter.
  if (::fstat(fd, &st) != 0 || (st.st_size < static_cast<off_t>(kStampSize) && ::ftruncate(fd, kStampSize) != 0)) {
    ::close(fd);
    return nullptr;
  }
  void* view = ::mmap(nullptr, kStampSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (view == MAP_FAILED) return nullptr;
  auto* counter = static_cast<std::uint64_t*>(view);
  std::uint64_t zero = 0;
  std::atomic_ref<std::uint64_t>(*counter).compare_exchange_strong(zero, RandomStart());
  return counter;
}

std::uint64_t* CounterOf(const std::filesystem::path& file) {
  std::lock_guard lock(g_mutex);
  auto it = Counters().find(file.native());
  if (it != Counters().end()) return it->second;
  std::uint64_t* counter = MapCounter(file);
  if (counter) Counters().emplace(file.native(), counter);
  return counter;
}

// The environment that names the machine root (MachineRootFor), as it was
// when the root's counter was last looked up: while it stays the same, so
// does the counter, and a stamp costs three environment look-ups.
struct LastRoot {
  std::string values[3];
  bool set[3] = {};
  std::uint64_t* counter = nullptr;
};
LastRoot& Last() {  // guarded by g_mutex
  static auto* last = new LastRoot();
  return *last;
}

}  // namespace

std::uint64_t RegChangeStamp() {
  const char* env[3] = {std::getenv("KELVARS_MACHINE_ROOT"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME")};
  auto same = [&](const LastRoot& last) {
    for (int i = 0; i < 3; ++i)
      if (last.set[i] != (env[i] != nullptr) || (env[i] && last.values[i] != env[i])) return false;
    return true;
  };
  std::uint64_t* counter = nullptr;
  {
    std::lock_guard lock(g_mutex);
    if (Last().counter && same(Last())) counter = Last().counter;
  }
  if (!counter) {
    counter = CounterOf(MachineRoot() / kStampFile);
    if (!counter) return 0;
    std::lock_guard lock(g_mutex);
    LastRoot& last = Last();
    for (int i = 0; i < 3; ++i) {
      last.set[i] = env[i] != nullptr;
      last.values[i] = env[i] ? env[i] : "";
    }
    last.counter = counter;
  }
  return std::atomic_ref<std::uint64_t>(*counter).load();
}

void BumpRegChangeStamp(const std::filesystem::path& db_file) {
  std::uint64_t* counter = CounterOf(db_file.parent_path() / kStampFile);
  if (!counter) return;
  // 0 is not a stamp: a counter that wraps steps over it.
  if (std::atomic_ref<std::uint64_t>(*counter).fetch_add(1) + 1 == 0)
    std::atomic_ref<std::uint64_t>(*counter).fetch_add(1);
}

}  // namespace os
