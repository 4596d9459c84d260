// The device id: the store's decision table, generation and its store, the
// fingerprint sources, and the slot shared by processes started together.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "report/device_id/device_id_slot.h"
#include "report/device_id/fingerprints.h"
#include "report/device_id/seq_id_generator.h"
#include "report/pellix/pellix_client.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

using namespace RVMacID;
using testing_support::ReadFile;
using testing_support::WriteFile;

const MacAddress kMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
const DiskIdentity kDisk{"SER123", "Some SSD", "1B6Q"};
// The leading blanks are part of the brand, so they go into its hash as well.
const std::string kCpu = "  Test CPU @ 3.0GHz";

// Reads the store file at the host path IdStorePath maps to.
std::string StoreText() { return ReadFile(os::ToHostPath(IdStorePath())); }
void PutStore(const std::string& text) {
  const auto host = os::ToHostPath(IdStorePath());
  std::filesystem::create_directories(host.parent_path());
  WriteFile(host, text);
}
// Builds the store text with CRLF line ends. config1 is the id, and config2-4 are the MAC, disk
// and CPU hashes. A null c5 leaves config5 out, giving the layout of a store from before the CPU
// hash.
std::string Store(const std::string& c1, const std::string& c2, const std::string& c3, const std::string& c4,
                  const char* c5 = "1") {
  std::string s =
      "[Profile]\r\nconfig1=" + c1 + "\r\nconfig2=" + c2 + "\r\nconfig3=" + c3 + "\r\nconfig4=" + c4 + "\r\n";
  if (c5) s += std::string("config5=") + c5 + "\r\n";
  return s;
}

TEST(IdStoreDecision, Table) {
  const FingerprintHashes now{Md5Hex("mac"), Md5Hex("disk"), Md5Hex("cpu")};
  const std::string id(32, 'a'), other = Md5Hex("other");
  std::string mac_upper = now.mac;
  // An upper-cased copy of the MAC hash shows that stored hashes compare without regard to case.
  for (char& c : mac_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    StoredIds stored;
    FingerprintHashes hashes;
    // The number of non-empty current hashes: 3, 2 or 1 in the rows below.
    int present;
    StoreDecision want;
  };
  const FingerprintHashes no_disk{now.mac, "", now.cpu};
  const FingerprintHashes no_cpu{now.mac, now.disk, ""};
  const FingerprintHashes only_mac{now.mac, "", ""};
  // Read off the table: a 31-character id is rejected. With all three hashes present, a change to
  // the MAC alone or the disk alone is accepted, but a CPU change or a change to both is not. A
  // disk hash appearing where none was stored also rejects. include_cpu_brand is set only for the
  // old store holding just a MAC hash while a brand is now present.
  const Case cases[] = {
      {"31-character id", {std::string(31, 'a'), now.mac, now.disk, now.cpu, 1}, now, 3, {false, false}},
      {"all match", {id, now.mac, now.disk, now.cpu, 1}, now, 3, {true, false}},
      {"only the disk changed", {id, now.mac, other, now.cpu, 1}, now, 3, {true, false}},
      {"only the MAC changed", {id, other, now.disk, now.cpu, 1}, now, 3, {true, false}},
      {"MAC and disk changed", {id, other, other, now.cpu, 1}, now, 3, {false, false}},
      {"only the CPU changed", {id, now.mac, now.disk, other, 1}, now, 3, {false, false}},
      {"hashes compare without case", {id, mac_upper, "", now.cpu, 1}, no_disk, 2, {true, false}},
      {"a disk appeared", {id, now.mac, "", now.cpu, 1}, now, 3, {false, false}},
      {"no disk, CPU present", {id, now.mac, "", now.cpu, 1}, no_disk, 2, {true, false}},
      {"CPU brand missing now and then", {id, now.mac, now.disk, "", 1}, no_cpu, 2, {true, false}},
      {"old store without CPU hash, brand present", {id, now.mac, "", "", 0}, no_disk, 2, {false, true}},
      {"old store, brand missing", {id, now.mac, "", "", 0}, only_mac, 1, {true, false}},
      {"old store with MAC and disk", {id, now.mac, now.disk, "", 0}, now, 3, {false, false}},
  };
  for (const Case& c : cases) {
    const StoreDecision d = DecideIdStore(c.stored, c.hashes, c.present);
    EXPECT_EQ(d.accept, c.want.accept) << c.what;
    EXPECT_EQ(d.include_cpu_brand, c.want.include_cpu_brand) << c.what;
  }
}

