// Random skins over every extended control (lists, trees, combo boxes,
// extended lists, menus, sliding pages, sliders, animated images, painted
// controls, input fields, rich edits and the ActiveX family, hosting the fake objects
// of fake_activex.dll beside this program): random nesting and random attribute values (short,
// malformed and extreme numbers, broken image strings and markup) built by
// the dialog builder on a headless window, laid out, painted, driven by
// random clicks, keys and the wheel, and taken apart again; all under the
// address and undefined-behaviour sanitizers. Every choice comes from one
// source: a seeded generator here, the input bytes in the libFuzzer build
// of the same body (KELVARS_LIBFUZZER, run-skin-fuzz.sh). The suite runs a
// short pass; KELVARS_FUZZ_SECONDS=<n> runs for that long instead
// (KELVARS_FUZZ_SEED picks another start), printing the rounds done.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "os/com/class_objects.h"
#include "os/file/path.h"
#include "os/gui/window/defs.h"
#include "tests/ui/ext/ext_fixture.h"
#include "ui/ext/activex/browser_interfaces.h"
#include "ui/ext/list/list.h"
#include "ui/ext/menu/menu_observer.h"

namespace {

using namespace DuiLib;

// Class identifier that SetUp maps to fake_activex.dll beside the browser class; if
// RegisterInprocServer fails for it, setup fails before any round runs.
constexpr os::Guid kFlashClass{0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Attribute names that Attributes() draws from uniformly, whatever element they land on, so most
// pairings give an element a name it ignores or a value it must parse out of context. A name added
// here takes part in every family with no change to SkinMaker.
const char* const kNames[] = {"width",
                              "height",
                              "text",
                              "selected",
                              "enabled",
                              "visible",
                              "float",
                              "pos",
                              "padding",
                              "inset",
                              "childpadding",
                              "vscrollbar",
                              "hscrollbar",
                              "header",
                              "multiselect",
                              "scrollselect",
                              "itemtextpadding",
                              "itemfont",
                              "itemalign",
                              "itemvalign",
                              "itembkcolor",
                              "itemaltbk",
                              "itemshowhtml",
                              "itemlinecolor",
                              "itemshowrowline",
                              "itemshowcolumnline",
                              "scaleheader",
                              "scale",
                              "sepwidth",
                              "dragable",
                              "textpadding",
                              "dropboxsize",
                              "dropboxinset",
                              "arrowimage",
                              "iconsize",
                              "linepadding",
                              "linetype",
                              "checkitem",
                              "ischeck",
                              "expland",
                              "icon",
                              "visiblefolderbtn",
                              "visiblecheckbtn",
                              "itemminwidth",
                              "folderattr",
                              "checkboxattr",
                              "itemattr",
                              "horizattr",
                              "dotlineattr",
                              "editable",
                              "comboable",
                              "checkable",
                              "checkboxwidth",
                              "checkboxheight",
                              "itemrselected",
                              "multiexpanding",
                              "align",
                              "showhtml",
                              "bkimage",
                              "itemselectedimage",
                              "itemhotimage",
                              "sepimage",
                              "normalimage",
                              "dropbox",
                              "font",
                              "itemtextcolor",
                              "selitemtextcolor",
                              "menu",
                              "richevent",
                              "itemendellipsis",
                              "wordbreak",
                              "valign",
                              "minwidth",
                              "maxheight",
                              "selectedid",
                              "animation_direction",
                              "min",
                              "max",
                              "value",
                              "step",
                              "hor",
                              "thumbsize",
                              "thumbimage",
                              "sendmove",
                              "autoplay",
                              "autosize",
                              "spoke",
                              "thickness",
                              "outradius",
                              "innerradius",
                              "color",
                              "time",
                              "palletheight",
                              "barheight",
                              "bordersize",
                              "bordercolor",
                              "readonly",
                              "timeformat",
                              "clsid",
                              "modulename",
                              "delaycreate",
                              "homepage",
                              "autonavi",
                              "wanttab",
                              "wantreturn",
                              "wantctrlreturn",
                              "transparent",
                              "rich",
                              "password",
                              "autovscroll",
                              "autohscroll",
                              "multiline",
                              "textcolor",
                              "maxchar",
                              "tipvalue",
                              "tipvaluecolor",
                              "tipvaluealign",
                              "focusedimage"};

// Drawn five times out of six by Attributes(). No entry may hold a raw double quote, since
// Attributes() wraps the value in double quotes unescaped; the markup entry uses &quot; instead.
// One class identifier is cut short on purpose.
const char* const kValues[] = {"",
                               "true",
                               "false",
                               "TRUE",
                               "0",
                               "-1",
                               "5",
                               "32",
                               "99999",
                               "-99999",
                               "1,2",
                               "1,2,3",
                               "10,4,10,4",
                               ",,,",
                               "a,b",
                               "#FF00FF00",
                               "#",
                               "hidden",
                               "left center right",
                               "top vcenter bottom",
                               "file='none.png' source='0,0,100",
                               "file='none.png' source='0,0,100,20'",
                               "source='",
                               "'",
                               "img/check_normal.png",
                               "{a}x{/a}{a}y{/a}{a}z{/a}{a}1{/a}{a}2{/a}{a}3{/a}{a}4{/a}{a}5{/a}{a}6{/a}",
                               "{b}{i}{u}",
                               "width=&quot;3&quot; text=&quot;x&quot;",
                               "dest='1,2'",
                               "vertical",
                               "img/spinner.gif",
                               "fake_activex.dll",
                               "..\\fake_activex.dll",
                               "{FA4E0001-AC71-4E00-8000-000000000042}",
                               "{FA4E0002-AC71-4E00-8000-000000000042}",
                               "{FA4E0003-AC71-4E00-8000-000000000042}",
                               "{FA4E0004-AC71-4E00-8000-000000000042}",
                               "{FA4E0007-AC71-4E00-8000-000000000042}",
                               "{FA4E0008-AC71-4E00-8000-000000000042}",
                               "{FA4E0009-AC71-4E00-8000-00000000004",
                               "Kelvars.NoSuchObject",
                               "https://home.example/",
                               "192.168.0.300",
                               "Ctrl + Shift + F5"};

// Where a round's choices come from: a seeded generator, or the fuzzer's
// bytes (one byte for a choice among at most 256, four otherwise; zeros
// once they run out).
class ChoiceSource {
 public:
  // Seeded mode takes each choice as the 64-bit generator's output modulo n, so the same seed
  // replays the same sequence of choices.
  explicit ChoiceSource(std::uint64_t seed) : rng_(seed) {}
  // Byte mode borrows the buffer without copying it, so the data must outlive every Next call of
  // the round; Run keeps it alive for the whole Round.
  ChoiceSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size), bytes_(true) {}

  // Returns a value in [0, n); n must be nonzero, because both paths take a remainder by n.
  unsigned Next(unsigned n) {
    if (!bytes_) return static_cast<unsigned>(rng_() % n);
    std::uint32_t v = 0;
    // Reads big-endian, one byte when n <= 256 and four otherwise, and pads with zeros past the
    // end. For example, n = 360 with only 01 02 left gives v = 0x01020000 = 16908288, and the
    // result is 168. An exhausted input gives 0 for every choice, which empties every optional
    // loop.
    for (int i = 0, width = n <= 256 ? 1 : 4; i < width; ++i) v = v << 8 | (at_ < size_ ? data_[at_++] : 0);
    return v % n;
  }

 private:
  // Used only in seeded mode; in byte mode it is default-seeded and never advanced.
  std::mt19937_64 rng_;
  const std::uint8_t* data_ = nullptr;
  // at_ is the next unread byte and only grows, so each byte feeds at most one choice.
  std::size_t size_ = 0, at_ = 0;
  bool bytes_ = false;
};

// Builds a skin's markup by recursive descent, drawing each structural choice and each attribute
// from the shared source in a fixed order, so the same choice sequence gives the same markup.
class SkinMaker {
 public:
  // The source is borrowed. Round keeps drawing input steps from it after the skin is built, so
  // the markup's choices shift every later choice.
  explicit SkinMaker(ChoiceSource* source) : source_(source) {}

