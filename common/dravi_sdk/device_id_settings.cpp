/*
 * Returns one default-built settings record, made on the first call and shared afterwards.
 */
#include "common/dravi_sdk/device_id_settings.h"

const DeviceIdSettings* GetDeviceIdSettings() {
  static const DeviceIdSettings settings;
  return &settings;
}
