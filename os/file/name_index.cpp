#include "os/file/name_index.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "os/base/text.h"

namespace fs = std::filesystem;

namespace os::name_index {
namespace {

// Folders indexed at once; beyond it the oldest half is dropped.
constexpr std::size_t kMaxFolders = 256;

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct FolderIndex {
  Stamp stamp;
  std::uint64_t used = 0;
  // When stamp was read (the coarse clock, which no later change's time
  // precedes) and, after changes noted by NoteAddedInRun, when the last of
  // them was done (the fine clock, which no earlier change's time passes).
  timespec checked{};
  bool own_changes = false;
  timespec changed_by{};
  // Set once the folder's time fitted no such window: changes read the
  // stamp again as NoteAdded does.
  bool read_after_changes = false;
  // Lower-case name -> the name on disk.
  std::unordered_map<std::string, std::string> names;
};

struct State {
  std::mutex mutex;
  std::uint64_t clock = 0;
  std::uint64_t reads = 0;
  std::unordered_map<std::string, FolderIndex> folders;  // guarded by mutex
};

State& Global() {
  static State* state = new State;  // never destroyed: used until exit
  return *state;
}

Stamp StampFrom(const struct stat& st) {
  Stamp out;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.size = st.st_size;
  out.mtime = st.st_mtim;
  return out;
}

timespec Now(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return ts;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The folder's stamp is as the index left it but for the layer's own changes
// since (see NoteAddedInRun).
bool OnlyOwnChanges(const FolderIndex& index, const Stamp& now) {
  return index.own_changes && now.dev == index.stamp.dev && now.ino == index.stamp.ino &&
         !Before(now.mtime, index.checked) && !Before(index.changed_by, now.mtime);
}

bool StampOf(const std::string& dir, Stamp& out) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  out = StampFrom(st);
  return true;
}

void Trim(State& state) {
  if (state.folders.size() < kMaxFolders) return;
  std::vector<std::uint64_t> uses;
  uses.reserve(state.folders.size());
  for (const auto& [key, index] : state.folders) uses.push_back(index.used);
  std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
  std::uint64_t median = uses[uses.size() / 2];
  std::erase_if(state.folders, [&](const auto& item) { return item.second.used <= median; });
}

FolderIndex Read(const std::string& dir, const Stamp& stamp) {
  FolderIndex index;
  index.stamp = stamp;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    index.names.emplace(ToLowerA(name), std::move(name));
  }
  return index;
}

// The index of dir answers for name; stamp is dir's as just read.
std::optional<std::string> Lookup(const std::string& dir, const Stamp& stamp, const std::string& name) {
  State& state = Global();
  std::lock_guard lock(state.mutex);
  auto it = state.folders.find(dir);
  if (it == state.folders.end() || !(it->second.stamp == stamp || OnlyOwnChanges(it->second, stamp))) {
    const bool missed = it != state.folders.end() && (it->second.own_changes || it->second.read_after_changes);
    Trim(state);
    it = state.folders.insert_or_assign(dir, Read(dir, stamp)).first;
    it->second.read_after_changes = missed;
    ++state.reads;
  }
  it->second.stamp = stamp;
  it->second.checked = Now(CLOCK_REALTIME_COARSE);
  it->second.own_changes = false;
  it->second.used = ++state.clock;
  auto found = it->second.names.find(ToLowerA(name));
  if (found == it->second.names.end()) return std::nullopt;
  return found->second;
}

// The folder and the name of a host path, as parent_path and filename give
// them, without taking the whole path apart.
struct Split {
  std::string dir;
  std::string_view name;
};
Split SplitHostPath(const fs::path& host_path) {
  const std::string& p = host_path.native();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {std::string(), p};
  std::size_t end = slash;
  while (end > 0 && p[end - 1] == '/') --end;
  return {p.substr(0, end == 0 ? 1 : end), std::string_view(p).substr(slash + 1)};
}

void Add(FolderIndex& index, std::string_view name) { index.names.insert_or_assign(ToLowerA(name), std::string(name)); }

void Remove(FolderIndex& index, std::string_view name) {
  auto entry = index.names.find(ToLowerA(name));
  if (entry != index.names.end() && entry->second == name) index.names.erase(entry);
}

// Applies the layer's own change to the index of dir, if there is one, and
// takes the folder's new stamp (a folder that is gone loses its index), or,
// in a run, the time the change was done by.
template <typename Change>
void Note(const std::string& dir, Change change, bool in_run = false) {
  State& state = Global();
  std::lock_guard lock(state.mutex);
  auto it = state.folders.find(dir);
  if (it == state.folders.end()) return;
  FolderIndex& index = it->second;
  if (in_run && !index.read_after_changes) {
    change(index);
    index.own_changes = true;
    index.changed_by = Now(CLOCK_REALTIME);
    return;
  }
  Stamp stamp;
  if (!StampOf(dir, stamp)) {
    state.folders.erase(it);
    return;
  }
  change(index);
  index.stamp = stamp;
  index.checked = Now(CLOCK_REALTIME_COARSE);
  index.own_changes = false;
}

}  // namespace

std::optional<std::string> Find(const fs::path& dir, const std::string& name) {
  struct stat st {};
  if (::lstat((dir / name).c_str(), &st) == 0) return name;
  Stamp stamp;
  if (!StampOf(dir.native(), stamp)) return std::nullopt;
  return Lookup(dir.native(), stamp, name);
}

std::optional<std::string> FindInFolder(const std::string& dir, const struct stat& dir_stat, const std::string& name) {
  return Lookup(dir, StampFrom(dir_stat), name);
}

void NoteAdded(const fs::path& host_path) {
  const Split at = SplitHostPath(host_path);
  Note(at.dir, [&](FolderIndex& index) { Add(index, at.name); });
}

void NoteAddedInRun(const fs::path& host_path) {
  const Split at = SplitHostPath(host_path);
  Note(
      at.dir, [&](FolderIndex& index) { Add(index, at.name); }, true);
}

void NoteRemoved(const fs::path& host_path) {
  const Split at = SplitHostPath(host_path);
  Note(at.dir, [&](FolderIndex& index) { Remove(index, at.name); });
}

void NoteMoved(const fs::path& from, const fs::path& to) {
  const Split a = SplitHostPath(from), b = SplitHostPath(to);
  if (a.dir != b.dir) {
    NoteRemoved(from);
    NoteAdded(to);
    return;
  }
  Note(a.dir, [&](FolderIndex& index) {
    Remove(index, a.name);
    Add(index, b.name);
  });
}

void ForgetTree(const fs::path& host_path) {
  const std::string& top = host_path.native();
  State& state = Global();
  std::lock_guard lock(state.mutex);
  std::erase_if(state.folders, [&](const auto& item) {
    const std::string& key = item.first;
    return key.size() >= top.size() && key.compare(0, top.size(), top) == 0 &&
           (key.size() == top.size() || key[top.size()] == '/' || (!top.empty() && top.back() == '/'));
  });
}

std::uint64_t FolderReads() {
  State& state = Global();
  std::lock_guard lock(state.mutex);
  return state.reads;
}

}  // namespace os::name_index
