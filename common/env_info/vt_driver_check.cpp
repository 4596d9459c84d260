/*
 * Runs the driver-based virtualization probe and caches its answer. CheckVtByDriver holds one
 * mutex for the whole probe and finds the driver in the store component's install folder. It then
 * raises the privilege, clears any leftover service, starts the service through
 * StartDriverService, reads the state with AskDevice, records it with WriteVtState and removes the
 * service again. The cached state lives in a never-freed singleton that a registered process-state
 * reset sets back to "not probed".
 */
#include "common/env_info/vt_driver_check.h"

#include <cstring>
#include <mutex>
#include <string>

#include "common/switches/registry_switches.h"
#include "os/base/process_state.h"
#include "os/file/path.h"
#include "os/registry/driver_device.h"
#include "os/registry/service.h"
#include "platform/component_type.h"
#include "platform/elevation.h"
#include "platform/get_vt_service.h"
#include "platform/multi_inst.h"

namespace {

constexpr wchar_t kServiceName[] = L"GET_VT";
constexpr wchar_t kDevicePath[] = L"\\\\.\\InfoDriver";
constexpr wchar_t kPrivilege[] = L"SeDebugPrivilege";
constexpr os::DWORD kControlCode = 0x222000;
constexpr std::uint32_t kQuery = 0x000FF998;
constexpr std::uint32_t kEnabled = 0x2000;
constexpr std::uint32_t kDisabled = 0x1000;

struct CheckState {
  std::mutex mutex;
  std::int32_t state = -2;  // not probed
};

CheckState& State() {
  // Built once on first use and never freed, so the pointer captured by the reset callback stays
  // valid for the whole process.
  static CheckState* state = [] {
    auto* made = new CheckState;
    os::AddProcessStateReset([made] {
      std::lock_guard lock(made->mutex);
      made->state = -2;
    });
    return made;
  }();
  return *state;
}

// Creates (or opens the existing) "GET_VT" service and starts it; null on
// failure.
os::SC_HANDLE StartDriverService(os::SC_HANDLE manager, const std::wstring& driver) {
  os::SC_HANDLE service =
      os::CreateServiceW(manager, kServiceName, kServiceName, os::SERVICE_ALL_ACCESS, os::SERVICE_KERNEL_DRIVER,
                         os::SERVICE_DEMAND_START, os::SERVICE_ERROR_IGNORE, driver);
  if (!service) {
    const os::DWORD error = os::LastError();
    // Only these two errors lead to opening an existing service by name; any other creation error
    // gives up at once.
    if (error != 997 && error != os::ERROR_SERVICE_EXISTS) return nullptr;
    service = os::OpenServiceW(manager, kServiceName, os::SERVICE_ALL_ACCESS);
    if (!service) return nullptr;
  }
  // A service that is already running counts as started. Any other start failure closes the handle
  // and deletes the service before returning null.
  if (!os::StartServiceW(service) && os::LastError() != os::ERROR_SERVICE_ALREADY_RUNNING) {
    os::CloseServiceHandle(service);
    RemoveGetVtService();
    return nullptr;
  }
  return service;
}

// Asks the driver's device; -1 when it cannot be opened or answers
// something else.
std::int32_t AskDevice() {
  os::HDEVICE device = os::OpenDriverDeviceW(kDevicePath);
  if (!device) return -1;
  std::uint32_t output = 0;
  os::DWORD returned = 0;
  std::int32_t state = -1;
  // A failed call, or an answer other than the two known values, leaves the result at -1.
  if (os::DeviceIoControl(device, kControlCode, &kQuery, sizeof kQuery, &output, sizeof output, &returned)) {
    if (output == kEnabled) state = 1;
    if (output == kDisabled) state = 0;
  }
  os::CloseDriverDevice(device);
  return state;
}

}  // namespace

std::int32_t CheckVtByDriver() {
  CheckState& check = State();
  std::lock_guard lock(check.mutex);
  if (check.state != -2) return check.state;
  // Marking -1 before any work means every early return below, such as an empty folder, caches
  // "unknown". Later calls then return it without retrying until a reset.
  check.state = -1;
  const std::wstring folder = MultiInst::Instance().GetComponentInstallDir(ComponentType::kStore);
  if (folder.empty()) return -1;
  const std::wstring driver = os::wpath::Join(folder, L"cpuinfo_signed.sys");
  SetPrivilege(true, kPrivilege);
  RemoveGetVtService();
  if (os::SC_HANDLE manager = os::OpenSCManagerW(L"", L"", os::SC_MANAGER_ALL_ACCESS)) {
    if (os::SC_HANDLE service = StartDriverService(manager, driver)) {
      check.state = AskDevice();
      // Only a started service leads to a recorded state; the failure paths write nothing.
      WriteVtState(check.state);
      os::CloseServiceHandle(service);
      RemoveGetVtService();
    }
    os::CloseServiceHandle(manager);
  }
  SetPrivilege(false, kPrivilege);
  return check.state;
}
