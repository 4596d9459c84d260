// Resources embedded in this test program by kelvars_embed_resources.
#include "os/kernel/resources.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/test_machine.h"

namespace {

// Reads a resource's bytes through load and lock, sized by SizeofResource; a null lock yields an
// empty string.
std::string Bytes(os::HRSRC r) {
  const void* p = os::LockResource(os::LoadResource(nullptr, r));
  return p ? std::string(static_cast<const char*>(p), os::SizeofResource(nullptr, r)) : std::string();
}

TEST(Resources, FoundByTypeAndNumberOrName) {
  os::HMODULE self = os::GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);

  // A null-named module handle refers to this test program itself, which carries the embedded
  // resources.
  os::HRSRC blob = os::FindResourceW(self, 103, L"CUSTOM");
  ASSERT_NE(blob, nullptr);
  // The embedded bytes must equal the source file named by PROC_TEST_BLOB, 71024 bytes long.
  EXPECT_EQ(Bytes(blob), testing_support::ReadFile(PROC_TEST_BLOB));
  EXPECT_EQ(os::SizeofResource(self, blob), 71024u);

  // Types and names compare without case; "#103" is the number 103.
  EXPECT_EQ(os::FindResourceW(self, L"#103", L"custom"), blob);
  // Both a null module and MAKEINTRESOURCEW(103) reach the same resource as the plain number.
  EXPECT_EQ(os::FindResourceW(nullptr, os::MAKEINTRESOURCEW(103), L"Custom"), blob);
  os::HRSRC text = os::FindResourceW(self, L"GREETING", L"TEXT");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Bytes(text), "hello resource");
  EXPECT_EQ(os::FindResourceW(self, L"greeting", L"text"), text);

  // A resource may be empty: it is found, with size 0.
  os::HRSRC empty = os::FindResourceW(self, 102, L"ZIPRES");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(os::SizeofResource(self, empty), 0u);

  // The codec library as the installer carries it.
  os::HRSRC codec = os::FindResourceW(self, 104, L"CUSTOM");
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(Bytes(codec), testing_support::ReadFile(PROC_TEST_CODEC));
  // The literal is split because "\x7fELF" written together would let the hex escape take the
  // following E as another hex digit.
  EXPECT_EQ(Bytes(codec).substr(0, 4),
            "\x7f"
            "ELF");
}

// Whether the page holding the address is in this process's resident set
// (the present bit of its page-map entry).
bool Resident(const void* address) {
  // One 8-byte pagemap entry exists per page, so the entry for an address sits at (address / page)
  // * 8; e.g. address 0x10000 with 4096-byte pages reads offset 128.
  const long page = ::sysconf(_SC_PAGESIZE);
  const int fd = ::open("/proc/self/pagemap", O_RDONLY);
  // When pagemap cannot be opened or read, the answer is true.
  if (fd < 0) return true;
  std::uint64_t entry = 0;
  const off_t at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / page * sizeof entry);
  const bool read = ::pread(fd, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry);
  ::close(fd);
  // Bit 63 of the entry is the page-present bit.
  return !read || (entry >> 63) != 0;
}

TEST(Resources, FreeingDropsTheResidentPagesAndKeepsTheBytes) {
  os::HRSRC codec = os::FindResourceW(nullptr, 104, L"CUSTOM");
  os::HRSRC blob = os::FindResourceW(nullptr, 103, L"CUSTOM");
  ASSERT_NE(codec, nullptr);
  ASSERT_NE(blob, nullptr);
  // Copying the whole resource touches every page, so the middle page is resident before the free.
  const std::string before = Bytes(codec);  // every page read
  const std::string blob_before = Bytes(blob);
  const auto* middle = static_cast<const char*>(os::LockResource(codec)) + before.size() / 2;
  ASSERT_TRUE(Resident(middle));

  EXPECT_TRUE(os::FreeResource(os::LoadResource(nullptr, codec)));
  // After the free the middle page is no longer resident, while the resource can still be found
  // and read.
  EXPECT_FALSE(Resident(middle));
  // Read again from the program file: the same bytes, and a neighbour's too.
  EXPECT_EQ(Bytes(codec), before);
  EXPECT_EQ(Bytes(blob), blob_before);
  // Freeing a null resource reports failure.
  EXPECT_FALSE(os::FreeResource(nullptr));
}

TEST(Resources, MissingOnesSayWhy) {
  struct Case {
    os::ResourceName name;
    const wchar_t* type;
    os::DWORD error;
  } cases[] = {
      {105, L"CUSTOM", os::ERROR_RESOURCE_NAME_NOT_FOUND},
      {L"GREETING", L"CUSTOM", os::ERROR_RESOURCE_NAME_NOT_FOUND},  // a name is not a number
      {L"103", L"CUSTOM", os::ERROR_RESOURCE_NAME_NOT_FOUND},       // "103" is a name, "#103" a number
      {103, L"NOPE", os::ERROR_RESOURCE_TYPE_NOT_FOUND},
      {103, L"", os::ERROR_INVALID_PARAMETER},
      {L"", L"CUSTOM", os::ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Clearing the last error first keeps a stale code from matching the expected one.
    os::SetLastError(0);
    EXPECT_EQ(os::FindResourceW(nullptr, c.name, c.type), nullptr);
    EXPECT_EQ(os::LastError(), c.error);
  }
  EXPECT_EQ(os::GetModuleHandleW(L"other.dll"), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_MOD_NOT_FOUND);
}

TEST(Resources, Enumerated) {
  auto all = os::EnumResources();
  // Four resources are embedded: 103 and 104 of type CUSTOM, 102 of type ZIPRES and GREETING of
  // type TEXT.
  EXPECT_EQ(all.size(), 4u);
  bool greeting = false;
  for (const auto& r : all)
    if (r.type == L"TEXT" && !r.name.is_id() && r.name.name() == L"GREETING" && r.size == 14) greeting = true;
  EXPECT_TRUE(greeting);
}

}  // namespace
