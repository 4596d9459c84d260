// Composition of toast content into the service's starting documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/shell/toast.h"
#include "os/shell/xml_dom.h"
#include "toast/win_toast_template.h"

namespace {

using WinToastLib::OsVersion;
using WinToastLib::WinToastTemplate;
using Audio = WinToastTemplate::AudioMode;
using Duration = WinToastTemplate::ToastDuration;
using Crop = WinToastTemplate::CropHint;

// Versions are major, minor, build: a current one, one with major version 6, and the two builds on
// either side of 14393, from which crop hints and hero images are written.
constexpr OsVersion kModern{10, 0, 19045};
constexpr OsVersion kOld{6, 1, 7601};
constexpr OsVersion kBuild14392{10, 0, 14392};
constexpr OsVersion kBuild14393{10, 0, 14393};

// Keeps the result code together with the document serialised after composing.
struct Composed {
  os::HRESULT hr;
  std::wstring xml;
};

// Starts from the service's starting document for t's template type, composes into it for version
// v, and serialises the result.
Composed Compose(const WinToastTemplate& t, const OsVersion& v) {
  std::shared_ptr<os::XmlDocument> doc;
  EXPECT_EQ(os::GetToastTemplateContent(t.templateType, &doc), os::S_OK);
  const os::HRESULT hr = WinToastLib::composeToastXml(*doc, t, v);
  return {hr, doc->GetXml()};
}

// An ImageAndText03 template with both of its lines set; kVisualAB shows this template has one
// image and two text elements.
WinToastTemplate TwoLines(const wchar_t* a = L"A", const wchar_t* b = L"B") {
  WinToastTemplate t(WinToastTemplate::ImageAndText03);
  t.setLine(0, a);
  t.setLine(1, b);
  return t;
}

// The visual part most cases expect unchanged: an empty image source and the two lines in order.
const std::wstring kVisualAB =
    L"<visual><binding template=\"ToastImageAndText03\"><image id=\"1\" src=\"\"/>"
    L"<text id=\"1\">A</text><text id=\"2\">B</text></binding></visual>";

// name labels the case's failures through SCOPED_TRACE.
struct Case {
  const char* name;
  WinToastTemplate toast;
  OsVersion version;
  std::wstring expected;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    // Long duration with sound 0 is the installer's toast. The modern version gets duration,
    // scenario and audio, while major version 6 gets only the bare toast element.
    auto t = TwoLines();
    t.duration = Duration::Long;
    t.setSystemSound(0);
    cases.push_back({"installer toast, modern", t, kModern,
                     L"<toast duration=\"long\" scenario=\"Default\">" + kVisualAB +
                         L"<audio src=\"ms-winsoundevent:Notification.Default\"/></toast>"});
    cases.push_back({"installer toast, major version 6", t, kOld, L"<toast>" + kVisualAB + L"</toast>"});
  }
  {
    auto t = TwoLines();
    t.imagePath = L"C:\\img\\a.png";
    cases.push_back({"image path gets file:/// on an old system", t, kOld,
                     L"<toast><visual><binding template=\"ToastImageAndText03\">"
                     L"<image id=\"1\" src=\"file:///C:\\img\\a.png\"/><text id=\"1\">A</text><text id=\"2\">B</text>"
                     L"</binding></visual></toast>"});
  }
  {
    // Action labels switch the toast to the generic template and, unless a duration was chosen, to
    // long, as the next case shows; here the chosen Short wins. Each action's arguments value is
    // its index, 0 then 1.
    auto t = TwoLines();
    t.actionLabels = {L"OK", L"Later"};
    t.duration = Duration::Short;
    cases.push_back({"actions make a generic toast; duration short overrides long", t, kModern,
                     L"<toast template=\"ToastGeneric\" duration=\"short\" scenario=\"Default\">" + kVisualAB +
                         L"<actions><action content=\"OK\" arguments=\"0\"/>"
                         L"<action content=\"Later\" arguments=\"1\"/></actions></toast>"});
  }
  {
    auto t = TwoLines();
    t.actionLabels = {L"OK"};
    cases.push_back({"one action without duration keeps long", t, kModern,
                     L"<toast template=\"ToastGeneric\" duration=\"long\" scenario=\"Default\">" + kVisualAB +
                         L"<actions><action content=\"OK\" arguments=\"0\"/></actions></toast>"});
  }
  {
    // A circle crop with an image also makes the binding generic and places the image as the app
    // logo override. The hint-crop attribute is written only from build 14393, so 14392 lacks it.
    auto t = TwoLines();
    t.cropHint = Crop::Circle;
    t.imagePath = L"C:\\p.png";
    const std::wstring binding_start = L"<toast scenario=\"Default\"><visual><binding template=\"ToastGeneric\">";
    const std::wstring texts = L"<text id=\"1\">A</text><text id=\"2\">B</text></binding></visual></toast>";
    cases.push_back(
        {"circle crop before build 14393: no hint-crop", t, kBuild14392,
         binding_start + L"<image id=\"1\" src=\"file:///C:\\p.png\" placement=\"appLogoOverride\"/>" + texts});
    cases.push_back(
        {"circle crop from build 14393", t, kBuild14393,
         binding_start +
             L"<image id=\"1\" src=\"file:///C:\\p.png\" placement=\"appLogoOverride\" hint-crop=\"circle\"/>" +
             texts});
  }
  {
    auto t = TwoLines();
    t.imagePath = L"C:\\i.png";
    t.heroImagePath = L"https://cdn.example/hero.png";
    const std::wstring head =
        L"<toast scenario=\"Default\"><visual><binding template=\"ToastGeneric\">"
        L"<image id=\"1\" src=\"file:///C:\\i.png\" placement=\"appLogoOverride\"/>"
        L"<text id=\"1\">A</text><text id=\"2\">B</text>";
    cases.push_back(
        {"hero image, used as given", t, kModern,
         head + L"<image placement=\"hero\" src=\"https://cdn.example/hero.png\"/></binding></visual></toast>"});
    t.heroInline = true;
    cases.push_back({"inline hero image", t, kModern,
                     head + L"<image src=\"https://cdn.example/hero.png\"/></binding></visual></toast>"});
    cases.push_back({"hero image before build 14393: none", t, kBuild14392, head + L"</binding></visual></toast>"});
  }
  {
    // The attribution text becomes an extra text element with the attribution placement, and its
    // markup characters are escaped when serialised.
    auto t = TwoLines();
    t.attributionText = L"via <Store> & co";
    cases.push_back({"attribution line, escaped", t, kModern,
                     L"<toast scenario=\"Default\"><visual><binding template=\"ToastImageAndText03\">"
                     L"<image id=\"1\" src=\"\"/><text id=\"1\">A</text><text id=\"2\">B</text>"
                     L"<text placement=\"attribution\">via &lt;Store&gt; &amp; co</text></binding></visual></toast>"});
  }
  {
    // Silent mode writes silent="true" with no source. Looping mode with sound 15 writes the
    // looping call sound with loop="true", and the scenario set here replaces Default.
    auto t = TwoLines();
    t.audioMode = Audio::Silent;
    cases.push_back({"silent audio without a sound", t, kModern,
                     L"<toast scenario=\"Default\">" + kVisualAB + L"<audio silent=\"true\"/></toast>"});
    t.audioMode = Audio::Looping;
    t.setSystemSound(15);
    t.scenario = L"incomingCall";
    cases.push_back({"looping call sound and scenario", t, kModern,
                     L"<toast scenario=\"incomingCall\">" + kVisualAB +
                         L"<audio src=\"ms-winsoundevent:Notification.Looping.Call\" loop=\"true\"/></toast>"});
  }
  {
    // The text-only template has no image element, so both image paths are dropped, and its unset
    // second line stays an empty text element.
    WinToastTemplate t(WinToastTemplate::Text02);
    t.setLine(0, L"only text");
    t.imagePath = L"C:\\ignored.png";
    t.heroImagePath = L"C:\\ignored.png";
    cases.push_back({"text-only template ignores images", t, kModern,
                     L"<toast scenario=\"Default\"><visual><binding template=\"ToastText02\">"
                     L"<text id=\"1\">only text</text><text id=\"2\"/></binding></visual></toast>"});
  }
  return cases;
}

