// Digests of a file as lower-case hexadecimal text. The path forms take a
// UTF-8 Windows path; the stream forms rewind the stream first and leave it
// where reading stopped. Results: SUCCESSED (out replaced), CANCELED (a stop
// event of the options was set), CALCULATE_HASH_FAILED (no stream, or a read
// error: a prefix is never passed off as the file's digest).
#pragma once
#include <cstdio>
#include <string>

#include "transfer/teemo/teemo.h"

namespace teemo {

Result HashFileMd5(const std::string& path, Options* options, std::string& out);
Result HashStreamMd5(FILE* stream, Options* options, std::string& out);
Result HashFileCrc32(const std::string& path, Options* options, std::string& out);
Result HashStreamCrc32(FILE* stream, Options* options, std::string& out);
Result HashFileSha1(const std::string& path, Options* options, std::string& out);
Result HashStreamSha1(FILE* stream, Options* options, std::string& out);
Result HashFileSha256(const std::string& path, Options* options, std::string& out);
Result HashStreamSha256(FILE* stream, Options* options, std::string& out);

// Opens a UTF-8 Windows path with an fopen mode; null for an empty path/mode.
FILE* open_file(const std::string& path, const char* mode);

}  // namespace teemo
