// The parts of one download run: the temporary file, the slices, the slice
// manager with the index file, the reporters and the run itself.
#pragma once
#include <curl/curl.h>
#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/handle.h"
#include "os/net/network.h"
#include "transfer/teemo/connection_share.h"
#include "transfer/teemo/file_writer.h"
#include "transfer/teemo/teemo.h"
#include "transfer/teemo/written_digest.h"

namespace teemo {

inline constexpr char kIndexMagic[] = "TEEMO:EASY-FILE-DOWNLOAD(2.0)";
inline constexpr std::size_t kIndexMagicLength = 29;

template <class... Args>
void Log(const Options* options, fmt::format_string<Args...> format, Args&&... args) {
  if (!options || !options->verbose_functor) return;
  std::string text;
  try {
    text = fmt::format(format, std::forward<Args>(args)...);
  } catch (...) {
    return;
  }
  options->verbose_functor(text);
}

bool create_fixed_size_file(const std::string& path, std::int64_t length);

// Whether the caller's own stop event is set.
inline bool user_stop_set(Options* options) { return options->user_stop_event && options->user_stop_event->is_set(); }
// Whether the run is to stop, from inside or by the caller.
inline bool stop_set(Options* options) { return options->internal_stop_event.is_set() || user_stop_set(options); }

class TargetFile {
 public:
  explicit TargetFile(std::string path) : path_(std::move(path)) {}
  ~TargetFile();
  bool open();
  void close();
  std::int64_t write(std::int64_t offset, const void* data, std::int64_t length);
  // Reads up to length bytes at offset; the bytes read (the next write
  // seeks first).
  std::int64_t read(std::int64_t offset, void* data, std::int64_t length);
  bool rename_to(const std::string& target);
  std::int64_t length();
  // Makes the next write seek first (after someone else moved the pointer).
  void forget_position() {
    std::lock_guard lock(mutex_);
    position_ = -1;
  }
  const std::string& path() const { return path_; }
  // The open file, null while closed.
  os::HANDLE handle() { return file_.get(); }
  std::recursive_mutex& mutex() { return mutex_; }
  // The thread the slices' cached bytes are written on; finished when the
  // file closes.
  FileWriter& writer() { return writer_; }

 private:
  std::int64_t position_ = 0;
  std::string path_;
  os::ScopedHandle file_;
  std::recursive_mutex mutex_;
  FileWriter writer_;
};

enum SliceStatus : std::int32_t { IDLE = 0, SELECTED = 1, TRANSFERRING = 2, FAILED = 3, COMPLETED = 4, ENDED_OPEN = 5 };

class SliceManager;

class Slice {
 public:
  Slice(std::int32_t index, std::int64_t begin, std::int64_t end, std::int64_t capacity,
        std::shared_ptr<SliceManager> manager);
  virtual ~Slice();

  Result start(CURLM* multi, std::int64_t cache_size, std::int64_t max_speed);
  Result stop(CURLM* multi);
  bool flush();
  bool on_body(const char* data, std::size_t length);
  void on_header(const char* data, std::size_t length);

  std::int32_t index() const { return index_; }
  std::int64_t begin() const { return begin_; }
  std::int64_t end() const { return end_; }
  // Moves the end of a slice with an end down (to hand its tail to another
  // slice); bytes beyond it are no longer taken. Run's task thread only.
  void set_end(std::int64_t end);
  std::int64_t capacity() const { return capacity_.load(); }
  std::int64_t buffered() const { return buffered_.load(); }
  // Size of the memory cache the slice may hold while it transfers.
  std::int64_t cache_size() const { return cache_size_; }
  // Bytes of the slice on disk or in its cache.
  std::int64_t downloaded() const { return capacity_.load() + buffered_.load(); }
  // A slice with an end whose bytes fill its range.
  bool full() const { return end_ != -1 && end_ - begin_ + 1 == downloaded(); }
  SliceStatus status() const { return status_; }
  void set_status(SliceStatus s) { status_ = s; }
  std::int32_t failed_times() const { return failed_times_; }
  void add_failure() { ++failed_times_; }
  CURL* curl() const { return curl_; }
  // Whether the current transfer is a 206 answer to this slice's range (the
  // server honours ranges, so part of it can be asked for elsewhere).
  bool range_confirmed() const { return response_checked_ && response_status_ == 206; }
  // Milliseconds the current transfer is expected to need for the rest of
  // its range at the speed it has had so far; -1 while too young to tell,
  // INT64_MAX when it has received nothing yet.
  std::int64_t expected_rest_ms(std::uint64_t now_ms) const;