// All cases run in one test, so SCOPED_TRACE names the case in every failure it causes.
TEST(ToastXml, ComposedDocuments) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Composed got = Compose(c.toast, c.version);
    // Each case must also compose without error, besides matching its expected XML.
    EXPECT_EQ(got.hr, os::S_OK);
    EXPECT_EQ(got.xml, c.expected);
  }
}

// Worked limit: 8 + 251 + 1 = 260 fits, while 252 gives 261, and composing must fail with exactly
// the code checked below.
TEST(ToastXml, ImagePathLengthLimit) {
  // "file:///" (8) + path + terminator must fit in 260 characters.
  auto t = TwoLines();
  t.imagePath = std::wstring(251, L'a');
  EXPECT_EQ(Compose(t, kModern).hr, os::S_OK);
  t.imagePath = std::wstring(252, L'a');
  EXPECT_EQ(static_cast<std::uint32_t>(Compose(t, kModern).hr), 0x8007007Au);
}

// The starting document is written by hand without an image element, so setting an image path into
// it must fail.
TEST(ToastXml, FailuresOfTheImageStepAreReported) {
  // A starting document without an image element: the image cannot be set.
  auto doc = os::XmlDocument::Parse(
      L"<toast><visual><binding template=\"ToastImageAndText03\"><text id=\"1\"/><text id=\"2\"/></binding>"
      L"</visual></toast>");
  ASSERT_TRUE(doc);
  auto t = TwoLines();
  t.imagePath = L"C:\\a.png";
  // os::Failed only checks that some failure code came back, not which one.
  EXPECT_TRUE(os::Failed(WinToastLib::composeToastXml(*doc, t, kModern)));
  // Without an image path the image element is not needed.
  auto doc2 = os::XmlDocument::Parse(
      L"<toast><visual><binding template=\"ToastImageAndText03\"><text id=\"1\"/><text id=\"2\"/></binding>"
      L"</visual></toast>");
  // The same document composes when no image path is given.
  EXPECT_EQ(WinToastLib::composeToastXml(*doc2, TwoLines(), kModern), os::S_OK);
}

