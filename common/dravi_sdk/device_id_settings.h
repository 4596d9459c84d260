// The settings record of the device-identity layer: one per process,
// created on first use, only read afterwards. The installer reads the value
// name suffix, the app key and the encryption parameter; the other fields
// keep their defaults.
#pragma once
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

struct DeviceIdSettings {
  std::uint64_t valueNameSuffix = 0;
  std::string text1, text2, text3;
  std::optional<std::string> optional_text1 = std::string();
  std::optional<std::string> optional_text2;
  std::optional<nlohmann::json> optional_json = nlohmann::json();
  std::optional<std::int32_t> optional_int1 = 1;
  std::optional<std::int32_t> optional_int2 = 0;
  std::optional<bool> flag1 = false, flag2 = false, flag3 = false;
  std::optional<std::int32_t> optional_int3 = 0;
  std::optional<std::string> appKey = std::string();
  std::optional<std::string> optional_field1;
  std::optional<std::string> optional_field2;
  std::string text4, text5, text6;
  std::string encryptionParam;
  std::array<std::uint64_t, 6> words{};
};

// The process's record (never null).
const DeviceIdSettings* GetDeviceIdSettings();
