// The parameter block at the end of the program file: stamped fixtures,
// broken trailers and hostile lengths (the suite runs under ASan in CI).
#include "global_config/param_block.h"

#include <gtest/gtest.h>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "platform/text_utils.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

// The length is given explicitly because the literal holds a NUL byte that would otherwise end the
// string; the payload is 21 bytes.
const std::string kProgram = std::string("MZ\x90\0fake program body", 21);

int RunTool(const std::vector<std::string>& args) { return testing_support::Run(STAMP_TOOL, args).exit_code(); }

// The program stamped by the stamping tool, as a download would carry it.
std::string Stamp(std::string_view json, std::size_t pad = 0, bool lower = false) {
  testing_support::TempDir dir;
  const auto program = dir.path() / "program.exe";
  const auto stamped = dir.path() / "RuzivivEzodidori.exe";
  testing_support::WriteFile(program, kProgram);
  std::vector<std::string> args{program.string(),  stamped.string(), "--json",
                                std::string(json), "--pad",          std::to_string(pad)};
  if (lower) args.push_back("--lower-digest");
  EXPECT_EQ(RunTool(args), 0);
  return testing_support::ReadFile(stamped);
}

// from_end counts from 1: 1 is the last byte, 40 the first byte of the trailer.
void Poke(std::string& bytes, std::size_t from_end, char value) { bytes[bytes.size() - from_end] = value; }

