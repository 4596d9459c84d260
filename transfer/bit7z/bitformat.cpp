/*
 * Maps each CompressionMethod to the name the codec knows it by, and gives an empty string for a
 * value outside the listed cases.
 */
#include "transfer/bit7z/bitformat.h"

namespace bit7z {

std::wstring MethodName(CompressionMethod method) {
  switch (method) {
    case CompressionMethod::Copy:
      return L"Copy";
    case CompressionMethod::Deflate:
      return L"Deflate";
    case CompressionMethod::Deflate64:
      return L"Deflate64";
    case CompressionMethod::BZip2:
      return L"BZip2";
    case CompressionMethod::LZMA:
      return L"LZMA";
    case CompressionMethod::LZMA2:
      return L"LZMA2";
    case CompressionMethod::PPMd:
      return L"PPMd";
  }
  // Reached only by a value cast into the enum that matches none of the cases above.
  return {};
}

}  // namespace bit7z
