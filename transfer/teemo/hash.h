// Digests of a file as lower-case hexadecimal text. The path forms take a
// UTF-8 Windows path; the handle forms read an open file from its start and
// leave its pointer where reading stopped. Results: SUCCESSED (out replaced), CANCELED (a stop
// event of the options was set), CALCULATE_HASH_FAILED (no file, or a read
// error: a prefix is never passed off as the file's digest).
#pragma once
#include <string>

#include "os/base/handle.h"
#include "transfer/teemo/teemo.h"

namespace teemo {

Result HashFileMd5(const std::string& path, Options* options, std::string& out);
Result HashStreamMd5(os::HANDLE file, Options* options, std::string& out);
Result HashFileCrc32(const std::string& path, Options* options, std::string& out);
Result HashStreamCrc32(os::HANDLE file, Options* options, std::string& out);
Result HashFileSha1(const std::string& path, Options* options, std::string& out);
Result HashStreamSha1(os::HANDLE file, Options* options, std::string& out);
Result HashFileSha256(const std::string& path, Options* options, std::string& out);
Result HashStreamSha256(os::HANDLE file, Options* options, std::string& out);

// Opens a UTF-8 Windows path for reading, or for reading and writing, as the
// downloader shares its files (read, write and delete); empty for an empty
// path or when it cannot be opened (the last error says why).
os::ScopedHandle open_file(const std::string& path, bool writable);

}  // namespace teemo