TEST(IdStoreDecision, HexForms) {
  EXPECT_EQ(MacHex(kMac), "001a2b3c4d5e");
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  // Parses 32 hex digits into 16 bytes.
  DeviceId id = ParseStoredId("0A" + std::string(28, 'f') + "zz");
  EXPECT_EQ(id[0], 0x0A);
  EXPECT_EQ(id[15], 0x00);  // non-hexadecimal digits count as 0
  EXPECT_EQ(DeviceIdHex(id).substr(0, 4), "0aff");
}

TEST(IdGeneration, FirstRunStoresSecondRunReadsBack) {
  const Fingerprints f{kMac, kDisk, kCpu};
  const DeviceId first = CSeqIDGenerator::GenerateDeviceId(f);
  // On a first run the id is the MD5 of the MAC's lower-case hex followed by the disk's serial,
  // model and revision, with no CPU brand. The store records the id and all three hashes.
  EXPECT_EQ(first, Md5Bytes("001a2b3c4d5eSER123Some SSD1B6Q"));
  EXPECT_EQ(StoreText(), Store(DeviceIdHex(first), Md5Hex("001a2b3c4d5e"), Md5Hex("SER123Some SSD1B6Q"), Md5Hex(kCpu)));

  // The store, not the derivation, gives the id while the fingerprints match.
  const std::string planted = "00112233445566778899aabbccddeeff";
  const std::string store =
      Store(planted + "0123456789", Md5Hex("001a2b3c4d5e"), Md5Hex("SER123Some SSD1B6Q"), Md5Hex(kCpu));
  PutStore(store);  // a 42-character id is read as its first 32
  EXPECT_EQ(DeviceIdHex(CSeqIDGenerator::GenerateDeviceId(f)), planted);
  EXPECT_EQ(StoreText(), store);  // an accepted store is left alone

  Fingerprints new_disk = f;
  new_disk.disk = DiskIdentity{"OTHER", "Disk", "1"};
  // Only the disk changed, which the decision accepts, so the planted id survives.
  EXPECT_EQ(DeviceIdHex(CSeqIDGenerator::GenerateDeviceId(new_disk)), planted);

  Fingerprints new_cpu = f;
  new_cpu.cpu_brand = "Another CPU";
  const DeviceId derived = CSeqIDGenerator::GenerateDeviceId(new_cpu);
  EXPECT_EQ(derived, first);  // derived afresh: MAC and disk, as on a first run
  // The rewritten store records the new brand's hash as config4.
  EXPECT_NE(StoreText().find("config4=" + Md5Hex("Another CPU")), std::string::npos);
}

TEST(IdGeneration, MalformedAndOldStores) {
  const Fingerprints f{kMac, std::nullopt, kCpu};
  // A 31-character id is rejected. With no disk, the id comes from the MAC hex alone, and the
  // rewritten store gets that MD5 as config1.
  PutStore(Store(std::string(31, 'b'), Md5Hex("001a2b3c4d5e"), "", Md5Hex(kCpu)));
  EXPECT_EQ(CSeqIDGenerator::GenerateDeviceId(f), Md5Bytes("001a2b3c4d5e"));
  EXPECT_NE(StoreText().find("config1=" + Md5Hex("001a2b3c4d5e") + "\r\n"), std::string::npos);

  // A store from before the CPU brand was hashed: the brand joins the id.
  PutStore(Store(std::string(32, 'c'), Md5Hex("001a2b3c4d5e"), "", "", nullptr));
  EXPECT_EQ(CSeqIDGenerator::GenerateDeviceId(f), Md5Bytes("001a2b3c4d5e" + kCpu));
  // config5=1 in the rewritten store marks it as holding a CPU hash.
  EXPECT_NE(StoreText().find("config5=1\r\n"), std::string::npos);
}

