// Runs the UI fuzz targets (zip_fuzz.cpp, markup_fuzz.cpp) over their seeds
// and over seeded random damage of them: bytes changed, cut, repeated and
// spliced, so every run is the same.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/ui/base/fuzz_inputs.h"

int FuzzZipReader(const std::uint8_t* data, std::size_t size);
int FuzzMarkup(const std::uint8_t* data, std::size_t size);

namespace {

template <class Target>
void RunDamaged(const std::vector<std::string>& seeds, Target target, int rounds) {
  std::mt19937 rng(20261212);
  auto feed = [&](const std::string& s) { target(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
  for (const std::string& seed : seeds) feed(seed);
  for (int i = 0; i < rounds; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits && !s.empty(); ++k) {
      const std::size_t at = rng() % s.size();
      switch (rng() % 5) {
        case 0:
          s[at] = static_cast<char>(rng());
          break;
        case 1:
          s.resize(at);
          break;
        case 2:
          s.insert(at, s.substr(at, rng() % 16));
          break;
        case 3:
          s[at] = "<>/=\"&!?-PK\x01\x02\x03\x04\x05\x06\xFF"[rng() % 18];
          break;
        default:
          s.erase(at, rng() % 8);
          break;
      }
    }
    feed(s);
  }
}

TEST(UiFuzzSmokeTest, ZipReaderSurvivesDamagedArchives) {
  RunDamaged(kelvars_test::ZipFuzzSeeds(), FuzzZipReader, 3000);
}

TEST(UiFuzzSmokeTest, MarkupSurvivesDamagedDocuments) { RunDamaged(kelvars_test::MarkupFuzzSeeds(), FuzzMarkup, 5000); }

}  // namespace
