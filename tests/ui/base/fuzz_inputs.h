// Seed inputs of the UI fuzz targets, shared by the seed writer of
// run-ui-fuzz.sh and the smoke pass of the normal suite.
#pragma once
#include <string>
#include <vector>

namespace kelvars_test {

// Option byte followed by an archive.
std::vector<std::string> ZipFuzzSeeds();
// UTF-8 layouts.
std::vector<std::string> MarkupFuzzSeeds();

}  // namespace kelvars_test
