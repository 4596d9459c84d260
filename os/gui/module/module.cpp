#include "os/gui/module/module.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "os/gui/bridge/layered.h"
#include "os/gui/bridge/window_dc.h"
#include "os/gui/controls/builtin_classes.h"
#include "os/gui/raster/blit.h"
#include "os/base/text.h"

namespace os {
namespace {

struct Entry {
  const char* name;
  FARPROC proc;
};

struct Module {
  const wchar_t* name;  // lower case, without ".dll"
  const Entry* entries;
  std::size_t count;
};

template <typename F>
FARPROC Proc(F* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

const Entry kUser32[] = {
    {"UpdateLayeredWindow", Proc(&UpdateLayeredWindow)},
    {"SetLayeredWindowAttributes", Proc(&SetLayeredWindowAttributes)},
};
const Entry kMsimg32[] = {
    {"AlphaBlend", Proc(&AlphaBlend)},
    {"GradientFill", Proc(&GradientFill)},
};
const Module kModules[] = {
    {L"user32", kUser32, std::size(kUser32)},
    {L"msimg32", kMsimg32, std::size(kMsimg32)},
};

std::mutex& HiddenMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& Hidden() {
  static std::set<std::string> hidden;
  return hidden;
}

}  // namespace

HMODULE LoadLibraryW(const wchar_t* name) {
  std::wstring n = ToLowerW(name ? name : L"");
  if (const auto slash = n.find_last_of(L"\\/"); slash != std::wstring::npos) n.erase(0, slash + 1);
  if (n.size() > 4 && n.ends_with(L".dll")) n.resize(n.size() - 4);
  for (const Module& m : kModules) {
    if (n != m.name) continue;
    if (&m == &kModules[0]) {
      gui::InstallRasterBridge();
      gui::RegisterBuiltInClasses();
    }
    return const_cast<Module*>(&m);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  for (const Module& m : kModules)
    if (module == &m) return 1;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  for (const Module& m : kModules) {
    if (module != &m || !name) continue;
    for (std::size_t i = 0; i < m.count; ++i) {
      if (std::string_view(m.entries[i].name) != name) continue;
      std::lock_guard lock(HiddenMutex());
      if (Hidden().count(name)) break;
      return m.entries[i].proc;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

namespace gui {
void SetModuleEntryHidden(const char* name, bool hidden) {
  std::lock_guard lock(HiddenMutex());
  if (hidden) Hidden().insert(name);
  else Hidden().erase(name);
}
}  // namespace gui

}  // namespace os
