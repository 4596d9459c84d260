// The analytics client: one class of static operations over process-wide
// state. The host fills a PellixConfig, calls InitSDK, hands over the
// parameters every event carries (set_common_params) and those computed at
// report time (set_common_param_getters), then calls Report for each event.
// UninitSDK (or the shut-down's TransportMgr::Stop) ends the transport.
//
// An event is recorded in the request database and uploaded by the
// transport; it is delivered at least once, also across crashes and restarts.
// Report never throws and never reaches the network on the caller's thread.
//
// Threads:
// - InitSDK runs once, on the main thread, before other threads report
//   (a Report before it is allowed and stays harmless, see Report).
// - set_common_params and set_common_param_getters are called at start-up;
//   they may run while other threads report (Report reads both maps under a
//   shared lock), but the references that common_params(),
//   common_param_getters() and config() return must not be held across them
//   or across InitSDK.
// - Report may be called from any thread, at any time of the process's life,
//   also after UninitSDK and while the process exits.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "report/pellix/pellix_config.h"

class PellixClient {
 public:
  using Params = std::map<std::string, std::string>;
  using ParamGetter = std::function<std::string()>;
  using ParamGetters = std::map<std::string, ParamGetter>;

  // Copies the configuration (debug: the debug app key; else the SDK log goes
  // off), fixes the SDK's INI files from the app key and starts the
  // transport; returns once the request database is open (or failed to
  // open). A second call copies the configuration again; the transport, the
  // INI files and the device id keep their first values.
  static void InitSDK(const PellixConfig& config);
  // Stops the transport, waiting at most the configured time for its queues.
  static void UninitSDK();

  // Merges the map into the common parameters (values made valid UTF-8; a
  // key given again takes the new value; earlier keys stay) and adds the
  // device id under "A3" unless a value is there.
  static void set_common_params(const Params& params);
  // Replaces the report-time getters by a copy of the map.
  static void set_common_param_getters(const ParamGetters& getters);

  // Builds the event's parameter map on the caller's thread, packs it into a
  // request and queues it for the transport. An event that cannot be packed
  // (an empty event code) is logged and dropped. Before InitSDK the request
  // waits until the transport starts; after the transport ended it is
  // written to the request database for the next run.
  static void Report(const std::string& event_code, const Params& params,
                     Pellix::RequestPriority priority = Pellix::kPriorityNormal);

  static const PellixConfig& config();
  static const Params& common_params();
  static const ParamGetters& common_param_getters();

  // The device id: 32 lower-case hexadecimal digits, the same for every
  // process of the machine's user; computed on the first call (concurrent
  // first callers wait) and kept for the life of the process.
  static const std::string& PellixDeviceId();

 protected:
  // The full parameter map of one event: the caller's parameters (made
  // valid UTF-8), then the common parameters, then the SDK's fixed keys,
  // then the getters' values; each step replaces the keys of the earlier
  // ones. event_time: milliseconds since 1970-01-01 UTC.
  static Params PrepareParams(const std::string& event_code, const Params& params, std::int64_t event_time);
};
