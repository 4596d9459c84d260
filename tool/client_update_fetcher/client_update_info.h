// The component records of the update service's reply.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/component_type.h"

namespace data {

// One component as the service sends it; reading requires all six keys.
struct Component {
  std::int64_t size = 0;
  ComponentType type = ComponentType::kOther;
  std::string name;
  std::string url;
  std::string md5;
  std::string version;
};

// exp_id is read only when the key is present and written only when it holds a value; an empty
// components list reads fine, but RequestClientUpdateInfo rejects it.
struct ClientUpdateInfo {
  std::string version;
  std::optional<std::string> exp_id;
  std::vector<Component> components;
};

void from_json(const nlohmann::json& j, Component& c);
void to_json(nlohmann::json& j, const Component& c);
void from_json(const nlohmann::json& j, ClientUpdateInfo& info);
void to_json(nlohmann::json& j, const ClientUpdateInfo& info);

}  // namespace data
