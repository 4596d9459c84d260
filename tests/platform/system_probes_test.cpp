// Processor, version and board probes.
#include "platform/system_probes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>

#include <cstring>
#include <map>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/probes/probes.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// Packs four characters into a register in memory order, so on a little-endian host the first
// character lands in the lowest byte.
std::uint32_t Reg(const char* four) {
  std::uint32_t v = 0;
  std::memcpy(&v, four, 4);
  return v;
}

// A processor described leaf by leaf; unknown leaves read as zero.
struct FakeCpu {
  // Register values by leaf; the subleaf is not part of the key.
  std::map<std::uint32_t, os::CpuidRegisters> leaves;

  FakeCpu& Vendor(const char* twelve, std::uint32_t max_leaf = 0x16) {
    // CPUID leaf 0 returns the vendor text in EBX, EDX, ECX order, so the middle four characters
    // go to EDX and the last four to ECX.
    leaves[0] = {max_leaf, Reg(twelve), Reg(twelve + 8), Reg(twelve + 4)};
    return *this;
  }
  FakeCpu& Brand(const std::string& text) {
    // Up to 48 bytes, zero-padded, so text of 48 characters or more is cut with no NUL and shorter
    // text ends in zeros.
    char bytes[48] = {};
    std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), 48));
    for (std::uint32_t i = 0; i < 3; ++i) {
      os::CpuidRegisters r;
      // Each of the leaves 0x80000002 to 0x80000004 carries 16 brand bytes, 4 in each register in
      // EAX to EDX order.
      std::memcpy(&r.eax, bytes + i * 16, 4);
      std::memcpy(&r.ebx, bytes + i * 16 + 4, 4);
      std::memcpy(&r.ecx, bytes + i * 16 + 8, 4);
      std::memcpy(&r.edx, bytes + i * 16 + 12, 4);
      leaves[0x80000002u + i] = r;
    }
    return *this;
  }
  FakeCpu& Set(std::uint32_t leaf, os::CpuidRegisters r) {
    leaves[leaf] = r;
    return *this;
  }
  // A Hyper-V root partition; parts can be spoilt afterwards.
  FakeCpu& HyperV() {
    // Bit 31 of leaf 1 ECX is the hypervisor-present bit.
    leaves[1].ecx |= 0x80000000u;
    // Hypervisor vendor leaf: maximum leaf 0x4000000B and the text "Microsoft Hv" across EBX, ECX,
    // EDX.
    leaves[0x40000000u] = {0x4000000Bu, Reg("Micr"), Reg("osof"), Reg("t Hv")};
    leaves[0x40000001u] = {Reg("Hv#1"), 0, 0, 0};
    // 0x800 sets bit 11 of EBX in leaf 0x40000003.
    leaves[0x40000003u] = {0, 0x800, 0, 0};
    return *this;
  }
  void Install() const {
    // Installs a copy, so edits to this FakeCpu after Install do not reach the probes.
    auto copy = leaves;
    os::SetCpuidSourceForTesting([copy](std::uint32_t leaf, std::uint32_t) {
      auto it = copy.find(leaf);
      return it == copy.end() ? os::CpuidRegisters{} : it->second;
    });
  }
};

class CpuProbes : public testing::Test {
 protected:
  // Restores the real CPUID source after each test.
  ~CpuProbes() override { os::SetCpuidSourceForTesting(nullptr); }
};

}  // namespace

TEST_F(CpuProbes, VendorBrandAndVirtualizationTable) {
  struct Case {
    const char* name;
    FakeCpu cpu;
    int vendor;
    std::string brand;  // expected brand ("keep" when the brand stays as it was)
    int virt;
  };
  FakeCpu intel_vmx, intel_plain, amd_svm, amd_plain, other, no_leaf1, empty_brand;
  // Bit 5 of leaf 1 ECX is the VMX flag used for Intel.
  intel_vmx.Vendor("GenuineIntel").Brand("       Intel(R) Core(TM) i7-9700 CPU @ 3.00GHz").Set(1, {0, 0, 1u << 5, 0});
  intel_plain.Vendor("GenuineIntel").Brand("Intel(R) Celeron(R)").Set(1, {0, 0, ~(1u << 5), 0});
  // AMD support comes from bit 2 of leaf 0x80000001 ECX instead.
  amd_svm.Vendor("AuthenticAMD").Brand("AMD Ryzen 7 5800X 8-Core Processor").Set(0x80000001u, {0, 0, 1u << 2, 0});
  amd_plain.Vendor("AuthenticAMD").Brand("AMD Athlon").Set(1, {0, 0, 1u << 5, 0});
  other.Vendor("HygonGenuine").Brand("Hygon C86").Set(1, {0, 0, 1u << 5, 0});
  // With max leaf 0 the vendor reads as 0 and virtualization as 0, although the vendor text is
  // Intel's.
  no_leaf1.Vendor("GenuineIntel", 0).Brand("Old");
  empty_brand.Vendor("GenuineIntel");
  const Case cases[] = {
      {"intel with VMX, leading blanks kept", intel_vmx, 1, "       Intel(R) Core(TM) i7-9700 CPU @ 3.00GHz", 1},
      {"intel without VMX", intel_plain, 1, "Intel(R) Celeron(R)", 0},
      {"amd with SVM", amd_svm, 2, "AMD Ryzen 7 5800X 8-Core Processor", 1},
      {"amd: the VMX bit does not count", amd_plain, 2, "AMD Athlon", 0},
      {"other vendor", other, 3, "Hygon C86", -1},
      {"no leaf 1", no_leaf1, 0, "Old", 0},
      {"no brand leaves", empty_brand, 1, "keep", 0},
  };
  for (const Case& c : cases) {
    c.cpu.Install();
    // Sentinel values show whether the probe wrote each output; the "keep" brand stays when all
    // brand leaves are zero.
    int vendor = -7;
    std::string brand = "keep";
    GetCpuBrandAndVendor(&vendor, &brand);
    EXPECT_EQ(vendor, c.vendor) << c.name;
    EXPECT_EQ(brand, c.brand) << c.name;
    // 1 means supported, 0 not supported, and -1 an unknown vendor, per the table.
    EXPECT_EQ(ComputeCpuVirtualizationSupport(), c.virt) << c.name;
  }
}

