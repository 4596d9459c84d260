#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "platform/file_tree.h"
#include "transfer/teemo/hash.h"
#include "transfer/teemo/internal.h"

namespace teemo {
namespace {

size_t SliceWriteBody(char* data, size_t size, size_t count, void* userdata) {
  return static_cast<Slice*>(userdata)->on_body(data, size * count) ? size * count : 0;
}

size_t SliceWriteHeader(char* data, size_t size, size_t count, void* userdata) {
  static_cast<Slice*>(userdata)->on_header(data, size * count);
  return size * count;
}

}  // namespace

bool create_fixed_size_file(const std::string& path, std::int64_t length) {
  if (path.empty() || length < 0) return false;
  std::wstring wide = os::Utf8ToWide(path);
  if (!CreateFolderTree(os::wpath::Parent(wide))) return false;
  // An existing file keeps its bytes; only its length is set.
  os::ScopedHandle file(os::CreateFileW(wide, os::GENERIC_READ | os::GENERIC_WRITE,
                                        os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE, nullptr,
                                        os::OPEN_ALWAYS, 0));
  return file && os::SetFilePointerEx(file.get(), length, nullptr, os::FILE_BEGIN) && os::SetEndOfFile(file.get());
}

// ---- TargetFile --------------------------------------------------------------------

TargetFile::~TargetFile() { close(); }

bool TargetFile::open() {
  std::lock_guard lock(mutex_);
  if (file_) return false;
  file_ = open_file(path_, true);
  if (!file_) return false;
  position_ = 0;
  return true;
}

void TargetFile::close() {
  std::lock_guard lock(mutex_);
  file_.reset();
}

std::int64_t TargetFile::write(std::int64_t offset, const void* data, std::int64_t length) {
  std::lock_guard lock(mutex_);
  if (!file_ || !data || length <= 0 || offset < 0) return 0;
  if (offset != position_) {
    if (!os::SetFilePointerEx(file_.get(), offset, nullptr, os::FILE_BEGIN)) return 0;
    position_ = offset;
  }
  // Written in pieces of at most 1 MiB: one huge write costs the kernel far
  // more than the same bytes in moderate pieces.
  constexpr std::int64_t kPiece = 1 << 20;
  const char* bytes = static_cast<const char*>(data);
  std::int64_t written = 0;
  while (written < length) {
    os::DWORD n = static_cast<os::DWORD>(std::min(kPiece, length - written));
    os::DWORD w = 0;
    bool ok = os::WriteFile(file_.get(), bytes + written, n, &w);
    written += w;
    if (!ok || w != n) break;
  }
  position_ += written;
  if (written != length) position_ = -1;  // unknown: seek next time
  return written;
}

bool TargetFile::rename_to(const std::string& target) {
  std::lock_guard lock(mutex_);
  close();
  if (path_.empty() || target.empty()) return false;
  return os::MoveFileExW(os::Utf8ToWide(path_), os::Utf8ToWide(target), os::MOVEFILE_REPLACE_EXISTING);
}

std::int64_t TargetFile::length() {
  std::lock_guard lock(mutex_);
  std::int64_t size = -1;
  if (file_) {
    if (!os::GetFileSizeEx(file_.get(), &size)) return -1;
    return size;
  }
  os::WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!os::GetFileAttributesExW(os::Utf8ToWide(path_), &data)) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// ---- Slice -------------------------------------------------------------------------------

Slice::Slice(std::int32_t index, std::int64_t begin, std::int64_t end, std::int64_t capacity,
             std::shared_ptr<SliceManager> manager)
    : index_(index), begin_(begin), end_(end), capacity_(capacity), manager_(std::move(manager)) {
  if (end_ != -1 && end_ - begin_ + 1 == capacity_) status_ = COMPLETED;
}

Slice::~Slice() { free_transfer(); }

void Slice::set_end(std::int64_t end) {
  std::lock_guard lock(mutex_);
  end_ = end;
}

void Slice::free_transfer() {
  if (curl_) curl_easy_cleanup(curl_);
  curl_ = nullptr;
  if (header_chunk_) curl_slist_free_all(header_chunk_);
  header_chunk_ = nullptr;
  network_.reset();
}

Result Slice::start(CURLM* multi, std::int64_t cache_size, std::int64_t max_speed) {
  if (!manager_ || !manager_->options()) return UNKNOWN_ERROR;
  Options* options = manager_->options();
  status_ = TRANSFERRING;
  cache_size_ = cache_size > 0 ? cache_size : 0;
  buffered_ = 0;
  if (cache_size_ > 0) {
    cache_.reset(new (std::nothrow) char[static_cast<std::size_t>(cache_size_)]);
    if (!cache_) cache_size_ = 0;
  }
  auto fail = [&](Result r) {
    free_transfer();
    cache_.reset();
    cache_size_ = 0;
    buffered_ = 0;
    status_ = FAILED;
    return r;
  };
  curl_ = curl_easy_init();
  if (!curl_) {
    Log(options, "curl_easy_init failed.\n");
    return fail(INIT_CURL_FAILED);
  }
  const std::string& url = manager_->redirect_url().empty() ? options->url : manager_->redirect_url();
  network_ = std::make_unique<os::CurlNetworkSetup>();
  // The network map, trust store, connect and low-speed time-outs; without
  // them the transfer could reach the real host, so it is not made.
  if (!network_->Apply(curl_)) {
    Log(options, "Slice<{}> network settings could not be applied.\n", index_);
    return fail(INIT_CURL_FAILED);
  }
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  if (!options->proxy.empty()) curl_easy_setopt(curl_, CURLOPT_PROXY, options->proxy.c_str());
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
  if (options->min_speed != -1) {
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(options->min_speed));
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options->min_speed_duration));
  }
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 1L);
  // Large receive buffers: fewer reads and callbacks per megabyte.
  curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, 512L * 1024);
  if (max_speed > 0) curl_easy_setopt(curl_, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(max_speed));
  curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, 0L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, SliceWriteBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, SliceWriteHeader);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl_, CURLOPT_PRIVATE, this);
  if (!options->request_headers.empty()) {
    for (const auto& [name, value] : options->request_headers)
      header_chunk_ = curl_slist_append(header_chunk_, fmt::format("{}: {}", name, value).c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, header_chunk_);
  }
  request_from_ = begin_ + capacity_;
  response_status_ = 0;
  range_first_ = -1;
  range_total_ = -1;
  response_checked_ = false;
  if (end_ == -1) {
    CURLcode rc = curl_easy_setopt(curl_, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(request_from_));
    Log(options, "Slice<{}>, Range: {}-INFINITE.\n", index_, request_from_);
    if (rc != CURLE_OK) {
      Log(options, "CURLOPT_RESUME_FROM_LARGE failed: {}({}).\n", static_cast<long>(rc), curl_easy_strerror(rc));
      return fail(SET_CURL_OPTION_FAILED);
    }
  } else {
    std::string range = fmt::format("{}-{}", request_from_, end_);
    CURLcode rc = curl_easy_setopt(curl_, CURLOPT_RANGE, range.c_str());
    Log(options, "Slice<{}>, Range: {}.\n", index_, range);
    if (rc != CURLE_OK) {
      Log(options, "CURLOPT_RANGE failed: {}({}).\n", static_cast<long>(rc), curl_easy_strerror(rc));
      return fail(SET_CURL_OPTION_FAILED);
    }
  }
  CURLMcode mc = curl_multi_add_handle(multi, curl_);
  if (mc != CURLM_OK) {
    Log(options, "curl_multi_add_handle failed: {}({}).\n", static_cast<long>(mc), curl_multi_strerror(mc));
    return fail(ADD_CURL_HANDLE_FAILED);
  }
  return SUCCESSED;
}

