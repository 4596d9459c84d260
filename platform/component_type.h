// The install components, as the update service and the install engine name
// them. MultiInst takes a value as the kind that selects a component's
// registry key and folders.
#pragma once
#include <cstdint>

enum class ComponentType : std::int32_t {
  kOther = 0,
  kStoreBase = 1,
  kVirtualizationEngine = 2,
  kAndroidSubsystem = 3,
  kChatMiniProgramRuntime = 4,
  kCloudGame = 5,
  kImMiniProgram = 6,
};