TEST_F(CpuProbes, HyperVSignatureTable) {
  struct Case {
    const char* name;
    FakeCpu cpu;
    int hyperv;
  };
  FakeCpu full, no_hypervisor_bit, low_max_leaf, other_vendor, not_hv1, no_partition_bit;
  full.Vendor("GenuineIntel").HyperV();
  // Each case builds the full signature and then spoils exactly one part of it.
  no_hypervisor_bit.Vendor("GenuineIntel").HyperV().leaves[1].ecx = 0;
  low_max_leaf.Vendor("GenuineIntel").HyperV().leaves[0x40000000u].eax = 0x40000004u;
  other_vendor.Vendor("GenuineIntel").HyperV().leaves[0x40000000u] = {0x40000010u, Reg("KVMK"), Reg("VMKV"),
                                                                      Reg("M\0\0\0")};
  not_hv1.Vendor("GenuineIntel").HyperV().leaves[0x40000001u].eax = Reg("Hv#0");
  // 0x7FF keeps bits 0 to 10 set but clears bit 11.
  no_partition_bit.Vendor("GenuineIntel").HyperV().leaves[0x40000003u].ebx = 0x7FF;
  const Case cases[] = {{"full signature", full, 1},
                        {"no hypervisor bit", no_hypervisor_bit, 0},
                        {"max leaf below 0x40000005", low_max_leaf, 0},
                        {"another hypervisor", other_vendor, 0},
                        {"interface not Hv#1", not_hv1, 0},
                        {"bit 11 of leaf 0x40000003 clear", no_partition_bit, 0}};
  for (const Case& c : cases) {
    c.cpu.Install();
    EXPECT_EQ(ComputeHyperV(), c.hyperv) << c.name;
  }
}

