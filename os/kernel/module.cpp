#include "os/kernel/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"

namespace os {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OS_MODULE_NO_DEEPBIND 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define OS_MODULE_NO_DEEPBIND 1
#endif
#endif

enum class ModuleKind { kProgram, kBuiltIn, kLibrary };

// One entry of the table; a handle is the entry's address.
struct Module {
  ModuleKind kind = ModuleKind::kProgram;
  // A built-in's name as looked up (BuiltInName); a library's Windows path.
  std::wstring name;
  std::span<const ModuleEntry> entries;  // a built-in's entry points
  void (*on_load)() = nullptr;           // run on each load of a built-in
  bool loaded = false;                   // a built-in loaded at least once
  void* library = nullptr;               // a library's dlopen handle
};

struct Table {
  std::mutex mutex;
  Module program;
  std::vector<std::unique_ptr<Module>> built_ins;
  std::set<Module*> libraries;
  std::set<std::string, std::less<>> hidden;
};

// Never destroyed: threads and destructors that run while the process ends
// may still look entries up.
Table& ModuleTable() {
  static Table& table = *new Table;
  return table;
}

// The entry of a handle the table gave out, else null. Under the mutex.
Module* Find(Table& t, HMODULE handle) {
  if (handle == nullptr) return nullptr;
  if (handle == &t.program) return &t.program;
  for (auto& m : t.built_ins)
    if (handle == m.get()) return m.get();
  auto* m = static_cast<Module*>(handle);
  return t.libraries.count(m) ? m : nullptr;
}

// The name a built-in is known by: lower case, without folder and ".dll".
std::wstring BuiltInName(std::wstring_view name) {
  std::wstring n = ToLowerW(name);
  if (const auto slash = n.find_last_of(L"\\/"); slash != std::wstring::npos) n.erase(0, slash + 1);
  if (n.size() > 4 && n.ends_with(L".dll")) n.resize(n.size() - 4);
  return n;
}

Module* FindBuiltIn(Table& t, std::wstring_view name) {
  const std::wstring n = BuiltInName(name);
  for (auto& m : t.built_ins)
    if (m->name == n) return m.get();
  return nullptr;
}

// The sanitizers' runtimes cannot work with RTLD_DEEPBIND (a library bound
// to its own symbols first misses their interceptors, and they abort on
// it); there, RTLD_LOCAL alone keeps the library's symbols to itself.
int LoadFlags() {
  int flags = RTLD_NOW | RTLD_LOCAL;
#ifndef OS_MODULE_NO_DEEPBIND
  flags |= RTLD_DEEPBIND;
#endif
  return flags;
}

bool Trusted(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & S_IWOTH) == 0;
}

// The file each loaded object came from, by its dlopen handle.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};
std::map<void*, FileId>& LoadedFiles() {
  static auto& files = *new std::map<void*, FileId>;
  return files;
}
std::mutex& LoadedFilesMutex() {
  static auto& mutex = *new std::mutex;
  return mutex;
}

// dlopen of an open, checked file through its descriptor's name. The loader
// knows an object by the name it was opened under, and descriptor numbers
// are reused: a name under which another file is loaded already would give
// that file back. Such a name is skipped (an extra separator makes another
// name of the same descriptor).
void* OpenByDescriptor(int fd, const struct stat& st) {
  const FileId id{st.st_dev, st.st_ino};
  std::lock_guard lock(LoadedFilesMutex());
  std::string by_fd = "/proc/self/fd/";
  for (int attempt = 0; attempt < 64; ++attempt, by_fd += '/') {
    const std::string name = by_fd + std::to_string(fd);
    if (void* loaded = ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      const auto known = LoadedFiles().find(loaded);
      const bool same = known != LoadedFiles().end() && known->second == id;
      ::dlclose(loaded);
      if (!same) continue;
    }
    void* library = ::dlopen(name.c_str(), LoadFlags());
    if (library) LoadedFiles()[library] = id;
    return library;
  }
  return nullptr;
}

