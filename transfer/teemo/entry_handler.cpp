#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "os/base/process_heap.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "transfer/teemo/internal.h"

namespace teemo {
namespace {

// The least a connection takes over from a running slice, and the least
// that slice keeps: small enough that the last connections end within a few
// dozen milliseconds of each other, large enough that the connection ended
// by a take-over is worth its replacement.
constexpr std::int64_t kMinTakeOverBytes = 256 << 10;
// A running slice is shared only when its rest would take it at least this
// long: a rest that ends sooner gains less than a new request costs, and
// the cut ends the running slice's connection at its new end.
constexpr std::int64_t kMinTakeOverRestMs = 500;

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// A Content-Length value: decimal digits only (blanks around them allowed);
// anything else leaves the size unknown (-1) instead of reading as 0.
std::int64_t ParseContentLength(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  std::int64_t length = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (value.empty() || value.front() == '-' || ec != std::errc() || end != value.data() + value.size()) return -1;
  return length;
}

size_t FileInfoHeader(char* data, size_t size, size_t count, void* userdata) {
  auto* info = static_cast<FileInfo*>(userdata);
  std::size_t n = size * count;
  std::string_view line(data, n);
  // Every response of a redirect chain describes itself only: the final
  // response's headers are the file's.
  if (line.starts_with("HTTP/")) {
    *info = FileInfo{};
    return n;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  auto sep = line.find(": ");
  if (sep == std::string_view::npos) return n;
  std::string name = os::ToLowerA(line.substr(0, sep));
  std::string value(line.substr(sep + 2));
  if (name == "content-length")
    info->content_length = ParseContentLength(value);
  else if (name == "content-md5")
    info->content_md5 = value;
  else if (name == "accept-ranges" && os::EqualsNoCaseA(value, "none"))
    info->accept_ranges = false;
  return n;
}

}  // namespace

EntryHandler::~EntryHandler() {
  if (future_.valid()) future_.wait();
}

std::shared_future<Result> EntryHandler::start() {
  future_ = std::async(std::launch::async, [this] { return run(); }).share();
  return future_;
}

bool EntryHandler::stop_requested() const { return user_stop_.load() || stop_set(options_); }

void EntryHandler::stop() {
  user_stop_.store(true);
  options_->internal_stop_event.set();
  state_.store(STOPPED);
}

void EntryHandler::pause() {
  DownloadState expected = DOWNLOADING;
  if (has_slice_manager_.load() && state_.compare_exchange_strong(expected, PAUSED)) user_pause_.store(true);
}

void EntryHandler::resume() {
  DownloadState expected = PAUSED;
  if (has_slice_manager_.load() && state_.compare_exchange_strong(expected, DOWNLOADING)) user_pause_.store(false);
}

Result EntryHandler::run() {
  options_->internal_stop_event.reset();
  user_pause_.store(false);
  // A stop that came before this task began still cancels the run.
  if (user_stop_.load())
    options_->internal_stop_event.set();
  else
    state_.store(DOWNLOADING);
  Result result = user_stop_.load() ? CANCELED : download();
  state_.store(STOPPED);
  options_->internal_stop_event.set();
  speed_handler_.reset();
  progress_handler_.reset();
  if (slice_manager_) {
    slice_manager_->slices().clear();
    slice_manager_->release_target_file();
    slice_manager_.reset();
  }
  // The run freed its transfers' buffers; what comes next (the caller
  // unpacks, most often) gets the pages.
  os::CompactProcessHeap();
  if (options_->result_functor) options_->result_functor(result);
  return result;
}

bool EntryHandler::fetch_file_info(const std::string& url, FileInfo& info) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  CURL* curl = handle.get();
  if (!curl) return false;
  os::CurlNetworkSetup network;
  if (!network.Apply(curl)) {  // never past the network map to the real host
    Log(options_, "Network settings could not be applied.\n");
    return false;
  }
  if (connections_) connections_->apply(curl);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, options_->fetch_file_info_head ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_->network_conn_timeout));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, FileInfoHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &info);
  // A stop ends a request in progress from this thread, not by touching the
  // handle from the owner's.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(
      curl, CURLOPT_XFERINFOFUNCTION, +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        return static_cast<EntryHandler*>(self)->stop_requested() ? 1 : 0;
      });
  if (!options_->proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, options_->proxy.c_str());
  curl_slist* headers = nullptr;
  if (!options_->request_headers.empty()) {
    for (const auto& [name, value] : options_->request_headers)
      headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }
  CURLcode rc = curl_easy_perform(curl);
  if (headers) curl_slist_free_all(headers);
  bool ok = true;
  if (rc != CURLE_OK) {
    Log(options_, "curl_easy_perform failed, CURLcode: {}({}).\n", static_cast<long>(rc), curl_easy_strerror(rc));
    ok = false;
  }
  if (ok) {
    // The URL the chain of redirects ended at (empty without a redirect).
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective && url != effective)
      info.redirect_url = effective;
    long code = 0;
    CURLcode ic = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (ic != CURLE_OK) {
      Log(options_, "Get CURLINFO_RESPONSE_CODE failed, CURLcode: {}({}).\n", static_cast<long>(ic),
          curl_easy_strerror(ic));
      ok = false;
    } else if (code != 200 && code != 350) {
      Log(options_, "HTTP response code error, code: {}.\n", code);
      ok = false;
    }
  }
  return ok;
}

