/*
 * Simulates opening kernel driver devices and sending them control codes. Declarations live in a
 * process-wide map guarded by a mutex, keyed by the lowercased device name. An open succeeds only
 * while the declaring service is running. Each handle owns its own copy of the control function,
 * so redeclaring or removing the device does not change handles already open.
 */
#include "os/registry/driver_device.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "os/registry/service.h"

namespace os {

struct DriverDeviceObject {
  DriverDeviceControl control;
};

namespace {

struct Declared {
  std::wstring service;
  DriverDeviceControl control;
};

std::mutex g_mutex;
// Deliberately never freed, so the map stays usable during static destruction.
std::map<std::wstring, Declared>& Devices() {
  static auto* devices = new std::map<std::wstring, Declared>();
  return *devices;
}

// Folds only ASCII letters, so device names match case-insensitively only in ASCII.
std::wstring Lower(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

// Returns false when the manager, the service or its status cannot be obtained.
bool ServiceRunning(const std::wstring& name) {
  SC_HANDLE manager = OpenSCManagerW(L"", L"", SC_MANAGER_CONNECT);
  if (!manager) return false;
  bool running = false;
  if (SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS status;
    running = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return running;
}

}  // namespace

void DeclareDriverDevice(std::wstring device_name, std::wstring service_name, DriverDeviceControl control) {
  std::lock_guard lock(g_mutex);
  const std::wstring key = Lower(device_name);
  // An empty control removes the declaration instead of storing it.
  if (!control) {
    Devices().erase(key);
    return;
  }
  Devices()[key] = {std::move(service_name), std::move(control)};
}

HDEVICE OpenDriverDeviceW(std::wstring_view path) {
  constexpr std::wstring_view kPrefix = L"\\\\.\\";
  if (path.substr(0, kPrefix.size()) != kPrefix) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  Declared declared;
  {
    std::lock_guard lock(g_mutex);
    // The name after the "\\.\" prefix is looked up case-insensitively.
    const auto it = Devices().find(Lower(path.substr(kPrefix.size())));
    if (it == Devices().end()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    // The entry is copied under the lock, so the service check below runs without holding g_mutex.
    declared = it->second;
  }
  if (!ServiceRunning(declared.service)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Each open gets its own object; the caller frees it with CloseDriverDevice.
  return new DriverDeviceObject{std::move(declared.control)};
}

bool CloseDriverDevice(HDEVICE device) {
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  delete device;
  return true;
}

bool DeviceIoControl(HDEVICE device, DWORD code, const void* input, DWORD input_size, void* output, DWORD output_size,
                     DWORD* returned) {
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::string answer;
  // A null input gives an empty view whatever input_size says.
  const std::string_view in(static_cast<const char*>(input), input ? input_size : 0);
  if (!device->control(code, in, &answer)) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  // The answer is cut to the buffer; for example, a 10-byte answer into 4 bytes copies 4. A null
  // output copies nothing but still succeeds.
  const DWORD n = static_cast<DWORD>(std::min<std::size_t>(answer.size(), output ? output_size : 0));
  if (n) std::memcpy(output, answer.data(), n);
  if (returned) *returned = n;
  return true;
}

}  // namespace os
