// The per-download parameter block that the download service appends to the
// installer's file: L bytes of JSON text (UTF-8, possibly followed by NUL
// bytes) and a 40-byte trailer at the very end of the file:
//
//   S-40  2 bytes  magic 0x0EF4 (little-endian: F4 0E)
//   S-38  4 bytes  L, unsigned 32-bit little-endian, not 0
//   S-34 32 bytes  MD5 of the L bytes as hexadecimal digits (either case)
//   S-2   1 byte   NUL
//   S-1   1 byte   not read (issued files carry 0x01)
//
// The reader takes nothing on trust: a file shorter than the trailer, a
// length beyond the file, a trailer without its NUL or a digest that does
// not match all give no text, and nothing outside the file is ever read.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::uint16_t kParamBlockMagic = 0x0EF4;
inline constexpr std::size_t kParamTrailerSize = 40;

enum class ParamBlockStatus {
  kOk,
  kFileUnavailable,    // cannot open the file or get its size
  kTrailerUnreadable,  // shorter than the trailer, or the read failed
  kNoBlock,            // wrong magic or length 0 (every file without a block)
  kBlockUnreadable,    // length beyond the file, or the read failed
  kDigestMismatch,     // MD5 differs, or the trailer's digest text is not ended by NUL
};

struct ParamBlock {
  ParamBlockStatus status = ParamBlockStatus::kFileUnavailable;
  // The JSON text: the block up to its first NUL byte.
  std::string text;
  // The whole block (text and NUL padding) and the file size without the
  // block and its trailer; set when status is kOk.
  std::uint64_t block_length = 0;
  std::uint64_t payload_size = 0;
};

// The log line of a status, as the installer writes it.
const char* ParamBlockStatusMessage(ParamBlockStatus status);

// Reads the block at the end of a file (a Windows path).
ParamBlock ReadParamBlock(const std::wstring& file);
// Reads the block at the end of the given bytes (the same rules).
ParamBlock ParseParamBlock(std::string_view file_bytes);

// The bytes to append to a file: the JSON text, nul_padding NUL bytes and
// the trailer (digest in upper case unless lower_case_digest). Empty when
// the text with its padding is empty or longer than 2^32 - 1 bytes.
std::string MakeParamBlock(std::string_view json_text, std::size_t nul_padding = 0, bool lower_case_digest = false);
