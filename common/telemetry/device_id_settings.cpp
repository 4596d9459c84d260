/*
 * Hands out the one DeviceIdSettings record, built on the first call.
 */
#include "common/telemetry/device_id_settings.h"

DeviceIdSettings* GetDeviceIdSettings() {
  static DeviceIdSettings settings;
  return &settings;
}
