/*
 * Front object of the downloader: start rejects bad or overlapping requests, releases a finished
 * previous run, writes the trimmed URL, absolute target path and callbacks into options_, and then
 * creates a new EntryHandler. That EntryHandler shares options_ and the connection pool and
 * produces the result future. The current run lives in entry_ under entry_mutex_. stop, pause,
 * resume, state and written_md5 each act on a copy from current(), falling back to STOPPED or an
 * empty digest when there is no run.
 */
#include "transfer/teemo/teemo.h"

#include "os/base/text.h"
#include "os/file/path.h"
#include "transfer/teemo/internal.h"

namespace teemo {
namespace {

// Indexed by Result value, so the order must follow the enum; the static_assert checks only the
// count.
constexpr const char* kResultNames[] = {
    "SUCCESSED",
    "UNKNOWN_ERROR",
    "INVALID_URL",
    "INVALID_INDEX_FORMAT",
    "INVALID_TARGET_FILE_PATH",
    "INVALID_THREAD_NUM",
    "INVALID_HASH_POLICY",
    "INVALID_SLICE_POLICY",
    "INVALID_NETWORK_CONN_TIMEOUT",
    "INVALID_NETWORK_READ_TIMEOUT",
    "INVALID_FETCH_FILE_INFO_RETRY_TIMES",
    "ALREADY_DOWNLOADING",
    "CANCELED",
    "RENAME_TMP_FILE_FAILED",
    "OPEN_INDEX_FILE_FAILED",
    "TMP_FILE_EXPIRED",
    "INIT_CURL_FAILED",
    "INIT_CURL_MULTI_FAILED",
    "SET_CURL_OPTION_FAILED",
    "ADD_CURL_HANDLE_FAILED",
    "CREATE_TARGET_FILE_FAILED",
    "CREATE_TMP_FILE_FAILED",
    "OPEN_TMP_FILE_FAILED",
    "URL_DIFFERENT",
    "TMP_FILE_SIZE_ERROR",
    "TMP_FILE_CANNOT_RW",
    "FLUSH_TMP_FILE_FAILED",
    "UPDATE_INDEX_FILE_FAILED",
    "SLICE_DOWNLOAD_FAILED",
    "HASH_VERIFY_NOT_PASS",
    "CALCULATE_HASH_FAILED",
    "FETCH_FILE_INFO_FAILED",
    "REDIRECT_URL_DIFFERENT",
    "NOT_CLEARLY_RESULT",
};
static_assert(sizeof(kResultNames) / sizeof(kResultNames[0]) == 34);

// A rejected start still reports through a future and its result functor, the functor being called
// on the async task's thread.
std::shared_future<Result> Immediate(Result code, ResultFunctor functor) {
  return std::async(std::launch::async,
                    [code, functor = std::move(functor)] {
                      if (functor) functor(code);
                      return code;
                    })
      .share();
}

}  // namespace

const char* result_name(int code) {
  // E.g. -1 or 34 gives "" instead of reading past the table.
  if (code < 0 || code >= 34) return "";
  return kResultNames[code];
}

void StopEvent::set() {
  std::lock_guard lock(mutex_);
  flag_ = true;
  cv_.notify_all();
}

void StopEvent::reset() {
  std::lock_guard lock(mutex_);
  flag_ = false;
  cv_.notify_all();
}

bool StopEvent::is_set() {
  std::lock_guard lock(mutex_);
  return flag_;
}

bool StopEvent::wait_for(std::int64_t ms) {
  std::unique_lock lock(mutex_);
  // reset also notifies; the predicate then sees false and the wait goes on until the timeout.
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return flag_; });
  return flag_;
}

bool check_target_path(const std::string& path, std::string* absolute) {
  std::string copy = path;
  // Separators are unified so the last component is found whichever one the caller used; "C:/dl/"
  // leaves an empty name and is rejected.
  for (char& c : copy)
    if (c == '/') c = '\\';
  auto slash = copy.rfind('\\');
  std::string name = slash == std::string::npos ? copy : copy.substr(slash + 1);
  if (name.empty() || name.find_first_of("\"*/:<>?\\|") != std::string::npos) return false;
  std::wstring wide = os::Utf8ToWide(copy);
  if (!os::wpath::IsAbsolute(wide)) {
    const std::wstring cwd = os::GetCurrentDirectoryW();
    if (cwd.empty()) return false;
    wide = os::wpath::Join(cwd, wide);
  }
  wide = os::wpath::Normalize(wide);
  if (wide.empty()) return false;
  if (absolute) *absolute = os::WideToUtf8(wide);
  return true;
}

Teemo::Teemo() : options_(std::make_unique<Options>()), connections_(std::make_shared<ConnectionShare>()) {}

Teemo::~Teemo() {
  // The entry is taken out under the lock but released outside it, so current() on other threads
  // is not blocked while the release waits.
  stop();
  std::shared_ptr<EntryHandler> last;
  {
    std::lock_guard lock(entry_mutex_);
    last = std::move(entry_);
  }
  last.reset();  // waits for the run's task
}

std::shared_ptr<EntryHandler> Teemo::current() const {
  std::lock_guard lock(entry_mutex_);
  return entry_;
}

std::shared_future<Result> Teemo::start(const std::string& url, const std::string& target_file_path,
                                        ResultFunctor result_functor, ProgressFunctor progress_functor,
                                        SpeedFunctor speed_functor) {
  // Held for the whole setup, so two concurrent starts cannot both see a stopped run and both
  // rewrite options_.
  std::lock_guard start_lock(start_mutex_);
  auto previous = current();
  if (previous && previous->state() != STOPPED) return Immediate(ALREADY_DOWNLOADING, std::move(result_functor));
  if (url.empty()) return Immediate(INVALID_URL, std::move(result_functor));
  std::string absolute;
  if (!check_target_path(target_file_path, &absolute))
    return Immediate(INVALID_TARGET_FILE_PATH, std::move(result_functor));

  // The previous run reads the options until its task has ended: wait for
  // it (outside the entry lock, so that stop and state stay answerable)
  // before they are rewritten.
  {
    std::lock_guard lock(entry_mutex_);
    entry_.reset();
  }
  previous.reset();
  // Only ' ' is trimmed: "  ab " gives first 2 and last 3, so substr(2, 2) is "ab".
  auto first = url.find_first_not_of(' ');
  options_->url = first == std::string::npos ? std::string() : url.substr(first, url.find_last_not_of(' ') - first + 1);
  options_->target_file_path = absolute;
  options_->result_functor = std::move(result_functor);
  options_->progress_functor = std::move(progress_functor);
  options_->speed_functor = std::move(speed_functor);

  // The entry receives a raw pointer to options_, which is why options_ is rewritten only after
  // the previous entry is released.
  auto entry = std::make_shared<EntryHandler>(options_.get(), connections_);
  {
    std::lock_guard lock(entry_mutex_);
    entry_ = entry;
  }
  return entry->start();
}

void Teemo::stop() {
  if (auto entry = current()) entry->stop();
}

void Teemo::pause() {
  if (auto entry = current()) entry->pause();
}

void Teemo::resume() {
  if (auto entry = current()) entry->resume();
}

std::string Teemo::written_md5() const {
  auto entry = current();
  return entry ? entry->written_md5() : std::string();
}

DownloadState Teemo::state() const {
  auto entry = current();
  return entry ? entry->state() : STOPPED;
}

}  // namespace teemo
