// The MD5 of a download taken while its bytes are written, so that nobody
// has to read the whole file again for it afterwards. Bytes that extend the
// hashed start of the file are hashed as they are written, from memory;
// bytes written further on are noted and read back from the file once the
// hashed start reaches them (with several slices, at most the others' bytes
// so far); finish reads and hashes what is left. A write into the part
// already hashed (bytes fetched again) spoils the running digest, and finish
// then hashes the whole file: the result is always the digest of the bytes
// on disk, the same as hashing the finished file.
//
// Threads: written may come from the writer thread and the run's task
// thread; every call holds the object's mutex, and reads the file through
// its own lock.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/text_utils.h"

namespace teemo {

class TargetFile;

class WrittenDigest {
 public:
  // length bytes at offset have been written to the file; data holds them.
  void written(TargetFile& file, std::int64_t offset, const char* data, std::int64_t length);
  // The upper-case hex MD5 of the file's first size bytes; nothing when the
  // file cannot be read. The digest starts anew afterwards.
  std::optional<std::string> finish(TargetFile& file, std::int64_t size);

 private:
  // Hashes the file from the hashed end up to end; false on a read error.
  bool hash_from_file(TargetFile& file, std::int64_t end);
  void reset();

  std::mutex mutex_;
  Md5Context md5_;
  std::int64_t hashed_to_ = 0;
  // Written ranges beyond the hashed end, begin -> end, none touching.
  std::map<std::int64_t, std::int64_t> ahead_;
  bool spoiled_ = false;
};

}  // namespace teemo
