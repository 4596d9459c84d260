// gzip streams for the test side of the analytics wire (the local collector
// and the wire tests): zlib with the gzip wrapper (window bits 31), default
// level, memory level 8, as the client compresses. Written apart from the
// client's code, so that a mistake of the client cannot pass its own check.
#pragma once
#include <string>
#include <string_view>

namespace test_gzip {

// One whole gzip stream of the bytes. Throws std::runtime_error when zlib
// fails.
std::string Gzip(std::string_view in);

// The bytes of one whole gzip stream that ends exactly at the end of in.
// Throws std::runtime_error for anything else: not gzip, a damaged or cut
// stream, bytes after its end.
std::string Gunzip(std::string_view in);

}  // namespace test_gzip
