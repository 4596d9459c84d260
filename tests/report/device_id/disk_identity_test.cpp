// The disk identity's decoders on fixture buffers (every buffer is a heap
// block of exactly its size, so the sanitizer sees any read past its end),
// the machine's storage descriptors through them, and the NetBIOS route.
#include "os/probes/disk_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "os/base/machine.h"
#include "os/net/netbios.h"
#include "report/device_id/disk_identity.h"
#include "report/device_id/fingerprints.h"
#include "tests/support/test_machine.h"

namespace {

using namespace RVMacID;
using testing_support::WriteFile;

// A heap block of exactly the bytes.
class Buffer {
 public:
  // Copies into a block of exactly size bytes, so any read past the end falls outside the
  // allocation. memcpy is skipped for empty input.
  explicit Buffer(const std::string& bytes) : size_(bytes.size()), data_(new std::uint8_t[bytes.size()]) {
    if (size_ > 0) std::memcpy(data_.get(), bytes.data(), size_);
  }
  // The span points into data_, so the Buffer must outlive it.
  std::span<const std::uint8_t> span() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> data_;
};

// IDENTIFY data: text put into words from first on as a drive keeps it
// (each pair exchanged), the rest zero; cut to size bytes.
std::string Identify(const std::vector<std::pair<int, std::string>>& fields, std::size_t size = 512) {
  // Fills all 512 bytes first so a field can be written at any word, then cuts the result to size.
  std::string data(512, '\0');
  for (const auto& [first, text] : fields) {
    // Word w covers bytes 2w and 2w+1, and i ^ 1 swaps each pair. So "S3" at word 10 puts '3' at
    // byte 20 and 'S' at byte 21.
    for (std::size_t i = 0; i < text.size(); ++i) data[2 * first + (i ^ 1)] = text[i];
  }
  return data.substr(0, size);
}

TEST(IdentifyText, WordsToText) {
  // Each field is padded with blanks to fill its words: the serial's 20 bytes fill words 10-19,
  // the revision's 8 fill words 23-26, and the model's 40 fill words 27-46.
  const std::string normal =
      Identify({{10, "S3Z9NB0K            "}, {23, "1B6Q    "}, {27, "  Some SSD" + std::string(30, ' ')}});
  struct Case {
    const char* what;
    std::string data;
    int first, last;
    std::string want;
  } cases[] = {
      {"serial without its padding", normal, 10, 19, "S3Z9NB0K"},
      {"revision", normal, 23, 26, "1B6Q"},
      {"model keeps leading blanks", normal, 27, 46, "  Some SSD"},
      {"zero bytes inside stay", Identify({{10, std::string("AB\0\0CD", 6) + "  "}}), 10, 13,
       std::string("AB\0\0CD", 6)},
      {"all blanks", Identify({{10, std::string(20, ' ')}}), 10, 19, ""},
      {"buffer ends inside the range", normal.substr(0, 60), 27, 46, "  Some"},
      {"buffer ends inside a word", normal.substr(0, 21), 10, 19, ""},
      {"range past the buffer", normal.substr(0, 20), 10, 19, ""},
      {"empty buffer", "", 10, 19, ""},
      {"range the wrong way round", normal, 19, 10, ""},
      {"words before the start are skipped", normal, -3, 10, std::string(20, '\0') + "S3"},
  };
  // Per the table, IdentifyText trims trailing blanks but keeps leading ones and zero bytes. It
  // reads only whole words inside the buffer and gives empty for an inverted range. With first =
  // -3, reading clips to word 0, so words 0-9 give 20 zero bytes and word 10 gives "S3". A 60-byte
  // buffer holds words 0-29, which leaves "  Some" of the model.
  for (const Case& c : cases) {
    const Buffer buffer(c.data);
    EXPECT_EQ(IdentifyText(buffer.span(), c.first, c.last), c.want) << c.what;
  }
}

TEST(IdentifyText, DiskIdentityFromIdentifyData) {
  const Buffer full(Identify(
      {{10, "  WD-WX12" + std::string(11, ' ')}, {23, "01.01A01"}, {27, "WDC WD10EZEX" + std::string(28, ' ')}}));
  // The serial keeps its leading blanks and drops its trailing ones.
  const DiskIdentity id = DiskIdentityFromIdentifyData(full.span());
  EXPECT_EQ(id.serial, "  WD-WX12");
  EXPECT_EQ(id.revision, "01.01A01");
  EXPECT_EQ(id.model, "WDC WD10EZEX");
  // A 30-byte buffer holds words 0-14. The 10-character serial fills words 10-14 and is read
  // whole, while the model and revision lie past the end and come back empty.
  const Buffer cut(Identify({{10, "ABCD      "}}, 30));
  const DiskIdentity partial = DiskIdentityFromIdentifyData(cut.span());
  EXPECT_EQ(partial.serial, "ABCD");
  EXPECT_EQ(partial.model, "");
  EXPECT_EQ(partial.revision, "");
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A descriptor fixture: 8 bytes, then the text at offset 8.
std::string At8(const std::string& text, bool terminated = true) {
  // The 8 head bytes are 0x7f, above 0x7e. A read from offset 0 hits them and cannot yield "X".
  return std::string(8, '\x7f') + text + (terminated ? std::string(1, '\0') : std::string());
}

TEST(DescriptorText, BytesToText) {
  struct Case {
    const char* what;
    std::string data;
    std::int64_t offset;
    bool swap;
    std::string want;
  } cases[] = {
      {"plain", At8("Some SSD"), 8, false, "Some SSD"},
      {"plain, swapped", At8("3S9Z"), 8, true, "S3Z9"},
      {"odd length loses its last character", At8("BADCE"), 8, true, "ABCD"},
      {"one character swapped is lost", At8("A"), 8, true, ""},
      {"hexadecimal", At8("4142"), 8, false, "AB"},
      {"hexadecimal, upper case", At8("4A4b"), 8, false, "JK"},
      {"hexadecimal, decoded before swapping", At8("3353395a204e"), 8, true, "S3Z9N"},
      {"hexadecimal blanks trimmed", At8("2020414220"), 8, false, "AB"},
      {"a blank is the digit 0", At8("4 41"), 8, false, "@A"},
      {"a zero byte ends the text", At8("41004243"), 8, false, "A"},
      {"a lone last digit is dropped", At8("414"), 8, false, "A"},
      {"not printable as bytes: plain", At8("0141"), 8, false, "0141"},
      {"not hexadecimal: plain", At8("4G"), 8, false, "4G"},
      {"blanks trimmed both sides", At8("  padded  "), 8, false, "padded"},
      {"a character not printable empties it",
       At8("AB\x01"
           "CD"),
       8, false, ""},
      {"a byte above 0x7e empties it", At8("AB\xc3\xa9"), 8, false, ""},
      {"empty text", At8(""), 8, true, ""},
      {"offset 0", At8("X"), 0, false, ""},
      {"negative offset", At8("X"), -8, false, ""},
      {"offset at the end", At8("X"), 10, false, ""},
      {"offset far past the end", At8("X"), std::int64_t{1} << 40, false, ""},
      {"text cut by the end of the buffer", At8("XYZ", false), 8, false, "XYZ"},
      {"hexadecimal cut by the end of the buffer", At8("41424", false), 8, false, "AB"},
      {"at most 255 characters", At8(std::string(300, 'A')), 8, false, std::string(255, 'A')},
      {"at most 255 decoded characters", At8(Repeat("44", 300)), 8, false, std::string(255, 'D')},
      {"empty buffer", "", 8, false, ""},
  };
  // Worked case: "3353395a204e" decodes as hex to six bytes, "3S9Z N". Swapping each pair gives
  // "S3Z9N ", and trimming gives "S3Z9N". A blank counts as the digit 0, so "4 41" reads as 40 41
  // and gives "@A".
  for (const Case& c : cases) {
    const Buffer buffer(c.data);
    EXPECT_EQ(DecodeDescriptorText(buffer.span(), c.offset, c.swap), c.want) << c.what;
  }
}

// A descriptor with the three offset fields and the texts after the head.
std::string Descriptor(const std::string& serial, const std::string& model, const std::string& revision) {
  // A 40-byte head. put stores each text's offset little-endian at byte 24 (serial), 16 (model) or
  // 20 (revision), then appends the text and a NUL. The serial "3S9Z" thus sits at offset 40 and
  // the model at 45.
  std::string data(40, '\0');
  const auto put = [&](std::size_t field, const std::string& text) {
    const auto offset = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) data[field + i] = static_cast<char>(offset >> (8 * i));
    data += text;
    data += '\0';
  };
  put(24, serial);
  put(16, model);
  put(20, revision);
  return data;
}

TEST(DescriptorText, DiskIdentityFromDescriptor) {
  struct Case {
    const char* what;
    std::string data;
    bool found;
    std::string serial, model, revision;
  } cases[] = {
      {"texts by their offsets", Descriptor("3S9Z", "Some SSD", "1B6Q"), true, "S3Z9", "Some SSD", "1B6Q"},
      {"serial in hexadecimal", Descriptor("5753", "M", "R"), true, "SW", "M", "R"},
      {"no serial", Descriptor("", "Some SSD", "1B6Q"), false, "", "", ""},
      {"serial starts with no letter or digit", Descriptor("S-BA", "M", "R"), false, "", "", ""},
      {"its twentieth character counts too", Descriptor("--" + std::string(16, '-') + "Z-", "M", "R"), true,
       std::string(18, '-') + "-Z", "M", "R"},
      {"the head only", Descriptor("3S9Z", "M", "R").substr(0, 28), false, "", "", ""},
      {"shorter than the offset fields", Descriptor("3S9Z", "M", "R").substr(0, 27), false, "", "", ""},
      {"cut inside the model", Descriptor("3S9Z", "Some SSD", "1B6Q").substr(0, 50), true, "S3Z9", "Some", ""},
  };
  // Worked case for "cut inside the model": the serial fills bytes 40-43 with its NUL at 44, and
  // the model starts at 45. Cutting at 50 leaves "Some " (trimmed to "Some"), and the revision
  // offset of 54 lies past the end, giving "". A 27-byte buffer cannot hold the whole serial
  // offset field at 24-27.
  for (const Case& c : cases) {
    const Buffer buffer(c.data);
    const auto id = DiskIdentityFromDescriptor(buffer.span());
    ASSERT_EQ(id.has_value(), c.found) << c.what;
    if (!id) continue;
    EXPECT_EQ(id->serial, c.serial) << c.what;
    EXPECT_EQ(id->model, c.model) << c.what;
    EXPECT_EQ(id->revision, c.revision) << c.what;
  }
}

// The machine's disks, as the descriptor query gives them, read back to
// the very texts the machine has, whatever they look like.
TEST(MachineDisks, DescriptorsReadBackToTheDisksTexts) {
  // "4142" is valid hexadecimal and "S3Z9N" has odd length, yet each must read back as written.
  // The descriptor query has to store every serial in a form the decoder returns unchanged.
  const char* serials[] = {"S3Z9NB0K", "S3Z9N", "4142", "1026636876491280", "WD-WCC4N0ABCDEF", "7"};
  std::string disks;
  for (const char* serial : serials)
    disks += std::string(disks.empty() ? "" : ",") + R"({"serial": ")" + serial + R"(", "model": "Disk )" + serial +
             R"(", "revision": "2B6Q"})";
  WriteFile(os::MachinePath("system.json"), R"({"physical_disks": [)" + disks + "]}");
  for (int drive = 0; drive < static_cast<int>(std::size(serials)); ++drive) {
    const auto descriptor = os::QueryStorageDeviceDescriptor(drive);
    ASSERT_TRUE(descriptor) << drive;
    ASSERT_GE(descriptor->size(), 40u);
    // Byte 0 holds 40, and bytes 4-5 hold the descriptor's total size, low byte first.
    EXPECT_EQ((*descriptor)[0], 40) << "Version";
    EXPECT_EQ((*descriptor)[4] | (*descriptor)[5] << 8, static_cast<int>(descriptor->size())) << "Size";
    const Buffer buffer(std::string(descriptor->begin(), descriptor->end()));
    const auto id = DiskIdentityFromDescriptor(buffer.span());
    ASSERT_TRUE(id) << serials[drive];
    EXPECT_EQ(id->serial, serials[drive]);
    EXPECT_EQ(id->model, std::string("Disk ") + serials[drive]);
    EXPECT_EQ(id->revision, "2B6Q");
  }
  // One past the last listed disk gives no descriptor, and drive 0 gives no IDENTIFY data here.
  EXPECT_FALSE(os::QueryStorageDeviceDescriptor(static_cast<int>(std::size(serials))));
  EXPECT_FALSE(os::QueryDiskIdentifyData(0));
}