 private:
  bool write_direct(const char* data, std::int64_t length);
  bool check_response();
  void free_transfer();
  // The cache: the body is copied into pieces that go to the file's writer
  // when full, so receiving goes on while they are written; at most
  // cache_size_ bytes are held in pieces at a time. Under mutex_.
  bool cache_body(std::unique_lock<std::mutex>& lock, const char* data, std::int64_t length);
  void hand_over_piece();
  // A piece's write has ended (locked: the caller holds mutex_).
  void piece_written(char* piece, std::int64_t length, std::int64_t written, bool locked);
  // Waits until no piece is queued or being written.
  void wait_for_writes(std::unique_lock<std::mutex>& lock);
  void release_cache();

  std::int32_t index_;
  std::int64_t begin_;
  std::int64_t end_;
  std::atomic<std::int64_t> capacity_;
  CURL* curl_ = nullptr;
  curl_slist* header_chunk_ = nullptr;
  std::unique_ptr<os::CurlNetworkSetup> network_;
  std::int64_t cache_size_ = 0;
  // Bytes received and not yet on disk: in the piece being filled and in
  // pieces queued for writing.
  std::atomic<std::int64_t> buffered_{0};
  std::int64_t piece_size_ = 0;
  std::int32_t piece_limit_ = 0;
  std::int32_t pieces_ = 0;  // allocated: filling, queued and spare
  std::vector<std::unique_ptr<char[]>> spare_pieces_;
  std::unique_ptr<char[]> filling_;
  std::int64_t filled_ = 0;
  // Where the piece being filled goes in the file.
  std::int64_t fill_offset_ = 0;
  std::int32_t pieces_in_flight_ = 0;
  // A piece failed to land: the pieces after it are dropped unwritten and
  // the transfer ends, so capacity_ only ever counts contiguous bytes.
  bool write_failed_ = false;
  std::condition_variable piece_done_;
  // The current transfer's start, for its speed.
  std::uint64_t started_ms_ = 0;
  std::int64_t downloaded_at_start_ = 0;
  SliceStatus status_ = IDLE;
  std::int32_t failed_times_ = 0;
  std::shared_ptr<SliceManager> manager_;
  std::mutex mutex_;
  // The response of the current transfer.
  std::int64_t request_from_ = 0;
  long response_status_ = 0;
  std::int64_t range_first_ = -1;
  std::int64_t range_total_ = -1;  // the Content-Range total, -1 when absent or "*"
  bool response_checked_ = false;
};

class SliceManager : public std::enable_shared_from_this<SliceManager> {
 public:
  SliceManager(Options* options, std::string redirect_url, std::shared_ptr<ConnectionShare> connections = nullptr);
  virtual ~SliceManager() = default;

  Result load_index(std::int64_t file_size, const std::string& content_md5);
  Result make_slices(bool accept_ranges);
  bool flush_all();
  bool write_index();
  // Removes the temporary file and the index (a run whose bytes are wrong).
  void discard_files();
  // Deletes the index file; false when there is none or it stays.
  bool remove_index();
  // Cuts the unfetched second half off the transferring slice with the most
  // bytes left (one whose range the server has honoured) and returns it as
  // a new IDLE slice placed after it in the list, so that an idle
  // connection can share the work; null when no slice has at least
  // 2 x min_piece bytes left that it is expected to need min_rest_ms or
  // more for at its speed so far (a rest that ends sooner is not worth a
  // request, and it would end that slice's connection). The list stays in
  // range order and keeps covering the file, so the index format holds.
  std::shared_ptr<Slice> take_over_tail(std::int64_t min_piece, std::int64_t min_rest_ms);
  std::int64_t total_downloaded() const;
  Result check_completion(bool with_digest);
  Result finish(bool with_digest, CURLM* multi);
  void dump_status();
  // Whether a digest check applies to this run.
  bool digest_applies() const;
  // The MD5 of the file a successful finish moved into place (upper-case
  // hex), taken while it was written; empty otherwise.
  const std::string& written_md5() const { return written_md5_; }
  WrittenDigest& digest() { return digest_; }

