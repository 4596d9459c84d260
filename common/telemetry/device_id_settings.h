// The settings record of the device-identity code: one per process, made on
// first use.
#pragma once
#include <string>

struct DeviceIdSettings {
  std::string app_key;  // key the identity library is initialised with
  std::string library_name = "dravi.dll";
  bool initialized = false;  // set once the identity library has been started
};

DeviceIdSettings* GetDeviceIdSettings();
