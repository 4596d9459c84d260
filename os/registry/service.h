// The service control manager of the emulated machine. Its service table is
// the machine's registry, as on Windows: one key per service under
// HKLM\SYSTEM\CurrentControlSet\Services with the values "Type", "Start",
// "ErrorControl" (REG_DWORD), "ImagePath" and "DisplayName" (REG_SZ). No
// program runs for a service; the layer keeps its state in the REG_DWORD
// "State" (SERVICE_STOPPED or SERVICE_RUNNING) of that key.
//
// Opening the manager with any right beyond SC_MANAGER_CONNECT,
// SC_MANAGER_ENUMERATE_SERVICE and SC_MANAGER_QUERY_LOCK_STATUS needs
// elevation (ERROR_ACCESS_DENIED otherwise). Failures return null or false
// and set the last error.
#pragma once
#include <cstdint>
#include <string_view>

#include "os/base/error.h"

namespace os {

struct ServiceHandleObject;
using SC_HANDLE = ServiceHandleObject*;

inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
inline constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr DWORD SERVICE_DELETE = 0x10000;

inline constexpr DWORD SERVICE_KERNEL_DRIVER = 0x1;
inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_ERROR_IGNORE = 0;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_RUNNING = 4;

inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;

struct SERVICE_STATUS {
  DWORD dwServiceType = 0;
  DWORD dwCurrentState = 0;
  DWORD dwControlsAccepted = 0;
  DWORD dwWin32ExitCode = 0;
  DWORD dwServiceSpecificExitCode = 0;
  DWORD dwCheckPoint = 0;
  DWORD dwWaitHint = 0;
};

// The registry key (below HKLM) that holds the service table.
inline constexpr wchar_t kServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services";

// machine and database must be empty (the local machine, the active database).
SC_HANDLE OpenSCManagerW(std::wstring_view machine, std::wstring_view database, DWORD access);
// ERROR_SERVICE_DOES_NOT_EXIST for an unknown name (names ignore case).
SC_HANDLE OpenServiceW(SC_HANDLE manager, std::wstring_view name, DWORD access);
// ERROR_SERVICE_EXISTS when the name is taken; the manager needs
// SC_MANAGER_CREATE_SERVICE.
SC_HANDLE CreateServiceW(SC_HANDLE manager, std::wstring_view name, std::wstring_view display_name, DWORD access,
                         DWORD service_type, DWORD start_type, DWORD error_control, std::wstring_view binary_path);
bool StartServiceW(SC_HANDLE service);
// Only SERVICE_CONTROL_STOP is known; ERROR_SERVICE_NOT_ACTIVE when stopped.
bool ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// Removes the service from the table at once.
bool DeleteService(SC_HANDLE service);
bool CloseServiceHandle(SC_HANDLE handle);

}  // namespace os
