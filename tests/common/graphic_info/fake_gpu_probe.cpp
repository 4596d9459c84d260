// The double of the platform's probe programs ("RorivizEdarozore.exe" and
// "opengl_checker.exe", by the name it is started under). It appends its
// command line to <root>/probe_runs.txt and acts as <root>/fake_probe.json
// says for its name: {"<name>": {"exit": 1000, "write": true, "sleep_ms": 0}}.
// "write" stores the five OpenGL values of the graphics cache.
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/registry/registry.h"

namespace {

void PutString(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  for (os::HKEY root : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
    os::RegPutValue(root, key, name, os::REG_SZ, os::WideToUtf16le(value, true));
  }
}

void PutQword(const std::wstring& key, const wchar_t* name, std::uint64_t value) {
  for (os::HKEY root : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
    os::RegPutValue(root, key, name, os::REG_QWORD, std::string(reinterpret_cast<const char*>(&value), 8));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = argv[0];
  name = name.substr(name.find_last_of("/\\") + 1);
  {
    std::ofstream runs(os::MachineRoot() / "probe_runs.txt", std::ios::app);
    runs << name;
    for (int i = 1; i < argc; ++i) runs << ' ' << argv[i];
    runs << '\n';
  }
  std::ifstream in(os::MachineRoot() / "fake_probe.json");
  nlohmann::json config = nlohmann::json::parse(in, nullptr, false);
  const nlohmann::json mine = config.is_object() && config.contains(name) ? config[name] : nlohmann::json::object();
  std::this_thread::sleep_for(std::chrono::milliseconds(mine.value("sleep_ms", 0)));
  if (mine.value("write", false)) {
    const std::wstring key = L"SOFTWARE\\Mirelta\\Kelvars\\Env\\GraphicInfo\\RorivizEdarozore.exe";
    PutString(key, L"OpenglVendor", L"NVIDIA Corporation");
    PutString(key, L"OpenglRenderer", L"NVIDIA GeForce RTX 3070/PCIe/SSE2");
    PutString(key, L"OpenglVersion", L"4.6.0 NVIDIA 536.23");
    PutQword(key, L"OpenglMajorVersion", 4);
    PutQword(key, L"OpenglMinorVersion", 6);
  }
  return mine.value("exit", 0);
}
