/*
 * Stops and deletes the GET_VT service through the service manager, closing both handles
 * afterwards.
 */
#include "platform/get_vt_service.h"

#include "os/registry/service.h"

bool RemoveGetVtService() {
  os::SC_HANDLE manager = os::OpenSCManagerW(L"", L"", os::SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  os::SC_HANDLE service = os::OpenServiceW(manager, L"GET_VT", os::SERVICE_ALL_ACCESS);
  if (!service) {
    os::CloseServiceHandle(manager);
    return false;
  }
  os::SERVICE_STATUS status;
  // The results of stop and delete are not checked; once the service is opened the result is true.
  os::ControlService(service, os::SERVICE_CONTROL_STOP, &status);
  os::DeleteService(service);
  os::CloseServiceHandle(service);
  os::CloseServiceHandle(manager);
  return true;
}
