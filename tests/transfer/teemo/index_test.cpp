// The index file: its exact bytes and every reason to refuse a stored one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/test_machine.h"
#include "tests/transfer/teemo/teemo_fixture.h"
#include "transfer/teemo/internal.h"

using namespace teemo;
using teemo_test::Host;
using teemo_test::TargetPath;

namespace {

// Holds one run's options (URL, target, three fixed slices) and helpers that write an index, read
// or edit it on disk, and load it back through a fresh SliceManager.
struct Fixture {
  Options options;
  std::string target = TargetPath("pkg.7z");
  Fixture() {
    options.url = "http://dl.kelvars.example/pkg.7z";
    options.target_file_path = target;
    // FIXED_NUM with value 3 cuts the 10-byte file into three slices, which the golden bytes show
    // as 0-2, 3-5 and 6-9.
    options.slice_policy = FIXED_NUM;
    options.slice_policy_value = 3;
  }
  // A run's state on disk: three slices of a 10-byte file, the first complete.
  void WriteIndex() {
    // make_slices creates the temporary file, which the golden bytes show as the target plus
    // ".teemo"; later loads check it against the index.
    auto m = std::make_shared<SliceManager>(&options, "");
    m->set_file_size(10);
    ASSERT_EQ(m->make_slices(true), SUCCESSED);
    // Puts the first slice's three bytes at offset 0 of the temporary file, so its on-disk content
    // matches what the index will claim.
    ASSERT_EQ(m->target_file()->write(0, "abc", 3), 3);
    // Replaces slice 1 with index 1, begin 0, end 2 and capacity 3, as the golden JSON shows,
    // which marks it complete.
    m->slices()[0] = std::make_shared<Slice>(1, 0, 2, 3, m);
    ASSERT_TRUE(m->write_index());
    m->slices().clear();
  }
  std::string IndexText() { return testing_support::ReadFile(Host(target + ".efdindex")); }
  // The first 29 bytes are the magic header; only the JSON after it is parsed, edited and
  // rewritten, so each case changes just the field under test.
  void EditJson(const std::function<void(nlohmann::json&)>& edit) {
    std::string text = IndexText();
    auto j = nlohmann::json::parse(text.substr(29));
    edit(j);
    testing_support::WriteFile(Host(target + ".efdindex"), text.substr(0, 29) + j.dump());
  }
  // Loads against a size of 10 by default; passing another size stands for the server reporting a
  // different file length.
  Result Load(std::int64_t size = 10) {
    auto m = std::make_shared<SliceManager>(&options, "");
    Result r = m->load_index(size, "");
    m->slices().clear();
    return r;
  }
};

}  // namespace

TEST(TeemoIndexTest, GoldenBytes) {
  Fixture f;
  f.WriteIndex();
  std::string text = f.IndexText();
  ASSERT_GT(text.size(), 29u);
  EXPECT_EQ(text.substr(0, 29), "TEEMO:EASY-FILE-DOWNLOAD(2.0)");
  auto j = nlohmann::json::parse(text.substr(29));
  // Keys appear in alphabetical order, and the unfinished slices show capacity 0; the target path
  // goes through json dump so its backslashes are escaped as they are stored; the check stops
  // before the timestamp value.
  std::string expected_prefix =
      "{\"content_md5\":\"\",\"file_size\":10,\"redirect_url\":\"\",\"slices\":["
      "{\"begin\":0,\"capacity\":3,\"end\":2,\"index\":1},"
      "{\"begin\":3,\"capacity\":0,\"end\":5,\"index\":2},"
      "{\"begin\":6,\"capacity\":0,\"end\":9,\"index\":3}],"
      "\"target_tmp_file_path\":" +
      nlohmann::json(f.target + ".teemo").dump() + ",\"update_time\":";
  EXPECT_EQ(text.substr(29, expected_prefix.size()), expected_prefix);
  // The url key comes last, after update_time.
  EXPECT_TRUE(text.ends_with(",\"url\":\"http://dl.kelvars.example/pkg.7z\"}")) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // The index just checked must also load back as valid.
  EXPECT_EQ(f.Load(), SUCCESSED);
}