Result Slice::stop(CURLM* multi) {
  Options* options = manager_ ? manager_->options() : nullptr;
  if (curl_) {
    if (multi) {
      CURLMcode mc = curl_multi_remove_handle(multi, curl_);
      if (mc != CURLM_OK && mc != CURLM_CALL_MULTI_PERFORM)
        Log(options, "curl_multi_remove_handle failed: {}({}).\n", static_cast<long>(mc), curl_multi_strerror(mc));
    }
    free_transfer();
  }
  Result result = SUCCESSED;
  UnfinishedSlicePolicy policy = options ? options->unfinished_slice_policy : KEEP_UNFINISHED;
  // An open-ended slice whose transfer ended without error holds the whole
  // body: its bytes are kept under every policy.
  bool discard = status_ != IDLE && status_ != SELECTED && status_ != COMPLETED && status_ != ENDED_OPEN &&
                 (policy == DISCARD_UNFINISHED || (policy == DISCARD_FAILED && status_ == FAILED));
  if (discard) {
    std::lock_guard lock(mutex_);
    capacity_ = 0;
    buffered_ = 0;
  } else if (!flush()) {
    result = FLUSH_TMP_FILE_FAILED;
  }
  std::lock_guard lock(mutex_);
  cache_.reset();
  cache_size_ = 0;
  buffered_ = 0;
  return result;
}

bool Slice::flush() {
  if (!cache_) return true;
  std::lock_guard lock(mutex_);
  std::int64_t n = buffered_.exchange(0);
  if (n < 1) return true;
  auto file = manager_ ? manager_->target_file() : nullptr;
  std::int64_t written = file ? file->write(begin_ + capacity_, cache_.get(), n) : 0;
  capacity_ += written;
  if (written != n) {
    Log(manager_ ? manager_->options() : nullptr, "Slice[{}] flush to disk failed: {}/{}.\n", index_, written, n);
    return false;
  }
  return true;
}

