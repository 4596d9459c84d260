// Fuzz target of the skin zip reader. The first input byte picks the
// options (password, case folding, the size of the read buffer); the rest
// is the archive. Every item of the first few is read to its end in pieces.
// Built as a libFuzzer target by run-ui-fuzz.sh (KELVARS_LIBFUZZER) and run
// over generated inputs by fuzz_smoke_test.cpp.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/base/unzip.h"

int FuzzZipReader(const std::uint8_t* data, std::size_t size) {
  using namespace DuiLib;
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  UniqueZipHandle zip(
      ZipOpenMemory(data + 1, static_cast<std::uint32_t>(size - 1), (options & 1) ? "secret" : nullptr));
  if (!zip) return 0;
  int index = -1;
  ZipEntry entry;
  ZipFindItem(zip.get(), L"a.xml", true, &index, &entry);
  ZipFindItem(zip.get(), L"IMG/B.PNG", (options & 2) != 0, &index, &entry);
  const std::uint32_t piece = 1 + (options >> 2) * 97u;
  std::vector<std::uint8_t> buffer(piece);
  for (int item = -1; item < 4; ++item) {
    for (int call = 0; call < 64; ++call) {
      if (ZipReadItem(zip.get(), item, buffer.data(), piece) != kZipMore) break;
    }
  }
  return 0;
}

#ifdef KELVARS_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return FuzzZipReader(data, size); }
#endif
