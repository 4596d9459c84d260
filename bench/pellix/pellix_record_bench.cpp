// Events recorded per second by the analytics client, from Report until the
// row is committed in the request database, beside a raw SQLite loop that
// inserts rows of the same size one statement at a time with WAL and
// synchronous FULL, on the same disk, in the same run.
//
// The client's uploads go to a local collector that never answers, so the
// rows stay where they were recorded and are counted through a second
// connection. The transport commits what arrived once per cycle (300 ms):
// a run much shorter than a few cycles times that wait rather than the
// recording, so the default is 10,000 events.
//
//   pellix_record_bench [events, default 10000] [folder on the disk to measure, default .]
#include <SQLiteCpp/SQLiteCpp.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/net/network.h"
#include "platform/service_hosts.h"
#include "report/pellix/pellix_client.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A collector that takes every upload and never answers.
pid_t StartSilentCollector(const fs::path& dir, int* port) {
  std::vector<std::string> args{KELVARS_COLLECTOR,
                                "--private-key",
                                KELVARS_COLLECTOR_KEY,
                                "--events",
                                (dir / "events.jsonl").string(),
                                "--port-file",
                                (dir / "port").string(),
                                "--behaviours",
                                "silent",
                                "--lifetime",
                                "600"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, KELVARS_COLLECTOR, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  for (int i = 0; i < 500 && !fs::exists(dir / "port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream(dir / "port") >> *port;
  return pid;
}

long long CountRows(SQLite::Database& db) {
  try {
    return db.execAndGet("SELECT count(*) FROM pellix_events").getInt64();
  } catch (const SQLite::Exception&) {
    return 0;  // the table is not there yet
  }
}

// Report to committed row, events per second.
double ClientRate(int events, const fs::path& work) {
  PellixConfig config;
  config.app_key = "BENCHKEY";
  config.database_dir = "C:\\bench_db";
  PellixClient::InitSDK(config);
  const fs::path db_file = os::ToHostPath(L"C:\\bench_db\\px_BENCHKEY_0e.db");
  SQLite::Database db(db_file.string(), SQLite::OPEN_READONLY);
  const PellixClient::Params params{
      {"page_id", "popup_install"}, {"card_id", "installing_card"}, {"result", "0"}, {"duration", "1234"}};
  const auto t0 = Clock::now();
  for (int i = 0; i < events; ++i) PellixClient::Report("bench_event", params);
  const auto reported = Clock::now();
  while (CountRows(db) < events && Clock::now() - t0 < std::chrono::minutes(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto t1 = Clock::now();
  std::printf("client: %d events reported in %.3f s, committed after %.3f s\n", events, Seconds(reported - t0),
              Seconds(t1 - t0));
  (void)work;
  return events / Seconds(t1 - t0);
}

// The raw loop: one INSERT per row, each its own transaction.
double RawRate(int events, const fs::path& work, std::size_t content_size) {
  SQLite::Database db((work / "raw.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec("PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;");
  db.exec(
      "CREATE TABLE raw(id INTEGER PRIMARY KEY AUTOINCREMENT,event_code TEXT,priority INTEGER,report_count "
      "INTEGER,event_time BIGINT,event_content BLOB,last_upload_failed_time INTEGER,running INTEGER)");
  const std::string content(content_size, 'x');
  SQLite::Statement insert(db,
                           "INSERT INTO raw (event_code, priority, report_count, event_time, event_content, "
                           "last_upload_failed_time, running) VALUES (?, ?, ?, ?, ?, ?, ?)");
  const auto t0 = Clock::now();
  for (int i = 0; i < events; ++i) {
    insert.bind(1, "bench_event");
    insert.bind(2, 0);
    insert.bind(3, 0);
    insert.bind(4, static_cast<std::int64_t>(i));
    insert.bind(5, content.data(), static_cast<int>(content.size()));
    insert.bind(6, 0);
    insert.bind(7, 1);
    insert.exec();
    insert.reset();
  }
  const double s = Seconds(Clock::now() - t0);
  std::printf("raw SQLite: %d inserts in %.3f s\n", events, s);
  return events / s;
}

std::size_t StoredContentSize(const fs::path& db_file) {
  SQLite::Database db(db_file.string(), SQLite::OPEN_READONLY);
  return static_cast<std::size_t>(db.execAndGet("SELECT length(event_content) FROM pellix_events LIMIT 1").getInt());
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::atoi(argv[1]) : 10000;
  const fs::path disk = fs::absolute(argc > 2 ? argv[2] : ".");
  const fs::path work = disk / ("pellix_record_bench." + std::to_string(::getpid()));
  fs::create_directories(work / "root");
  ::setenv("KELVARS_MACHINE_ROOT", (work / "root").c_str(), 1);
  // C: of the machine on the disk measured.
  fs::create_directories(work / "root" / "drives" / "c");

  int port = 0;
  const pid_t collector = StartSilentCollector(work, &port);
  if (collector <= 0 || port == 0) {
    std::fprintf(stderr, "the collector did not start\n");
    return 1;
  }
  os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", static_cast<std::uint16_t>(port));

  const double client = ClientRate(events, work);
  const std::size_t size = StoredContentSize(os::ToHostPath(L"C:\\bench_db\\px_BENCHKEY_0e.db"));
  const double raw = RawRate(events, work, size);
  std::printf(
      "events recorded per second: client %.0f, raw SQLite WAL+FULL %.0f (rows of %zu bytes); ratio %.2f "
      "(target 0.8)\n",
      client, raw, size, client / raw);
  std::fflush(stdout);
  ::kill(collector, SIGKILL);
  ::waitpid(collector, nullptr, 0);
  std::_Exit(0);  // the transport's uploads hang on the silent collector; no wait for them
}
