// The installer's incoming IPC messages and its stop-download query, sent
// by a real peer process (the fake SDK) to the installer's channel, which
// this test process opens; and the front end's handlers, which take
// messages only between InitIpc and StopIpc while a peer floods them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>

#include "global_config/global_config.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/quality_monitor.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "platform/multi_inst.h"
#include "tests/impl/install/engine_test_support.h"
#include "tests/impl/install/peer_process.h"
#include "tests/support/test_machine.h"
#include "wrapper/frontend/install_silent.h"

namespace {

using namespace engine_test;

constexpr char kFakeSdk[] = KELVARS_FAKE_SDK;

int Send(int target, int msg_id, const json& data) {
  return RunPeer(kFakeSdk, {"send", std::to_string(target), std::to_string(msg_id), data.dump()});
}

class Catalogue : public testing::Test {
 protected:
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    Logger::Instance().Init("varorud_idarova");
  }
};

TEST_F(Catalogue, IncomingBodiesReachTheFrontEndOrAreRefused) {
  ipc::Init(ipc::kClientInstaller);
  auto front = std::make_shared<RecordingFront>();
  ASSERT_TRUE(front->InitIpc());
  const json app_state = {{"app_id", "com.a"},
                          {"state", "downloading"},
                          {"progress", "50"},
                          {"completed_size", "5"},
                          {"total_size", "10"},
                          {"download_speed", "1"},
                          {"is_installing_engine", false}};
  json without_engine_flag = app_state;
  without_engine_flag.erase("is_installing_engine");
  ASSERT_EQ(Send(10008, 50001, app_state), 0);
  ASSERT_EQ(Send(10008, 50001, without_engine_flag), 0);
  ASSERT_EQ(Send(10008, 50002, {{"code", 1.9}, {"app_id", "com.a"}}), 0);
  ASSERT_EQ(Send(10008, 50002, {{"code", "pause"}}), 0);
  ASSERT_EQ(Send(10008, 50002, {{"code", 1e300}}), 0);
  ASSERT_EQ(Send(10008, 50004, {{"app_id", 5}, {"pseudo_protocol", ""}}), 0);
  ASSERT_EQ(
      Send(10008, 50004, {{"app_id", "com.x"}, {"pseudo_protocol", "kelvars://client/windowActive"}, {"show", false}}),
      0);

  ASSERT_TRUE(WaitUntil([&] {
    return front->Copy(front->app_states).size() == 1 && front->Copy(front->ctrls).size() == 1 &&
           front->Copy(front->installer_params).size() == 1;
  }));
  const auto app = front->Copy(front->app_states)[0];
  EXPECT_EQ(app.app_id, "com.a");
  EXPECT_EQ(app.progress, "50");
  EXPECT_FALSE(app.is_installing_engine);
  EXPECT_EQ(app.app_type, 0);  // absent keys keep their initial values
  EXPECT_EQ(app.engine_name, "");
  const auto ctrl = front->Copy(front->ctrls)[0];
  EXPECT_EQ(ctrl.code, 1);  // 1.9 truncated
  EXPECT_EQ(ctrl.app_id, "com.a");
  EXPECT_FALSE(ctrl.source.has_value());
  const auto params = front->Copy(front->installer_params)[0];
  EXPECT_EQ(params.pseudo_protocol, "kelvars://client/windowActive");
  EXPECT_EQ(params.show, false);

  const auto logged = [](const std::string& text) {
    return testing_support::ReadFile(os::ToHostPath(Logger::Instance().LogPath())).find(text) != std::string::npos;
  };
  EXPECT_TRUE(WaitUntil([&] {
    return logged("Json parse error, please check InstallerAppInstallState, ") &&
           logged("Json parse error, please check InstallCtrl, ") &&
           logged("Json parse error, please check InstallerParams, ") &&
           logged("InstallParamsChange: {\"app_id\":5,\"pseudo_protocol\":\"\"}") &&
           logged("InstallCtrl, [json.exception.out_of_range.406] \"code\" is out of range");
  }));
  EXPECT_EQ(front->Copy(front->ctrls).size(), 1u);
  ipc::Uninit();
}

