#include "impl/install/install_interface.h"

#include <nlohmann/json.hpp>

#include "global_config/global_config.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/query.h"
#include "platform/logger.h"

bool IsFinalState(std::int32_t state) {
  return state == static_cast<std::int32_t>(InstallState::kComplete) ||
         state == static_cast<std::int32_t>(InstallState::kError) ||
         state == static_cast<std::int32_t>(InstallState::kCancelled);
}

namespace {

// A number key takes integer, unsigned and floating numbers (truncated).
std::int32_t ReadInt32(const nlohmann::json& j, const char* key) {
  const nlohmann::json& v = j.at(key);
  if (v.is_number_float()) return static_cast<std::int32_t>(v.get<double>());
  if (!v.is_number()) throw nlohmann::json::type_error::create(302, fmt::format("\"{}\" is not a number", key), &v);
  return static_cast<std::int32_t>(v.get<std::int64_t>());
}

std::uint64_t ReadUint64(const nlohmann::json& v) {
  if (v.is_number_float()) return static_cast<std::uint64_t>(v.get<double>());
  if (!v.is_number()) throw nlohmann::json::type_error::create(302, "not a number", &v);
  return v.get<std::uint64_t>();
}

std::string ReadString(const nlohmann::json& j, const char* key) {
  const nlohmann::json& v = j.at(key);
  if (!v.is_string()) throw nlohmann::json::type_error::create(302, fmt::format("\"{}\" is not a string", key), &v);
  return v.get<std::string>();
}

bool ReadBool(const nlohmann::json& j, const char* key) {
  const nlohmann::json& v = j.at(key);
  if (!v.is_boolean()) throw nlohmann::json::type_error::create(302, fmt::format("\"{}\" is not a boolean", key), &v);
  return v.get<bool>();
}

}  // namespace

void from_json(const nlohmann::json& j, InstallerAppInstallState& value) {
  value.app_id = ReadString(j, "app_id");
  value.state = ReadString(j, "state");
  value.progress = ReadString(j, "progress");
  value.completed_size = ReadString(j, "completed_size");
  value.total_size = ReadString(j, "total_size");
  value.download_speed = ReadString(j, "download_speed");
  value.is_installing_engine = ReadBool(j, "is_installing_engine");
  if (j.contains("app_type")) value.app_type = ReadInt32(j, "app_type");
  if (j.contains("engine_name")) value.engine_name = ReadString(j, "engine_name");
}

void from_json(const nlohmann::json& j, InstallCtrl& value) {
  value.code = ReadInt32(j, "code");
  if (j.contains("app_id")) value.app_id = ReadString(j, "app_id");
  if (j.contains("source")) value.source = ReadString(j, "source");
}

void from_json(const nlohmann::json& j, InstallerParams& value) {
  value.app_id = ReadString(j, "app_id");
  value.pseudo_protocol = ReadString(j, "pseudo_protocol");
  if (j.contains("show")) value.show = ReadBool(j, "show");
}

namespace {

// A message handler that reads the packet's body as a Body and hands it on;
// an unreadable body is logged under the record's name and refused.
template <typename Body, typename Deliver>
ipc::IpcMsgHandler::Handler BodyHandler(const char* record, Deliver deliver) {
  return [record, deliver](ipc::IpcPacketPtr packet) {
    try {
      Body body;
      from_json(packet->data, body);
      deliver(body);
      return true;
    } catch (const std::exception& e) {
      KLOG("Json parse error, please check {}, {}", record, e.what());
      return false;
    }
  };
}

}  // namespace

IInstallNotify::IInstallNotify() { InitIpc(); }

void IInstallNotify::InitIpc() {
  ipc::IpcContext& context = ipc::IpcContext::Instance();
  IInstallNotify* self = this;
  if (context.message_handler) {
    context.message_handler->Register(
        {50001, BodyHandler<InstallerAppInstallState>(
                    "InstallerAppInstallState",
                    [self](const InstallerAppInstallState& state) { self->OnAppDownloadState(state); })});
    context.message_handler->Register(
        {50002,
         BodyHandler<InstallCtrl>("InstallCtrl", [self](const InstallCtrl& ctrl) { self->OnUserInstallCtrl(ctrl); })});
    // 50004 logs every body it receives, readable or not.
    const auto params = BodyHandler<InstallerParams>(
        "InstallerParams", [self](const InstallerParams& p) { self->OnInstallerParams(p); });
    context.message_handler->Register({50004, [params](ipc::IpcPacketPtr packet) {
                                         KLOG("InstallParamsChange: {}", packet->data.dump());
                                         return params(std::move(packet));
                                       }});
  }
  if (g_global_config->install_action == 1 && context.query_responder) {
    context.query_responder->Register(
        {ipc::kQueryStopDownload, [self](const nlohmann::json& data) -> nlohmann::json {
           std::optional<std::uint64_t> asked;
           if (data.is_object() && data.contains("channel_id")) asked = ReadUint64(data.at("channel_id"));
           const std::optional<std::uint64_t> own =
               g_global_config->params.Read([](const InstallParams& p) { return p.channel_id; });
           if (asked == own) {
             InstallCtrl ctrl;
             ctrl.code = 2;
             ctrl.app_id = g_global_config->params.Read([](const InstallParams& p) { return p.app_id.value_or(""); });
             ctrl.source = g_global_config->sdk_product;
             self->OnUserInstallCtrl(ctrl);
           }
           return nullptr;
         }});
  }
}
