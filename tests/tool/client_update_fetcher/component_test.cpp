// The component records: the reply reader's rules, the written form the OEM
// table keeps, and the display names.
#include "tool/client_update_fetcher/component.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const char kGoodComponent[] =
    R"({"size":1024,"type":1,"name":"store","url":"https://dl.kelvars.example/store.7z","md5":"AB12","version":"5.2.0.1"})";

json WithMember(const char* key, json value) {
  json j = json::parse(kGoodComponent);
  j[key] = std::move(value);
  return j;
}

json Without(const char* key) {
  json j = json::parse(kGoodComponent);
  j.erase(key);
  return j;
}

TEST(ComponentJson, ReadsEveryMember) {
  const auto c = json::parse(kGoodComponent).get<data::Component>();
  EXPECT_EQ(c.size, 1024);
  EXPECT_EQ(c.type, ComponentType::kStore);
  EXPECT_EQ(c.name, "store");
  EXPECT_EQ(c.url, "https://dl.kelvars.example/store.7z");
  EXPECT_EQ(c.md5, "AB12");
  EXPECT_EQ(c.version, "5.2.0.1");
}

TEST(ComponentJson, NumbersTakeEveryJsonNumberKind) {
  struct Case {
    json size, type;
    std::int64_t want_size;
    ComponentType want_type;
  } cases[] = {
      {12.9, 2.7, 12, ComponentType::kVirtualization},
      {json(std::uint64_t{9223372036854775807u}), json(std::uint64_t{3}), 9223372036854775807,
       ComponentType::kAndroidSubsystem},
      {0, -1, 0, static_cast<ComponentType>(-1)},
      {0.0, 7, 0, static_cast<ComponentType>(7)},
  };
  for (const auto& c : cases) {
    json j = WithMember("size", c.size);
    j["type"] = c.type;
    SCOPED_TRACE(j.dump());
    const auto got = j.get<data::Component>();
    EXPECT_EQ(got.size, c.want_size);
    EXPECT_EQ(got.type, c.want_type);
  }
}

TEST(ComponentJson, RefusesMissingMembersAndWrongTypes) {
  const json bad[] = {
      Without("size"),
      Without("type"),
      Without("name"),
      Without("url"),
      Without("md5"),
      Without("version"),
      WithMember("type", "1"),
      WithMember("size", "1024"),
      WithMember("size", true),
      WithMember("md5", nullptr),
      WithMember("name", 5),
      WithMember("version", json::array()),
      // Sizes the engine could not sum, types beyond 32 bits.
      WithMember("size", -1),
      WithMember("size", -0.5 - 1),
      WithMember("size", 1e19),
      WithMember("size", json(std::uint64_t{9223372036854775808u})),
      WithMember("type", 4294967297LL),
      json::array(),
      json("text"),
  };
  for (const auto& j : bad) {
    SCOPED_TRACE(j.dump());
    EXPECT_THROW(j.get<data::Component>(), json::exception);
  }
}

TEST(ClientUpdateInfoJson, ReadsTheReplyDataRules) {
  const json good = json::parse(std::string(R"({"version":"5.2","exp_id":"e7","components":[)") + kGoodComponent + "," +
                                kGoodComponent + "]}");
  const auto info = good.get<data::ClientUpdateInfo>();
  EXPECT_EQ(info.version, "5.2");
  EXPECT_EQ(info.exp_id, "e7");
  ASSERT_EQ(info.components.size(), 2u);

  json no_exp = good;
  no_exp.erase("exp_id");
  EXPECT_FALSE(no_exp.get<data::ClientUpdateInfo>().exp_id.has_value());

  json empty = good;
  empty["components"] = json::array();
  EXPECT_TRUE(empty.get<data::ClientUpdateInfo>().components.empty());

  const std::pair<const char*, json> bad[] = {
      {"exp_id", nullptr},
      {"exp_id", 3},
      {"version", 5},
      {"components", json::object()},
      {"components", json::array({json::parse(kGoodComponent), Without("md5")})},
  };
  for (const auto& [key, value] : bad) {
    json j = good;
    j[key] = value;
    SCOPED_TRACE(j.dump());
    EXPECT_THROW(j.get<data::ClientUpdateInfo>(), json::exception);
  }
  json missing = good;
  missing.erase("components");
  EXPECT_THROW(missing.get<data::ClientUpdateInfo>(), json::exception);
}

TEST(ClientUpdateInfoJson, ComponentsThatAreNotAnArrayNameTheirType) {
  const json j = json::parse(R"({"version":"1","components":{"a":1}})");
  try {
    j.get<data::ClientUpdateInfo>();
    FAIL() << "read an object as components";
  } catch (const json::exception& e) {
    EXPECT_NE(std::string(e.what()).find("type must be array, but is object"), std::string::npos) << e.what();
  }
}

TEST(ClientUpdateInfoJson, WrittenFormReadsBackAndKeepsItsKeys) {
  data::ClientUpdateInfo info;
  info.version = "5.2";
  info.components.push_back(json::parse(kGoodComponent).get<data::Component>());
  info.components.push_back({7, ComponentType::kCloudGame, "云游戏", "u", "m", "1"});
  EXPECT_EQ(
      json(info).dump(),
      R"({"components":[{"md5":"AB12","name":"store","size":1024,"type":1,"url":"https://dl.kelvars.example/store.7z","version":"5.2.0.1"},)"
      R"({"md5":"m","name":"云游戏","size":7,"type":5,"url":"u","version":"1"}],"version":"5.2"})");
  EXPECT_EQ(json(info).get<data::ClientUpdateInfo>(), info);
  EXPECT_TRUE(json(info)["components"][0]["size"].is_number_unsigned());

  info.exp_id = "";
  EXPECT_EQ(json(info)["exp_id"], "");
  EXPECT_EQ(json(info).get<data::ClientUpdateInfo>(), info);
}

TEST(ComponentTypeDisplayName, TableAndOutOfRange) {
  EXPECT_EQ(ComponentTypeDisplayName(ComponentType::kOther), L"Other");
  EXPECT_EQ(ComponentTypeDisplayName(ComponentType::kStore), L"Vexqo组件");
  EXPECT_EQ(ComponentTypeDisplayName(ComponentType::kVirtualization), L"虚拟化组件");
  EXPECT_EQ(ComponentTypeDisplayName(ComponentType::kAndroidSubsystem), L"Android子系统");
  EXPECT_EQ(ComponentTypeDisplayName(ComponentType::kLorvoApplet), L"Lorvo小程序组件");
  EXPECT_EQ(ComponentTypeDisplayName(ComponentType::kCloudGame), L"云游戏组件");
  EXPECT_EQ(ComponentTypeDisplayName(ComponentType::kKXApplet), L"KX小程序组件");
  EXPECT_EQ(ComponentTypeDisplayName(static_cast<ComponentType>(7)), L"Other");
  EXPECT_EQ(ComponentTypeDisplayName(static_cast<ComponentType>(-1)), L"Other");
}

}  // namespace