void EntryHandler::handle_finished_transfers() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    std::shared_ptr<Slice> slice;
    for (const auto& s : slice_manager_->slices())
      if (s->curl() && s->curl() == msg->easy_handle) slice = s;
    if (!slice) continue;
    CURLcode code = msg->data.result;
    if (slice->full()) {
      slice->set_status(COMPLETED);  // also when the transfer was cut off at the slice's end
    } else if (code != CURLE_OK) {
      Log(options_, "Slice<{}> download failed {}({}).\n", slice->index(), static_cast<long>(code),
          curl_easy_strerror(code));
      slice->set_status(FAILED);
      slice->add_failure();
    } else if (slice->end() != -1) {
      slice->set_status(FAILED);
      slice->add_failure();
    } else {
      slice->set_status(ENDED_OPEN);
    }
    slice->stop(multi_);
  }
}

Result EntryHandler::download() {
  log_options();
  FileInfo info;
  Result r = fetch_file_info_with_retries(info);
  if (r != SUCCESSED) return r;
  Log(options_, "File size: {}.\n", info.content_length);
  slice_manager_ = std::make_shared<SliceManager>(options_, info.redirect_url, connections_);
  if (info.content_length == 0) return download_empty_file(info);
  Log(options_, "Content MD5: {}.\n", info.content_md5);
  Log(options_, "Redirect URL: {}.\n", info.redirect_url);

  r = prepare_slices(info);
  if (r != SUCCESSED) return r;
  if (slice_manager_->check_completion(false) == SUCCESSED) {
    Log(options_, "All of slices have been downloaded.\n");
    // The digest is checked here too: an earlier run may have stopped at a
    // failed check with every byte on disk.
    return slice_manager_->finish(true, nullptr);
  }

  r = start_first_slices();
  if (r != SUCCESSED) return r;
  start_reporters();
  run_transfers();
  return finish_download();
}

void EntryHandler::log_options() {
  Log(options_, "URL: {}.\n", options_->url);
  Log(options_, "Thread number: {}.\n", options_->thread_num);
  Log(options_, "Disk Cache Size: {}.\n", options_->disk_cache_size);
  Log(options_, "Target file path: {}.\n", options_->target_file_path);
  Log(options_, "Fetching file size...\n");
}

Result EntryHandler::fetch_file_info_with_retries(FileInfo& info) {
  int failures = 0;
  while (!fetch_file_info(options_->url, info)) {
    if (stop_requested()) return CANCELED;
    Log(options_, "Fetching file size failed, retry...\n");
    if (++failures > options_->fetch_file_info_retry) {
      Log(options_, "Fetch file size failed.\n");
      return FETCH_FILE_INFO_FAILED;
    }
  }
  return SUCCESSED;
}