// A third text on a two-line template must make composing fail.
TEST(ToastXml, MoreTextsThanTheTemplateHasLinesFail) {
  auto t = TwoLines();
  t.texts.push_back(L"third");
  EXPECT_TRUE(os::Failed(Compose(t, kModern).hr));
}

// setLine past the template's line count changes nothing. The constructor sizes texts to the
// template, so ImageAndText04 has three lines and Text01 one.
TEST(ToastTemplate, LinesAndSounds) {
  auto t = TwoLines();
  t.setLine(2, L"past the end");
  EXPECT_EQ(t.texts, (std::vector<std::wstring>{L"A", L"B"}));
  EXPECT_EQ(WinToastTemplate(WinToastTemplate::ImageAndText04).texts.size(), 3u);
  EXPECT_EQ(WinToastTemplate(WinToastTemplate::Text01).texts.size(), 1u);

  // Sound numbers map to fixed names: 0 and 4 are plain notifications, 5 to 14 the looping alarms
  // and 15 to 25 the looping calls. A number past the end, 26, gives the same sound as 25.
  const std::pair<int, const wchar_t*> sounds[] = {
      {0, L"ms-winsoundevent:Notification.Default"},          {4, L"ms-winsoundevent:Notification.SMS"},
      {5, L"ms-winsoundevent:Notification.Looping.Alarm"},    {6, L"ms-winsoundevent:Notification.Looping.Alarm2"},
      {14, L"ms-winsoundevent:Notification.Looping.Alarm10"}, {15, L"ms-winsoundevent:Notification.Looping.Call"},
      {16, L"ms-winsoundevent:Notification.Looping.Call1"},   {25, L"ms-winsoundevent:Notification.Looping.Call10"},
  };
  for (const auto& [value, sound] : sounds) {
    t.setSystemSound(value);
    EXPECT_EQ(t.audioPath, sound) << value;
  }
  t.setSystemSound(26);
  EXPECT_EQ(t.audioPath, L"ms-winsoundevent:Notification.Looping.Call10");
}

// Parsing then serialising must give back the input exactly, entities included, while Text()
// returns the unescaped text. Unclosed or mismatched elements, an unquoted attribute, bare text,
// two roots and an unknown entity must all fail to parse.
TEST(XmlDom, ParseAndSerializeRoundTrip) {
  const std::wstring xml =
      L"<toast a=\"1 &amp; &quot;2&quot;\"><visual><text id=\"1\">x &lt; y</text><image src=\"\"/></visual></toast>";
  auto doc = os::XmlDocument::Parse(xml);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetXml(), xml);
  EXPECT_EQ(doc->GetElementsByTagName(L"text").at(0)->Text(), L"x < y");
  for (const wchar_t* bad : {L"<a>", L"<a></b>", L"<a x=1/>", L"text", L"<a/><b/>", L"<a>&bogus;</a>"}) {
    EXPECT_FALSE(os::XmlDocument::Parse(bad)) << bad;
  }
}

}  // namespace
