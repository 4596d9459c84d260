/*
 * Emulates the service control manager on top of the registry: each service is a key under
 * kServicesKey in HKLM. The service's running state is its REG_DWORD "State", which StartServiceW
 * and ControlService rewrite. Handles are heap objects kept in a mutex-guarded set. Each call
 * checks that its handle is in that set and is of the right kind, so any other pointer fails with
 * ERROR_INVALID_HANDLE. Callers open a manager, open or create a service through it, and release
 * both with CloseServiceHandle. Rights come from the access mask recorded at open time. Elevation
 * is checked when the handle is opened, not when it is used.
 */
#include "os/registry/service.h"

#include <mutex>
#include <string>
#include <unordered_set>

#include "os/base/system.h"
#include "os/base/text.h"
#include "os/registry/registry.h"

namespace os {

// manager tells the two handle kinds apart. access is the mask requested at open, and later calls
// test it. name is empty for managers.
struct ServiceHandleObject {
  bool manager = false;
  DWORD access = 0;
  std::wstring name;  // services: the key name as stored
};

namespace {

constexpr DWORD kUnprivilegedManagerRights =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;

std::mutex g_mutex;
// Holds every live handle. Membership is the only validity test. Entries leave the set only
// through CloseServiceHandle, which also deletes them.
std::unordered_set<ServiceHandleObject*> g_handles;

// The handle is dereferenced only after it is found in the set, and only under the lock.
bool Valid(SC_HANDLE h, bool manager) {
  std::lock_guard lock(g_mutex);
  return h && g_handles.count(h) && h->manager == manager;
}

// The object is allocated outside the lock and registered under it.
SC_HANDLE NewHandle(bool manager, DWORD access, std::wstring name) {
  auto* h = new ServiceHandleObject{manager, access, std::move(name)};
  std::lock_guard lock(g_mutex);
  g_handles.insert(h);
  return h;
}

// Example: "MySvc" gives SYSTEM\CurrentControlSet\Services\MySvc below HKLM.
std::wstring ServiceKey(std::wstring_view name) { return std::wstring(kServicesKey) + L"\\" + std::wstring(name); }

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

// Returns the four bytes of v as they lie in memory, for writing as REG_DWORD data.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Returns fallback when the value is missing, is not REG_DWORD, or is not 4 bytes. Otherwise the
// bytes are read little-endian: 04 00 00 00 gives SERVICE_RUNNING.
DWORD ReadDword(std::wstring_view name, std::wstring_view value, DWORD fallback) {
  auto v = RegGetValue(HKEY_LOCAL_MACHINE, ServiceKey(name), value);
  if (!v || v->type != REG_DWORD || v->data.size() != 4) return fallback;
  DWORD out = 0;
  for (int i = 3; i >= 0; --i) out = (out << 8) | static_cast<unsigned char>(v->data[static_cast<std::size_t>(i)]);
  return out;
}

bool ServiceExists(std::wstring_view name) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(name), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// A backslash would turn the name into a nested key path. Names must be 1 to 256 characters with
// neither slash.
bool ValidServiceName(std::wstring_view name) {
  return !name.empty() && name.size() <= 256 && name.find(L'\\') == std::wstring_view::npos &&
         name.find(L'/') == std::wstring_view::npos;
}

}  // namespace

SC_HANDLE OpenSCManagerW(std::wstring_view machine, std::wstring_view database, DWORD access) {
  if (!machine.empty() || !database.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the low 16 bits are tested, so standard rights in the upper bits never need elevation.
  // SC_MANAGER_ALL_ACCESS leaves 0x002A after masking out the unprivileged rights, so it needs
  // elevation. SC_MANAGER_CONNECT alone does not.
  if ((access & ~kUnprivilegedManagerRights & 0xFFFF) != 0 && !IsElevated()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return NewHandle(true, access, L"");
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, std::wstring_view name, DWORD access) {
  if (!Valid(manager, true)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!ValidServiceName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // Existence is checked before rights, so an unknown name reports ERROR_SERVICE_DOES_NOT_EXIST
  // even to an unelevated caller.
  if (!ServiceExists(name)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  // SERVICE_QUERY_STATUS alone works for anyone. SERVICE_ALL_ACCESS includes start, stop and
  // delete, so it needs elevation.
  if ((access & (SERVICE_START | SERVICE_STOP | SERVICE_DELETE)) && !IsElevated()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return NewHandle(false, access, std::wstring(name));
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, std::wstring_view name, std::wstring_view display_name, DWORD access,
                         DWORD service_type, DWORD start_type, DWORD error_control, std::wstring_view binary_path) {
  if (!Valid(manager, true)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Tests the mask the manager was opened with. OpenSCManagerW already required elevation for this
  // right.
  if (!(manager->access & SC_MANAGER_CREATE_SERVICE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!ValidServiceName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  HKEY k = nullptr;
  DWORD disposition = 0;
  // The disposition separates a new key from an existing one. An existing key means the name is
  // taken, and its values are left untouched.
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(name), KEY_READ | KEY_WRITE, &k, &disposition);
  if (rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return nullptr;
  }
  if (disposition == REG_OPENED_EXISTING_KEY) {
    RegCloseKey(k);
    SetLastError(ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  // The codes of these writes are not checked. A new service starts as SERVICE_STOPPED, and its
  // display name falls back to name.
  auto set = [&](std::wstring_view value, DWORD type, const std::string& bytes) {
    RegSetValueExW(k, value, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  };
  set(L"Type", REG_DWORD, Dword(service_type));
  set(L"Start", REG_DWORD, Dword(start_type));
  set(L"ErrorControl", REG_DWORD, Dword(error_control));
  set(L"ImagePath", REG_EXPAND_SZ, RegStringBytes(binary_path));
  set(L"DisplayName", REG_SZ, RegStringBytes(display_name.empty() ? name : display_name));
  set(L"State", REG_DWORD, Dword(SERVICE_STOPPED));
  RegCloseKey(k);
  SetLastError(ERROR_SUCCESS);
  return NewHandle(false, access, std::wstring(name));
}

bool StartServiceW(SC_HANDLE service) {
  if (!Valid(service, false)) return Fail(ERROR_INVALID_HANDLE);
  if (!(service->access & SERVICE_START)) return Fail(ERROR_ACCESS_DENIED);
  if (!ServiceExists(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  // A missing or malformed State counts as stopped, so the service can be started.
  if (ReadDword(service->name, L"State", SERVICE_STOPPED) == SERVICE_RUNNING)
    return Fail(ERROR_SERVICE_ALREADY_RUNNING);
  LONG rc = RegPutValue(HKEY_LOCAL_MACHINE, ServiceKey(service->name), L"State", REG_DWORD, Dword(SERVICE_RUNNING));
  if (rc != ERROR_SUCCESS) return Fail(static_cast<DWORD>(rc));
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Fields not set here stay zero. dwControlsAccepted is 1 while running and 0 otherwise.
bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  if (!Valid(service, false)) return Fail(ERROR_INVALID_HANDLE);
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  if (!ServiceExists(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  *status = SERVICE_STATUS{};
  status->dwServiceType = ReadDword(service->name, L"Type", SERVICE_WIN32_OWN_PROCESS);
  status->dwCurrentState = ReadDword(service->name, L"State", SERVICE_STOPPED);
  status->dwControlsAccepted = status->dwCurrentState == SERVICE_RUNNING ? 1u : 0u;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
  if (!Valid(service, false)) return Fail(ERROR_INVALID_HANDLE);
  // The control code is validated before the handle's rights.
  if (control != SERVICE_CONTROL_STOP) return Fail(ERROR_INVALID_SERVICE_CONTROL);
  if (!(service->access & SERVICE_STOP)) return Fail(ERROR_ACCESS_DENIED);
  if (!ServiceExists(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (ReadDword(service->name, L"State", SERVICE_STOPPED) != SERVICE_RUNNING) {
    // QueryServiceStatus sets ERROR_SUCCESS, so Fail must come after it to leave
    // ERROR_SERVICE_NOT_ACTIVE as the last error.
    if (status) QueryServiceStatus(service, status);
    return Fail(ERROR_SERVICE_NOT_ACTIVE);
  }
  LONG rc = RegPutValue(HKEY_LOCAL_MACHINE, ServiceKey(service->name), L"State", REG_DWORD, Dword(SERVICE_STOPPED));
  if (rc != ERROR_SUCCESS) return Fail(static_cast<DWORD>(rc));
  // status reports the new stopped state.
  if (status) QueryServiceStatus(service, status);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool DeleteService(SC_HANDLE service) {
  if (!Valid(service, false)) return Fail(ERROR_INVALID_HANDLE);
  if (!(service->access & SERVICE_DELETE)) return Fail(ERROR_ACCESS_DENIED);
  // Removes the whole key tree. Open handles to the service stay valid objects, but later calls
  // through them report ERROR_SERVICE_DOES_NOT_EXIST.
  LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, ServiceKey(service->name));
  if (rc == ERROR_FILE_NOT_FOUND) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (rc != ERROR_SUCCESS) return Fail(static_cast<DWORD>(rc));
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Works for both handle kinds. The handle leaves the set before it is deleted, so closing the same
// pointer twice gives ERROR_INVALID_HANDLE the second time. Success does not set the last error.
bool CloseServiceHandle(SC_HANDLE handle) {
  std::lock_guard lock(g_mutex);
  if (!handle || !g_handles.erase(handle)) return Fail(ERROR_INVALID_HANDLE);
  delete handle;
  return true;
}

}  // namespace os
