/*
 * Owns the slices of one download and the temporary file they fill, and keeps an index file beside
 * the target so a later run can resume. A run either takes up the slices from the index through
 * load_index, which checks size, MD5, URL, age and that the ranges tile the file, or cuts fresh
 * ones through make_slices. make_slices first removes the stale index and creates the temporary
 * file at its final size. While running, take_over_tail splits the running slice with the most
 * bytes left so that a new slice takes its second half. finish stops every slice, saves the index,
 * checks the total and, when asked, a digest, then renames the temporary file onto the target and
 * deletes the index.
 */
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "os/base/json_parse.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/file_contents.h"
#include "os/file/path.h"
#include "platform/text_utils.h"
#include "transfer/teemo/hash.h"
#include "transfer/teemo/internal.h"

namespace teemo {
namespace {

// Under the AUTO policy, a file up to this size is one slice; a larger one is cut into pieces of
// kAutoSliceSize.
constexpr std::int64_t kAutoWholeLimit = 15728640;  // 15 MiB
constexpr std::int64_t kAutoSliceSize = 10485760;   // 10 MiB

// Seconds since the epoch, as stored in the index's update_time.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The server's Content-MD5 as lower-case hex: the standard base64 form of
// the 16 digest bytes, or a hex text as some servers send it.
std::string ContentMd5Hex(const std::string& value) {
  // Exactly 32 hex characters are taken as hex. Otherwise the text must decode from base64 to 16
  // bytes; anything else gives an empty string, which never matches a digest.
  if (value.size() == 32 && std::all_of(value.begin(), value.end(), ::isxdigit)) return os::ToLowerA(value);
  auto raw = Base64Decode(value);
  if (!raw || raw->size() != 16) return {};
  return os::ToLowerA(BytesToHexUpper(reinterpret_cast<const unsigned char*>(raw->data()), raw->size()));
}

using HashFn = Result (*)(os::HANDLE, Options*, std::string&);
using HashPathFn = Result (*)(const std::string&, Options*, std::string&);

// Sets both function pointers for a known type; for any other value they stay as they were and the
// result is false.
bool HashFunctions(HashType type, HashFn* stream_fn, HashPathFn* path_fn) {
  switch (type) {
    case MD5:
      *stream_fn = HashStreamMd5;
      *path_fn = HashFileMd5;
      return true;
    case CRC32:
      *stream_fn = HashStreamCrc32;
      *path_fn = HashFileCrc32;
      return true;
    case SHA1:
      *stream_fn = HashStreamSha1;
      *path_fn = HashFileSha1;
      return true;
    case SHA256:
      *stream_fn = HashStreamSha256;
      *path_fn = HashFileSha256;
      return true;
  }
  return false;
}

}  // namespace

// The index lives in the target's folder, named after the target plus ".efdindex", split at the
// last backslash: "C:\d\f.zip" gives "C:\d\f.zip.efdindex".
SliceManager::SliceManager(Options* options, std::string redirect_url, std::shared_ptr<ConnectionShare> connections)
    : options_(options), redirect_url_(std::move(redirect_url)), connections_(std::move(connections)) {
  const std::string& target = options_->target_file_path;
  auto slash = target.rfind('\\');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  index_file_path_ = dir;
  if (!dir.empty() && dir.back() != '\\') index_file_path_ += '\\';
  index_file_path_ += name + ".efdindex";
}

std::string SliceManager::tmp_file_path() const { return options_->target_file_path + ".teemo"; }

// Locked because the reporter threads call this while slices are being added.
std::int64_t SliceManager::total_downloaded() const {
  std::lock_guard lock(slices_mutex_);
  std::int64_t sum = 0;
  for (const auto& s : slices_) sum += s->downloaded();
  return sum;
}

// Looks only at slices that are running, closed, range-confirmed and expected to need at least
// min_rest_ms more. Of these it picks the one with the most left, which must be at least twice
// min_piece. Begin 0, end 999 and 200 downloaded leave 800, so the middle is 999 - 400 + 1 = 600:
// the running slice keeps 0-599, and the new tail takes 600-999 with capacity 0 and the next free
// index.
std::shared_ptr<Slice> SliceManager::take_over_tail(std::int64_t min_piece, std::int64_t min_rest_ms) {
  std::size_t at = slices_.size();
  std::int64_t most = 0;
  std::int32_t next_index = 0;
  const std::uint64_t now = os::GetTickCount64();
  for (std::size_t i = 0; i < slices_.size(); ++i) {
    const auto& s = slices_[i];
    next_index = std::max(next_index, s->index() + 1);
    if (s->status() != TRANSFERRING || s->end() == -1 || !s->range_confirmed()) continue;
    if (s->expected_rest_ms(now) < min_rest_ms) continue;
    std::int64_t left = s->end() - s->begin() + 1 - s->downloaded();
    if (left > most) {
      most = left;
      at = i;
    }
  }
  if (at == slices_.size() || most < 2 * min_piece) return nullptr;
  auto running = slices_[at];
  const std::int64_t middle = running->end() - most / 2 + 1;
  auto tail = std::make_shared<Slice>(next_index, middle, running->end(), 0, shared_from_this());
  running->set_end(middle - 1);
  // Only the insertion is locked; the tail is returned unstarted for the caller to start.
  std::lock_guard lock(slices_mutex_);
  slices_.insert(slices_.begin() + static_cast<std::ptrdiff_t>(at) + 1, tail);
  return tail;
}

void SliceManager::dump_status() {
  std::string text;
  for (const auto& s : slices_) {
    if (s->end() != -1)
      text += fmt::format("<{}> [{}~{}] ({}), Disk: {}, Buffer: {}\r\n", s->index(), s->begin(), s->end(),
                          s->end() - s->begin() + 1, s->capacity(), s->buffered());
    else
      text += fmt::format("<{}> [{}~{}] (*), Disk: {}, Buffer: {}\r\n", s->index(), s->begin(), -1, s->capacity(),
                          s->buffered());
  }
  Log(options_, "{}", text);
}

// With a known size and range support, the file is cut by the slice policy. FIXED_SIZE 4 on 10
// bytes gives 0-3, 4-7 and 8-9. FIXED_NUM 3 gives 0-2, 3-5 and 6-9, because the last counted slice
// takes the rest. Otherwise one open-ended slice fetches from 0.
Result SliceManager::make_slices(bool accept_ranges) {
  slices_.clear();
  target_file_.reset();
  // The temporary file keeps its old bytes; an index left from an earlier
  // run would describe them as another file's and could be taken up by a
  // later run of that file. It goes before any byte is written.
  remove_index();
  target_file_ = std::make_shared<TargetFile>(tmp_file_path());
  {
    std::lock_guard lock(target_file_->mutex());
    // An unknown size creates an empty file.
    if (!create_fixed_size_file(tmp_file_path(), file_size_ < 0 ? 0 : file_size_) || !target_file_->open()) {
      Log(options_, "Create target file failed, GLE: {}.\n", os::LastError());
      return CREATE_TARGET_FILE_FAILED;
    }
  }
  auto self = shared_from_this();
  if (file_size_ != -1 && accept_ranges) {
    std::int64_t size = file_size_;
    std::int64_t slice_len = 0;
    std::int64_t count_limit = 0;
    switch (options_->slice_policy) {
      case AUTO:
        slice_len = size <= kAutoWholeLimit ? size : kAutoSliceSize;
        break;
      case FIXED_SIZE:
        slice_len = options_->slice_policy_value;
        break;
      case FIXED_NUM:
        if (options_->slice_policy_value > 0 && options_->slice_policy_value <= size) {
          count_limit = options_->slice_policy_value;
          slice_len = size / count_limit;
        }
        break;
    }
    if (slice_len > 0 && size > 0) {
      std::int64_t begin = 0, end = -1;
      std::int32_t index = 1;
      do {
        end = std::min(begin + slice_len - 1, size - 1);
        if (count_limit && index == count_limit) end = size - 1;
        slices_.push_back(std::make_shared<Slice>(index, begin, end, 0, self));
        begin = end + 1;
        ++index;
      } while (end != size - 1);
    }
  } else {
    slices_.push_back(std::make_shared<Slice>(0, 0, -1, 0, self));
  }
  dump_status();
  return SUCCESSED;
}

namespace {

// The index's numbers are integers this downloader wrote; any other value
// (a float such as 1e300, whose conversion is undefined) makes the index
// unusable.
std::int64_t IndexInteger(const nlohmann::json& object, const char* key) {
  // at throws on a missing key, and both throws are caught by load_index.
  const nlohmann::json& value = object.at(key);
  if (!value.is_number_integer()) throw std::runtime_error(std::string("not an integer: ") + key);
  return value.get<std::int64_t>();
}

}  // namespace

// Checks run in order, each with its own result: a readable file with the magic prefix, JSON with
// every field, age, size, content MD5, the temporary path and its file, slice coverage, length on
// disk, URL, redirect URL.
Result SliceManager::load_index(std::int64_t file_size, const std::string& content_md5) {
  std::string data;
  if (os::ReadWholeFile(os::Utf8ToWide(index_file_path_), data) != os::FileReadStatus::kOk)
    return OPEN_INDEX_FILE_FAILED;
  if (data.size() < kIndexMagicLength || data.compare(0, kIndexMagicLength, kIndexMagic) != 0)
    return INVALID_INDEX_FORMAT;
  std::string text = data.substr(kIndexMagicLength);
  // The JSON ends at the first NUL after the prefix.
  text = text.substr(0, text.find('\0'));

  std::int64_t stored_size = 0, update_time = 0;
  std::string stored_md5, tmp_path, url, redirect_url;
  struct Stored {
    std::int64_t index, begin, end, capacity;
  };
  std::vector<Stored> stored;
  try {
    auto j = os::ParseJson(text);
    stored_md5 = j.at("content_md5").get<std::string>();
    stored_size = IndexInteger(j, "file_size");
    redirect_url = j.at("redirect_url").get<std::string>();
    tmp_path = j.at("target_tmp_file_path").get<std::string>();
    update_time = IndexInteger(j, "update_time");
    url = j.at("url").get<std::string>();
    for (const auto& s : j.at("slices"))
      stored.push_back(
          {IndexInteger(s, "index"), IndexInteger(s, "begin"), IndexInteger(s, "end"), IndexInteger(s, "capacity")});
  } catch (const std::exception& e) {
    Log(options_, "Load exist slice exception: {}.\n", e.what());
    return INVALID_INDEX_FORMAT;
  }
  // A negative expiry time turns off the age check.
  if (options_->tmp_file_expired_time >= 0 && NowSeconds() - update_time > options_->tmp_file_expired_time)
    return TMP_FILE_EXPIRED;
  if (stored_size != file_size) {
    Log(options_, "File size has changed, tmp file expired: {} -> {}.\n", stored_size, file_size);
    return TMP_FILE_EXPIRED;
  }
  // The stored MD5 matters only when content MD5 checking is enabled.
  if (!os::EqualsNoCaseA(stored_md5, content_md5) && options_->content_md5_enabled) {
    Log(options_, "Content md5 has changed, tmp file expired: {} -> {}.\n", stored_md5, content_md5);
    return TMP_FILE_EXPIRED;
  }
  // Only this target's own temporary file is ever reopened.
  if (tmp_path.empty() || tmp_path != tmp_file_path()) return TMP_FILE_CANNOT_RW;
  if (!open_file(tmp_path, true)) return TMP_FILE_CANNOT_RW;
  // The stored slices must cover [0, size) exactly, in order, each within
  // its range.
  {
    std::int64_t next = 0;
    // For size 10, slices 0-4 (capacity 5) and 5-9 (capacity 2) pass; 0-4 then 6-9 fail at begin
    // 6, since 5 was expected.
    bool ok = file_size > 0 && !stored.empty();
    for (const auto& s : stored) {
      if (!ok) break;
      ok = s.begin == next && s.end >= s.begin && s.end < file_size && s.capacity >= 0 &&
           s.capacity <= s.end - s.begin + 1 && s.index >= 0 && s.index <= INT32_MAX;
      next = s.end + 1;
    }
    if (!ok || next != file_size) {
      Log(options_, "Load exist slice exception: {}.\n", "slices do not cover the file");
      return INVALID_INDEX_FORMAT;
    }
  }
  auto file = std::make_shared<TargetFile>(tmp_path);
  if (!file->open()) return OPEN_TMP_FILE_FAILED;
  if (file->length() != file_size) return TMP_FILE_SIZE_ERROR;
  if (url != options_->url) return URL_DIFFERENT;
  if (redirect_url != redirect_url_ && options_->redirect_url_check) return REDIRECT_URL_DIFFERENT;
  // The manager's state is replaced only after every check has passed, so a rejected index leaves
  // it as it was.
  slices_.clear();
  auto self = shared_from_this();
  for (const auto& s : stored)
    slices_.push_back(std::make_shared<Slice>(static_cast<std::int32_t>(s.index), s.begin, s.end, s.capacity, self));
  target_file_ = file;
  content_md5_ = content_md5;
  file_size_ = file_size;
  Log(options_, "Load exist slice success.\n");
  dump_status();
  return SUCCESSED;
}

bool SliceManager::flush_all() {
  bool ok = true;
  // Every slice is flushed even after one fails, since flush is called before ok is tested.
  for (const auto& s : slices_) ok = s->flush() && ok;
  return ok;
}

void SliceManager::discard_files() {
  // Closing drains the writer's queue before the file is deleted.
  if (target_file_) target_file_->close();
  target_file_.reset();
  remove_index();
  os::DeleteFileW(os::Utf8ToWide(tmp_file_path()));
}

// False when there is no path or the delete fails, which includes when no index exists.
bool SliceManager::remove_index() {
  return !index_file_path_.empty() && os::DeleteFileW(os::Utf8ToWide(index_file_path_));
}

// Writes the magic prefix followed by JSON with the fields load_index reads back; capacity is each
// slice's bytes on disk.
bool SliceManager::write_index() {
  if (index_file_path_.empty()) return false;
  nlohmann::json j;
  j["content_md5"] = content_md5_;
  j["file_size"] = file_size_;
  j["redirect_url"] = redirect_url_;
  auto slices = nlohmann::json::array();
  for (const auto& s : slices_)
    slices.push_back({{"begin", s->begin()}, {"capacity", s->capacity()}, {"end", s->end()}, {"index", s->index()}});
  j["slices"] = std::move(slices);
  j["target_tmp_file_path"] = tmp_file_path();
  j["update_time"] = NowSeconds();
  j["url"] = options_->url;
  std::string text = std::string(kIndexMagic, kIndexMagicLength) + j.dump();
  // Written beside and renamed into place, so a crash leaves the old or the
  // new index, never half of one.
  return os::WriteWholeFile(os::Utf8ToWide(index_file_path_), text);
}

// A digest is checked when the hash policy calls for one and there is something to compare
// against. Under WHEN_SIZE_UNKNOWN with a known size, there is none.
bool SliceManager::digest_applies() const {
  bool policy = options_->hash_policy == ALWAYS || (options_->hash_policy == WHEN_SIZE_UNKNOWN && file_size_ == -1);
  return policy && (!options_->hash_value.empty() || (!content_md5_.empty() && options_->content_md5_enabled));
}

// A known size must equal the slices' total, or the result is SLICE_DOWNLOAD_FAILED. An unknown
// size stays NOT_CLEARLY_RESULT unless a digest confirms the file.
Result SliceManager::check_completion(bool with_digest) {
  bool digest = with_digest && digest_applies();
  Result result = NOT_CLEARLY_RESULT;
  if (file_size_ != -1) {
    std::int64_t sum = total_downloaded();
    if (sum != file_size_) {
      Log(options_, "Slices total size({}) not qualified({}).\n", sum, file_size_);
      return SLICE_DOWNLOAD_FAILED;
    }
    result = SUCCESSED;
  }
  if (!digest) return result;
  bool by_hash_value = !options_->hash_value.empty();
  HashFn stream_fn = HashStreamMd5;
  HashPathFn path_fn = HashFileMd5;
  if (!target_file_) return NOT_CLEARLY_RESULT;
  if (by_hash_value) {
    if (!HashFunctions(options_->hash_type, &stream_fn, &path_fn)) {
      Log(options_, "Calculate temp file hash failed.\n");
      return CALCULATE_HASH_FAILED;
    }
    Log(options_, "Start calculate temp file hash.\n");
  } else {
    Log(options_, "Start calculate temp file md5.\n");
  }
  std::string digest_text;
  Result r;
  // The incremental MD5 is used when MD5 is what is wanted, the size is known and the file is
  // open. Any other case hashes the whole file under its lock.
  if ((!by_hash_value || options_->hash_type == MD5) && file_size_ != -1 && target_file_->handle()) {
    // The MD5 taken while the bytes were written: only the rest is read.
    std::optional<std::string> md5 = digest_.finish(*target_file_, file_size_);
    r = md5 ? SUCCESSED : CALCULATE_HASH_FAILED;
    if (md5) {
      written_md5_ = *md5;
      digest_text = os::ToLowerA(*md5);
    }
  } else {
    std::lock_guard lock(target_file_->mutex());
    r = target_file_->handle() ? stream_fn(target_file_->handle(), options_, digest_text)
                               : path_fn(target_file_->path(), options_, digest_text);
    // The file pointer was moved by the digest; the next write seeks again.
    target_file_->forget_position();
  }
  if (r != SUCCESSED) {
    if (by_hash_value)
      Log(options_, "Calculate temp file hash failed.\n");
    else
      Log(options_, "Calculate temp file md5 failed.\n");
    return CALCULATE_HASH_FAILED;
  }
  // The expected value is the caller's hash or the server's decoded Content-MD5; an empty one
  // never passes.
  std::string expected = by_hash_value ? options_->hash_value : ContentMd5Hex(content_md5_);
  if (by_hash_value)
    Log(options_, "Temp file hash: {}.\n", digest_text);
  else
    Log(options_, "Temp file md5: {}.\n", digest_text);
  if (!expected.empty() && os::EqualsNoCaseA(digest_text, expected)) {
    Log(options_, "Hash check passed.\n");
    return SUCCESSED;
  }
  Log(options_, "Hash check not pass.\n");
  return HASH_VERIFY_NOT_PASS;
}

// Stops and flushes every slice, then saves the index before any check, so a failed check leaves a
// resumable index. Only then come the size and digest checks, the rename onto the target, and the
// removal of the index.
Result SliceManager::finish(bool with_digest, CURLM* multi) {
  Log(options_, "Start flushing cache to disk.\n");
  Result stop_result = SUCCESSED;
  for (const auto& s : slices_) {
    Result r = s->stop(multi);
    if (r != SUCCESSED) stop_result = r;
  }
  if (!write_index()) Log(options_, "Flush index file failed.\n");
  if (stop_result != SUCCESSED) return stop_result;
  if (with_digest) {
    Result r = check_completion(true);
    if (r == HASH_VERIFY_NOT_PASS) {
      // The bytes on disk are wrong, whatever the index says: keeping them
      // would fail every later run the same way without fetching anything.
      discard_files();
      Log(options_, "Temp file and index file removed.\n");
    }
    if (r != SUCCESSED) return r;
  } else if (check_completion(false) == SLICE_DOWNLOAD_FAILED) {
    return SLICE_DOWNLOAD_FAILED;
  }
  // The digest of a file of known size for the caller, when the check did
  // not take it: from what was hashed while writing, plus the rest.
  if (written_md5_.empty() && target_file_ && target_file_->handle() && file_size_ > 0) {
    if (auto md5 = digest_.finish(*target_file_, file_size_)) written_md5_ = *md5;
  }
  if (!target_file_ || !target_file_->rename_to(options_->target_file_path)) {
    // The digest is dropped when the file did not reach its target.
    written_md5_.clear();
    Log(options_, "Rename file failed, GLE: {}, {} => {}.\n", os::LastError(), tmp_file_path(),
        options_->target_file_path);
    return RENAME_TMP_FILE_FAILED;
  }
  if (!remove_index()) Log(options_, "Remove index file failed.\n");
  Log(options_, "Flush cache to disk successful.\n");
  return SUCCESSED;
}

}  // namespace teemo
