// The records of the update service's reply: the component archives that
// make up the platform and the reply that lists them, with their JSON forms.
//
// Reading (from_json) follows the reply rules: every member of a component
// is required; "size" and "type" take any JSON number (a floating value is
// truncated toward zero), the four texts must be JSON strings; a missing key
// or another JSON type throws nlohmann::json's exception and fails the whole
// reading. "exp_id" is read only when present and must then be a string;
// "components" must be an array ("type must be array, but is <type>").
// A size that is negative or beyond 64 bits, or a type beyond 32 bits, is
// refused as well: the engine sums the sizes for its totals and progress.
//
// Writing (to_json) gives "size" as an unsigned number, "type" as an
// integer, the texts as strings, and "exp_id" only when it holds a value;
// the OEM table keeps a reply in this form and reads it back with the same
// reader.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component_type.h"

// The name the windows show for a component type: "Other", "Vexqo组件",
// "虚拟化组件", "Android子系统", "Lorvo小程序组件", "云游戏组件", "KX小程序组件" for 0
// to 6; a type outside that range reads as "Other".
std::wstring_view ComponentTypeDisplayName(ComponentType type);

namespace data {

// One downloadable archive. It is stored in the download folder as
// name + ".7z"; md5 is hex text compared without case.
struct Component {
  std::int64_t size = 0;
  ComponentType type = ComponentType::kOther;
  std::string name;
  std::string url;
  std::string md5;
  std::string version;

  bool operator==(const Component&) const = default;
};

// The reply: the platform's main version, the optional experiment id and the
// components in the order of download and installation.
struct ClientUpdateInfo {
  std::string version;
  std::optional<std::string> exp_id;
  std::vector<Component> components;

  bool operator==(const ClientUpdateInfo&) const = default;
};

void from_json(const nlohmann::json& j, Component& component);
void to_json(nlohmann::json& j, const Component& component);
void from_json(const nlohmann::json& j, ClientUpdateInfo& info);
void to_json(nlohmann::json& j, const ClientUpdateInfo& info);

}  // namespace data