  Options* options() const { return options_; }
  const ConnectionShare* connections() const { return connections_.get(); }
  const std::string& redirect_url() const { return redirect_url_; }
  std::int64_t file_size() const { return file_size_; }
  void set_file_size(std::int64_t s) { file_size_ = s; }
  const std::string& content_md5() const { return content_md5_; }
  void set_content_md5(std::string m) { content_md5_ = std::move(m); }
  std::vector<std::shared_ptr<Slice>>& slices() { return slices_; }
  std::shared_ptr<TargetFile> target_file() const { return target_file_; }
  void release_target_file() { target_file_.reset(); }
  const std::string& index_file_path() const { return index_file_path_; }
  std::string tmp_file_path() const;

 private:
  Options* options_;
  std::string redirect_url_;
  std::shared_ptr<ConnectionShare> connections_;
  std::int64_t file_size_ = 0;
  std::string content_md5_;
  std::string index_file_path_;
  // Threading: the list is changed and read by the run's task thread; the
  // reporter threads read it only through total_downloaded, under
  // slices_mutex_, which take_over_tail holds while it inserts a slice
  // during the transfer loop.
  std::vector<std::shared_ptr<Slice>> slices_;
  mutable std::mutex slices_mutex_;
  std::shared_ptr<TargetFile> target_file_;
  WrittenDigest digest_;
  std::string written_md5_;
};

class ProgressHandler {
 public:
  ProgressHandler(Options* options, std::shared_ptr<SliceManager> manager);
  virtual ~ProgressHandler();

 private:
  void run();
  Options* options_;
  std::shared_ptr<SliceManager> manager_;
  std::future<void> task_;
};

class SpeedHandler {
 public:
  SpeedHandler(std::int64_t initial, Options* options, std::shared_ptr<SliceManager> manager);
  virtual ~SpeedHandler();

 private:
  void run();
  std::int64_t previous_;
  Options* options_;
  std::shared_ptr<SliceManager> manager_;
  std::future<void> task_;
};

struct FileInfo {
  bool accept_ranges = true;
  std::int64_t content_length = -1;
  std::string content_md5;
  std::string redirect_url;
};

// One run. The options are the facade's and are given at construction, so
// that stop, pause and resume from the owner's threads can reach them as soon
// as the run is published; those three and state touch only atomics and the
// stop events.
class EntryHandler {
 public:
  EntryHandler(Options* options, std::shared_ptr<ConnectionShare> connections)
      : options_(options), connections_(std::move(connections)) {}
  virtual ~EntryHandler();

  std::shared_future<Result> start();
  void stop();
  void pause();
  void resume();
  DownloadState state() const { return state_.load(); }
  // The MD5 of the file a successful run produced; read after the run.
  std::string written_md5() const { return written_md5_; }

 private:
  Result run();
  // The phases of a run, in order: the options logged, the file's size and
  // digest fetched (with retries), an empty file made at once, the slices
  // loaded from the index or made anew, the first slices started on the
  // multi handle, the reporters started, the transfer loop run until nothing
  // is left or a stop, and the file finished (checked and moved into place).
  Result download();
  void log_options();
  Result fetch_file_info_with_retries(FileInfo& info);
  Result download_empty_file(const FileInfo& info);
  Result prepare_slices(const FileInfo& info);
  Result start_first_slices();
  void start_reporters();
  void run_transfers();
  Result finish_download();
  // The steps of the transfer loop.
  void wait_while_paused();
  // A slice for a free connection: an idle one, a failed one with tries
  // left, one that ended open, or the tail of a running one; null if none.
  std::shared_ptr<Slice> next_slice_to_start();
  void start_slice(const std::shared_ptr<Slice>& chosen, int& running, int& start_failures, int max_start_failures);

  std::shared_ptr<Slice> first_idle_slice() const;
  void cleanup_multi();
  bool fetch_file_info(const std::string& url, FileInfo& info);
  void handle_finished_transfers();
  bool stop_requested() const;

  std::shared_future<Result> future_;
  Options* const options_;
  const std::shared_ptr<ConnectionShare> connections_;
  std::shared_ptr<SliceManager> slice_manager_;
  std::shared_ptr<ProgressHandler> progress_handler_;
  std::shared_ptr<SpeedHandler> speed_handler_;
  CURLM* multi_ = nullptr;
  std::atomic<bool> user_stop_{false};
  std::atomic<bool> user_pause_{false};
  std::atomic<bool> has_slice_manager_{false};
  std::atomic<DownloadState> state_{STOPPED};
  // Set by the run's task before its future is ready.
  std::string written_md5_;
};

}  // namespace teemo
