#include "os/file/name_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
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

bool StampOf(const fs::path& dir, Stamp& out) {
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

FolderIndex Read(const fs::path& dir, const Stamp& stamp) {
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
std::optional<std::string> Lookup(const fs::path& dir, const Stamp& stamp, const std::string& name) {
  State& state = Global();
  std::lock_guard lock(state.mutex);
  auto it = state.folders.find(dir.native());
  if (it == state.folders.end() || !(it->second.stamp == stamp)) {
    Trim(state);
    it = state.folders.insert_or_assign(dir.native(), Read(dir, stamp)).first;
    ++state.reads;
  }
  it->second.used = ++state.clock;
  auto found = it->second.names.find(ToLowerA(name));
  if (found == it->second.names.end()) return std::nullopt;
  return found->second;
}

void Add(FolderIndex& index, const fs::path& host_path) {
  std::string name = host_path.filename().string();
  index.names.insert_or_assign(ToLowerA(name), name);
}

void Remove(FolderIndex& index, const fs::path& host_path) {
  std::string name = host_path.filename().string();
  auto entry = index.names.find(ToLowerA(name));
  if (entry != index.names.end() && entry->second == name) index.names.erase(entry);
}

// Applies the layer's own change to the index of dir, if there is one, and
// takes the folder's new stamp; a folder that is gone loses its index.
template <typename Change>
void Note(const fs::path& dir, Change change) {
  State& state = Global();
  std::lock_guard lock(state.mutex);
  auto it = state.folders.find(dir.native());
  if (it == state.folders.end()) return;
  Stamp stamp;
  if (!StampOf(dir, stamp)) {
    state.folders.erase(it);
    return;
  }
  change(it->second);
  it->second.stamp = stamp;
}

}  // namespace

std::optional<std::string> Find(const fs::path& dir, const std::string& name) {
  struct stat st {};
  if (::lstat((dir / name).c_str(), &st) == 0) return name;
  Stamp stamp;
  if (!StampOf(dir, stamp)) return std::nullopt;
  return Lookup(dir, stamp, name);
}

std::optional<std::string> FindInFolder(const fs::path& dir, const struct stat& dir_stat, const std::string& name) {
  return Lookup(dir, StampFrom(dir_stat), name);
}

void NoteAdded(const fs::path& host_path) {
  Note(host_path.parent_path(), [&](FolderIndex& index) { Add(index, host_path); });
}

void NoteRemoved(const fs::path& host_path) {
  Note(host_path.parent_path(), [&](FolderIndex& index) { Remove(index, host_path); });
}

void NoteMoved(const fs::path& from, const fs::path& to) {
  if (from.parent_path() != to.parent_path()) {
    NoteRemoved(from);
    NoteAdded(to);
    return;
  }
  Note(from.parent_path(), [&](FolderIndex& index) {
    Remove(index, from);
    Add(index, to);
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