  // One to four families inside a root layout. Their children are named n0, n1 and so on from
  // counter_, and Round later probes names up to n39.
  std::string Skin() {
    std::string s = "<Window><VerticalLayout name=\"root\">";
    const int families = 1 + Pick(4);
    for (int i = 0; i < families; ++i) Family(&s);
    return s + "</VerticalLayout></Window>";
  }

 private:
  // Narrows the source's result to int; the largest n passed here is 200001.
  int Pick(int n) { return static_cast<int>(source_->Next(static_cast<unsigned>(n))); }

  // Zero to four attributes per element, repeats allowed. One value in six is an integer in
  // [-100000, 100000]: a pick of 0 gives -100000 and a pick of 200000 gives 100000.
  std::string Attributes() {
    std::string a;
    for (int i = Pick(5); i > 0; --i) {
      a += std::string(" ") + kNames[Pick(std::size(kNames))] + "=\"";
      // Numbers stay within +-100000: the box layouts and the list body
      // hold sizes up to the int limit, but the DPI scaler's rect mapping
      // and the plain container's inset still overflow there.
      a += Pick(6) == 0 ? std::to_string(Pick(200001) - 100000) : kValues[Pick(std::size(kValues))];
      a += "\"";
    }
    return a;
  }

  // The unique name comes before the random attributes, and kNames has no "name" entry, so it is
  // never overridden. Inner markup is built before this call, so children take lower numbers than
  // their parent.
  void Element(std::string* s, const char* name, const std::string& inner = "") {
    *s += std::string("<") + name + " name=\"n" + std::to_string(counter_++) + "\"" + Attributes() + ">" + inner +
          "</" + name + ">";
  }