TEST(TeemoIndexTest, RejectsEveryUnusableIndex) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> spoil;
    Result expected;
    std::int64_t size = 10;
  };
  // URL comparison is case-sensitive, a capacity of 4 exceeds the three-byte slice, and a 12-byte
  // temporary file contradicts the stored size of 10.
  const Case cases[] = {
      {"missing", [](Fixture& f) { std::filesystem::remove(Host(f.target + ".efdindex")); }, OPEN_INDEX_FILE_FAILED},
      {"short", [](Fixture& f) { testing_support::WriteFile(Host(f.target + ".efdindex"), "TEEMO:EASY"); },
       INVALID_INDEX_FORMAT},
      {"other magic",
       [](Fixture& f) {
         std::string t = f.IndexText();
         // Position 6 lies inside the magic header, so the header changes while the length stays
         // the same.
         t[6] = 'X';
         testing_support::WriteFile(Host(f.target + ".efdindex"), t);
       },
       INVALID_INDEX_FORMAT},
      {"bad json",
       [](Fixture& f) { testing_support::WriteFile(Host(f.target + ".efdindex"), f.IndexText().substr(0, 40)); },
       INVALID_INDEX_FORMAT},
      {"missing key", [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j.erase("url"); }); }, INVALID_INDEX_FORMAT},
      {"size changed", [](Fixture&) {}, TMP_FILE_EXPIRED, 11},
      {"expired",
       [](Fixture& f) {
         // A one-hour expiry with an update time two hours in the past makes the stored index
         // stale.
         f.options.tmp_file_expired_time = 3600;
         f.EditJson([](nlohmann::json& j) { j["update_time"] = j["update_time"].get<std::int64_t>() - 7200; });
       },
       TMP_FILE_EXPIRED},
      {"foreign temp file",
       [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j["target_tmp_file_path"] = "Z:\\etc\\passwd"; }); },
       TMP_FILE_CANNOT_RW},
      {"gap", [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j["slices"][1]["begin"] = 4; }); },
       INVALID_INDEX_FORMAT},
      {"overlap", [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j["slices"][1]["begin"] = 2; }); },
       INVALID_INDEX_FORMAT},
      {"short of the end", [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j["slices"][2]["end"] = 8; }); },
       INVALID_INDEX_FORMAT},
      {"size out of range", [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j["file_size"] = 1e300; }); },
       INVALID_INDEX_FORMAT},
      {"slice end not an integer",
       [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j["slices"][2]["end"] = -1e300; }); }, INVALID_INDEX_FORMAT},
      {"capacity beyond range",
       [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j["slices"][0]["capacity"] = 4; }); }, INVALID_INDEX_FORMAT},
      {"temp file resized", [](Fixture& f) { std::filesystem::resize_file(Host(f.target + ".teemo"), 12); },
       TMP_FILE_SIZE_ERROR},
      {"url letter case",
       [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j["url"] = "http://dl.kelvars.example/PKG.7z"; }); },
       URL_DIFFERENT},
      {"redirect url",
       [](Fixture& f) { f.EditJson([](nlohmann::json& j) { j["redirect_url"] = "http://elsewhere.example/"; }); },
       REDIRECT_URL_DIFFERENT},
  };
  // Each case starts from a freshly written valid index, so a spoiled file never carries over into
  // the next case.
  for (const auto& c : cases) {
    Fixture f;
    f.WriteIndex();
    c.spoil(f);
    EXPECT_EQ(f.Load(c.size), c.expected) << c.name;
  }
}

// A run of another file into the same target cuts afresh over the old
// temporary file; the old index must not survive to vouch for bytes that
// are now the other file's.
TEST(TeemoIndexTest, AFreshCutDropsTheStoredIndex) {
  Fixture first;
  first.WriteIndex();  // its first slice, "abc", complete
  Fixture other;
  other.options.url = "http://dl.kelvars.example/other.7z";
  auto m = std::make_shared<SliceManager>(&other.options, "");
  // The other URL refuses the first run's index, which leaves it on disk until a new cut is made.
  ASSERT_EQ(m->load_index(10, ""), URL_DIFFERENT);
  m->set_file_size(10);
  // A fresh cut over the same temporary file must remove the stored index, because the bytes
  // written next belong to the other file.
  ASSERT_EQ(m->make_slices(true), SUCCESSED);
  EXPECT_EQ(m->target_file()->write(0, "XYZ", 3), 3);  // killed before its first index write
  m->slices().clear();
  // Releases the second manager before the first fixture loads, so only the files left on disk
  // decide the result.
  m.reset();
  // The first run's index is gone, so it cannot vouch for the "XYZ" bytes as its own "abc".
  EXPECT_EQ(first.Load(), OPEN_INDEX_FILE_FAILED);
}
