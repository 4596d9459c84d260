/*
 * Builds the machine the diagnosis tests read. PrepareMachine initialises MultiInst, writes
 * system.json with the Windows version, two display adapters and the board, installs the processor
 * brand, and writes versions, a setting and the graphics cache value. The CPUID source it installs
 * stays until RestoreCpu, so a fixture must call it in TearDown. InstallCodecLibrary and
 * ListArchive both use the built 7z codec: the first copies it to where packing looks for it, the
 * second reads an archive back.
 */
#include "tests/common/feedback/diagnosis_machine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/graphic_info/graphic_registry.h"
#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/probes/probes.h"
#include "platform/file_tree.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "tests/support/fake_cpu_brand.h"
#include "tests/support/test_machine.h"
#include "transfer/bit7z/bit7zlibrary.h"
#include "transfer/bit7z/bitextractor.h"
#include "transfer/bit7z/bitformat.h"

namespace diagnosis_test {

void PrepareMachine() {
  MultiInst& multi = MultiInst::Instance();
  multi.Init(L"Kelvars");
  // GetGpuListText reports the adapters as "description(driver_date)" in this order.
  testing_support::WriteFile(os::MachineRoot() / "system.json", R"({
    "windows": {"major": 10, "minor": 0, "build": 22631},
    "display_adapters": [
      {"description": "NVIDIA GeForce RTX 3070", "hardware_id": "PCI\\VEN_10DE&DEV_2484", "driver_date": "6-2-2023"},
      {"description": "Intel(R) UHD Graphics 630", "hardware_id": "PCI\\VEN_8086&DEV_3E92", "driver_date": "7-14-2022"}],
    "board_product": "Z390 AORUS PRO",
    "event_journal": false
  })");
  testing_support::InstallCpuBrand(kCpuBrand);
  RegWriteString(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"DisplayVersion",
                 L"23H2");
  RegWriteString(os::HKEY_CURRENT_USER, multi.GetRegistryKey(ComponentType::kOther), L"Version", L"5.1.20.1001");
  RegWriteString(os::HKEY_CURRENT_USER, multi.GetRegistryKey(ComponentType::kStore), L"Version", L"5.1.20.1001");
  RegWriteString(os::HKEY_LOCAL_MACHINE, multi.GetRegistryKey(ComponentType::kVirtualization), L"Version", L"2.3.0.4");
  // The QWORD 1 is what the settings test reads back as "中".
  RegWriteQword(os::HKEY_CURRENT_USER, L"SOFTWARE\\Mirelta\\Kelvars\\Settings\\Common", L"PerformanceMode", 1);
  GraphicRegWriteString(L"OpenglVersion", false, "4.6.0 NVIDIA 536.23");
}

// Clears the CPUID source so the brand does not carry over into later tests.
void RestoreCpu() { os::SetCpuidSourceForTesting(nullptr); }

void InstallCodecLibrary() {
  // Index 2 of the installer temp folders is where the install engine leaves the codec.
  const std::wstring folder = MultiInst::Instance().GetInstallerTempDir(2);
  ASSERT_TRUE(CreateFolderTree(folder));
  ASSERT_TRUE(os::CopyFileW(os::FromHostPath(KELVARS_7Z_CODEC), os::wpath::Join(folder, L"7za.dll"), false));
}

std::vector<std::string> ListArchive(const std::wstring& archive) {
  std::vector<std::string> names;
  // Loads the codec straight from the build's host path, so listing works without
  // InstallCodecLibrary.
  const bit7z::Bit7zLibrary library(os::FromHostPath(KELVARS_7Z_CODEC));
  const bit7z::BitExtractor extractor(library, bit7z::Format7z);
  const bit7z::BitInputArchive input(extractor, archive);
  for (std::uint32_t i = 0; i < input.itemCount(); ++i) {
    names.push_back(os::WideToUtf8(input.itemProperty(i, bit7z::kpidPath).getString()));
  }
  // Sorted, so a comparison ignores the order of items in the archive.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteMachineFile(const std::wstring& path, const std::string& content) {
  // The parent folder is made first. A failing ASSERT here returns only from this helper, and the
  // calling test keeps running.
  ASSERT_TRUE(CreateFolderTree(os::wpath::Parent(path)));
  testing_support::WriteFile(os::ToHostPath(path), content);
}

}  // namespace diagnosis_test