// The first drive that names itself: a disk without a serial does not.
TEST(MachineDisks, FirstDriveWithAnIdentity) {
  // The first disk has neither serial nor model, and the second has a model but no serial. Only
  // the third is taken.
  WriteFile(os::MachinePath("system.json"),
            R"({"physical_disks": [{"serial": "", "model": ""}, {"serial": "", "model": "No Serial"},
                                   {"serial": "S3Z9", "model": "Some SSD", "revision": "1B6Q"}]})");
  const auto disk = ReadDiskIdentity();
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->serial, "S3Z9");
  EXPECT_EQ(disk->model, "Some SSD");
  EXPECT_EQ(disk->revision, "1B6Q");
  WriteFile(os::MachinePath("system.json"), R"({"physical_disks": [{"serial": "", "model": "No Serial"}]})");
  // When no disk has a serial there is no identity at all, not one built from the model alone.
  EXPECT_FALSE(ReadDiskIdentity());
}

// NetBIOS answers nothing here: the route gives no address and leaves the
// output alone, so the address comes from the adapters or the fallback.
TEST(AdapterAddress, NetbiosGivesNothing) {
  EXPECT_TRUE(os::NetbiosEnumLanas().empty());
  // Starting from kFallbackMac shows that GetNetbiosMac leaves its output untouched when it fails.
  MacAddress mac = kFallbackMac;
  EXPECT_FALSE(GetNetbiosMac(&mac));
  EXPECT_EQ(mac, kFallbackMac);
  MacAddress from_adapters{};
  const MacAddress chosen = GetMacAddress();
  // GetMacAddress must give the adapters' address when they yield one, else kFallbackMac.
  EXPECT_EQ(chosen, GetAdaptersMac(&from_adapters) ? from_adapters : kFallbackMac);
}

}  // namespace
