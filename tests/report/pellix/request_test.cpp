// One upload attempt of a request: what the uploader's answer makes of it.
#include <gtest/gtest.h>

#include "report/pellix/pellix_request.h"
#include "report/wire/tcp_uploader.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/test_machine.h"

namespace {

// Stands in for the network. It records each call's host, port and payload and hands back a fixed
// reply and result. The fields are mutable because Upload is const.
class FakeUploader : public Pellix::PellixUploader {
 public:
  FakeUploader(bool ok, std::string reply) : ok_(ok), reply_(std::move(reply)) {}
  bool Upload(std::string_view host, std::uint16_t port, std::string_view payload, std::string* reply) const override {
    ++calls;
    last_host = std::string(host);
    last_port = port;
    last_payload = std::string(payload);
    *reply = reply_;
    return ok_;
  }
  mutable int calls = 0;
  mutable std::string last_host, last_payload;
  mutable std::uint16_t last_port = 0;

 private:
  bool ok_;
  std::string reply_;
};

// Records which callback Run_Request chose, once per call, so a test can check that exactly one
// outcome was posted.
class Outcomes : public RequestOutcomeSink {
 public:
  void PostRequestSucceed(std::shared_ptr<PellixRequest>) override { seen.push_back("succeed"); }
  void PostRequestFailed(std::shared_ptr<PellixRequest>) override { seen.push_back("failed"); }
  std::vector<std::string> seen;
};

// The collector's real replies, one per behaviour.
std::map<std::string, std::string> CollectorReplies() {
  // Starts a real collector and sends it the same packed request four times, one per behaviour.
  testing_support::TempDir dir;
  const std::string behaviours[] = {"ok", "fail", "result1", "garbage"};
  wire_test::Collector collector(dir.path(), "ok,fail,result1,garbage");
  Pellix::TcpUploader uploader([] { return true; });
  const auto payload = std::make_shared<PellixRequest>("e", PellixRequest::Params{{"log_id", "1"}}, "RKEY")->content();
  std::map<std::string, std::string> replies;
  // The uploads go out in the same order as the behaviours passed to the collector, so each reply
  // is stored under the name of the behaviour that produced it.
  for (const auto& b : behaviours) uploader.Upload("127.0.0.1", collector.port(), payload, &replies[b]);
  return replies;
}

// Only a failed upload or a reply with result -1 fails the request. Empty, undecodable, cut and
// result 1 replies all count as success.
TEST(RunRequest, OutcomeTable) {
  const auto replies = CollectorReplies();
  struct Case {
    const char* name;
    bool upload_ok;
    std::string reply;
    const char* outcome;
  } cases[] = {
      {"upload failed", false, "", "failed"},
      {"upload failed with a result 0 reply", false, replies.at("ok"), "failed"},
      {"empty reply", true, "", "succeed"},
      {"undecodable reply", true, replies.at("garbage"), "succeed"},
      {"cut reply", true, replies.at("fail").substr(0, 20), "succeed"},
      {"result 0", true, replies.at("ok"), "succeed"},
      {"result 1", true, replies.at("result1"), "succeed"},
      {"result -1", true, replies.at("fail"), "failed"},
  };
  for (const Case& c : cases) {
    auto request = std::make_shared<PellixRequest>("install_start", PellixRequest::Params{{"k", "v"}}, "RKEY");
    FakeUploader uploader(c.upload_ok, c.reply);
    Outcomes outcomes;
    request->Run_Request(uploader, outcomes);
    EXPECT_EQ(outcomes.seen, std::vector<std::string>{c.outcome}) << c.name;
    EXPECT_EQ(uploader.calls, 1) << c.name;
    // The host and port come from the request itself, not from the uploader.
    EXPECT_EQ(uploader.last_host, "report.kelvars.example") << c.name;
    EXPECT_EQ(uploader.last_port, 8081) << c.name;
    EXPECT_EQ(uploader.last_payload, request->content()) << c.name;
    // Each run counts as one report, whatever its outcome.
    EXPECT_EQ(request->report_count(), 1u) << c.name;
  }
}

TEST(RunRequest, WithoutContentOrWithTheHttpUploaderItFails) {
  // No event code: nothing to pack, nothing sent.
  auto empty = std::make_shared<PellixRequest>("", PellixRequest::Params{{"k", "v"}}, "RKEY");
  EXPECT_TRUE(empty->content().empty());
  FakeUploader uploader(true, "");
  Outcomes outcomes;
  // The request runs twice to show that an empty request fails each time without ever reaching the
  // uploader.
  empty->Run_Request(uploader, outcomes);
  empty->Run_Request(uploader, outcomes);
  EXPECT_EQ(uploader.calls, 0);
  EXPECT_EQ(outcomes.seen, (std::vector<std::string>{"failed", "failed"}));
  // The report count still rises on each run, even though nothing was sent.
  EXPECT_EQ(empty->report_count(), 2u);

  auto request = std::make_shared<PellixRequest>("e", PellixRequest::Params{}, "RKEY");
  Outcomes http;
  // The HTTP uploader is used in place of the fake one, and with it the request fails.
  request->Run_Request(Pellix::HttpUploader(), http);
  EXPECT_EQ(http.seen, std::vector<std::string>{"failed"});
}

}  // namespace