TEST(VtState, HyperVWinsThenSupportAndFirmware) {
  struct Case {
    int hyperv, supported;
    bool firmware;
    int state;
  };
  // A Hyper-V value of 1 gives state 1 whatever the rest; otherwise support 1 needs firmware
  // enabled for 1, support 0 gives 0, and -1 with firmware on gives -1.
  const Case cases[] = {{1, 0, false, 1}, {1, -1, false, 1}, {0, -1, true, -1},
                        {0, 0, true, 0},  {0, 1, false, 0},  {0, 1, true, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(VtStateOf(c.hyperv, c.supported, c.firmware), c.state)
        << c.hyperv << " " << c.supported << " " << c.firmware;
}

TEST(RealMachine, ProbesAnswerWithTheRightShape) {
  int vendor = -1;
  std::string brand;
  GetCpuBrandAndVendor(&vendor, &brand);
  EXPECT_GE(vendor, 0);
  EXPECT_LE(vendor, 3);
  // The brand fills at most the 48 brand bytes, with padding NULs removed.
  EXPECT_LE(brand.size(), 48u);
  EXPECT_EQ(brand.find('\0'), std::string::npos);
  int virt = IsCpuVirtualizationSupported();
  EXPECT_TRUE(virt >= -1 && virt <= 1);
  int hv = DetectHyperV();
  EXPECT_TRUE(hv == 0 || hv == 1);
  int vt = GetVtState();
  EXPECT_TRUE(vt >= -1 && vt <= 1);
  EXPECT_NE(GetProcessorArchitectureName(), "");
  EXPECT_GT(os::GetActiveProcessorCount(), 0u);
  os::MEMORYSTATUSEX mem;
  ASSERT_TRUE(os::GlobalMemoryStatusEx(&mem));
  EXPECT_GT(mem.ullTotalPhys, 0u);
  EXPECT_LE(mem.ullAvailPhys, mem.ullTotalPhys);
  EXPECT_LE(mem.dwMemoryLoad, 100u);
  // The kernel's own totals, in bytes (the text gives KiB of whole pages).
  struct sysinfo si {};
  ASSERT_EQ(::sysinfo(&si), 0);
  // Totals from sysinfo count in units of mem_unit bytes, so they are scaled before comparing.
  EXPECT_EQ(mem.ullTotalPhys, std::uint64_t{si.totalram} * si.mem_unit);
  // The page-file total is physical memory plus swap.
  EXPECT_EQ(mem.ullTotalPageFile, std::uint64_t{si.totalram + si.totalswap} * si.mem_unit);
}

TEST(Architecture, NamesTable) {
  const std::pair<std::uint16_t, const char*> cases[] = {{0, "x86"},    {5, "ARM"},     {6, "IA64"},        {9, "x64"},
                                                         {12, "ARM64"}, {7, "Unknown"}, {0xFFFF, "Unknown"}};
  // Codes outside the table, such as 7 and 0xFFFF, name "Unknown".
  for (auto [arch, name] : cases) EXPECT_EQ(ProcessorArchitectureName(arch), name) << arch;
}

TEST(MachineConfiguration, VersionMemoryAndFirmwareFromSystemJson) {
  testing_support::TempMachineRoot root;
  // Before system.json exists the version is 10.0.19045.
  EXPECT_EQ(GetNtVersionNumbers(), "10.0.19045");
  testing_support::WriteFile(root.path() / "system.json", R"({
    "windows": {"major": 10, "minor": 0, "build": 19043},
    "installed_memory_kb": 16777216,
    "virt_firmware_enabled": false
  })");
  os::DWORD major = 0, minor = 0, build = 0;
  os::RtlGetNtVersionNumbers(&major, &minor, &build);
  EXPECT_EQ(build & 0xFFFF0000u, 0xF0000000u) << "flag bits in the upper half";
  // The low half holds the build from system.json: 0x4A63 is 19043.
  EXPECT_EQ(build & 0xFFFFu, 0x4A63u);
  EXPECT_EQ(GetNtVersionNumbers(), "10.0.19043");
  std::uint64_t kb = 0;
  ASSERT_TRUE(os::GetPhysicallyInstalledSystemMemory(&kb));
  // 16777216 KiB shifted right by 20 is 16.
  EXPECT_EQ(kb >> 20, 16u);
  // virt_firmware_enabled false in system.json turns this feature off.
  EXPECT_FALSE(os::IsProcessorFeaturePresent(os::PF_VIRT_FIRMWARE_ENABLED));
}

namespace {

// Puts a program of the machine at C:\Windows\System32\<name>.
fs::path InstallSystemProgram(const std::string& name, const fs::path& from) {
  fs::path dir = os::ToHostPath(L"C:\\");
  dir /= "Windows";
  dir /= "System32";
  fs::create_directories(dir);
  fs::path target = dir / name;
  // Overwriting lets each test install its own program at the same path.
  fs::copy_file(from, target, fs::copy_options::overwrite_existing);
  // Adds owner read, write and execute so the copy can run as a program.
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
  return target;
}

fs::path WriteScript(const std::string& name, const std::string& body) {
  fs::path p = os::ToHostPath(L"C:\\");
  p /= name;
  testing_support::WriteFile(p, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
  return p;
}

}  // namespace

TEST(BoardProbe, WmicStandInGivesTheConfiguredMaker) {
  testing_support::TempMachineRoot root;
  InstallSystemProgram("wmic.exe", KELVARS_WMIC_PATH);
  testing_support::WriteFile(root.path() / "system.json", R"({"board_manufacturer": "Acme Board Works"})");
  // The configured "Acme Board Works" comes back with its spaces removed, through both entry
  // points.
  EXPECT_EQ(GetBaseBoardManufacturer(), "AcmeBoardWorks");
  EXPECT_EQ(BaseBoardManufacturer(), "AcmeBoardWorks");
}

TEST(BoardProbe, NoWmicGivesEmpty) {
  testing_support::TempMachineRoot root;
  testing_support::WriteFile(root.path() / "system.json", R"({"board_manufacturer": "Acme"})");
  // A "wmic" of the machine that fails.
  WriteScript("fail.sh", "exit 3\n");
  // The installed wmic is a script that exits 3, so the probe yields an empty string instead of
  // the configured maker.
  InstallSystemProgram("wmic.exe", os::ToHostPath(L"C:\\fail.sh"));
  EXPECT_EQ(GetBaseBoardManufacturer(), "");
}

TEST(CommandCapture, NulCutsItsChunkAndAHangingCommandIsEnded) {
  testing_support::TempMachineRoot root;
  WriteScript("nul.sh", "printf 'ab\\000cd'\nprintf 'ef' >&2\n");
  // Standard output is cut at the NUL, and the "ef" written to standard error is not captured.
  EXPECT_EQ(RunCommandCaptureOutput("C:\\nul.sh"), "ab");
  WriteScript("hang.sh", "echo started\nexec sleep 600\n");
  // A time-out of 300 ends the hanging command; output written before it is kept.
  std::string out = RunCommandCaptureOutput("C:\\hang.sh", 300);
  EXPECT_EQ(out, "started\n");
  // A command that cannot start gives an empty string.
  EXPECT_EQ(RunCommandCaptureOutput("C:\\missing.exe"), "");
}
