/*
 * Implements in-process COM activation over the layer's registry and module table. A class id
 * comes from a programmatic name, or from its braced text. The class's InprocServer32 value names
 * a module, and that module's DllGetClassObject supplies the class object. CoCreateInstance asks
 * CoGetClassObject for IClassFactory and then calls its CreateInstance. RegisterInprocServer
 * writes the two values that CLSIDFromProgID and CoGetClassObject read back. Loaded modules sit in
 * a process-wide cache keyed by lowercased path, guarded by one mutex.
 */
#include "os/com/class_objects.h"

#include <map>
#include <mutex>

#include "os/base/text.h"
#include "os/kernel/module.h"
#include "os/registry/registry.h"

namespace os {
namespace {

// The text of a string value (its NUL and anything after it dropped).
std::optional<std::wstring> StringValue(std::wstring_view key, std::wstring_view name) {
  const std::optional<RegValue> value = RegGetValue(HKEY_CLASSES_ROOT, key, name);
  // Only REG_SZ and REG_EXPAND_SZ count, and an expandable string is returned without its
  // variables expanded.
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
  // Value data is decoded as UTF-16LE bytes.
  std::wstring text = Utf16leToWide(value->data.data(), value->data.size());
  if (const std::size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
  return text;
}

// Server modules by path (case-blind), each loaded once and kept.
struct ModuleCache {
  std::mutex mutex;
  std::map<std::wstring, HMODULE> modules;
};

ModuleCache& Cache() {
  static ModuleCache* cache = new ModuleCache;  // outlives every object of the process
  return *cache;
}

}  // namespace

HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  if (!text) return CO_E_CLASSSTRING;
  const std::wstring_view view(text);
  // Length and opening brace are checked here because GuidFromString also accepts the bare
  // 36-character form. A 38-character text with a wrong closing brace is not stripped there, so it
  // is rejected too.
  if (view.size() != 38 || view.front() != L'{') return CO_E_CLASSSTRING;
  const std::optional<Guid> parsed = GuidFromString(view);
  if (!parsed) return CO_E_CLASSSTRING;
  *clsid = *parsed;
  return S_OK;
}

HRESULT CLSIDFromProgID(const wchar_t* progid, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  if (!progid || !*progid) return CO_E_CLASSSTRING;
  const std::optional<std::wstring> text = StringValue(std::wstring(progid) + L"\\CLSID", L"");
  if (!text) return CO_E_CLASSSTRING;
  // The stored value must itself be braced, so a registered GUID without braces gives
  // CO_E_CLASSSTRING.
  return CLSIDFromString(text->c_str(), clsid);
}

HRESULT GetClassObjectFromModule(std::wstring_view module_path, REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  HMODULE module = nullptr;
  {
    ModuleCache& cache = Cache();
    const std::lock_guard lock(cache.mutex);
    // Paths that differ only in case share one load. The lock is held across LoadLibraryExW, so
    // two threads never load the same path twice. A failed load is not cached, so a later call
    // tries again.
    const std::wstring key = ToLowerW(module_path);
    auto it = cache.modules.find(key);
    if (it == cache.modules.end()) {
      module = LoadLibraryExW(module_path, nullptr, 0);
      if (!module) return CO_E_DLLNOTFOUND;
      it = cache.modules.emplace(key, module).first;
    }
    module = it->second;
  }
  // The export lookup and the call run outside the lock, so a slow DllGetClassObject does not hold
  // up other loads.
  const FARPROC entry = GetProcAddress(module, "DllGetClassObject");
  if (!entry) return CO_E_ERRORINDLL;
  return ProcAs<DllGetClassObjectFn>(entry)(clsid, iid, object);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*server_info*/, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  // The key uses the braced upper-case form from GuidToString, the same form RegisterInprocServer
  // writes. An empty path counts as unregistered.
  const std::optional<std::wstring> path = StringValue(L"CLSID\\" + GuidToString(clsid) + L"\\InprocServer32", L"");
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  return GetClassObjectFromModule(*path, clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.ReleaseAndGetAddress());
  if (Failed(hr)) return hr;
  // A success that returns no factory is reported instead of being dereferenced.
  if (!factory) return E_UNEXPECTED;
  const HRESULT created = factory->CreateInstance(outer, iid, object);
  // Cleared so the caller never sees a pointer with a failed result, even if the server wrote one.
  if (Failed(created)) *object = nullptr;
  return created;
}

std::int32_t RegisterInprocServer(REFCLSID clsid, std::wstring_view module_path, std::wstring_view progid) {
  const std::wstring id = GuidToString(clsid);
  LONG rc =
      RegPutValue(HKEY_CLASSES_ROOT, L"CLSID\\" + id + L"\\InprocServer32", L"", REG_SZ, RegStringBytes(module_path));
  // The programmatic name is written only after the class key succeeds. Its value is the same
  // braced id that CLSIDFromProgID later parses.
  if (rc == ERROR_SUCCESS && !progid.empty())
    rc = RegPutValue(HKEY_CLASSES_ROOT, std::wstring(progid) + L"\\CLSID", L"", REG_SZ, RegStringBytes(id));
  return rc;
}

}  // namespace os