  // Each row's kind is drawn from the given table. Half the ListContainerElement rows get a Label
  // child, and no other kind gets content.
  std::string Rows(int n, const char* const* kinds, int kind_count) {
    std::string rows;
    for (int i = 0; i < n; ++i) {
      const char* kind = kinds[Pick(kind_count)];
      std::string inner;
      if (std::string(kind) == "ListContainerElement" && Pick(2)) Element(&inner, "Label");
      Element(&rows, kind, inner);
    }
    return rows;
  }

  // Zero to three header items in one ListHeader, which is written even when it is empty.
  std::string Header(const char* item) {
    std::string items;
    for (int i = Pick(4); i > 0; --i) Element(&items, item);
    std::string header;
    Element(&header, "ListHeader", items);
    return header;
  }

  // Up to two TreeNode children per level, down to depth 0, so Nodes(3) gives at most 2 + 4 + 8 +
  // 16 = 30 nodes over four levels.
  std::string Nodes(int depth) {
    std::string nodes;
    for (int i = Pick(3); i > 0; --i) Element(&nodes, "TreeNode", depth > 0 ? Nodes(depth - 1) : "");
    return nodes;
  }

  // One to three items per level. A level recurses only on half its picks, so MenuItems(2) nests
  // at most three levels.
  std::string MenuItems(int depth) {
    std::string items;
    for (int i = 1 + Pick(3); i > 0; --i)
      Element(&items, "MenuElement", depth > 0 && Pick(2) ? MenuItems(depth - 1) : "");
    return items;
  }

  // Controls of the second family set: sliders, animated images, painted
  // controls, input fields and ActiveX hosts, some inside a group box.
  std::string Part2(int count) {
    // ActiveX is listed twice, giving it twice the weight of the other kinds among the fifteen
    // entries.
    static const char* const kKinds[] = {"Slider", "GifAnim", "RollText", "ColorPalette", "FadeButton",
                                         "Ring",   "Loading", "DateTime", "IPAddress",    "IPAddressEx",
                                         "HotKey", "ActiveX", "ActiveX",  "WebBrowser",   "Flash"};
    std::string controls;
    // count is a floor: this loop adds count plus zero to two controls.
    for (int i = count + Pick(3); i > 0; --i) {
      // A sixth of the slots become a GroupBox holding Part2(0). That can nest further group
      // boxes, but each level adds only zero to two slots.
      if (Pick(6) == 0) {
        Element(&controls, "GroupBox", Part2(0));
        continue;
      }
      const char* kind = kKinds[Pick(std::size(kKinds))];
      // Half the ActiveX picks name one of the fake module's classes 1 to 8 with a valid module
      // and clsid. The random attributes that follow may repeat either of them.
      if (std::string(kind) == "ActiveX" && Pick(2)) {
        // A fake object from the program's folder, windowless or windowed.
        controls += std::string("<ActiveX name=\"n") + std::to_string(counter_++) +
                    "\" modulename=\"fake_activex.dll\" clsid=\"{FA4E000" + std::to_string(1 + Pick(8)) +
                    "-AC71-4E00-8000-000000000042}\"" + Attributes() + "/>";
        continue;
      }
      // The other ActiveX picks, and every other kind, get only random attributes.
      Element(&controls, kind);
    }
    return controls;
  }

