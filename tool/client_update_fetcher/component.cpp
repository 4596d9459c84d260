/*
 * Maps component types to the names the windows show and converts Component and ClientUpdateInfo
 * to and from the service's JSON. Each reader builds into a local and moves it into the target
 * only at the end, so an exception from any member leaves the caller's object unchanged.
 */
#include "tool/client_update_fetcher/component.h"

#include <array>
#include <limits>

#include "common/data/service_json.h"

using nlohmann::json;

std::wstring_view ComponentTypeDisplayName(ComponentType type) {
  static constexpr std::array<std::wstring_view, 7> kNames = {
      L"Other", L"Vexqo组件", L"虚拟化组件", L"Android子系统", L"Lorvo小程序组件", L"云游戏组件", L"KX小程序组件",
  };
  const auto index = static_cast<std::int32_t>(type);
  // Converting to a signed index first sends both negative and too-large types to index 0: type 9
  // and type -1 both give "Other".
  if (index < 0 || index >= static_cast<std::int32_t>(kNames.size())) return kNames[0];
  return kNames[static_cast<std::size_t>(index)];
}

namespace data {

void from_json(const json& j, Component& component) {
  Component c;
  // The bounds refuse a negative size, so the sums the engine makes from sizes never go down.
  c.size = JsonNumberMember(j, "size", 0, std::numeric_limits<std::int64_t>::max());
  c.type = static_cast<ComponentType>(
      JsonNumberMember(j, "type", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  c.name = JsonStringMember(j, "name");
  c.url = JsonStringMember(j, "url");
  c.md5 = JsonStringMember(j, "md5");
  c.version = JsonStringMember(j, "version");
  component = std::move(c);
}

void to_json(json& j, const Component& component) {
  j = json::object();
  // The unsigned form matches the reader's range of 0 and up.
  j["size"] = static_cast<std::uint64_t>(component.size);
  j["type"] = static_cast<std::int32_t>(component.type);
  j["name"] = component.name;
  j["url"] = component.url;
  j["md5"] = component.md5;
  j["version"] = component.version;
}

void from_json(const json& j, ClientUpdateInfo& info) {
  ClientUpdateInfo result;
  result.version = JsonStringMember(j, "version");
  // exp_id is read only when present, so an absent key leaves it empty instead of failing the
  // reading.
  if (j.contains("exp_id")) result.exp_id = JsonStringMember(j, "exp_id");
  const json& components = j.at("components");
  if (!components.is_array())
    throw json::type_error::create(302, std::string("type must be array, but is ") + components.type_name(),
                                   &components);
  result.components.reserve(components.size());
  // Each element goes through the Component reader, so one bad element fails the whole list.
  for (const json& element : components) result.components.push_back(element.get<Component>());
  info = std::move(result);
}

void to_json(json& j, const ClientUpdateInfo& info) {
  j = json::object();
  j["version"] = info.version;
  if (info.exp_id) j["exp_id"] = *info.exp_id;
  j["components"] = info.components;
}

}  // namespace data