// dlopen of the file at the Windows path, by the rules of the header; null
// with the last error set.
void* OpenLibrary(std::wstring_view path) {
  if (!wpath::IsAbsolute(path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::filesystem::path host = ToHostPath(path);
  if (host.empty() || !host.is_absolute()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : errno == ENOENT ? ERROR_MOD_NOT_FOUND : ErrnoToWin(errno));
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !Trusted(st)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  void* library = OpenByDescriptor(fd, st);
  ::close(fd);
  if (library == nullptr) SetLastError(ERROR_BAD_EXE_FORMAT);
  return library;
}

}  // namespace

HMODULE LoadLibraryW(const wchar_t* name) noexcept { return LoadLibraryExW(name ? name : L"", nullptr, 0); }

HMODULE LoadLibraryExW(std::wstring_view name, void* reserved, DWORD flags) noexcept {
  (void)reserved;
  (void)flags;
  try {
    Table& t = ModuleTable();
    void (*on_load)() = nullptr;
    Module* built_in = nullptr;
    {
      std::lock_guard lock(t.mutex);
      built_in = FindBuiltIn(t, name);
      if (built_in) {
        built_in->loaded = true;
        on_load = built_in->on_load;
      }
    }
    if (built_in) {
      // Outside the lock: what a built-in sets up may load modules itself.
      if (on_load) on_load();
      SetLastError(ERROR_SUCCESS);
      return built_in;
    }
    void* library = OpenLibrary(name);
    if (library == nullptr) return nullptr;
    auto module = std::make_unique<Module>();
    module->kind = ModuleKind::kLibrary;
    module->name.assign(name);
    module->library = library;
    std::lock_guard lock(t.mutex);
    t.libraries.insert(module.get());
    SetLastError(ERROR_SUCCESS);
    return module.release();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

FARPROC GetProcAddress(HMODULE module, const char* name) noexcept {
  Table& t = ModuleTable();
  std::lock_guard lock(t.mutex);
  Module* m = Find(t, module);
  if (m == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FARPROC proc = nullptr;
  if (m->kind == ModuleKind::kBuiltIn) {
    for (const ModuleEntry& e : m->entries) {
      if (std::string_view(e.name) != name) continue;
      if (!t.hidden.count(std::string_view(name))) proc = e.proc;
      break;
    }
  } else if (m->kind == ModuleKind::kLibrary) {
    proc = AsProc(reinterpret_cast<void (*)()>(::dlsym(m->library, name)));
  }
  if (proc == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

bool FreeLibrary(HMODULE module) noexcept {
  Table& t = ModuleTable();
  std::unique_lock lock(t.mutex);
  Module* m = Find(t, module);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (m->kind != ModuleKind::kLibrary) return true;
  t.libraries.erase(m);
  lock.unlock();
  ::dlclose(m->library);
  delete m;
  return true;
}

HMODULE GetModuleHandleW(const wchar_t* module_name) noexcept {
  Table& t = ModuleTable();
  if (module_name == nullptr || *module_name == L'\0') return &t.program;
  try {
    std::wstring_view asked(module_name);
    std::wstring self = wpath::FileName(GetModuleFileNameW());
    if (EqualsNoCase(asked, self) || EqualsNoCase(wpath::FileName(asked), self)) return &t.program;
    std::lock_guard lock(t.mutex);
    if (Module* m = FindBuiltIn(t, asked); m && m->loaded) return m;
    for (Module* m : t.libraries)
      if (EqualsNoCase(asked, m->name) || EqualsNoCase(asked, wpath::FileName(m->name))) return m;
  } catch (...) {
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

bool RegisterBuiltInModule(std::wstring_view name, std::span<const ModuleEntry> entries, void (*on_load)()) {
  Table& t = ModuleTable();
  std::lock_guard lock(t.mutex);
  if (FindBuiltIn(t, name)) return false;
  auto m = std::make_unique<Module>();
  m->kind = ModuleKind::kBuiltIn;
  m->name = BuiltInName(name);
  m->entries = entries;
  m->on_load = on_load;
  t.built_ins.push_back(std::move(m));
  return true;
}

void SetModuleEntryHidden(const char* name, bool hidden) {
  Table& t = ModuleTable();
  std::lock_guard lock(t.mutex);
  if (hidden) {
    t.hidden.insert(name);
  } else if (auto it = t.hidden.find(std::string_view(name)); it != t.hidden.end()) {
    t.hidden.erase(it);
  }
}

}  // namespace os