TEST(IdGeneration, NoAdapterGivesTheFallbackAddressAndAStableId) {
  MacAddress mac{};
  EXPECT_FALSE(ChooseAdapterMac({}, &mac));
  const Fingerprints f{kFallbackMac, std::nullopt, ""};
  EXPECT_EQ(MacHex(kFallbackMac), "9f8d8b6f7a4d");
  // With no disk and an empty brand, the id is the MD5 of the fallback address's hex. The second
  // call reads the store and returns the same id.
  const DeviceId id = CSeqIDGenerator::GenerateDeviceId(f);
  EXPECT_EQ(id, Md5Bytes("9f8d8b6f7a4d"));
  EXPECT_EQ(CSeqIDGenerator::GenerateDeviceId(f), id);
}

os::NetAdapter Adapter(std::uint8_t last, std::uint32_t type, std::uint32_t media, const char* pnp) {
  os::NetAdapter a;
  // The last address byte identifies each adapter in the expectations. The first byte is 0x02 for
  // all of them.
  a.address = {0x02, 0, 0, 0, 0, last};
  a.type = type;
  a.media_sub_type = media;
  a.pnp_instance_id = pnp;
  return a;
}

TEST(AdapterChoice, RankAndTypeRules) {
  using os::IF_TYPE_ETHERNET_CSMACD, os::IF_TYPE_IEEE80211, os::IF_TYPE_PPP;
  struct Case {
    const char* what;
    std::vector<os::NetAdapter> adapters;
    std::uint8_t want;
  };
  std::vector<os::NetAdapter> many;
  for (int i = 0; i < 20; ++i)
    many.push_back(Adapter(static_cast<std::uint8_t>(i + 1), IF_TYPE_ETHERNET_CSMACD, 0, ""));
  // Nineteen plain Ethernet adapters plus one PCI adapter with sub type 1 at index 17. The choice
  // must look past the first 16 entries to pick it.
  many[17] = Adapter(99, IF_TYPE_ETHERNET_CSMACD, 1, "PCI\\0000:00:1f.6");
  const Case cases[] = {
      {"PCI Ethernet replaces a USB one",
       {Adapter(1, IF_TYPE_ETHERNET_CSMACD, 1, "USB\\1-1"),
        Adapter(2, IF_TYPE_ETHERNET_CSMACD, 1, "PCI\\0000:00:03.0")},
       2},
      {"wireless never replaces",
       {Adapter(1, IF_TYPE_ETHERNET_CSMACD, 0, ""), Adapter(2, IF_TYPE_IEEE80211, 2, "PCI\\x")},
       1},
      {"the first is taken whatever it is", {Adapter(1, IF_TYPE_IEEE80211, 2, "PCI\\x")}, 1},
      {"PPP may replace", {Adapter(1, IF_TYPE_ETHERNET_CSMACD, 0, ""), Adapter(2, IF_TYPE_PPP, 2, "")}, 2},
      {"equal rank keeps the first",
       {Adapter(1, IF_TYPE_ETHERNET_CSMACD, 1, "PCI\\a"), Adapter(2, IF_TYPE_ETHERNET_CSMACD, 1, "PCI\\b")},
       1},
      {"more than 16 adapters", many, 99},
  };
  for (const Case& c : cases) {
    MacAddress mac{};
    ASSERT_TRUE(ChooseAdapterMac(c.adapters, &mac)) << c.what;
    EXPECT_EQ(mac[5], c.want) << c.what;
  }
  // Ranks for four adapter shapes, from PCI Ethernet with sub type 1 at 0 to Ethernet with no bus
  // identifier at 3. Rank alone does not decide the choice: the cases above show a wireless
  // adapter never replaces the one already chosen.
  EXPECT_EQ(AdapterRank(Adapter(0, IF_TYPE_ETHERNET_CSMACD, 1, "PCI\\a")), 0);
  EXPECT_EQ(AdapterRank(Adapter(0, IF_TYPE_IEEE80211, 2, "USB\\a")), 1);
  EXPECT_EQ(AdapterRank(Adapter(0, IF_TYPE_ETHERNET_CSMACD, 1, "USB\\a")), 2);
  EXPECT_EQ(AdapterRank(Adapter(0, IF_TYPE_ETHERNET_CSMACD, 0, "")), 3);
}

