/*
 * Packs one analytics event into upload bytes and makes one upload attempt at a time, posting each
 * outcome to the transport's sink. The constructor runs Pack, and Pack may run again after
 * SetParam. Run_Request sends whatever content the last Pack left, and CheckResponse decides from
 * the reply whether the attempt counts as delivered.
 */
#include "report/pellix/pellix_request.h"

#include "platform/service_hosts.h"
#include "report/utils/pellixutils.h"
#include "report/wire/packages.h"

PellixRequest::PellixRequest(std::string event_code, Params params, std::string app_key)
    : event_code_(std::move(event_code)), app_key_(std::move(app_key)), params_(std::move(params)) {
  Pack();
}

void PellixRequest::Pack() {
  // Cleared first, so when every try fails the content is empty rather than stale from an earlier
  // Pack.
  content_.clear();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The first try that yields a payload wins; a failure leaves the next try to build again from
    // the same inputs.
    if (auto payload = Pellix::BuildUploadPayload(event_code_, params_, app_key_)) {
      content_ = std::move(*payload);
      return;
    }
  }
}

void PellixRequest::Run_Request(const Pellix::PellixUploader& uploader, RequestOutcomeSink& transport) {
  // The attempt count grows before the content check, so an unpackable request still counts the
  // attempt.
  ++report_count_;
  if (content_.empty()) {
    transport.PostRequestFailed(shared_from_this());
    return;
  }
  Log("Run_Request");
  std::string reply;
  if (uploader.Upload(hosts::kReport, kCollectorPort, content_, &reply)) {
    if (CheckResponse(reply))
      transport.PostRequestSucceed(shared_from_this());
    else
      transport.PostRequestFailed(shared_from_this());
    return;
  }
  Log("DoRequest_Failed");
  transport.PostRequestFailed(shared_from_this());
}

bool PellixRequest::CheckResponse(std::string_view reply) const {
  if (reply.empty()) {
    Log("Reponse_Empty_As_Success");
    return true;
  }
  const auto socket = Pellix::ParseSocketResponse(reply);
  const auto response = socket ? Pellix::ParseResponseBody(socket->body.view()) : std::nullopt;
  if (!response) {
    Log("Reponse_Parse_Failed_As_Success");
    return true;
  }
  return response->result != -1;
}

void PellixRequest::Log(std::string_view tag) const { utils::LogRequest(tag, event_code_, params_, report_count()); }
