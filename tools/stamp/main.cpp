// kelvars-stamp: appends a per-download parameter block to a copy of the
// installer, as the download service does for every copy it hands out.
//
//   kelvars-stamp <input> <output> --json <text> [--pad <n>] [--lower-digest]
//   kelvars-stamp <input> <output> --json-file <file> [--pad <n>] [--lower-digest]
//   kelvars-stamp --show <file>
//
// The JSON text is taken as given (it is not checked); --pad appends that
// many NUL bytes to it inside the block; --lower-digest writes the digest in
// lower case. A block already at the end of <input> is replaced. --show
// prints the block text of a file (exit 1 with the reason when it has none).
// Paths are host paths. <output> may equal <input>; it gets the permissions
// of <input>, so a stamped program stays runnable.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "global_config/param_block.h"
#include "os/file/host_path.h"
#include "os/file/path.h"

namespace {

std::optional<std::string> ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Usage() {
  std::fputs(
      "usage: kelvars-stamp <input> <output> (--json <text> | --json-file <file>) [--pad <n>] [--lower-digest]\n"
      "       kelvars-stamp --show <file>\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0) {
    ParamBlock block = ReadParamBlock(os::FromHostPath(argv[2]));
    if (block.status != ParamBlockStatus::kOk) {
      std::fprintf(stderr, "%s\n", ParamBlockStatusMessage(block.status));
      return 1;
    }
    std::fwrite(block.text.data(), 1, block.text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  if (argc < 5) return Usage();
  const char* input = argv[1];
  const char* output = argv[2];
  std::optional<std::string> json;
  std::size_t pad = 0;
  bool lower = false;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--json" && i + 1 < argc) {
      json = argv[++i];
    } else if (a == "--json-file" && i + 1 < argc) {
      json = ReadWhole(argv[++i]);
      if (!json) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 1;
      }
    } else if (a == "--pad" && i + 1 < argc) {
      char* end = nullptr;
      unsigned long long n = std::strtoull(argv[++i], &end, 10);
      if (!end || *end || argv[i][0] == '-' || n > (1u << 20)) return Usage();
      pad = static_cast<std::size_t>(n);
    } else if (a == "--lower-digest") {
      lower = true;
    } else {
      return Usage();
    }
  }
  if (!json) return Usage();
  auto program = ReadWhole(input);
  if (!program) {
    std::fprintf(stderr, "cannot read %s\n", input);
    return 1;
  }
  ParamBlock old = ParseParamBlock(*program);
  if (old.status == ParamBlockStatus::kOk) program->resize(old.payload_size);
  std::string block = MakeParamBlock(*json, pad, lower);
  if (block.empty()) {
    std::fputs("the block would be empty or too large\n", stderr);
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(program->data(), static_cast<std::streamsize>(program->size()));
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", output);
    return 1;
  }
  // The copy runs like the original.
  std::error_code ec;
  std::filesystem::permissions(output, std::filesystem::status(input, ec).permissions(), ec);
  return 0;
}
