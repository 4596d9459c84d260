// The analytics client under a reliability soak: reports numbered events and
// says which of them it knows to be recorded, so that a test can kill it at
// any moment and check afterwards that every such event reached the
// collector.
//
//   kelvars-pellix-soak report --app-key K --db-dir D --first N [--count M] [--pace-ms P]
//       Reports "soak_event" with "n" = N, N+1, ... (5 every P ms, default
//       20), printing "started" once the SDK runs, "reported <n>" before each
//       Report and "recorded <n>" once, after Report returned, a whole cycle
//       of the transport thread began and ended: that cycle took the event
//       from the incoming list and wrote it to the request database. After M
//       events (default: without end) it stops the SDK and exits 0.
//   kelvars-pellix-soak drain --app-key K --db-dir D [--limit-s S]
//       Runs the client's transport (reloading at every short cycle) until
//       the request database holds no row (at most S seconds, default 120),
//       prints "left <rows>" and stops it.
//
// The machine root is KELVARS_MACHINE_ROOT; the collector is whatever the
// machine's network map sends the collector host to.
#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "report/pellix/pellix_client.h"
#include "report/pellix/transport_mgr.h"

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> Options(int argc, char** argv) {
  std::map<std::string, std::string> out;
  for (int i = 2; i + 1 < argc; i += 2) out[argv[i]] = argv[i + 1];
  return out;
}

PellixConfig Config(const std::map<std::string, std::string>& o) {
  PellixConfig config;
  config.app_key = o.count("--app-key") ? o.at("--app-key") : "SOAKKEY";
  config.database_dir = o.count("--db-dir") ? o.at("--db-dir") : "C:\\soak";
  return config;
}

int Report(const std::map<std::string, std::string>& o) {
  const long long first = std::atoll(o.count("--first") ? o.at("--first").c_str() : "0");
  const long long count = o.count("--count") ? std::atoll(o.at("--count").c_str()) : -1;
  const auto pace = std::chrono::milliseconds(o.count("--pace-ms") ? std::atoi(o.at("--pace-ms").c_str()) : 20);
  PellixClient::InitSDK(Config(o));
  std::printf("started\n");
  std::fflush(stdout);
  TransportMgr* transport = TransportMgr::GetInstance();
  // Each event with the transport's cycle count read after its Report.
  std::deque<std::pair<long long, std::uint64_t>> settling;
  auto print_settled = [&](std::uint64_t cycles) {
    bool any = false;
    while (!settling.empty() && cycles >= settling.front().second + 2) {
      std::printf("recorded %lld\n", settling.front().first);
      settling.pop_front();
      any = true;
    }
    if (any) std::fflush(stdout);
  };
  for (long long n = first; count < 0 || n < first + count;) {
    for (int k = 0; k < 5 && (count < 0 || n < first + count); ++k, ++n) {
      std::printf("reported %lld\n", n);
      std::fflush(stdout);
      PellixClient::Report("soak_event", {{"n", std::to_string(n)}});
      settling.emplace_back(n, transport->cycle_count());
    }
    print_settled(transport->cycle_count());
    std::this_thread::sleep_for(pace);
  }
  while (!settling.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    print_settled(transport->cycle_count());
  }
  PellixClient::UninitSDK();
  return 0;
}

int Drain(const std::map<std::string, std::string>& o) {
  const int limit_s = o.count("--limit-s") ? std::atoi(o.at("--limit-s").c_str()) : 120;
  // The client's transport with a short cycle that reloads waiting rows at
  // every turn: the product's pace (10 rows every 5 s) would take minutes.
  const PellixConfig config = Config(o);
  TransportOptions options;
  options.cycle = std::chrono::milliseconds(20);
  options.reload_interval = std::chrono::seconds(0);
  TransportMgr transport(options);
  transport.Start(config);
  const auto file = os::ToHostPath(os::Utf8ToWide(config.database_dir + "\\px_" + config.app_key + "_0e.db"));
  SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
  long long left = -1;
  const auto end = Clock::now() + std::chrono::seconds(limit_s);
  while (Clock::now() < end) {
    left = db.execAndGet("SELECT count(*) FROM pellix_events").getInt64();
    if (left == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("left %lld\n", left);
  std::fflush(stdout);
  transport.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const auto options = Options(argc, argv);
  if (mode == "report") return Report(options);
  if (mode == "drain") return Drain(options);
  std::fprintf(stderr, "usage: kelvars-pellix-soak report|drain --app-key K --db-dir D [...]\n");
  return 2;
}
