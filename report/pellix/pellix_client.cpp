#include "report/pellix/pellix_client.h"

#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "os/base/process_state.h"

#include "report/device_id/device_id_slot.h"
#include "report/pellix/event_params.h"
#include "report/pellix/pellix_request.h"
#include "report/pellix/sdk_state.h"
#include "report/pellix/transport_mgr.h"
#include "report/utils/log/log.h"

namespace Pellix::detail {

SdkState& State() {
  static SdkState* state = [] {
    auto* made = new SdkState;
    // A new process starts with no configuration and no common parameters.
    os::AddProcessStateReset([made] {
      std::unique_lock lock(made->params_mutex);
      made->config = PellixConfig();
      made->common.clear();
      made->getters.clear();
    });
    return made;
  }();
  return *state;
}

}  // namespace Pellix::detail

using Pellix::detail::State;

void PellixClient::InitSDK(const PellixConfig& config) {
  PellixConfig& stored = State().config;
  if (&config != &stored) stored = config;
  if (config.debug) {
    stored.app_key = kPellixDebugAppKey;
  } else {
    Pellix::SetLogOff();
  }
  Pellix::FixSdkIniPaths(stored.app_key);
  TransportMgr::GetInstance()->Start();
  PELLIX_LOG(Pellix::kLogInfo, "PellixClient::InitSDK")
      << "sdk init debug:" << config.debug << ", db path:" << config.database_dir;
}

void PellixClient::UninitSDK() { TransportMgr::GetInstance()->Stop(); }

void PellixClient::set_common_params(const Params& params) {
  Pellix::detail::SdkState& state = State();
  const std::string& own_id = PellixDeviceId();
  std::string device_id;
  {
    std::unique_lock lock(state.params_mutex);
    Pellix::MergeParams(state.common, params, true);
    device_id = state.common.try_emplace("A3", own_id).first->second;
  }
  PELLIX_LOG(Pellix::kLogInfo, "PellixClient::set_common_params") << "Live Debug Device Id: " << device_id;
}

void PellixClient::set_common_param_getters(const ParamGetters& getters) {
  Pellix::detail::SdkState& state = State();
  std::unique_lock lock(state.params_mutex);
  state.getters = getters;
}

void PellixClient::Report(const std::string& event_code, const Params& params, Pellix::RequestPriority priority) {
  try {
    const std::int64_t event_time = Pellix::NowMsSince1970();
    auto request = std::make_shared<PellixRequest>(event_code, PrepareParams(event_code, params, event_time));
    if (request->content().empty()) {
      PELLIX_LOG(Pellix::kLogError, "PellixClient::Report") << "MakePellixRequest FAILED. event_code: " << event_code;
      return;
    }
    request->set_priority(priority);
    request->set_event_time(event_time);
    TransportMgr::GetInstance()->AddIncomingRequest(std::move(request));
  } catch (const std::exception& e) {
    // Out of memory or a failed lock: the event is lost, the host goes on.
    PELLIX_LOG(Pellix::kLogError, "PellixClient::Report") << "event " << event_code << " dropped: " << e.what();
  }
}

const PellixConfig& PellixClient::config() { return State().config; }

const PellixClient::Params& PellixClient::common_params() { return State().common; }

const PellixClient::ParamGetters& PellixClient::common_param_getters() { return State().getters; }

const std::string& PellixClient::PellixDeviceId() {
  // Taken once per process and never freed: callers keep the reference. A
  // process-state reset takes it again on the next call; the old text stays.
  static std::mutex mutex;
  static const std::string* id = nullptr;
  static auto* const retired = new std::vector<const std::string*>();
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      std::lock_guard lock(mutex);
      if (id != nullptr) retired->push_back(id);
      id = nullptr;
    });
    return true;
  }();
  (void)reset_added;
  std::lock_guard lock(mutex);
  if (id == nullptr) id = new std::string(RVMacID::DeviceIdOfThisProcess());
  return *id;
}
