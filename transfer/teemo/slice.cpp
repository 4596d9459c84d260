/*
 * Downloads one byte range of a file over libcurl and stores it in a shared temporary file, either
 * directly or through a cache of fixed-size pieces that the file's writer puts on disk in the
 * background. start puts a slice's curl handle into the caller's multi handle. libcurl then calls
 * on_header and on_body, which check that the response carries the requested range before any byte
 * is stored; stop and flush drain the pieces afterwards. Each slice's mutex guards its cache
 * counters and is shared with the writer's tasks, which report back through piece_written and wake
 * waiters through piece_done_. TargetFile serializes reads and writes under its own lock, and two
 * reporter threads poll the manager for progress and speed.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "platform/file_tree.h"
#include "transfer/teemo/hash.h"
#include "transfer/teemo/internal.h"

namespace teemo {
namespace {

// The cache is handed to the writer in pieces of a quarter of a slice's
// share, within these bounds: large enough to keep writes few, small enough
// that the writer starts early and the memory held stays small when the
// disk keeps up.
constexpr std::int64_t kMinPiece = 64 << 10;
constexpr std::int64_t kMaxPiece = 1 << 20;
// A transfer younger than this has no speed to judge by.
constexpr std::uint64_t kSpeedWindowMs = 200;

// Returning 0 instead of size * count when on_body refuses the data makes libcurl treat it as a
// write error and end the transfer.
size_t SliceWriteBody(char* data, size_t size, size_t count, void* userdata) {
  return static_cast<Slice*>(userdata)->on_body(data, size * count) ? size * count : 0;
}

// The whole header line is always accepted, so header parsing never aborts a transfer by itself.
size_t SliceWriteHeader(char* data, size_t size, size_t count, void* userdata) {
  static_cast<Slice*>(userdata)->on_header(data, size * count);
  return size * count;
}

}  // namespace

// Fails on an empty path, a negative length, or a parent folder that cannot be created. Otherwise
// it opens or creates the file and moves its end to length, which grows or shortens an existing
// file; a length of 0 empties it.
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

// Returns false when already open, so a second call never replaces the handle. A fresh handle's
// pointer is at 0, which position_ records so that a first write at offset 0 needs no seek.
bool TargetFile::open() {
  std::lock_guard lock(mutex_);
  if (file_) return false;
  file_ = open_file(path_, true);
  if (!file_) return false;
  position_ = 0;
  return true;
}

void TargetFile::close() {
  // What is queued lands first; the writer's tasks take the lock themselves.
  writer_.finish();
  std::lock_guard lock(mutex_);
  file_.reset();
}

// Returns the count of bytes read. That is 0 for a closed file, a null buffer, a non-positive
// length or a negative offset, and it is short when end of file or an error stops the loop.
std::int64_t TargetFile::read(std::int64_t offset, void* data, std::int64_t length) {
  std::lock_guard lock(mutex_);
  if (!file_ || !data || length <= 0 || offset < 0) return 0;
  // Reading moves the file pointer, so the cached write position is dropped and the next write
  // seeks.
  position_ = -1;
  if (!os::SetFilePointerEx(file_.get(), offset, nullptr, os::FILE_BEGIN)) return 0;
  char* bytes = static_cast<char*>(data);
  std::int64_t done = 0;
  while (done < length) {
    os::DWORD n = 0;
    // Each read asks for at most 1 MiB so the count fits a DWORD; a read of zero bytes means end
    // of file.
    if (!os::ReadFile(file_.get(), bytes + done, static_cast<os::DWORD>(std::min<std::int64_t>(length - done, 1 << 20)),
                      &n) ||
        n == 0)
      break;
    done += n;
  }
  return done;
}

// Returns the bytes written. position_ caches the file pointer, so back-to-back writes skip the
// seek: write(0, p, 100) leaves position_ at 100, and a following write at offset 100 goes
// straight on.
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
    // Bytes of a partial write still count, so the result tells how far the file really got.
    written += w;
    if (!ok || w != n) break;
  }
  position_ += written;
  if (written != length) position_ = -1;  // unknown: seek next time
  return written;
}

// Closing first drains the writer's queue, so every queued piece is in the file before it moves;
// an existing target is replaced.
bool TargetFile::rename_to(const std::string& target) {
  close();
  std::lock_guard lock(mutex_);
  if (path_.empty() || target.empty()) return false;
  return os::MoveFileExW(os::Utf8ToWide(path_), os::Utf8ToWide(target), os::MOVEFILE_REPLACE_EXISTING);
}

// Asks the open handle when there is one, otherwise reads the attributes by path; -1 on any
// failure.
std::int64_t TargetFile::length() {
  std::lock_guard lock(mutex_);
  std::int64_t size = -1;
  if (file_) {
    if (!os::GetFileSizeEx(file_.get(), &size)) return -1;
    return size;
  }
  os::WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!os::GetFileAttributesExW(os::Utf8ToWide(path_), &data)) return -1;
  // The size is joined from its high and low 32-bit halves.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// ---- Slice -------------------------------------------------------------------------------

Slice::Slice(std::int32_t index, std::int64_t begin, std::int64_t end, std::int64_t capacity,
             std::shared_ptr<SliceManager> manager)
    : index_(index), begin_(begin), end_(end), capacity_(capacity), manager_(std::move(manager)) {
  // A closed range whose stored bytes already fill it starts out finished: begin 0, end 9 and
  // capacity 10 give COMPLETED. An open-ended slice never does here.
  if (end_ != -1 && end_ - begin_ + 1 == capacity_) status_ = COMPLETED;
}

Slice::~Slice() {
  free_transfer();
  // Queued pieces point at this slice.
  std::unique_lock lock(mutex_);
  wait_for_writes(lock);
}

// Taken under the slice's lock, which on_body holds while it works out the room left in the range.
void Slice::set_end(std::int64_t end) {
  std::lock_guard lock(mutex_);
  end_ = end;
}

// Each pointer is nulled after it is freed, so a second call does nothing more.
void Slice::free_transfer() {
  if (curl_) curl_easy_cleanup(curl_);
  curl_ = nullptr;
  if (header_chunk_) curl_slist_free_all(header_chunk_);
  header_chunk_ = nullptr;
  network_.reset();
}

// Waits for earlier pieces, resets and sizes the cache, then builds the curl handle and asks only
// for bytes from begin_ + capacity_, so a resumed slice fetches just what is missing. Any failure
// goes through fail, which frees the handle and cache and marks the slice FAILED.
Result Slice::start(CURLM* multi, std::int64_t cache_size, std::int64_t max_speed) {
  if (!manager_ || !manager_->options()) return UNKNOWN_ERROR;
  Options* options = manager_->options();
  status_ = TRANSFERRING;
  {
    std::unique_lock lock(mutex_);
    wait_for_writes(lock);
    release_cache();
    cache_size_ = cache_size > 0 ? cache_size : 0;
    buffered_ = 0;
    if (cache_size_ > 0) {
      // A quarter of the cache, kept between 64 KiB (or the whole cache if smaller) and 1 MiB. For
      // example, 1 MiB gives four 256 KiB pieces, 100 KiB gives one 64 KiB piece, 32 KiB one 32
      // KiB piece, and 16 MiB sixteen 1 MiB pieces.
      piece_size_ = std::clamp(cache_size_ / 4, std::min(kMinPiece, cache_size_), kMaxPiece);
      piece_limit_ = static_cast<std::int32_t>(std::max<std::int64_t>(1, cache_size_ / piece_size_));
    }
    // The next piece lands right after the bytes already on disk.
    fill_offset_ = begin_ + capacity_;
    write_failed_ = false;
    started_ms_ = os::GetTickCount64();
    // The baseline lets expected_rest_ms judge only this run's speed, not bytes kept from an
    // earlier run.
    downloaded_at_start_ = capacity_;
  }
  auto fail = [&](Result r) {
    free_transfer();
    std::lock_guard lock(mutex_);
    release_cache();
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
  if (manager_->connections()) manager_->connections()->apply(curl_);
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
  // A max_speed of 0 or less leaves the receive speed uncapped.
  if (max_speed > 0) curl_easy_setopt(curl_, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(max_speed));
  curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, 0L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, SliceWriteBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, SliceWriteHeader);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
  // Stores this slice in the handle, where CURLINFO_PRIVATE gives it back for an easy handle.
  curl_easy_setopt(curl_, CURLOPT_PRIVATE, this);
  if (!options->request_headers.empty()) {
    for (const auto& [name, value] : options->request_headers)
      header_chunk_ = curl_slist_append(header_chunk_, fmt::format("{}: {}", name, value).c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, header_chunk_);
  }
  // request_from_ is also what check_response compares the Content-Range start against.
  request_from_ = begin_ + capacity_;
  response_status_ = 0;
  range_first_ = -1;
  range_total_ = -1;
  response_checked_ = false;
  // An open-ended slice resumes from an offset with no end (capacity 500 asks from byte 500
  // onward). A closed one sends an explicit range such as "1000-1999".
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
  // The handle is added last, once every option is set; from here the multi loop drives the
  // callbacks.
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
  // Without options, unfinished bytes are kept.
  UnfinishedSlicePolicy policy = options ? options->unfinished_slice_policy : KEEP_UNFINISHED;
  // An open-ended slice whose transfer ended without error holds the whole
  // body: its bytes are kept under every policy.
  bool discard = status_ != IDLE && status_ != SELECTED && status_ != COMPLETED && status_ != ENDED_OPEN &&
                 (policy == DISCARD_UNFINISHED || (policy == DISCARD_FAILED && status_ == FAILED));
  // Pending pieces are waited for first; otherwise they would add to capacity_ after it is zeroed.
  // With capacity 0, the next run fetches the whole range again.
  if (discard) {
    std::unique_lock lock(mutex_);
    wait_for_writes(lock);
    capacity_ = 0;
    buffered_ = 0;
  } else if (!flush()) {
    result = FLUSH_TMP_FILE_FAILED;
  }
  std::lock_guard lock(mutex_);
  release_cache();
  cache_size_ = 0;
  buffered_ = 0;
  return result;
}

// Hands over the partly filled piece and waits for every piece. Returns false when any write
// failed, and drops what remains in memory.
bool Slice::flush() {
  std::unique_lock lock(mutex_);
  // After a failure the piece is not handed over, since the writer's task would skip it anyway.
  if (filled_ > 0 && !write_failed_) hand_over_piece();
  wait_for_writes(lock);
  if (!write_failed_) return true;
  // What was received after the failed write is gone; the transfer starts
  // again from the last byte on disk.
  filling_.reset();
  filled_ = 0;
  buffered_ = 0;
  return false;
}

// Called under the lock after pending writes have been waited for, since pieces in flight come
// back into spare_pieces_.
void Slice::release_cache() {
  filling_.reset();
  filled_ = 0;
  spare_pieces_.clear();
  pieces_ = 0;
  piece_size_ = 0;
  piece_limit_ = 0;
}

// The wait releases the lock, so writer tasks can run piece_written and count down
// pieces_in_flight_.
void Slice::wait_for_writes(std::unique_lock<std::mutex>& lock) {
  piece_done_.wait(lock, [this] { return pieces_in_flight_ == 0; });
}

// Runs with mutex_ held. The buffer's ownership passes to the writer's task and comes back through
// piece_written into spare_pieces_. fill_offset_ moves on at once, so with fill_offset_ at 1000
// and a full 256 KiB piece, this piece goes to 1000 and the next to 1000 + 262144, before either
// write lands.
void Slice::hand_over_piece() {
  auto target = manager_ ? manager_->target_file() : nullptr;
  const std::int64_t length = filled_;
  const std::int64_t offset = fill_offset_;
  char* piece = filling_.release();
  filled_ = 0;
  fill_offset_ += length;
  ++pieces_in_flight_;
  // Without a file the piece counts as 0 bytes written, which marks the write as failed; the
  // caller already holds the lock.
  if (!target) {
    piece_written(piece, length, 0, true);
    return;
  }
  // The file outlives the task (closing it runs what is queued), and so does
  // this slice (it waits for its pieces before it goes).
  TargetFile* file = target.get();
  file->writer().post([this, file, piece, offset, length] {
    bool skip;
    {
      std::lock_guard lock(mutex_);
      // Once a write has failed, later pieces are not written, so nothing lands beyond the gap.
      skip = write_failed_;
    }
    const std::int64_t written = skip ? 0 : file->write(offset, piece, length);
    if (written > 0) manager_->digest().written(*file, offset, piece, written);
    piece_written(piece, length, written, false);
  });
}

// After a failure capacity_ stops growing, so it stays at the last contiguous byte on disk.
// buffered_ drops by the full piece either way, and waiters are woken.
void Slice::piece_written(char* piece, std::int64_t length, std::int64_t written, bool locked) {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!locked) lock.lock();
  if (!write_failed_) {
    capacity_ += written;
    if (written != length) {
      write_failed_ = true;
      Log(manager_ ? manager_->options() : nullptr, "Slice[{}] flush to disk failed: {}/{}.\n", index_, written,
          length);
    }
  }
  buffered_ -= length;
  spare_pieces_.emplace_back(piece);
  --pieces_in_flight_;
  piece_done_.notify_all();
}

// Copies into pieces with the lock held. A piece comes from the spare ones first, then from a new
// allocation while under piece_limit_. Failing both, the data goes straight to disk when no piece
// is out, or the code waits for one to return.
bool Slice::cache_body(std::unique_lock<std::mutex>& lock, const char* data, std::int64_t length) {
  while (length > 0) {
    if (write_failed_) return false;
    if (!filling_) {
      if (!spare_pieces_.empty()) {
        filling_ = std::move(spare_pieces_.back());
        spare_pieces_.pop_back();
      } else if (pieces_ < piece_limit_) {
        filling_.reset(new (std::nothrow) char[static_cast<std::size_t>(piece_size_)]);
        if (filling_) ++pieces_;
      }
      if (!filling_) {
        if (pieces_in_flight_ == 0) {
          // No memory for a piece and none coming back: straight to disk.
          const bool ok = write_direct(data, length);
          // Keeps the next piece's offset in step with what the direct write put on disk.
          fill_offset_ = begin_ + capacity_;
          return ok;
        }
        // The cache is full: wait for the writer to give a piece back.
        piece_done_.wait(lock, [this] { return !spare_pieces_.empty() || pieces_in_flight_ == 0; });
        continue;
      }
      filled_ = 0;
    }
    // With 256 KiB pieces and 200 KiB filled, a 100 KiB block copies 56 KiB, hands the piece over,
    // and puts the other 44 KiB into the next piece.
    const std::int64_t n = std::min(length, piece_size_ - filled_);
    std::memcpy(filling_.get() + filled_, data, static_cast<std::size_t>(n));
    filled_ += n;
    buffered_ += n;
    data += n;
    length -= n;
    if (filled_ == piece_size_) hand_over_piece();
  }
  return true;
}

// Returns -1 before 200 ms and INT64_MAX when nothing has arrived yet. Otherwise it scales the
// elapsed time by the bytes left over the bytes received: 1000 ms for 2 MB with 6 MB left gives
// 3000 ms.
std::int64_t Slice::expected_rest_ms(std::uint64_t now_ms) const {
  const std::uint64_t elapsed = now_ms - started_ms_;
  if (elapsed < kSpeedWindowMs) return -1;
  const std::int64_t received = downloaded() - downloaded_at_start_;
  if (received <= 0) return INT64_MAX;
  const std::int64_t left = end_ - begin_ + 1 - downloaded();
  return left <= 0 ? 0 : left * static_cast<std::int64_t>(elapsed) / received;
}

void Slice::on_header(const char* data, std::size_t length) {
  std::string_view line(data, length);
  // The code is read from the three characters after the first space: "HTTP/1.1 206 Partial
  // Content" gives 206.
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
  // Only Content-Range is read, with the header name compared case-insensitively.
  if (!os::EqualsNoCaseA(line.substr(0, colon), "content-range")) return;
  std::string_view value = line.substr(colon + 1);
  auto bytes = value.find("bytes");
  if (bytes == std::string_view::npos) return;
  std::string digits(value.substr(bytes + 5));
  // strtoll skips the spaces after "bytes": "bytes 500-999/2000" gives a first byte of 500 and a
  // total of 2000.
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
  // Checked once per transfer; start clears the flag.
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
  const std::int64_t offset = begin_ + capacity_;
  std::int64_t written = file ? file->write(offset, data, length) : 0;
  if (written > 0) manager_->digest().written(*file, offset, data, written);
  capacity_ += written;
  return written == length;
}

// Runs with the slice's lock held. Returning false makes libcurl end the transfer.
bool Slice::on_body(const char* data, std::size_t size) {
  std::unique_lock lock(mutex_);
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
    if (cache_size_ > 0) {
      ok = cache_body(lock, data, length);
    } else {
      ok = write_direct(data, length);
      fill_offset_ = begin_ + capacity_;
      if (!ok)
        Log(manager_->options(), "Warning: only write a part of buffer to file: {}/{}.\n", capacity_.load(), length);
    }
  }
  return ok && !overflow;
}

// ---- reporters ---------------------------------------------------------------------------

ProgressHandler::ProgressHandler(Options* options, std::shared_ptr<SliceManager> manager)
    : options_(options), manager_(std::move(manager)) {
  // The thread starts only with both options and manager. The destructor waits for it, and it
  // returns only once the internal or user stop is set.
  if (options_ && manager_) task_ = std::async(std::launch::async, [this] { run(); });
}

ProgressHandler::~ProgressHandler() {
  if (task_.valid()) task_.wait();
}

void ProgressHandler::run() {
  for (;;) {
    // Every 500 ms, reports the file size and the total downloaded.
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
    // A total that fell, as when a slice is discarded, reports nothing and keeps the old mark
    // until the total passes it again.
    if (sum >= previous_) {
      if (options_->speed_functor) options_->speed_functor(sum - previous_);
      previous_ = sum;
    }
  }
}

}  // namespace teemo