  // Ten-way choice. Cases 6 and 7 both add bare Part2 controls, giving them double weight. Case 8
  // sometimes puts a Label inside a RichEdit, and the default adds an empty HorizontalLayout.
  void Family(std::string* s) {
    static const char* const kRows[] = {"ListLabelElement", "ListTextElement", "ListContainerElement",
                                        "ListTextExtElement"};
    static const char* const kComboRows[] = {"ListLabelElement", "ListContainerElement"};
    switch (Pick(10)) {
      case 0:
        Element(s, "List", Header("ListHeaderItem") + Rows(Pick(12), kRows, 4));
        break;
      case 1:
        Element(s, "TreeView", Nodes(3));
        break;
      case 2:
        Element(s, Pick(2) ? "Combo" : "ComboBox", Rows(Pick(6), kComboRows, 2));
        break;
      case 3:
        Element(s, "ListEx", Header("ListContainerHeaderItem") + Rows(Pick(8), kRows, 4));
        break;
      case 4:
        Element(s, "Menu", MenuItems(2));
        break;
      case 5: {
        std::string pages;
        // Each tab page gets at least one Part2 control.
        for (int i = 1 + Pick(3); i > 0; --i) Element(&pages, "VerticalLayout", Part2(1));
        Element(s, "AnimationTabLayout", pages);
        break;
      }
      case 6:
      case 7:
        *s += Part2(2);
        break;
      case 8:
        Element(s, "RichEdit", Pick(3) == 0 ? "<Label name=\"inner\" text=\"x\" />" : "");
        break;
      default:
        Element(s, "HorizontalLayout", "");
        break;
    }
  }

  // Borrowed, not owned.
  ChoiceSource* source_;
  int counter_ = 0;
};

// Widens byte by byte, which holds only for ASCII; all the markup built here is ASCII.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Holds one skin at a time. SetUp registers the fake classes, each Round builds and drives a skin
// on a new window, and TearDown detaches it.
class ExtSkinFuzzTest : public ext_test::ExtWindowTest {
 protected:
  void SetUp() override {
    ext_test::ExtWindowTest::SetUp();
    // The browser and Flash controls host the fake objects too.
    const std::wstring fake = os::wpath::Join(os::wpath::Parent(os::GetModuleFileNameW()), L"fake_activex.dll");
    // Points the browser class at the fake module in the test executable's folder.
    ASSERT_EQ(os::RegisterInprocServer(ole::CLSID_WebBrowser, fake), os::ERROR_SUCCESS);
    ASSERT_EQ(os::RegisterInprocServer(kFlashClass, fake), os::ERROR_SUCCESS);
  }
  void TearDown() override {
    // Every hosted object goes with its skin.
    pm_.AttachDialog(nullptr);
    Pump();
    ext_test::ExtWindowTest::TearDown();
  }
  // A broken rule: a test failure here, a crash the fuzzer keeps there.
  static void Fail(const char* what) {
#ifdef KELVARS_LIBFUZZER
    std::fprintf(stderr, "skin fuzz: %s\n", what);
    std::abort();
#else
    ADD_FAILURE() << what;
#endif
  }