// An engine that counts the controls it gets and ends when cancelled.
class CountingEngine : public InstallImpl {
 public:
  using InstallImpl::InstallImpl;
  std::int32_t Run() override {
    NotifyStart();
    SetState(InstallState::kDownloading);
    if (!WaitWhilePaused()) {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return Cancelled(); });
    }
    return BadExit("cancelled", {.exit_code = 102});
  }
  void Cancel() override {
    std::lock_guard lock(mu_);
    SetRunControl(RunControl::kCancelled);
    wake_.notify_all();
  }
  void Pause() override { ++pauses; }
  void Resume() override { ++resumes; }
  std::atomic<int> pauses{0}, resumes{0};

 private:
  std::mutex mu_;
  std::condition_variable wake_;
};

class Front : public InstallSilent {
 public:
  void Start() { StartInstallThread(); }
};

TEST_F(Catalogue, UserControlsActOnlyForTheirAppAndSource) {
  g_global_config->options.params.Update([](InstallParams& p) { p.app_id = "com.a"; });
  g_global_config->options.sdk_product = "Sarnu";
  ipc::Init(ipc::kClientInstaller);
  auto front = std::make_shared<Front>();
  auto owned = std::make_unique<CountingEngine>(front);
  CountingEngine* engine = owned.get();
  front->SetEngine(std::move(owned));
  ASSERT_TRUE(front->InitIpc());
  ASSERT_EQ(Send(10008, 50002, {{"code", 1}, {"app_id", "com.a"}}), 0);  // source absent
  ASSERT_EQ(Send(10008, 50002, {{"code", 1}, {"app_id", "com.b"}, {"source", "Sarnu"}}), 0);
  ASSERT_EQ(Send(10008, 50002, {{"code", 1}, {"app_id", "com.a"}, {"source", "sarnu"}}), 0);  // case counts
  ASSERT_EQ(Send(10008, 50002, {{"code", 1}, {"app_id", "com.a"}, {"source", "Sarnu"}}), 0);
  ASSERT_EQ(Send(10008, 50002, {{"code", 0}, {"app_id", "com.a"}, {"source", "Sarnu"}}), 0);
  ASSERT_TRUE(WaitUntil([&] { return engine->pauses == 1 && engine->resumes == 1; }));
  ipc::Uninit();  // every handler has run
  EXPECT_EQ(engine->pauses, 1);
  EXPECT_FALSE(front->done());
}

struct QueryCase {
  const char* name;
  const char* payload;
  bool stops;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class StopDownloadQuery : public Catalogue, public testing::WithParamInterface<QueryCase> {};

// Only a download-only instance answers; the stop has run before the reply.
TEST_P(StopDownloadQuery, StopsOnlyForItsOwnChannel) {
  g_global_config->options.install_action = 1;
  ipc::Init(ipc::kClientInstallerDownloader);
  auto front = std::make_shared<Front>();
  front->SetEngine(std::make_unique<CountingEngine>(front));
  ASSERT_TRUE(front->InitIpc());
  front->Start();
  ASSERT_TRUE(WaitUntil([&] { return front->engine()->state() == 3; }));

  ASSERT_EQ(RunPeer(kFakeSdk, {"query", "10011", "50001", GetParam().payload, "5000"}), 0);
  const auto record = PeerRecord(20001, false);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.back().at("event"), "reply");
  EXPECT_TRUE(record.back().at("value").is_null());
  EXPECT_EQ(front->done(), GetParam().stops);
  EXPECT_EQ(front->engine()->state(), GetParam().stops ? 101 : 3);
  if (!GetParam().stops) front->StopInstallTask();
  ipc::Uninit();
}

