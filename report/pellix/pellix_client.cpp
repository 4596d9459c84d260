#include "report/pellix/pellix_client.h"

#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "os/base/process_state.h"
#include "platform/guid_string.h"
#include "report/device_id/device_id_slot.h"
#include "report/pellix/event_params.h"
#include "report/pellix/pellix_request.h"
#include "report/pellix/transport_mgr.h"
#include "report/utils/log/log.h"
#include "report/utils/pellixutils.h"
#include "report/wire/packages.h"

namespace {

// The client's process-wide state. Created on first use and never
// destroyed: events may be reported while the process exits, after static
// objects have gone.
struct SdkState {
  // Guards everything below: InitSDK and set_* write under the exclusive
  // lock; Report reads under the shared one. config() hands out the
  // configuration without the lock (it is written before reporting starts).
  std::shared_mutex mutex;
  PellixConfig config;
  PellixClient::Params common;
  PellixClient::ParamGetters getters;
};

SdkState& State() {
  static SdkState* state = [] {
    auto* made = new SdkState;
    // A new process starts with no configuration and no common parameters.
    os::AddProcessStateReset([made] {
      std::unique_lock lock(made->mutex);
      made->config = PellixConfig();
      made->common.clear();
      made->getters.clear();
    });
    return made;
  }();
  return *state;
}

// Runs one common-parameter getter into value; a getter that throws (or is
// empty) is logged and gives false, so the key keeps what it had.
bool CallGetter(const std::string& key, const std::function<std::string()>& getter, std::string* value) {
  try {
    *value = getter();
    return true;
  } catch (const std::exception& e) {
    PELLIX_LOG(Pellix::kLogError, "PellixClient::PrepareParams") << "getter \"" << key << "\" failed: " << e.what();
  } catch (...) {
    PELLIX_LOG(Pellix::kLogError, "PellixClient::PrepareParams") << "getter \"" << key << "\" failed";
  }
  return false;
}

// The app key every request carries: the configured one, or the debug key.
std::string AppKey() {
  SdkState& state = State();
  std::shared_lock lock(state.mutex);
  return state.config.app_key;
}

}  // namespace

void PellixClient::InitSDK(const PellixConfig& config) {
  SdkState& state = State();
  PellixConfig stored;
  {
    std::unique_lock lock(state.mutex);
    if (&config != &state.config) state.config = config;
    if (config.debug) state.config.app_key = kPellixDebugAppKey;
    stored = state.config;
  }
  if (!config.debug) Pellix::SetLogOff();
  Pellix::FixSdkIniPaths(stored.app_key);
  TransportMgr::GetInstance()->Start(stored);
  PELLIX_LOG(Pellix::kLogInfo, "PellixClient::InitSDK")
      << "sdk init debug:" << config.debug << ", db path:" << config.database_dir;
}

void PellixClient::UninitSDK() { TransportMgr::GetInstance()->Stop(); }

void PellixClient::set_common_params(const Params& params) {
  SdkState& state = State();
  const std::string& own_id = PellixDeviceId();
  std::string device_id;
  {
    std::unique_lock lock(state.mutex);
    Pellix::MergeParams(state.common, params, true);
    device_id = state.common.try_emplace("A3", own_id).first->second;
  }
  PELLIX_LOG(Pellix::kLogInfo, "PellixClient::set_common_params") << "Live Debug Device Id: " << device_id;
}

void PellixClient::set_common_param_getters(const ParamGetters& getters) {
  SdkState& state = State();
  std::unique_lock lock(state.mutex);
  state.getters = getters;
}

void PellixClient::Report(const std::string& event_code, const Params& params, Pellix::RequestPriority priority) {
  try {
    const std::int64_t event_time = Pellix::NowMsSince1970();
    auto request = std::make_shared<PellixRequest>(event_code, PrepareParams(event_code, params, event_time), AppKey());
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

PellixClient::Params PellixClient::PrepareParams(const std::string& event_code, const Params& params,
                                                 std::int64_t event_time) {
  SdkState& state = State();
  Params out;
  Pellix::MergeParams(out, params, true);
  ParamGetters getters;
  {
    std::shared_lock lock(state.mutex);
    Pellix::MergeParams(out, state.common, false);
    getters = state.getters;
  }
  const std::string time = std::to_string(event_time);
  out["event_time"] = time;
  out["event_code"] = event_code;
  out["seq"] = std::to_string(Pellix::NextSequence());
  out["log_version"] = Pellix::kSdkVersion;
  out["log_id"] = NewGuidString();
  out["report_count"] = "0";
  out["platform"] = "win";
  out["A3"] = PellixDeviceId();
  out["A34"] = time;
  out["A99"] = "Y";
  out["A100"] = SdkWideToUtf8(Pellix::NextLogId().c_str());
  out["A50"] = out["A3"];
  out["A67"] = Pellix::ExeFileNameUtf8();
  out["A88"] = SdkWideToUtf8(Pellix::ReadSeqTime().c_str());
  for (const auto& [key, getter] : getters) {
    std::string value;
    if (CallGetter(key, getter, &value)) out[key] = MakeValidUtf8(value);
  }
  return out;
}