// Trailer layout used here: 40 bytes, with two magic bytes at -40 and -39, the block length L
// little-endian at -38..-35, a 32-character MD5 hex digest of the L-byte block at -34..-3, a NUL
// at -2, and one last byte. For example, 680 is written as A8 02 00 00.
void PutLength(std::string& bytes, std::uint32_t length) {
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 38 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

TEST(ParamBlockTest, TrailerTable) {
  const std::string json = R"({"channel_id":5,"app_id":"com.x"})";
  struct Case {
    const char* what;
    std::string bytes;
    ParamBlockStatus status;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({"upper-case digest", Stamp(json, 3), ParamBlockStatus::kOk, json});
  cases.push_back({"lower-case digest", Stamp(json, 0, true), ParamBlockStatus::kOk, json});
  {
    std::string b = Stamp(json, 3);
    // kProgram.size() + 2 is the third byte of the JSON text, inside the digested block.
    b[kProgram.size() + 2] ^= 1;  // one byte of the text
    cases.push_back({"changed text byte", b, ParamBlockStatus::kDigestMismatch, ""});
  }
  {
    std::string b = Stamp(json, 3);
    // With 3 padding bytes, the 41st byte from the end is the last NUL before the trailer; padding
    // is digested too.
    Poke(b, 41, '\x01');  // the last padding NUL
    cases.push_back({"changed padding byte", b, ParamBlockStatus::kDigestMismatch, ""});
  }
  {
    std::string b = Stamp(json);
    Poke(b, 40, '\xF5');
    cases.push_back({"bad magic", b, ParamBlockStatus::kNoBlock, ""});
  }
  {
    std::string b = Stamp(json);
    PutLength(b, 0);
    cases.push_back({"length 0", b, ParamBlockStatus::kNoBlock, ""});
  }
  {
    std::string b = Stamp(json);
    // One more than the bytes before the trailer, so the block would begin before the start of the
    // file.
    PutLength(b, static_cast<std::uint32_t>(b.size() - 40 + 1));
    cases.push_back({"length one beyond the file", b, ParamBlockStatus::kBlockUnreadable, ""});
  }
  {
    std::string b = Stamp(json);
    PutLength(b, 0xFFFFFFFFu);
    cases.push_back({"huge length", b, ParamBlockStatus::kBlockUnreadable, ""});
  }
  {
    std::string b = Stamp(json);
    // The whole file before the trailer is readable, but the digest covers only the real block, so
    // it mismatches.
    PutLength(b, static_cast<std::uint32_t>(b.size() - 40));  // the whole file before the trailer
    cases.push_back({"length of the whole file", b, ParamBlockStatus::kDigestMismatch, ""});
  }
  {
    std::string b = Stamp(json);
    Poke(b, 2, 'x');
    cases.push_back({"no NUL after the digest", b, ParamBlockStatus::kDigestMismatch, ""});
  }
  {
    std::string b = Stamp(json);
    Poke(b, 1, '\x7f');
    cases.push_back({"last byte is not read", b, ParamBlockStatus::kOk, json});
  }
  // 40 bytes of filler: a full-sized trailer without magic is kNoBlock, not unreadable.
  cases.push_back({"no block", kProgram + std::string(40, 'a'), ParamBlockStatus::kNoBlock, ""});
  // 39 bytes, one short of a trailer.
  cases.push_back({"shorter than the trailer", Stamp(json).substr(Stamp(json).size() - 39),
                   ParamBlockStatus::kTrailerUnreadable, ""});
  cases.push_back({"empty file", "", ParamBlockStatus::kTrailerUnreadable, ""});
  {
    // A trailer alone whose length would point before the file.
    std::string b = MakeParamBlock("x").substr(1);
    cases.push_back({"trailer only", b, ParamBlockStatus::kBlockUnreadable, ""});
  }

  testing_support::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ParamBlock in_memory = ParseParamBlock(c.bytes);
    EXPECT_EQ(in_memory.status, c.status);
    EXPECT_EQ(in_memory.text, c.text);
    auto file = dir.path() / "RuzivivEzodidori.exe";
    testing_support::WriteFile(file, c.bytes);
    // The reader that works on a file must agree with ParseParamBlock on every case.
    ParamBlock from_file = ReadParamBlock(os::FromHostPath(file));
    EXPECT_EQ(from_file.status, c.status);
    EXPECT_EQ(from_file.text, c.text);
  }
  EXPECT_EQ(ReadParamBlock(os::FromHostPath(dir.path() / "missing.exe")).status, ParamBlockStatus::kFileUnavailable);
  // A directory, like a missing file, gives kFileUnavailable.
  EXPECT_EQ(ReadParamBlock(os::FromHostPath(dir.path())).status, ParamBlockStatus::kFileUnavailable);
}

TEST(ParamBlockTest, IssuedLayoutWithPadding) {
  // A 677-byte object with 3 NUL bytes: L = 680, text = the 677 bytes.
  std::string json = R"({"app_id":")" + std::string(677 - 13, 'a') + R"("})";
  ASSERT_EQ(json.size(), 677u);
  std::string file = Stamp(json, 3);
  ASSERT_EQ(file.size(), kProgram.size() + 680 + 40);
  EXPECT_EQ(static_cast<unsigned char>(file[file.size() - 40]), 0xF4);
  EXPECT_EQ(static_cast<unsigned char>(file[file.size() - 39]), 0x0E);
  EXPECT_EQ(file[file.size() - 2], '\0');
  EXPECT_EQ(file[file.size() - 1], '\x01');
  std::string block = file.substr(kProgram.size(), 680);
  // The digest covers all 680 bytes, padding included.
  EXPECT_EQ(file.substr(file.size() - 34, 32), ComputeMd5Hex(block.data(), 680));
  ParamBlock b = ParseParamBlock(file);
  ASSERT_EQ(b.status, ParamBlockStatus::kOk);
  // The returned text stops before the padding NULs, while block_length keeps the full 680.
  EXPECT_EQ(b.text, json);
  EXPECT_EQ(b.block_length, 680u);
  EXPECT_EQ(b.payload_size, kProgram.size());
}

TEST(ParamBlockTest, StampingToolWritesAndReplacesBlocks) {
  testing_support::TempDir dir;
  auto program = dir.path() / "program.exe";
  auto stamped = dir.path() / "RuzivivEzodidori.exe";
  testing_support::WriteFile(program, kProgram);
  ASSERT_EQ(RunTool({program.string(), stamped.string(), "--json", R"({"channel_id":7})", "--pad", "2"}), 0);
  EXPECT_EQ(testing_support::ReadFile(stamped), kProgram + MakeParamBlock(R"({"channel_id":7})", 2));
  // Stamping a stamped file replaces its block.
  ASSERT_EQ(RunTool({stamped.string(), stamped.string(), "--json", R"({"channel_id":8})", "--lower-digest"}), 0);
  EXPECT_EQ(testing_support::ReadFile(stamped), kProgram + MakeParamBlock(R"({"channel_id":8})", 0, true));
  EXPECT_EQ(RunTool({"--show", stamped.string()}), 0);
  // --show exits with 1 on a program that has no block.
  EXPECT_EQ(RunTool({"--show", program.string()}), 1);
  EXPECT_EQ(RunTool({program.string(), stamped.string(), "--json", ""}), 1);
  // A lone input path, with no output and no --json, exits with 2.
  EXPECT_EQ(RunTool({program.string()}), 2);
}

}  // namespace