INSTANTIATE_TEST_SUITE_P(Cases, StopDownloadQuery,
                         testing::Values(QueryCase{"OwnChannel", R"({"channel_id":2000})", true},
                                         QueryCase{"OwnChannelAsFloat", R"({"channel_id":2000.0})", true},
                                         QueryCase{"OtherChannel", R"({"channel_id":7})", false},
                                         QueryCase{"NoChannel", "{}", false},
                                         QueryCase{"Unreadable", R"({"channel_id":"2000"})", false}),
                         [](const testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

// ---- The handlers' lifetime ----

// Packets the IPC layer of this process has received and parsed.
std::uint64_t Received() {
  const auto stats = ipc::IpcContext::Instance().quality_monitor->RecvStats();
  return std::accumulate(stats.begin(), stats.end(), std::uint64_t{0},
                         [](std::uint64_t sum, const auto& entry) { return sum + entry.second.total; });
}

// Waits until n more packets than now have arrived.
bool ReceiveMore(std::uint64_t n) {
  const std::uint64_t target = Received() + n;
  return WaitUntil([&] { return Received() >= target; });
}

// A front end that counts its handlers' calls into a counter that outlives
// it; the counter's tail is poisoned when the front end goes, so a call of
// a gone front end is seen even without the memory checker.
class CountingFront : public RecordingFront {
 public:
  struct Counter {
    std::atomic<int> calls{0};
    std::atomic<bool> gone{false};
    std::atomic<int> calls_when_gone{0};
  };
  explicit CountingFront(std::shared_ptr<Counter> counter) : counter_(std::move(counter)) {}
  ~CountingFront() override { counter_->gone = true; }
  void OnAppDownloadState(const InstallerAppInstallState&) override { Count(); }
  void OnInstallerParams(const InstallerParams&) override { Count(); }
  void OnUserInstallCtrl(const InstallCtrl&) override { Count(); }

 private:
  void Count() {
    ++counter_->calls;
    if (counter_->gone) ++counter_->calls_when_gone;
  }
  std::shared_ptr<Counter> counter_;
};

// A sibling floods the installer with every message the front end takes
// and the stop query while front ends come and go: none is called before
// InitIpc (a message during start-up finds no handler), every one after it,
// none after StopIpc (explicit, or the destructor's), and no handler
// touches a gone front end (the memory checker watches the handlers).
TEST_F(Catalogue, HandlersReachAFrontEndOnlyBetweenInitIpcAndStopIpc) {
  g_global_config->options.install_action = 1;  // the stop query's responder too
  ipc::Init(ipc::kClientInstallerDownloader);
  std::filesystem::remove(PeersDir() / "flood-stop");
  testing_support::ChildProcess flood(
      kFakeSdk,
      {"flood", "10011", "120", R"(50001:{"app_id":"com.a","state":"downloading"})", R"(50002:{"code":1})",
       R"(50004:{"app_id":"com.a","pseudo_protocol":""})", R"(q50001:{"channel_id":2000})"},
      PeerOptions(false));
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const bool explicit_stop = round % 2 == 0;
    auto counter = std::make_shared<CountingFront::Counter>();
    auto front = std::make_shared<CountingFront>(counter);
    ASSERT_TRUE(ReceiveMore(20));
    EXPECT_EQ(counter->calls, 0) << "a message reached the front end before InitIpc";

    ASSERT_TRUE(front->InitIpc());
    EXPECT_FALSE(front->InitIpc());
    ASSERT_TRUE(WaitUntil([&] { return counter->calls >= 8; }));

    if (explicit_stop) {
      front->StopIpc();
      const int at_stop = counter->calls;
      ASSERT_TRUE(ReceiveMore(20));
      EXPECT_EQ(counter->calls, at_stop) << "a handler ran after StopIpc";
    }
    front.reset();
    ASSERT_TRUE(WaitUntil([&] { return counter->gone.load(); }));  // a running handler may hold it a moment
    ASSERT_TRUE(ReceiveMore(20));
    EXPECT_EQ(counter->calls_when_gone, 0);
  }
  std::ofstream(PeersDir() / "flood-stop") << "1";
  const auto exit = flood.WaitExit(std::chrono::seconds(30));
  ASSERT_TRUE(exit && exit->exited() && exit->code() == 0);
  ipc::Uninit();
}

// Numbers of incoming bodies: any JSON number, a floating one truncated,
// but only within the field's range; beyond it the body is refused like one
// of the wrong type.
TEST(IncomingBodies, NumbersBeyondTheFieldsRangeAreRefused) {
  const struct {
    const char* body;
    std::optional<std::int64_t> code;  // InstallCtrl's int32 "code"; nothing: refused
  } ctrl_cases[] = {
      {R"({"code":1.9})", 1},
      {R"({"code":-1.9})", -1},
      {R"({"code":2147483647})", 2147483647},
      {R"({"code":2147483647.9})", 2147483647},
      {R"({"code":-2147483648})", -2147483648LL},
      {R"({"code":2147483648})", std::nullopt},
      {R"({"code":2147483648.0})", std::nullopt},
      {R"({"code":-2147483649})", std::nullopt},
      {R"({"code":18446744073709551615})", std::nullopt},
      {R"({"code":1e300})", std::nullopt},
      {R"({"code":-1e300})", std::nullopt},
      {R"({"code":"1"})", std::nullopt},
  };
  for (const auto& c : ctrl_cases) {
    SCOPED_TRACE(c.body);
    if (c.code) {
      EXPECT_EQ(json::parse(c.body).get<InstallCtrl>().code, *c.code);
    } else {
      EXPECT_THROW(json::parse(c.body).get<InstallCtrl>(), json::exception);
    }
  }

  json app_state = {{"app_id", "a"},
                    {"state", "s"},
                    {"progress", "p"},
                    {"completed_size", "c"},
                    {"total_size", "t"},
                    {"download_speed", "d"},
                    {"is_installing_engine", true},
                    {"app_type", 1e10}};
  EXPECT_THROW(app_state.get<InstallerAppInstallState>(), json::exception);
  app_state["app_type"] = -7.5;
  EXPECT_EQ(app_state.get<InstallerAppInstallState>().app_type, -7);

  const struct {
    const char* body;
    std::optional<std::uint64_t> channel;  // QueryStopDownload's uint64 "channel_id"
  } query_cases[] = {
      {R"({"channel_id":2000.7})", 2000},
      {R"({"channel_id":18446744073709551615})", 18446744073709551615ULL},
      {R"({"channel_id":18446744073709549568.0})", 18446744073709549568ULL},
      {R"({"channel_id":-0.5})", 0},
      {R"({"channel_id":18446744073709551616.0})", std::nullopt},
      {R"({"channel_id":-1})", std::nullopt},
      {R"({"channel_id":1e300})", std::nullopt},
  };
  for (const auto& c : query_cases) {
    SCOPED_TRACE(c.body);
    if (c.channel) {
      EXPECT_EQ(json::parse(c.body).get<QueryStopDownload>().channel_id, c.channel);
    } else {
      EXPECT_THROW(json::parse(c.body).get<QueryStopDownload>(), json::exception);
    }
  }
}

// The bodies the installer sends: only the keys that are present, and
// 80005's object as one JSON string.
TEST(OutgoingBodies, WriteOnlyWhatIsPresent) {
  EXPECT_EQ(json(ShowStoreRequest{}).dump(), "{}");
  EXPECT_EQ(json(ShowStoreRequest{true, std::nullopt}).dump(), R"({"show_tray":true})");
  EXPECT_EQ(json(QueryStopDownload{2000}).dump(), R"({"channel_id":2000})");
  EXPECT_EQ(SdkWindowStateData({"start_install", "Sarnu", 4660}),
            json(R"({"hwnd":4660,"product_id":"Sarnu","state":"start_install"})"));
  EXPECT_EQ(SdkWindowStateData({"end_install", "Sarnu", std::nullopt}),
            json(R"({"product_id":"Sarnu","state":"end_install"})"));
}

}  // namespace
