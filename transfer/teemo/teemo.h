// The segmented downloader: one file over several ranged connections into a
// temporary file beside the target, resumable from an index file, with an
// optional digest check, progress, speed and log callbacks.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace teemo {

enum Result : std::int32_t {
  SUCCESSED = 0,
  UNKNOWN_ERROR = 1,
  INVALID_URL = 2,
  INVALID_INDEX_FORMAT = 3,
  INVALID_TARGET_FILE_PATH = 4,
  INVALID_THREAD_NUM = 5,
  INVALID_HASH_POLICY = 6,
  INVALID_SLICE_POLICY = 7,
  INVALID_NETWORK_CONN_TIMEOUT = 8,
  INVALID_NETWORK_READ_TIMEOUT = 9,
  INVALID_FETCH_FILE_INFO_RETRY_TIMES = 10,
  ALREADY_DOWNLOADING = 11,
  CANCELED = 12,
  RENAME_TMP_FILE_FAILED = 13,
  OPEN_INDEX_FILE_FAILED = 14,
  TMP_FILE_EXPIRED = 15,
  INIT_CURL_FAILED = 16,
  INIT_CURL_MULTI_FAILED = 17,
  SET_CURL_OPTION_FAILED = 18,
  ADD_CURL_HANDLE_FAILED = 19,
  CREATE_TARGET_FILE_FAILED = 20,
  CREATE_TMP_FILE_FAILED = 21,
  OPEN_TMP_FILE_FAILED = 22,
  URL_DIFFERENT = 23,
  TMP_FILE_SIZE_ERROR = 24,
  TMP_FILE_CANNOT_RW = 25,
  FLUSH_TMP_FILE_FAILED = 26,
  UPDATE_INDEX_FILE_FAILED = 27,
  SLICE_DOWNLOAD_FAILED = 28,
  HASH_VERIFY_NOT_PASS = 29,
  CALCULATE_HASH_FAILED = 30,
  FETCH_FILE_INFO_FAILED = 31,
  REDIRECT_URL_DIFFERENT = 32,
  NOT_CLEARLY_RESULT = 33,
};

// The name of a result code ("SUCCESSED", ...); "" outside 0..33.
const char* result_name(int code);

enum SlicePolicy : std::int32_t { AUTO = 0, FIXED_SIZE = 1, FIXED_NUM = 2 };
enum UnfinishedSlicePolicy : std::int32_t { DISCARD_UNFINISHED = 0, DISCARD_FAILED = 1, KEEP_UNFINISHED = 2 };
enum HashPolicy : std::int32_t { ALWAYS = 0, WHEN_SIZE_UNKNOWN = 1 };
enum HashType : std::int32_t { MD5 = 0, CRC32 = 1, SHA1 = 2, SHA256 = 3 };
enum DownloadState : std::int32_t { STOPPED = 0, DOWNLOADING = 1, PAUSED = 2 };

class StopEvent {
 public:
  void set();
  void reset();
  bool is_set();
  // Waits up to ms milliseconds for the flag; returns it.
  bool wait_for(std::int64_t ms);

 private:
  bool flag_ = true;
  std::mutex mutex_;
  std::condition_variable cv_;
};

using ResultFunctor = std::function<void(Result)>;
using ProgressFunctor = std::function<void(std::int64_t total, std::int64_t downloaded)>;
using SpeedFunctor = std::function<void(std::int64_t bytes)>;
using VerboseFunctor = std::function<void(const std::string&)>;

struct Options {
  bool redirect_url_check = true;
  bool content_md5_enabled = false;
  bool fetch_file_info_head = true;
  std::int32_t thread_num = 1;
  std::int32_t disk_cache_size = 20971520;
  std::int32_t max_speed = -1;
  std::int32_t min_speed = -1;
  std::int32_t min_speed_duration = 0;
  std::int32_t tmp_file_expired_time = -1;
  std::int32_t fetch_file_info_retry = 1;
  std::int32_t network_conn_timeout = 3000;
  std::int32_t slice_max_failures = 3;
  SlicePolicy slice_policy = AUTO;
  std::int64_t slice_policy_value = 0;
  HashPolicy hash_policy = ALWAYS;
  HashType hash_type = MD5;
  std::string hash_value;
  ResultFunctor result_functor;
  ProgressFunctor progress_functor;
  SpeedFunctor speed_functor;
  VerboseFunctor verbose_functor;
  StopEvent internal_stop_event;
  StopEvent* user_stop_event = nullptr;
  std::string url;
  std::string target_file_path;  // UTF-8 Windows path
  std::map<std::string, std::string> request_headers;
  std::string proxy;
  UnfinishedSlicePolicy unfinished_slice_policy = DISCARD_UNFINISHED;
};

