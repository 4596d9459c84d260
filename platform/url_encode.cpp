/*
 * Percent-encodes text byte by byte, writing three characters for each byte outside the unreserved
 * set; for example, a space becomes %20 and a UTF-8 byte 0xE4 becomes %E4.
 */
#include "platform/url_encode.h"

std::string UrlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // Converting to unsigned keeps bytes at 0x80 and above positive, so c >> 4 indexes kHex in the
    // range 8..15.
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}