Result EntryHandler::download_empty_file(const FileInfo& info) {
  slice_manager_->set_file_size(0);
  slice_manager_->set_content_md5(info.content_md5);
  if (!slice_manager_->digest_applies())
    return create_fixed_size_file(options_->target_file_path, 0) ? SUCCESSED : CREATE_TARGET_FILE_FAILED;
  // An expected digest is checked for an empty file too: the empty
  // temporary file is verified and moved into place like any other.
  Result r = slice_manager_->make_slices(true);  // no slice: there is nothing to fetch
  return r == SUCCESSED ? slice_manager_->finish(true, nullptr) : r;
}

Result EntryHandler::prepare_slices(const FileInfo& info) {
  Result r = slice_manager_->load_index(info.content_length, info.content_md5);
  if (r != SUCCESSED) {
    slice_manager_->set_file_size(info.content_length);
    slice_manager_->set_content_md5(info.content_md5);
    r = slice_manager_->make_slices(info.accept_ranges);
    if (r != SUCCESSED) return r;
  }
  has_slice_manager_.store(true);
  return SUCCESSED;
}

std::shared_ptr<Slice> EntryHandler::first_idle_slice() const {
  for (const auto& s : slice_manager_->slices())
    if (s->status() == IDLE) return s;
  return nullptr;
}

void EntryHandler::cleanup_multi() {
  if (multi_) curl_multi_cleanup(multi_);
  multi_ = nullptr;
}

Result EntryHandler::start_first_slices() {
  auto& slices = slice_manager_->slices();
  multi_ = curl_multi_init();
  if (!multi_) {
    Log(options_, "curl_multi_init failed.\n");
    return INIT_CURL_MULTI_FAILED;
  }

  std::int64_t count = 0;
  for (const auto& s : slices)
    if (s->status() == IDLE && !s->full()) ++count;
  std::int64_t n = std::min<std::int64_t>(options_->thread_num, count);
  std::int64_t cache = options_->disk_cache_size, speed = options_->max_speed;
  if (n > 0) {
    cache = options_->disk_cache_size / n;
    if (options_->max_speed != -1) speed = options_->max_speed / n;
  }
  Log(options_, "Disk cache per slice: {}.\n", cache);
  Log(options_, "Max speed per slice: {}.\n", speed);

  int started = 0;
  if (options_->thread_num >= 1) {
    for (;;) {
      std::shared_ptr<Slice> next = first_idle_slice();
      if (!next) break;
      next->set_status(SELECTED);
      Result sr = next->start(multi_, cache, speed);
      if (sr != SUCCESSED) {
        Log(options_, "Slice<{}> start downloading failed: {}.\n", next->index(), result_name(sr));
        for (const auto& s : slices) s->stop(multi_);
        cleanup_multi();
        return sr;
      }
      Log(options_, "Slice<{}> start downloading.\n", next->index());
      if (++started >= options_->thread_num) break;
    }
  }
  if (started == 0) {
    Log(options_, "No available slice.\n");
    cleanup_multi();
    return UNKNOWN_ERROR;
  }
  return SUCCESSED;
}

void EntryHandler::start_reporters() {
  if (options_->progress_functor) progress_handler_ = std::make_shared<ProgressHandler>(options_, slice_manager_);
  if (options_->speed_functor)
    speed_handler_ = std::make_shared<SpeedHandler>(slice_manager_->total_downloaded(), options_, slice_manager_);
}

void EntryHandler::wait_while_paused() {
  if (user_pause_.load() && !options_->internal_stop_event.wait_for(50)) {
    while (!user_stop_set(options_) && user_pause_.load() && !options_->internal_stop_event.wait_for(50)) {
    }
  }
}

