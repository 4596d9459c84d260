// Devices of kernel drivers ("\\.\<name>"), opened and sent control codes as
// on the platform (CreateFileW of the device name, DeviceIoControl).
//
// Gap: no kernel driver loads on this machine. Starting a driver service
// (os/registry/service.h) records its state and runs nothing, so no driver
// creates a device by itself. A device exists when a driver of the machine
// was declared for the service that loads it (DeclareDriverDevice: the
// machine's own drivers and tests), and then only while that service is
// running, as a started driver creates its device and a stopped or deleted
// one removes it. Opening any other device fails with ERROR_FILE_NOT_FOUND,
// as on a platform where the driver did not load.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "os/base/error.h"

namespace os {

// Answers one control code: the input bytes in, the output bytes out (at
// most the caller's buffer size); false fails the call with
// ERROR_INVALID_FUNCTION.
using DriverDeviceControl = std::function<bool(DWORD code, std::string_view input, std::string* output)>;

// Declares the device that the driver service service_name creates while it
// runs. A second declaration of the device replaces the first; an empty
// control removes it.
void DeclareDriverDevice(std::wstring device_name, std::wstring service_name, DriverDeviceControl control);

struct DriverDeviceObject;
using HDEVICE = DriverDeviceObject*;

// "\\.\<name>"; null with ERROR_FILE_NOT_FOUND when the device does not
// exist now.
HDEVICE OpenDriverDeviceW(std::wstring_view path);
bool CloseDriverDevice(HDEVICE device);
// Copies at most output_size bytes of the answer; *returned gets their
// count.
bool DeviceIoControl(HDEVICE device, DWORD code, const void* input, DWORD input_size, void* output, DWORD output_size,
                     DWORD* returned);

}  // namespace os
