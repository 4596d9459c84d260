// One upload per connection to the real local collector, under each of its
// behaviours.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "os/net/tcp_socket.h"
#include "report/wire/packages.h"
#include "report/wire/tcp_uploader.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/test_machine.h"

namespace {

using namespace Pellix;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Upload() {
  return *BuildUploadPayload("install_start", {{"log_id", "7"}, {"report_count", "0"}, {"k", "v=1"}}, "appkey1");
}

struct Outcome {
  bool ok = false;
  std::string reply;
  Clock::duration took{};
};

Outcome Send(const TcpUploader& uploader, std::uint16_t port, const std::string& payload = Upload()) {
  Outcome o;
  const auto t0 = Clock::now();
  o.ok = uploader.Upload("127.0.0.1", port, payload, &o.reply);
  o.took = Clock::now() - t0;
  return o;
}

std::optional<int> Result(const std::string& reply) {
  const auto socket = ParseSocketResponse(reply);
  if (!socket) return std::nullopt;
  const auto response = ParseResponseBody(socket->body.view());
  if (!response) return std::nullopt;
  return response->result;
}

TEST(TcpUploader, EventArrivesAndTheReplyDecides) {
  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "ok,fail,result1,pieces,close,garbage");
  ASSERT_NE(collector.port(), 0);
  TcpUploader uploader([] { return true; });
  const int want[] = {0, -1, 1, 0};
  for (int result : want) {
    const Outcome o = Send(uploader, collector.port());
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(Result(o.reply), result);
  }
  // Closed without a word, and garbage: the upload went out, no response.
  for (int i = 0; i < 2; ++i) {
    const Outcome o = Send(uploader, collector.port());
    EXPECT_TRUE(o.ok);
    EXPECT_FALSE(Result(o.reply).has_value());
  }
  const auto events = collector.Events();
  ASSERT_EQ(events.size(), 6u);
  for (const auto& e : events) {
    ASSERT_FALSE(e.contains("error")) << e.dump();
    EXPECT_EQ(e["app_key"], "appkey1");
    EXPECT_EQ(e["event_code"], "install_start");
    EXPECT_EQ(e["params"]["k"], "v%3D1");
    EXPECT_EQ(e["log_id"], "7");
  }
  EXPECT_FALSE(TcpUploader([] { return true; }).Upload("127.0.0.1", collector.port(), "", nullptr));
}

TEST(TcpUploader, FailuresAreBounded) {
  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "silent,reset,reset-now,drip");
  TcpUploader running([] { return true; }, 2000ms);

  const Outcome silent = Send(running, collector.port());
  EXPECT_FALSE(silent.ok);
  EXPECT_GE(silent.took, 1900ms);  // the reply deadline of 2 s comes before the piece time-out of 3 s
  EXPECT_LT(silent.took, 8s);

  EXPECT_FALSE(Send(running, collector.port()).ok);  // reset after the request
  // A reset while a large request is still going out: a failure, not a
  // signal that ends the process.
  std::string large = Upload();
  large += std::string(4 << 20, 'x');
  EXPECT_FALSE(Send(running, collector.port(), large).ok);

  // One byte a second: ends at the reply deadline, not after the whole reply.
  const Outcome drip = Send(running, collector.port());
  EXPECT_FALSE(drip.ok);
  EXPECT_GE(drip.reply.size(), 1u);
  EXPECT_LT(drip.took, 5s);

  // A port nobody listens on, and a transport that is stopping.
  testing_support::TempDir other;
  std::uint16_t closed = 0;
  {
    wire_test::Collector gone(other.path(), "ok", 1);
    closed = gone.port();
  }
  const Outcome refused = Send(TcpUploader([] { return false; }), closed);
  EXPECT_FALSE(refused.ok);
  EXPECT_LT(refused.took, 2s);
  EXPECT_FALSE(TcpUploader([] { return true; }).Upload("host.invalid", 8081, Upload(), nullptr));
}

// A resolver that does not answer holds a connection no longer than its
// connect wait (shut-down joins the uploads); an answer in time is used.
TEST(TcpUploader, ANameLookupWithoutAnswerEndsWithTheConnectWait) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  os::SetNameLookupForTesting([release](const std::string&) -> std::optional<std::uint32_t> {
    for (int i = 0; i < 500 && !release->load(); ++i) std::this_thread::sleep_for(10ms);
    return std::nullopt;
  });
  os::TcpConnection slow;
  const auto start = Clock::now();
  EXPECT_FALSE(slow.Connect("slow.kelvars.example", 8081, 300ms));
  EXPECT_EQ(slow.last_error(), os::WSAETIMEDOUT);
  EXPECT_LT(Clock::now() - start, 2s);
  release->store(true);

  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "ok");
  os::SetNameLookupForTesting([](const std::string& name) -> std::optional<std::uint32_t> {
    if (name != "loopback.kelvars.example") return std::nullopt;
    return htonl(INADDR_LOOPBACK);
  });
  os::TcpConnection found;
  EXPECT_TRUE(found.Connect("loopback.kelvars.example", collector.port(), 2s)) << found.last_error();
  os::TcpConnection missing;
  EXPECT_FALSE(missing.Connect("other.kelvars.example", collector.port(), 2s));
  EXPECT_EQ(missing.last_error(), os::WSAHOST_NOT_FOUND);
  os::SetNameLookupForTesting({});
}

TEST(TcpUploader, ShutDownShortensAReplyWait) {
  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "silent");
  std::atomic<bool> running{true};
  TcpUploader uploader([&] { return running.load(); });
  std::thread stop([&] {
    std::this_thread::sleep_for(300ms);
    running = false;
  });
  const Outcome o = Send(uploader, collector.port());
  stop.join();
  EXPECT_FALSE(o.ok);
  EXPECT_LT(o.took, 3s);  // the piece time-out of 3 s is not waited out
}

}  // namespace
