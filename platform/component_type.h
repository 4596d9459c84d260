// The install components, as the update service and the install engine name
// them (the update reply carries the number). MultiInst takes a value as the
// kind that selects a component's registry key and folders.
#pragma once
#include <cstdint>

enum class ComponentType : std::int32_t {
  kOther = 0,
  kStore = 1,
  kVirtualization = 2,
  kAndroidSubsystem = 3,
  kLorvoApplet = 4,
  kCloudGame = 5,
  kKXApplet = 6,
};
