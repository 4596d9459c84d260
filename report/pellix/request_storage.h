// The analytics request queue on disk: one row per accepted request in the
// SQLite table pellix_events of "px_<app key>_0e.db", so that a request
// survives failed uploads and the end of the process.
//
// Folder: the configured database directory (made when missing); when empty, "<roaming
// AppData>\Mirelta\pellix" (made when missing); when that cannot be made,
// the bare file name. Connection: WAL, synchronous FULL, the SQL function
// POWER(x, y) (x raised to y, as doubles) for the back-off.
//
// Rows: running = 1 while a live process holds the request in memory,
// 0 while the row waits for LoadPendingRequests. The named mutex
// "TPellixClient_" + app key, held by every process of the application until
// it ends, tells whether another process is alive: only the first one resets
// running rows (left by processes that ended) to 0.
//
// Several processes share the file; a write that meets another process's
// lock waits up to kStorageBusyTimeoutMs instead of failing at once.
//
// Threads: one thread uses a storage at a time (the transport thread, or
// the thread that stopped the transport once it has ended).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/pellix/pellix_request.h"

namespace SQLite {
class Database;
}
struct PellixConfig;

inline constexpr int kStorageBusyTimeoutMs = 2000;
// At most this many rows per load.
inline constexpr int kLoadLimit = 10;

class RequestStorage {
 public:
  // now_s: the wall clock in seconds since 1970 (the back-off and the
  // failure time of a row); empty: the system clock.
  explicit RequestStorage(std::function<std::int64_t()> now_s = nullptr);
  ~RequestStorage();
  RequestStorage(const RequestStorage&) = delete;
  RequestStorage& operator=(const RequestStorage&) = delete;

  // The database file for a directory and app key (Windows path).
  //   "D:\data", "K" and "D:\data\", "K" -> "D:\data\px_K_0e.db"
  static std::wstring DatabasePath(const std::string& database_dir, const std::string& app_key);

  // Opens and prepares the database of config.app_key in database_dir.
  bool Init(const std::string& database_dir, const PellixConfig& config);
  bool CreateTableIfNotExist();
  // Takes the application's named mutex; the first live process resets the
  // running marks.
  bool UpdateRequestState();

  // Inserts the request's row; its row id in *row_id. False (row id left
  // as it is) when the row could not be written.
  bool RecordRequest(const std::shared_ptr<PellixRequest>& request, int running, std::int64_t* row_id);
  // Inserts the rows of several requests in one transaction (one sync on
  // disk for all of them) and sets each request's row id. When that
  // transaction fails, nothing of it stays and every request is recorded on
  // its own instead; a request whose row could not be written keeps row id
  // 0. Returns how many rows were written.
  std::size_t RecordRequests(const std::vector<std::shared_ptr<PellixRequest>>& requests, int running);
  // True when exactly one row went.
  bool DeleteRequest(std::int64_t row_id);
  // Rewrites content, attempt count and failure time; running stays.
  bool UpdateRequest(const std::shared_ptr<PellixRequest>& request);
  // As UpdateRequest, and running = 0: the row waits for a load.
  bool UpdateFailedRequest(const std::shared_ptr<PellixRequest>& request);
  // Up to kLoadLimit waiting rows, each marked running: rows with fewer than
  // 10 attempts at once, later ones only when more than (attempts - 2)^2
  // seconds have passed since their last failure; higher priority first,
  // then older rows. A row that cannot become a request (content that is not
  // a JSON object of texts, or an event that cannot be packed) is deleted
  // with an Error line and the load goes on. The requests carry the
  // database's app key.
  std::vector<std::shared_ptr<PellixRequest>> LoadPendingRequests();

  // The connection (tests read the table through it).
  SQLite::Database* database() const { return db_.get(); }

 private:
  bool Update(const std::shared_ptr<PellixRequest>& request, bool failed, const char* function);
  // Binds and runs the insert of one row; throws on failure.
  std::int64_t Insert(const std::shared_ptr<PellixRequest>& request, int running);
  std::int64_t NowSeconds() const;

  std::function<std::int64_t()> now_s_;
  std::string app_key_;
  std::unique_ptr<SQLite::Database> db_;
};

// The request's parameter map as stored: a compact JSON object of texts,
// keys in byte order (bytes that are not UTF-8 become U+FFFD).
std::string ParamsToJson(const PellixRequest::Params& params);