  // Runs in a fixed order: markup, a 360 x 280 window, twelve random input steps, eight list
  // operations, then closing all menus. A single source supplies every choice.
  void Round(ChoiceSource* source) {
    SkinMaker maker(source);
    Open(Widen(maker.Skin()), 360, 280);
    const auto pick = [source](auto n) { return source->Next(static_cast<unsigned>(n)); };
    static const int kKeys[] = {os::VK_DOWN,  os::VK_UP,   os::VK_END,  os::VK_HOME,  os::VK_RETURN, os::VK_ESCAPE,
                                os::VK_RIGHT, os::VK_LEFT, os::VK_NEXT, os::VK_PRIOR, 'A',           0x73};
    for (int step = 0; step < 12; ++step) {
      // Coordinates are drawn every step, even when the step ignores them, so each step uses
      // choices in the same pattern.
      const int x = static_cast<int>(pick(360)), y = static_cast<int>(pick(280));
      switch (pick(7)) {
        case 0:
        case 1:
          // A short or long gap before the click, so some clicks can pair with the one before into
          // a double click.
          driver_.Advance(pick(2) ? 1 : 600);
          // A third of the clicks hold Control or Shift.
          Click(x, y, pick(3) == 0 ? std::vector<int>{pick(2) ? os::VK_CONTROL : os::VK_SHIFT} : std::vector<int>{});
          break;
        case 2:
          driver_.Key(kKeys[pick(std::size(kKeys))]);
          Pump();
          break;
        case 3:
          // One wheel notch up or down.
          Wheel(x, y, pick(2) ? 120 : -120);
          break;
        case 4: {
          const os::POINT pt = Screen(x, y);
          driver_.MouseMove(pt.x, pt.y);
          Pump();
          break;
        }
        case 5:
          // One of five characters: two letters, a space, a tab or a digit.
          driver_.Char(L"ab \t1"[pick(5)]);
          Pump();
          break;
        default:
          // Moves the driver's clock forward by 50 with no input.
          driver_.Advance(50);
          break;
      }
    }
    // Rows removed and selected through the lists' own calls.
    for (int i = 0; i < 8; ++i) {
      // Probes names n0 to n39. A name past the skin's counter, or a control without the List
      // interface, is skipped.
      CControlUI* found = pm_.FindControl(Widen("n" + std::to_string(pick(40))).c_str());
      auto* list = found ? static_cast<CListUI*>(found->GetInterface(L"List")) : nullptr;
      if (!list) continue;
      const int count = list->GetCount();
      // pick(count) is drawn only when count > 0, which avoids a remainder by zero. Otherwise
      // SelectItem gets an index from -1 to count, one step beyond each end.
      if (pick(2) && count > 0)
        list->RemoveAt(static_cast<int>(pick(count)));
      else
        list->SelectItem(static_cast<int>(pick(count + 2)) - 1, true);
      // After either call, the current selection must be below the row count. For example,
      // removing the selected last row of three must move or clear the selection.
      if (list->GetCurSel() >= list->GetCount()) Fail("selection past the end");
    }
    // Closes any menus the input opened before the next skin replaces this one.
    GetMenuObserver().Broadcast({MenuCloseParam::kCloseAll, nullptr});
    Pump();
  }
};

TEST_F(ExtSkinFuzzTest, RandomSkinsBuildLayOutPaintAndTakeInput) {
  const char* seconds_text = std::getenv("KELVARS_FUZZ_SECONDS");
  const char* seed_text = std::getenv("KELVARS_FUZZ_SEED");
  // Unset or 0 seconds means the short pass of 60 rounds.
  const int seconds = seconds_text ? std::atoi(seconds_text) : 0;
  // strtoull stops at the first non-digit, so an unparsable seed reads as 0.
  const std::uint64_t first = seed_text ? std::strtoull(seed_text, nullptr, 10) : 20261213;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::uint64_t rounds = 0;
  // Each round takes the next seed, so setting KELVARS_FUZZ_SEED to a traced seed starts the run
  // at that round.
  for (std::uint64_t seed = first;; ++seed) {
    SCOPED_TRACE(seed);
    ChoiceSource source(seed);
    Round(&source);
    ++rounds;
    // The timed mode checks the clock only after a round, so it runs at least one round and may
    // overrun by one.
    if (seconds == 0 ? rounds >= 60 : std::chrono::steady_clock::now() >= end) break;
    // Stops at the first failing round, so the trace names one seed.
    if (HasFailure()) break;
  }
  std::printf("skin fuzz: %llu rounds from seed %llu\n", static_cast<unsigned long long>(rounds),
              static_cast<unsigned long long>(first));
}

#ifdef KELVARS_LIBFUZZER
// The fixture run by hand: one window system and manager for the whole
// run, a new window per input.
class LibFuzzerRound : public ExtSkinFuzzTest {
 public:
  // SetUp is called by hand because no gtest runner drives this object; its TearDown is not called
  // here.
  LibFuzzerRound() { SetUp(); }
  void Run(const std::uint8_t* data, std::size_t size) {
    ChoiceSource source(data, size);
    Round(&source);
  }
  // Overrides gtest's abstract TestBody; it stays empty because Run does the work.
  void TestBody() override {}
};
#endif

}  // namespace

#ifdef KELVARS_LIBFUZZER
// Each input is one Round on the shared fixture; libFuzzer expects 0 as the return value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Created on the first call and never deleted, so the fixture lives for every later input.
  static LibFuzzerRound* round = new LibFuzzerRound;
  round->Run(data, size);
  return 0;
}
#endif
