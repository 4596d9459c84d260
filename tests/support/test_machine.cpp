/*
 * Makes uniquely named temporary folders with mkdtemp and ties them to object lifetimes.
 * TempMachineRoot also points KELVARS_MACHINE_ROOT at its folder, and on destruction puts back the
 * earlier value or unsets it. ReadFile and WriteFile are whole-file byte helpers.
 */
#include "tests/support/test_machine.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testing_support {
namespace {
std::filesystem::path MakeTemp(const char* prefix) {
  // mkdtemp fills the six X characters in place, so tmpl itself becomes the created folder's path.
  // A failure throws.
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}
}  // namespace

TempMachineRoot::TempMachineRoot() : path_(MakeTemp("kelvars-root-")) {
  if (const char* prev = getenv("KELVARS_MACHINE_ROOT")) {
    had_previous_ = true;
    previous_ = prev;
  }
  setenv("KELVARS_MACHINE_ROOT", path_.c_str(), 1);
}

TempMachineRoot::~TempMachineRoot() {
  if (had_previous_)
    setenv("KELVARS_MACHINE_ROOT", previous_.c_str(), 1);
  else
    unsetenv("KELVARS_MACHINE_ROOT");
  // Any value of KELVARS_KEEP_ROOT, even an empty one, leaves the folder in place for inspection.
  if (!getenv("KELVARS_KEEP_ROOT")) {
    std::error_code ec;
    // The error_code overload keeps a removal failure from throwing out of a destructor.
    std::filesystem::remove_all(path_, ec);
  }
}

TempDir::TempDir() : path_(MakeTemp("kelvars-tmp-")) {}
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened yields an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::error_code ec;
  // Missing parent folders are created first. Failures there or in writing are not reported.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace testing_support
