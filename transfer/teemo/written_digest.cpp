/*
 * Keeps a running MD5 over the file's contiguous written prefix. Writes at the prefix end are
 * hashed from memory, and later writes are recorded as merged ranges in ahead_. Those ranges are
 * read back from the file once the prefix reaches them, and finish completes the hash from disk.
 */
#include "transfer/teemo/written_digest.h"

#include <algorithm>
#include <vector>

#include "transfer/teemo/internal.h"

namespace teemo {

void WrittenDigest::reset() {
  md5_ = Md5Context();
  hashed_to_ = 0;
  ahead_.clear();
  spoiled_ = false;
}

bool WrittenDigest::hash_from_file(TargetFile& file, std::int64_t end) {
  constexpr std::int64_t kChunk = 1 << 20;
  // The buffer is at most 1 MiB and zero-sized when nothing remains, in which case the loop is
  // skipped and true is returned.
  std::vector<char> buffer(static_cast<std::size_t>(std::min(kChunk, std::max<std::int64_t>(end - hashed_to_, 0))));
  while (hashed_to_ < end) {
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), end - hashed_to_);
    if (file.read(hashed_to_, buffer.data(), n) != n) return false;
    md5_.Update(buffer.data(), static_cast<std::uint32_t>(n));
    hashed_to_ += n;
  }
  return true;
}

void WrittenDigest::written(TargetFile& file, std::int64_t offset, const char* data, std::int64_t length) {
  std::lock_guard lock(mutex_);
  if (spoiled_ || length <= 0) return;
  if (offset < hashed_to_) {
    spoiled_ = true;
    return;
  }
  if (offset > hashed_to_) {
    // Noted, merged with the ranges it touches.
    std::int64_t begin = offset, end = offset + length;
    auto it = ahead_.upper_bound(begin);
    // Steps back to a range ending at or after begin, so touching ranges merge: with {100→200}, a
    // write of 200..300 leaves {100→300}.
    if (it != ahead_.begin() && std::prev(it)->second >= begin) --it;
    while (it != ahead_.end() && it->first <= end) {
      begin = std::min(begin, it->first);
      end = std::max(end, it->second);
      it = ahead_.erase(it);
    }
    ahead_.emplace(begin, end);
    return;
  }
  md5_.Update(data, static_cast<std::uint32_t>(length));
  hashed_to_ += length;
  // The ranges the hashed end has reached come from the file.
  while (!ahead_.empty() && ahead_.begin()->first <= hashed_to_) {
    const std::int64_t end = ahead_.begin()->second;
    ahead_.erase(ahead_.begin());
    if (!hash_from_file(file, end)) {
      spoiled_ = true;
      return;
    }
  }
}

std::optional<std::string> WrittenDigest::finish(TargetFile& file, std::int64_t size) {
  std::lock_guard lock(mutex_);
  // A spoiled digest, or one past size, is restarted from offset 0, so the whole file is hashed
  // from disk.
  if (spoiled_ || hashed_to_ > size) reset();
  const bool ok = hash_from_file(file, size);
  unsigned char digest[16];
  md5_.Final(digest);
  reset();
  if (!ok) return std::nullopt;
  return BytesToHexUpper(digest, 16);
}

}  // namespace teemo
