// Writes the seed inputs of the UI fuzz targets: fuzz_seeds <zip|markup> <dir>.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/ui/base/fuzz_inputs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fuzz_seeds <zip|markup> <dir>\n";
    return 2;
  }
  const std::string kind = argv[1];
  const std::vector<std::string> seeds = kind == "zip" ? kelvars_test::ZipFuzzSeeds() : kelvars_test::MarkupFuzzSeeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream(std::string(argv[2]) + "/seed-" + std::to_string(i), std::ios::binary) << seeds[i];
  }
  return 0;
}