TEST(DeviceIdAccessor, LowerHexStableAndStored) {
  // The same string address comes back on the next call, and the id appears as the store's config1
  // line.
  const std::string& id = PellixClient::PellixDeviceId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(&PellixClient::PellixDeviceId(), &id);
  EXPECT_NE(StoreText().find("[Profile]\r\nconfig1=" + id + "\r\n"), std::string::npos);
}

// Starts device-id children, releases them together, returns "<id> <generated>" lines.
std::vector<std::string> RunTogether(int n) {
  std::vector<std::unique_ptr<testing_support::PipedChild>> children;
  for (int i = 0; i < n; ++i)
    children.push_back(
        std::make_unique<testing_support::PipedChild>(PELLIX_CHILD, std::vector<std::string>{"device-id"}));
  // Inputs are closed only after every child has started, which releases them at about the same
  // time.
  for (auto& c : children) c->CloseInput();
  std::vector<std::string> lines;
  for (auto& c : children) {
    lines.push_back(c->ReadLine());
    EXPECT_EQ(c->Wait(), 0);
  }
  return lines;
}

TEST(DeviceIdSlot, ProcessesStartedTogetherGenerateOnce) {
  // The test holds the children's slot, as a running process of their program would.
  const auto slot = DeviceIdSlot::Open(os::FromHostPath(PELLIX_CHILD));
  ASSERT_TRUE(slot);
  const auto lines = RunTogether(4);
  std::set<std::string> ids;
  int generations = 0;
  for (const std::string& line : lines) {
    // Each line is 32 hex digits, a blank, then '1' if that child generated the id or '0' if it
    // read it.
    ASSERT_EQ(line.size(), 34u) << line;
    ids.insert(line.substr(0, 32));
    generations += line[33] == '1';
  }
  EXPECT_EQ(ids.size(), 1u);
  // Exactly one child generated. The slot ends ready and holds the id every child printed.
  EXPECT_EQ(generations, 1);
  EXPECT_EQ(slot->LoadState(), kSlotReady);
  EXPECT_EQ(DeviceIdHex(slot->ReadId()), *ids.begin());
}

TEST(DeviceIdSlot, GeneratorKilledMidwayDoesNotBlockTheNextProcess) {
  const auto slot = DeviceIdSlot::Open(os::FromHostPath(PELLIX_CHILD));
  ASSERT_TRUE(slot);
  {
    testing_support::PipedChild claimer(PELLIX_CHILD, {"claim-slot"});
    ASSERT_EQ(claimer.ReadLine(), "claimed");
    // The claimer has marked the slot as generating and is killed before finishing, so the slot
    // stays in kSlotGenerating.
    claimer.Kill9();
  }
  ASSERT_EQ(slot->LoadState(), kSlotGenerating);
  const auto start = std::chrono::steady_clock::now();
  const auto first = RunTogether(1);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(first[0].size(), 34u) << first[0];
  EXPECT_EQ(first[0][33], '1');  // took over after its bounded wait
  // The next child waits at least kSlotWaitLimitMs before generating on its own. The 30-second
  // bound shows the wait ends.
  EXPECT_GE(waited, std::chrono::milliseconds(kSlotWaitLimitMs));
  EXPECT_LT(waited, std::chrono::seconds(30));
  const auto second = RunTogether(1);
  // A later child finds the id ready and reports that it did not generate.
  EXPECT_EQ(second[0], first[0].substr(0, 32) + " 0");
}

}  // namespace