void Slice::on_header(const char* data, std::size_t length) {
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {  // each response of a redirect chain starts afresh
    response_status_ = 0;
    range_first_ = -1;
    range_total_ = -1;
    auto sp = line.find(' ');
    if (sp != std::string_view::npos)
      response_status_ = std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  if (!os::EqualsNoCaseA(line.substr(0, colon), "content-range")) return;
  std::string_view value = line.substr(colon + 1);
  auto bytes = value.find("bytes");
  if (bytes == std::string_view::npos) return;
  std::string digits(value.substr(bytes + 5));
  range_first_ = std::strtoll(digits.c_str(), nullptr, 10);
  // "bytes first-last/total"; a total of "*" (unknown) leaves it -1.
  auto slash = value.find('/', bytes);
  if (slash != std::string_view::npos) {
    std::string total(value.substr(slash + 1));
    char* end = nullptr;
    long long n = std::strtoll(total.c_str(), &end, 10);
    if (end != total.c_str() && n >= 0) range_total_ = n;
  }
}

// The body must be the bytes this slice asked for: a 206 whose range starts
// at the requested offset and whose total, when given, is the file's known
// size (another total means another file), or a whole-file 200 when the
// slice asked from 0.
bool Slice::check_response() {
  if (response_checked_) return true;
  Options* options = manager_ ? manager_->options() : nullptr;
  const std::int64_t size = manager_ ? manager_->file_size() : -1;
  bool ok = false;
  if (response_status_ == 206)
    ok = range_first_ == request_from_ && (range_total_ == -1 || size == -1 || range_total_ == size);
  else if (response_status_ == 200)
    ok = request_from_ == 0;
  if (!ok) {
    Log(options, "Slice<{}> unexpected response: status {}, range from {} of {} (asked {} of {}).\n", index_,
        response_status_, range_first_, range_total_, request_from_, size);
    return false;
  }
  response_checked_ = true;
  return true;
}

bool Slice::write_direct(const char* data, std::int64_t length) {
  auto file = manager_->target_file();
  std::int64_t written = file ? file->write(begin_ + capacity_, data, length) : 0;
  capacity_ += written;
  return written == length;
}

bool Slice::on_body(const char* data, std::size_t size) {
  std::lock_guard lock(mutex_);
  if (!data || size == 0) return true;
  if (!manager_ || !manager_->target_file()) return false;
  if (!check_response()) return false;
  std::int64_t length = static_cast<std::int64_t>(size);
  bool overflow = false;
  if (end_ != -1) {
    // Never write past the slice: a server that sends more (a full 200
    // answer, a wrong range) ends the transfer once the range is filled.
    std::int64_t room = end_ - begin_ + 1 - (capacity_ + buffered_);
    if (length > room) {
      length = room < 0 ? 0 : room;
      overflow = true;
    }
  }
  bool ok = true;
  if (length > 0) {
    if (cache_) {
      if (cache_size_ - buffered_ >= length) {
        std::memcpy(cache_.get() + buffered_, data, static_cast<std::size_t>(length));
        buffered_ += length;
      } else {
        std::int64_t n = buffered_.exchange(0);
        if (n > 0) ok = write_direct(cache_.get(), n);
        if (ok && length <= cache_size_) {
          std::memcpy(cache_.get(), data, static_cast<std::size_t>(length));
          buffered_ = length;
        } else if (ok) {
          ok = write_direct(data, length);
          if (!ok)
            Log(manager_->options(), "Warning: only write a part of buffer to file: {}/{}.\n", capacity_.load(),
                length);
        }
      }
    } else {
      ok = write_direct(data, length);
    }
  }
  return ok && !overflow;
}

// ---- reporters ---------------------------------------------------------------------------

ProgressHandler::ProgressHandler(Options* options, std::shared_ptr<SliceManager> manager)
    : options_(options), manager_(std::move(manager)) {
  if (options_ && manager_) task_ = std::async(std::launch::async, [this] { run(); });
}

ProgressHandler::~ProgressHandler() {
  if (task_.valid()) task_.wait();
}

void ProgressHandler::run() {
  for (;;) {
    if (options_->internal_stop_event.wait_for(500)) return;
    if (user_stop_set(options_)) return;
    if (options_->progress_functor) options_->progress_functor(manager_->file_size(), manager_->total_downloaded());
  }
}

SpeedHandler::SpeedHandler(std::int64_t initial, Options* options, std::shared_ptr<SliceManager> manager)
    : previous_(initial), options_(options), manager_(std::move(manager)) {
  if (options_ && manager_) task_ = std::async(std::launch::async, [this] { run(); });
}

SpeedHandler::~SpeedHandler() {
  if (task_.valid()) task_.wait();
}

void SpeedHandler::run() {
  for (;;) {
    if (options_->internal_stop_event.wait_for(1000)) return;
    if (user_stop_set(options_)) return;
    std::int64_t sum = manager_->total_downloaded();
    if (sum >= previous_) {
      if (options_->speed_functor) options_->speed_functor(sum - previous_);
      previous_ = sum;
    }
  }
}

}  // namespace teemo
