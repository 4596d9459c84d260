// The update request: which components make up the platform for this
// machine. One POST of the request body to "/v3/pcvxq_client_update"
// (libcurl, up to 15 tries 2000 ms apart, then once through the WinHTTP
// client), and the strict reading of the reply.
//
// Failures come back as the reply's StepResult: exit code 104 when the body
// cannot be written (a text that is not UTF-8), 1 with detail codes 0 and 1
// (HTTP status and libcurl code of the last try) and 2 and 3 (the WinHTTP
// try's) when no try got an answer, 6 when the reply cannot be used. A
// WinHTTP try that answers after the libcurl tries failed makes the request
// a success that still carries the libcurl failure in detail codes 0 and 1
// (it is in the log too).
//
// Threads: runs on the install thread and blocks it for the whole sequence.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/env_info/env_info.h"
#include "global_config/exit_code.h"
#include "tool/client_update_fetcher/component.h"

// The request body. Written as {"env_info","guid","oem_type","scene",
// "supply_channel"}, compact, keys in byte order.
struct ClientUpdateRequest {
  std::string guid;
  std::int32_t scene = 2;
  std::uint32_t supply_channel = 0;
  std::int32_t oem_type = 0;
  EnvInfo env_info;
};

void to_json(nlohmann::json& j, const ClientUpdateRequest& request);

inline constexpr std::int32_t kClientUpdateTries = 15;
inline constexpr std::int32_t kClientUpdateRetryPauseMs = 2000;

// guid: the analytics device id; scene 2; supply_channel: the low 32 bits
// of the configured channel id (a larger id is logged, since the service
// then sees another channel); oem_type 0; env_info: CollectEnvInfo.
ClientUpdateRequest BuildClientUpdateRequest();

// The endpoint on the test host when "api_debug_mode" is set, else on the
// production host.
std::string ClientUpdateUrl();

// The reply's data, or nothing; result says what went wrong (a failure
// exactly when info is empty).
struct ClientUpdateReply {
  std::optional<data::ClientUpdateInfo> info = {};
  StepResult result = {};
};

// Builds and sends the request.
ClientUpdateReply RequestClientUpdateInfo();

// Sends a built request with the given pause between the libcurl tries
// (the product's 2000 ms; tests pass a short one).
ClientUpdateReply PostClientUpdateRequest(const ClientUpdateRequest& request, std::int32_t retry_pause_ms);

// Reads a reply body: a JSON object whose "code" equals the number 0 and
// whose "data" reads as a ClientUpdateInfo with at least one component.
// Nothing, with exit code 6, otherwise.
ClientUpdateReply ParseClientUpdateReply(const std::string& body);