// Checks a target path and makes it absolute (Windows form, '\' separators).
bool check_target_path(const std::string& path, std::string* absolute);

class EntryHandler;
class ConnectionShare;

// Threading: start, stop, pause, resume and state may be called from any of
// the owner's threads at any time; the current run is published under a lock
// and each call works on its own reference to it. Option setters are for the
// owner while no run is active.
class Teemo {
 public:
  Teemo();
  // Stops the current run and waits for it to end.
  ~Teemo();
  Teemo(const Teemo&) = delete;
  Teemo& operator=(const Teemo&) = delete;

  std::shared_future<Result> start(const std::string& url, const std::string& target_file_path,
                                   ResultFunctor result_functor, ProgressFunctor progress_functor,
                                   SpeedFunctor speed_functor);
  void stop();
  void pause();
  void resume();
  DownloadState state() const;
  // The MD5 (upper-case hex) of the file the last run moved into place, taken
  // while the file was written; empty when that run did not succeed or did
  // not produce it. Read once the run's future is ready.
  std::string written_md5() const;

  // Options; change them only while the state is STOPPED.
  Options& options() { return *options_; }

#define TEEMO_OPTION(type, name)                          \
  void set_##name(type value) { options_->name = value; } \
  type name() const { return options_->name; }
  TEEMO_OPTION(bool, redirect_url_check)
  TEEMO_OPTION(bool, content_md5_enabled)
  TEEMO_OPTION(bool, fetch_file_info_head)
  TEEMO_OPTION(std::int32_t, thread_num)
  TEEMO_OPTION(std::int32_t, disk_cache_size)
  TEEMO_OPTION(std::int32_t, max_speed)
  TEEMO_OPTION(std::int32_t, min_speed)
  TEEMO_OPTION(std::int32_t, min_speed_duration)
  TEEMO_OPTION(std::int32_t, tmp_file_expired_time)
  TEEMO_OPTION(std::int32_t, fetch_file_info_retry)
  TEEMO_OPTION(std::int32_t, network_conn_timeout)
  TEEMO_OPTION(std::int32_t, slice_max_failures)
  TEEMO_OPTION(SlicePolicy, slice_policy)
  TEEMO_OPTION(std::int64_t, slice_policy_value)
  TEEMO_OPTION(HashPolicy, hash_policy)
  TEEMO_OPTION(HashType, hash_type)
  TEEMO_OPTION(std::string, hash_value)
  TEEMO_OPTION(VerboseFunctor, verbose_functor)
  TEEMO_OPTION(StopEvent*, user_stop_event)
  TEEMO_OPTION(std::string, proxy)
  TEEMO_OPTION(UnfinishedSlicePolicy, unfinished_slice_policy)
#undef TEEMO_OPTION
  void set_request_headers(std::map<std::string, std::string> h) { options_->request_headers = std::move(h); }
  const std::map<std::string, std::string>& request_headers() const { return options_->request_headers; }
  const std::string& url() const { return options_->url; }
  const std::string& target_file_path() const { return options_->target_file_path; }

 private:
  // The current run, or null; read and replaced only under entry_mutex_.
  std::shared_ptr<EntryHandler> current() const;

  std::unique_ptr<Options> options_;
  // Serialises start: one run is set up at a time.
  std::mutex start_mutex_;
  mutable std::mutex entry_mutex_;
  std::shared_ptr<EntryHandler> entry_;
  // Open connections kept from one request and run to the next.
  std::shared_ptr<ConnectionShare> connections_;
};

}  // namespace teemo
