// The markup parser: documents to trees or to their exact error message,
// entities, the byte-order mark, the attribute cap and lookups, and loading
// skin files from the skin folder and from the skin zip with their limits.
#include "ui/base/markup.h"

#include <gtest/gtest.h>

#include <string>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"
#include "tests/ui/support/zip_builder.h"
#include "ui/base/skin_source.h"

namespace {

using namespace DuiLib;

// name{attr=value,...}(children) for every element of a level, comma
// separated.
std::wstring Dump(CMarkupNode node) {
  // Prints the siblings in order, with each element's attributes in index order and its children
  // recursively. For example, <a x="1"><b/></a> gives a{x=1}(b). An invalid node gives the empty
  // string.
  std::wstring out;
  for (; node.IsValid(); node = node.GetSibling()) {
    if (!out.empty()) out += L',';
    out += node.GetName();
    if (node.HasAttributes()) {
      out += L'{';
      for (int i = 0; i < node.GetAttributeCount(); ++i) {
        if (i) out += L',';
        out += std::wstring(node.GetAttributeName(i)) + L'=' + node.GetAttributeValue(i);
      }
      out += L'}';
    }
    if (node.HasChildren()) out += L'(' + Dump(node.GetChild()) + L')';
  }
  return out;
}

struct Case {
  const char* xml;
  const wchar_t* tree;   // when the load succeeds
  const wchar_t* error;  // else the message
};

TEST(MarkupTest, DocumentsGiveTheirTreeOrTheirError) {
  const Case cases[] = {
      {"<a/>", L"a", nullptr},
      {"<a x=\"1\" y = \"2\"><b/><c>text</c></a>", L"a{x=1,y=2}(b,c)", nullptr},
      {"  <!-- only --> <?pi x?>\n", L"", nullptr},
      {"", L"", nullptr},
      {"<root><child/>", L"root(child)", nullptr},  // the root's end tag may be missing
      {"<root><child>text", L"root(child)", nullptr},
      {"<root>text", L"root", nullptr},
      {"<root><a><b>text", nullptr, L"Expected end-tag start"},
      {"<root><a><b/>", nullptr, L"Expected start tag"},
      {"</x> <junk", L"", nullptr},  // an end tag at the document level ends it
      {"<a/><b x=\"2\"/>", L"a,b{x=2}", nullptr},
      {"<a><b/>text<c/></a>", nullptr, L"Expected start tag"},
      {"text", nullptr, L"Expected start tag"},
      {"<a x='1'/>", nullptr, L"Expected attribute value"},
      {"<a x/>", nullptr, L"Error while parsing attributes"},
      {"<a x=\"1", nullptr, L"Error while parsing attribute string"},
      {"<a", nullptr, L"Error parsing element name"},
      {"<a x=\"1\"/ >", nullptr, L"Expected start-tag closing"},
      {"<a></b>", nullptr, L"Unmatched closing tag"},
      {"<a></a x>", nullptr, L"Unmatched closing tag"},
      {"<a></A>", nullptr, L"Unmatched closing tag"},
      {"<a><b></b ></a>", L"a(b)", nullptr},
      {"< a ><b/></ a >", L"a(b)", nullptr},
      {"<a>x<b/></a>", L"a(b)", nullptr},
      // A comment ends at "-->", not at the first "->".
      {"<a><!-- x -> y --><b/></a>", L"a(b)", nullptr},
      {"<a><!----><b/></a>", L"a(b)", nullptr},
      // Other "<!" declarations are skipped to the next "-->", else to the end.
      {"<!DOCTYPE d><!-- c --><a/>", L"a", nullptr},
      {"<a><b/><!DOCTYPE d><c/></a>", L"a(b)", nullptr},
      {"<a v=\"&amp;&lt;&gt;&quot;&apos;&#65;&x;&\" w=\"&amp;amp;\"/>", L"a{v=&<>\"'&#65;&x;&,w=&amp;}", nullptr},
      {"<a>&lt;&amp;<b v=\"1&gt;2\"/></a>", L"a(b{v=1>2})", nullptr},
      {"<ns:a_1 x:y=\"\"/>", L"ns:a_1{x:y=}", nullptr},
      {"<a b=\"1\"c=\"2\"/>", L"a{b=1,c=2}", nullptr},
  };
  for (const Case& c : cases) {
    CMarkup markup;
    const std::string xml = c.xml;
    // Loads the bytes at their exact length, so the parser cannot rely on a terminator after them.
    const bool loaded = markup.LoadFromMem(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
    // Prints the parser's message when a load that should succeed fails.
    EXPECT_EQ(loaded, c.tree != nullptr) << xml << ": " << os::WideToUtf8(markup.GetLastErrorMessage());
    if (c.tree) {
      EXPECT_EQ(Dump(markup.GetRoot()), c.tree) << xml;
    } else {
      EXPECT_STREQ(markup.GetLastErrorMessage(), c.error) << xml;
      // A document that failed to load must leave no root behind.
      EXPECT_FALSE(markup.GetRoot().IsValid()) << xml;  // a failed document is released
    }
  }
}

// The location is the text from the point where parsing stopped, cut to 49 characters. With 200
// 't's after the quote, that is the quote and 48 't's. A successful load clears the message to the
// empty string.
TEST(MarkupTest, ErrorLocationIsTheTextWhereParsingStopped) {
  CMarkup markup;
  EXPECT_FALSE(markup.Load(L"<a x='1'/>"));
  EXPECT_STREQ(markup.GetLastErrorLocation(), L"'1'/>");
  const std::wstring tail(200, L't');
  EXPECT_FALSE(markup.Load((L"<a x='" + tail + L"'/>").c_str()));
  EXPECT_EQ(std::wstring(markup.GetLastErrorLocation()), (L"'" + tail).substr(0, 49));
  EXPECT_TRUE(markup.Load(L"<ok/>"));
  EXPECT_STREQ(markup.GetLastErrorMessage(), L"");
  CMarkup constructed(L"<Window><Label/></Window>");
  EXPECT_EQ(Dump(constructed.GetRoot()), L"Window(Label)");
}

TEST(MarkupTest, NestingIsCappedBeforeTheStackRunsOut) {
  auto nested = [](int depth, bool closed = true) {
    std::wstring xml;
    for (int i = 0; i < depth; ++i) xml += L"<a>";
    for (int i = 0; closed && i < depth; ++i) xml += L"</a>";
    return xml;
  };
  CMarkup markup;
  // Exactly kMaxDepth levels load, and one more level is refused.
  EXPECT_TRUE(markup.Load(nested(CMarkup::kMaxDepth).c_str())) << os::WideToUtf8(markup.GetLastErrorMessage());
  EXPECT_FALSE(markup.Load(nested(CMarkup::kMaxDepth + 1).c_str()));
  EXPECT_STREQ(markup.GetLastErrorMessage(), L"Elements nested too deeply");
  // A 4 MiB skin of nothing but start tags nests 1.4 million deep.
  EXPECT_FALSE(markup.Load(nested(1400000, false).c_str()));
  EXPECT_STREQ(markup.GetLastErrorMessage(), L"Elements nested too deeply");
}

// The same body with and without a UTF-8 byte-order mark gives the same tree. The declaration and
// CRLF are dropped, and the three-byte caption becomes the single character U+4E2D.
TEST(MarkupTest, ByteOrderMarkAndDeclarationAreSkipped) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Window caption=\"\xE4\xB8\xAD\"><Label/></Window>";
  for (const std::string& xml : {body, "\xEF\xBB\xBF" + body}) {
    CMarkup markup;
    ASSERT_TRUE(markup.LoadFromMem(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
    EXPECT_EQ(Dump(markup.GetRoot()), L"Window{caption=\u4E2D}(Label)");
  }
}

// Writes 70 attributes, of which only n0 to n63 are kept. A lookup by name ignores case, so "N63"
// finds n63, while n64 is gone. Indexes out of range give the empty string, not null.
TEST(MarkupTest, AttributesCappedAt64AndLookedUpWithoutCase) {
  std::wstring xml = L"<a";
  for (int i = 0; i < 70; ++i) xml += L" n" + std::to_wstring(i) + L"=\"v" + std::to_wstring(i) + L"\"";
  xml += L"/>";
  CMarkup markup(xml.c_str());
  CMarkupNode root = markup.GetRoot();
  ASSERT_TRUE(root.IsValid());
  EXPECT_EQ(root.GetAttributeCount(), 64);
  wchar_t value[16];
  EXPECT_TRUE(root.GetAttributeValue(L"N63", value, 16));
  EXPECT_STREQ(value, L"v63");
  EXPECT_FALSE(root.GetAttributeValue(L"n64", value, 16));
  EXPECT_STREQ(root.GetAttributeName(-1), L"");
  EXPECT_STREQ(root.GetAttributeValue(64), L"");
  EXPECT_STREQ(root.GetAttributeName(63), L"n63");

  // The value is cut to fit and always terminated.
  CMarkup small(L"<a Text=\"abcdef\"/>");
  CMarkupNode node = small.GetRoot();
  // A buffer of size n receives at most n−1 characters and a terminator. For example, size 4 gives
  // "abc", size 1 gives "", and sizes 7 and 20 give the whole value.
  for (const std::size_t size : {1u, 4u, 6u, 7u, 20u}) {
    wchar_t buffer[20];
    std::fill(std::begin(buffer), std::end(buffer), L'X');
    ASSERT_TRUE(node.GetAttributeValue(L"text", buffer, size)) << size;
    EXPECT_EQ(std::wstring(buffer), std::wstring(L"abcdef").substr(0, size - 1)) << size;
  }
  wchar_t none[1];
  EXPECT_FALSE(node.GetAttributeValue(L"text", none, 0));

  // A default node is invalid. Unlike a valid node, it returns null names rather than empty ones.
  CMarkupNode invalid;
  EXPECT_EQ(invalid.GetName(), nullptr);
  EXPECT_EQ(invalid.GetAttributeCount(), 0);
  EXPECT_EQ(invalid.GetAttributeName(0), nullptr);
  EXPECT_FALSE(invalid.GetChild().IsValid());
  EXPECT_FALSE(invalid.GetSibling().IsValid());
}

struct LoadCase {
  const wchar_t* name;
  const wchar_t* error;  // null: the load succeeds
};

// Loads each name through the skin source. Failures must carry the expected message and an empty
// location, since file errors have no text position.
void ExpectLoads(std::initializer_list<LoadCase> cases) {
  for (const LoadCase& c : cases) {
    CMarkup markup;
    EXPECT_EQ(markup.LoadFromFile(c.name), c.error == nullptr) << os::WideToUtf8(c.name);
    if (c.error) {
      EXPECT_STREQ(markup.GetLastErrorMessage(), c.error) << os::WideToUtf8(c.name);
      EXPECT_STREQ(markup.GetLastErrorLocation(), L"");
    } else {
      EXPECT_TRUE(markup.GetRoot().IsValid());
    }
  }
}

// "<a>" and "</a>" around spaces: a valid document of exactly size bytes.
std::string DocumentOfSize(std::size_t size) { return "<a>" + std::string(size - 7, ' ') + "</a>"; }

TEST(MarkupTest, LoadsSkinFilesFromTheSkinFolder) {
  CSkinSource::SetResourcePath(L"C:\\skin");
  auto write = [](const wchar_t* name, const std::string& bytes) {
    testing_support::WriteFile(os::ToHostPath(std::wstring(L"C:\\skin\\") + name), bytes);
  };
  write(L"main.xml", "\xEF\xBB\xBF<Window><Label text=\"x\"/></Window>");
  write(L"empty.xml", "");
  // The document exactly at the size limit loads, and the one a single byte over is refused.
  write(L"limit.xml", DocumentOfSize(CMarkup::kMaxFileSize));
  write(L"over.xml", DocumentOfSize(CMarkup::kMaxFileSize + 1));
  ExpectLoads({{L"main.xml", nullptr},
               {L"limit.xml", nullptr},
               {L"empty.xml", L"File is empty"},
               {L"over.xml", L"File too large"},
               {L"missing.xml", L"Error opening file"}});
}

TEST(MarkupTest, LoadsSkinFilesFromTheSkinZip) {
  // Skipped when the process already has a skin zip, so that the archive built here is the one
  // loaded from.
  if (!CSkinSource::GetResourceZip().IsEmpty()) GTEST_SKIP() << "the process already has a skin zip";
  kelvars_test::ZipSpec spec;
  spec.items.push_back({.name = "skin/main.xml", .data = "<Window><Button/></Window>"});
  spec.items.push_back({.name = "empty.xml", .data = ""});
  spec.items.push_back({.name = "limit.xml", .data = DocumentOfSize(CMarkup::kMaxFileSize)});
  spec.items.push_back({.name = "over.xml", .data = DocumentOfSize(CMarkup::kMaxFileSize + 1)});
  spec.items.push_back({.name = "locked.xml", .data = "<a/>", .password = "p"});
  const std::string zip = kelvars_test::BuildZip(spec);
  CSkinSource::SetResourceZip(zip.data(), zip.size());
  ASSERT_NE(CSkinSource::GetResourceZipHandle(), nullptr);
  // Names match without regard to case or slash direction, so "Skin\\Main.xml" finds
  // "skin/main.xml". A password-locked entry is found but cannot be unpacked.
  ExpectLoads({{L"Skin\\Main.xml", nullptr},
               {L"limit.xml", nullptr},
               {L"skin/nope.xml", L"Could not find ziped file"},
               {L"empty.xml", L"File is empty"},
               {L"over.xml", L"File too large"},
               {L"locked.xml", L"Could not unzip file"}});
  CMarkup markup;
  ASSERT_TRUE(markup.LoadFromFile(L"skin\\main.xml"));
  EXPECT_EQ(Dump(markup.GetRoot()), L"Window(Button)");
}

TEST(MarkupTest, SkinZipThatIsNoZip) {
  if (!CSkinSource::GetResourceZip().IsEmpty()) GTEST_SKIP() << "the process already has a skin zip";
  const std::string bytes = "not a zip";
  // Bytes that are not an archive are accepted here. Every later load then fails when it tries to
  // open the zip.
  CSkinSource::SetResourceZip(bytes.data(), bytes.size());
  ExpectLoads({{L"main.xml", L"Error opening zip file"}});
}

}  // namespace
