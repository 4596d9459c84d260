/*
 * Tests the packet layer in one process: the client-type name table, the JSON form of IpcPacket in
 * both directions, the text taken from a raw message, the receive filter, the readiness mutexes
 * that decide whether a target can be reached and in which namespace, and the send and dispatch
 * paths with their counters. IpcContext::Instance() is one object shared by every test here, so
 * each test that depends on own_client_type_ sets it first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "ipc/packet/channel_conn.h"
#include "ipc/packet/client_type.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/ipc_packet.h"
#include "ipc/packet/quality_monitor.h"
#include "os/base/system.h"
#include "os/kernel/kernel.h"
#include "tests/support/wait.h"

namespace {

using json = nlohmann::json;
using ipc::ClientType;
using ipc::IpcPacket;

// Codes between known ones (10007, 10012), zero, too-large and negative codes all name "UNKNOWN";
// 10015 maps to "kAiAssistant", the same text used in its readiness mutex name below.
TEST(ClientTypeTable, NamesAndUnknownCodes) {
  struct Case {
    std::int32_t code;
    const char* name;
  };
  const Case cases[] = {
      {0, "UNKNOWN"},
      {10001, "AppStore"},
      {10007, "UNKNOWN"},
      {10008, "Installer"},
      {10011, "InstallerDownloader"},
      {10012, "UNKNOWN"},
      {10015, "kAiAssistant"},
      {10017, "DodovevOz"},
      {20001, "PcvxqSdk"},
      {70001, "Netbar"},
      {99999, "UNKNOWN"},
      {-1, "UNKNOWN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ipc::ClientTypeName(static_cast<ClientType>(c.code)), c.name) << c.code;
  }
}

TEST(IpcPacketJson, DefaultPacketGoldenText) {
  // Keys come out in sorted order; unset optionals such as send_time_us and unique_id are left
  // out, and uac defaults to true.
  EXPECT_EQ(ipc::DumpCompact(json(IpcPacket{})),
            R"({"data":null,"from":0,"from_process_id":0,"handle_self_ipc":false,"msg_id":0,)"
            R"("to":0,"to_process_id":0,"uac":true})");
}

TEST(IpcPacketJson, ConstructedPacketKeyOrderAndStamps) {
  // The constructor stamps the send time, a unique id, the own process id and the elevation state.
  IpcPacket p(ipc::kClientInstaller, ipc::kClientPcvxqSdk, 80005, json{{"k", "ü"}}, true);
  ASSERT_TRUE(p.send_time_us.has_value());
  ASSERT_TRUE(p.unique_id.has_value());
  EXPECT_EQ(p.unique_id->size(), 36u);
  // The id is 36 characters with no braces and no lower-case hex, so it is upper-case GUID text.
  EXPECT_EQ(p.unique_id->find_first_of("{}abcdef"), std::string::npos);
  EXPECT_EQ(*p.from_process_id, os::GetCurrentProcessId());
  EXPECT_EQ(*p.uac, os::IsElevated());
  std::uint64_t now = ipc::NowMicros();
  // The stamp lies within the last 60 s, with both sides in microseconds.
  EXPECT_LE(*p.send_time_us, now);
  EXPECT_GT(*p.send_time_us + 60'000'000, now);

  // Overwrites the stamps with fixed values so the whole text can be compared; the "ü" is written
  // as the raw UTF-8 bytes C3 BC, not as an escape.
  p.send_time_us = 1700000000000000ull;
  p.unique_id = "00000000-0000-0000-0000-000000000000";
  p.from_process_id = 42;
  p.uac = false;
  EXPECT_EQ(ipc::DumpCompact(json(p)),
            "{\"data\":{\"k\":\"\xC3\xBC\"},\"from\":10008,\"from_process_id\":42,\"handle_self_ipc\":true,"
            "\"msg_id\":80005,\"send_time_us\":1700000000000000,\"to\":20001,\"to_process_id\":0,"
            "\"uac\":false,\"unique_id\":\"00000000-0000-0000-0000-000000000000\"}");
}

TEST(IpcPacketJson, ReadingMinimalTextGivesDefaults) {
  // Only from, to, msg_id and data are given; every other member takes its default.
  auto p = json::parse(R"({"from":10001,"to":10008,"msg_id":50001,"data":{}})").get<IpcPacket>();
  EXPECT_EQ(p.from, ipc::kClientAppStore);
  EXPECT_EQ(p.to, ipc::kClientInstaller);
  EXPECT_EQ(p.msg_id, 50001);
  EXPECT_EQ(p.data, json::object());
  EXPECT_EQ(p.uac, true);
  EXPECT_EQ(p.handle_self_ipc, false);
  // Missing process ids read as 0, while send_time_us, unique_id and response_channel stay empty.
  EXPECT_EQ(p.from_process_id, 0u);
  EXPECT_EQ(p.to_process_id, 0u);
  EXPECT_FALSE(p.send_time_us);
  EXPECT_FALSE(p.unique_id);
  EXPECT_FALSE(p.response_channel);
}

TEST(IpcPacketJson, RoundTripKeepsEveryMember) {
  IpcPacket p(ipc::kClientInstaller, ipc::kClientInstallerDownloader, 9999,
              json{{"query_id", 50001}, {"data", {1, 2.5, "x", nullptr}}}, false);
  p.to_process_id = 77;
  // An empty response_channel is kept and written, not dropped, so it round-trips as distinct from
  // an absent one.
  p.response_channel = "";
  json j = p;
  EXPECT_EQ(j.at("response_channel"), "");
  auto back = json::parse(ipc::DumpCompact(j)).get<IpcPacket>();
  EXPECT_EQ(back.from, p.from);
  EXPECT_EQ(back.to, p.to);
  EXPECT_EQ(back.msg_id, p.msg_id);
  EXPECT_EQ(back.data, p.data);
  EXPECT_EQ(back.uac, p.uac);
  EXPECT_EQ(back.handle_self_ipc, p.handle_self_ipc);
  EXPECT_EQ(back.send_time_us, p.send_time_us);
  EXPECT_EQ(back.unique_id, p.unique_id);
  EXPECT_EQ(back.from_process_id, p.from_process_id);
  EXPECT_EQ(back.to_process_id, p.to_process_id);
  EXPECT_EQ(back.response_channel, p.response_channel);
}

TEST(IpcPacketJson, RefusedTexts) {
  // Each text breaks one rule: data and from are required, an optional may not be null, numbers
  // must be integers of the exact JSON type, ids fit in 32 signed bits, process ids are unsigned,
  // and a packet must be an object.
  const char* texts[] = {
      R"({"from":1,"to":2,"msg_id":3})",                               // no data
      R"({"to":2,"msg_id":3,"data":null})",                            // no from
      R"({"from":1,"to":2,"msg_id":3,"data":1,"uac":null})",           // null optional
      R"({"from":"1","to":2,"msg_id":3,"data":1})",                    // string
      R"({"from":true,"to":2,"msg_id":3,"data":1})",                   // boolean
      R"({"from":1,"to":2.5,"msg_id":3,"data":1})",                    // fraction
      R"({"from":1,"to":2,"msg_id":4294967297,"data":1})",             // beyond 32 bits
      R"({"from":1,"to":2,"msg_id":-2147483649,"data":1})",            // below 32 bits
      R"({"from":1,"to":2,"msg_id":3,"data":1,"uac":1})",              // number for a boolean
      R"({"from":1,"to":2,"msg_id":3,"data":1,"to_process_id":-1})",   // negative id
      R"({"from":1,"to":2,"msg_id":3,"data":1,"send_time_us":true})",  // boolean time
      R"({"from":1,"to":2,"msg_id":3,"data":1,"unique_id":5})",
      R"([1,2,3])",
  };
  for (const char* text : texts) {
    EXPECT_THROW(json::parse(text).get<IpcPacket>(), json::exception) << text;
  }
  // The 32-bit limits themselves are accepted.
  auto edge = json::parse(R"({"from":-2147483648,"to":2147483647,"msg_id":0,"data":1})").get<IpcPacket>();
  EXPECT_EQ(static_cast<std::int32_t>(edge.from), INT32_MIN);
  EXPECT_EQ(static_cast<std::int32_t>(edge.to), INT32_MAX);
}

TEST(IpcPacketJson, InvalidUtf8PayloadIsWrittenWithReplacement) {
  IpcPacket p(ipc::kClientInstaller, ipc::kClientPcvxqSdk, 80001, json{{"name", std::string("a\xFF\xFEz")}}, false);
  std::string text;
  ASSERT_NO_THROW(text = ipc::DumpCompact(json(p)));
  auto back = json::parse(text).get<IpcPacket>();
  // Each invalid byte becomes U+FFFD (EF BF BD), so "a\xFF\xFEz" reads back as a, two replacement
  // characters, then z.
  EXPECT_EQ(back.data.at("name"), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(IpcPacketJson, MessageTextStopsAtFirstNul) {
  const char bytes[] = "{\"a\":1}\0garbage";
  // Subtracting one from sizeof drops the literal's own terminator, leaving the embedded NUL as
  // the cut point; a null pointer gives empty text whatever the length.
  EXPECT_EQ(ipc::MessageText(bytes, sizeof bytes - 1), "{\"a\":1}");
  EXPECT_EQ(ipc::MessageText("abc", 3), "abc");
  EXPECT_EQ(ipc::MessageText(nullptr, 5), "");
}

TEST(IpcFilters, FilterTable) {
  auto& context = ipc::IpcContext::Instance();
  // The filter compares against the own type, so it is fixed to Installer (10008).
  context.own_client_type_ = ipc::kClientInstaller;
  const std::uint64_t self = os::GetCurrentProcessId();
  struct Case {
    std::int32_t to;
    std::optional<std::uint64_t> to_pid;
    std::optional<std::uint64_t> from_pid;
    std::optional<bool> handle_self;
    const char* reason;  // null: kept
  };
  // Rules in order: the target must be the own type; to_process_id must be 0 or this process, and
  // an absent one fails; a packet from this process is skipped unless handle_self_ipc is true. An
  // absent from_process_id passes.
  const Case cases[] = {
      {10008, 0, self + 1, false, nullptr},
      {10008, self, self + 1, false, nullptr},
      {10001, 0, self + 1, false, "Target client not matched."},
      {10008, self + 1, self + 1, false, "Target pid not matched."},
      {10008, std::nullopt, self + 1, false, "Target pid not matched."},
      {10008, 0, self, false, "Skip self ipc message."},
      {10008, 0, self, std::nullopt, "Skip self ipc message."},
      {10008, 0, self, true, nullptr},
      {10008, 0, std::nullopt, false, nullptr},
      {10001, self + 1, self, false, "Target client not matched."},  // first rule wins
  };
  for (const auto& c : cases) {
    IpcPacket p;
    p.to = static_cast<ClientType>(c.to);
    p.to_process_id = c.to_pid;
    p.from_process_id = c.from_pid;
    p.handle_self_ipc = c.handle_self;
    auto reason = ipc::FilterReason(p);
    if (c.reason == nullptr) {
      EXPECT_FALSE(reason) << *reason;
      EXPECT_FALSE(ipc::Filtered(p));
    } else {
      EXPECT_EQ(reason.value_or("kept"), c.reason);
      EXPECT_TRUE(ipc::Filtered(p));
    }
  }
}

TEST(IpcReadiness, MutexNames) {
  // Global names put "Global\\" before the same local name; an unknown code uses "UNKNOWN".
  EXPECT_EQ(ipc::InitedMutexName(ipc::kClientInstaller, true), "Global\\kelvars_ipc_inited_Installer");
  EXPECT_EQ(ipc::InitedMutexName(ipc::kClientInstallerDownloader, false), "kelvars_ipc_inited_InstallerDownloader");
  EXPECT_EQ(ipc::InitedMutexName(static_cast<ClientType>(10012), false), "kelvars_ipc_inited_UNKNOWN");
}

}  // namespace

namespace {

// Readiness comes from a named mutex kelvars_ipc_inited_<name>, looked up only in the namespace
// asked for.
TEST(IpcReadiness, ProbeSetAndNamespaces) {
  // Targets outside the probe set are always ready.
  EXPECT_TRUE(ipc::IsClientReady(ipc::kClientPcvxqSdk, true));
  EXPECT_TRUE(ipc::IsClientReady(ipc::kClientInstallerDownloader, false));
  EXPECT_FALSE(ipc::IsClientReady(ipc::kClientAppStore, true));
  EXPECT_FALSE(ipc::IsClientReady(ipc::kClientAppStore, false));

  // A local mutex makes AppStore ready only when the local namespace is asked about; the global
  // mutex for kAiAssistant below does the reverse.
  os::HANDLE local = os::CreateMutexW(true, L"kelvars_ipc_inited_AppStore");
  ASSERT_NE(local, nullptr);
  EXPECT_FALSE(ipc::IsClientReady(ipc::kClientAppStore, true));
  EXPECT_TRUE(ipc::IsClientReady(ipc::kClientAppStore, false));
  os::HANDLE global = os::CreateMutexW(true, L"Global\\kelvars_ipc_inited_kAiAssistant");
  ASSERT_NE(global, nullptr);
  EXPECT_TRUE(ipc::IsClientReady(ipc::kClientAiAssistant, true));
  EXPECT_FALSE(ipc::IsClientReady(ipc::kClientAiAssistant, false));
  os::ReleaseMutex(local);
  os::ReleaseMutex(global);
  os::CloseHandle(local);
  os::CloseHandle(global);
  // With its only handle released and closed, AppStore is reported not ready again.
  EXPECT_FALSE(ipc::IsClientReady(ipc::kClientAppStore, false));
}

TEST(IpcPacketJson, MakeIpcPacketCarriesOwnType) {
  // MakeIpcPacket fills from with own_client_type_, set here to InstallerDownloader.
  ipc::IpcContext::Instance().own_client_type_ = ipc::kClientInstallerDownloader;
  auto p = ipc::MakeIpcPacket(ipc::kClientAppStore, 10003, json{{"url", "kelvars://x"}}, true);
  EXPECT_EQ(p->from, ipc::kClientInstallerDownloader);
  EXPECT_EQ(p->to, ipc::kClientAppStore);
  EXPECT_EQ(p->handle_self_ipc, true);
  // Plain packets carry no response channel.
  EXPECT_FALSE(p->response_channel);
}

}  // namespace

namespace {

TEST(IpcSend, RefusedTargetsCountNothing) {
  // Codes that name "UNKNOWN" are refused without a send.
  for (std::int32_t to : {0, 10007, 10012}) {
    EXPECT_FALSE(ipc::SendPacket(ipc::MakeIpcPacket(static_cast<ClientType>(to), 1, json::object(), false)));
  }
  // A probed target without a readiness mutex.
  EXPECT_FALSE(ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientService, 1, json::object(), false)));
  // Refused sends leave the send counters empty.
  EXPECT_TRUE(ipc::IpcContext::Instance().quality_monitor->SendStats().empty());
}

// Which namespace a send picks when the caller leaves it open.
TEST(IpcSend, NamespaceFollowsReadiness) {
  // Opens a receiver on the given channel and namespace, sends with the namespace left open, and
  // reports whether that receiver got the message; recv waits 5 s only when the send succeeded.
  auto received_on = [](const char* channel, bool global, ClientType to) {
    ipc::ChannelConnection receiver(channel, global, true);
    EXPECT_TRUE(receiver.connected());
    bool sent = ipc::SendPacket(ipc::MakeIpcPacket(to, 7, json("x"), false));
    ipc::shm::msg_buffer message = ipc::shm::recv(receiver.get(), sent ? 5000 : 0);
    return sent && !message.empty();
  };
  // Targets outside the probe set go to the global channel.
  EXPECT_TRUE(received_on("PcvxqSdk", true, ipc::kClientPcvxqSdk));
  EXPECT_FALSE(received_on("PcvxqSdk", false, ipc::kClientPcvxqSdk));
  // A probed target goes where its readiness mutex is.
  os::HANDLE local = os::CreateMutexW(true, L"kelvars_ipc_inited_AppStore");
  EXPECT_TRUE(received_on("AppStore", false, ipc::kClientAppStore));
  EXPECT_FALSE(received_on("AppStore", true, ipc::kClientAppStore));
  os::HANDLE global = os::CreateMutexW(true, L"Global\\kelvars_ipc_inited_AppStore");
  // With both the local and the global mutex held, the global channel receives.
  EXPECT_TRUE(received_on("AppStore", true, ipc::kClientAppStore));
  os::ReleaseMutex(local);
  os::ReleaseMutex(global);
  os::CloseHandle(local);
  os::CloseHandle(global);
}

TEST(IpcDispatch, QueriesGoToTheResponderOnly) {
  auto& context = ipc::IpcContext::Instance();
  context.own_client_type_ = ipc::kClientInstaller;
  std::atomic<int> handled{0};
  // Registers a plain handler for 9999 and no responder, so only response_channel decides which
  // path each text takes.
  ASSERT_TRUE(context.message_handler->Register({9999, [&](ipc::IpcPacketPtr) {
                                                   ++handled;
                                                   return true;
                                                 }}));
  auto text = [](const char* response_channel) {
    json j = {{"from", 10011}, {"to", 10008}, {"msg_id", 9999}, {"data", {{"query_id", 1}, {"data", 0}}}};
    if (response_channel) j["response_channel"] = response_channel;
    return j.dump();
  };
  ipc::HandleMessageText(text("asker-channel"));  // a query without a responder: ignored
  ipc::HandleMessageText(text(""));               // an empty channel: an ordinary packet
  ipc::HandleMessageText(text(nullptr));
  // Waits for the two ordinary packets, then 100 ms more so that a wrongly handled third packet
  // would be counted.
  testing_support::WaitUntil([&] { return handled.load() >= 2; }, std::chrono::seconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(handled.load(), 2);
  // All three were counted on receipt, before any filter.
  auto recv = context.quality_monitor->RecvStats();
  // Receive counters are keyed by from, to and msg_id; 10011 is InstallerDownloader.
  EXPECT_EQ(recv.at({ipc::kClientInstallerDownloader, ipc::kClientInstaller, 9999}).total, 3u);
}

}  // namespace