std::shared_ptr<Slice> EntryHandler::next_slice_to_start() {
  auto& slices = slice_manager_->slices();
  std::shared_ptr<Slice> chosen = first_idle_slice();
  if (!chosen) {
    for (const auto& s : slices)
      if (s->status() == FAILED) {
        if (s->failed_times() < options_->slice_max_failures) {
          Log(options_, "Re-download slice<{}>.\n", s->index());
          chosen = s;
        }
        break;
      }
  }
  if (!chosen) {
    bool transferring = false;
    for (const auto& s : slices) transferring |= s->status() == TRANSFERRING;
    if (!transferring) {
      for (const auto& s : slices) {
        if (s->status() != ENDED_OPEN) continue;
        if (slice_manager_->file_size() == -1 || slice_manager_->check_completion(false) == SUCCESSED) {
          s->set_status(COMPLETED);
        } else if (s->failed_times() < options_->slice_max_failures) {
          // A body that ended short of the known size counts as a failure.
          s->add_failure();
          Log(options_, "Re-download slice<{}>.\n", s->index());
          chosen = s;
        } else {
          s->set_status(FAILED);
        }
        break;
      }
    }
  }
  if (!chosen) {
    // Nothing left to start: this connection shares the largest
    // remaining piece of a running slice instead of idling to the end.
    chosen = slice_manager_->take_over_tail(kMinTakeOverBytes, kMinTakeOverRestMs);
    if (chosen) Log(options_, "Slice<{}> takes over [{}~{}].\n", chosen->index(), chosen->begin(), chosen->end());
  }
  return chosen;
}

void EntryHandler::start_slice(const std::shared_ptr<Slice>& chosen, int& running, int& start_failures,
                               int max_start_failures) {
  chosen->set_status(SELECTED);
  // The share of the cache, but never more than the other transfers
  // left of it: slices that end together must not push the total
  // beyond disk_cache_size.
  std::int64_t held = 0;
  for (const auto& s : slice_manager_->slices()) held += s->cache_size();
  std::int64_t c = std::min<std::int64_t>(options_->disk_cache_size / (running + 1),
                                          std::max<std::int64_t>(0, options_->disk_cache_size - held));
  std::int64_t sp = options_->max_speed == -1 ? -1 : options_->max_speed / (running + 1);
  Result sr = chosen->start(multi_, c, sp);
  if (sr == SUCCESSED) {
    if (running <= 0) {
      curl_multi_perform(multi_, &running);
      Log(options_, "Slice<{}> start downloading.\n", chosen->index());
      // A transfer that already ended in that call is collected on the
      // next pass; the loop must not end before.
      if (running <= 0) running = 1;
    }
  } else {
    Log(options_, "Slice<{}> start downloading failed: {}.\n", chosen->index(), result_name(sr));
    if (++start_failures >= max_start_failures) {
      chosen->add_failure();
    } else if (running <= 0) {
      running = 1;
    }
  }
}

void EntryHandler::run_transfers() {
  int running = 0;
  curl_multi_perform(multi_, &running);
  Log(options_, "Start downloading.\n");
  std::uint64_t last_flush = os::GetTickCount64();
  // Start failures of slices are bounded like transfer failures.
  int start_failures = 0;
  const int max_start_failures =
      std::max(1, options_->slice_max_failures) * std::max<int>(1, slice_manager_->slices().size());

  for (;;) {
    wait_while_paused();
    if (stop_set(options_)) break;
    if (os::GetTickCount64() - last_flush >= 10000) {
      slice_manager_->flush_all();
      slice_manager_->write_index();
      last_flush = os::GetTickCount64();
    }
    CURLMcode mc = curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    if (mc != CURLM_OK) {
      Log(options_, "curl_multi_fdset failed, code: {}({}).\n", static_cast<long>(mc), curl_multi_strerror(mc));
      break;
    }
    running = 0;
    mc = curl_multi_perform(multi_, &running);
    if (mc != CURLM_OK && mc != CURLM_CALL_MULTI_PERFORM) {
      Log(options_, "curl_multi_fdset failed, code: {}({}).\n", static_cast<long>(mc), curl_multi_strerror(mc));
      break;
    }
    if (running < options_->thread_num) {
      handle_finished_transfers();
      std::shared_ptr<Slice> chosen = next_slice_to_start();
      if (chosen) start_slice(chosen, running, start_failures, max_start_failures);
    }
    if (running <= 0 && !user_pause_.load()) break;
  }
}

Result EntryHandler::finish_download() {
  Log(options_, "Downloading end.\n");
  Result r = slice_manager_->finish(true, multi_);
  cleanup_multi();
  state_.store(STOPPED);
  if (r == SUCCESSED) {
    written_md5_ = slice_manager_->written_md5();
    Log(options_, "All success!\n");
    return SUCCESSED;
  }
  if (user_stop_.load() || user_stop_set(options_)) return CANCELED;
  return r;
}

}  // namespace teemo
