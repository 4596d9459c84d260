// The control factory: the registered class names and aliases, and lookups
// that ignore case, keep the first registration and give null for unknown
// names. The controls themselves stand in as tokens here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/core/control_factory.h"

namespace {

using namespace DuiLib;

// These ints are used only for their addresses. Each maker returns a distinct pointer into this
// array, so a test can tell which maker a lookup ran without building a real control.
int tokens[4];
CControlUI* Token(int i) { return reinterpret_cast<CControlUI*>(&tokens[i]); }
CControlUI* MakeButton() { return Token(0); }
CControlUI* MakeContainer() { return Token(1); }
CControlUI* MakeHorizontal() { return Token(2); }
CControlUI* MakeOther() { return Token(3); }

// Forwards its own class tables and aliases to the CControlFactory constructor, so a test works
// with a factory that knows only what it was given.
class TestFactory : public CControlFactory {
 public:
  TestFactory(std::initializer_list<std::span<const ControlClass>> tables, std::span<const ControlAlias> aliases)
      : CControlFactory(tables, aliases) {}
};

// Together the core and extended tables must name exactly these 47 classes. The set comparison
// catches a missing or extra name, and the separate count catches a name listed twice, which the
// set would hide.
TEST(ControlFactoryTest, TablesNameEveryClassAndAlias) {
  const std::set<std::wstring> expected = {
      L"CControlUI", L"CContainerUI", L"CButtonUI", L"CComboUI", L"CComboBoxUI", L"CDateTimeUI", L"CEditUI",
      L"CActiveXUI", L"CFlashUI", L"CGifAnimUI", L"CGroupBoxUI", L"CIPAddressUI", L"CIPAddressExUI", L"CLabelUI",
      L"CListUI", L"CListHeaderUI", L"CListHeaderItemUI", L"CListLabelElementUI", L"CListTextElementUI",
      L"CListContainerElementUI", L"CMenuUI", L"CMenuElementUI", L"COptionUI", L"CCheckBoxUI", L"CProgressUI",
      L"CRichEditUI", L"CScrollBarUI", L"CSliderUI", L"CTextUI", L"CTreeNodeUI", L"CTreeViewUI", L"CWebBrowserUI",
      L"CAnimationTabLayoutUI", L"CChildLayoutUI", L"CHorizontalLayoutUI", L"CTabLayoutUI", L"CTileLayoutUI",
      L"CVerticalLayoutUI", L"CRollTextUI", L"CColorPaletteUI", L"CListExUI", L"CListContainerHeaderItemUI",
      L"CListTextExtElementUI", L"CHotKeyUI", L"CFadeButtonUI", L"CRingUI", L"CLoadingUI"};
  ASSERT_EQ(expected.size(), 47u);
  std::set<std::wstring> listed;
  std::size_t count = 0;
  for (const auto& table : {CoreControlClasses(), ExtendedControlClasses()}) {
    for (const ControlClass& entry : table) {
      listed.insert(entry.name);
      ++count;
    }
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(count, 47u);

  // Aliases are compared as (alias, class) pairs, so both the short name and the class it stands
  // for must match.
  std::set<std::pair<std::wstring, std::wstring>> aliases;
  for (const ControlAlias& alias : ControlAliases()) aliases.insert({alias.alias, alias.class_name});
  const std::set<std::pair<std::wstring, std::wstring>> expected_aliases = {
      {L"Box", L"CContainerUI"},     {L"HBox", L"CHorizontalLayoutUI"}, {L"VBox", L"CVerticalLayoutUI"},
      {L"TabBox", L"CTabLayoutUI"}, {L"TileBox", L"CTileLayoutUI"},    {L"ChildBox", L"CChildLayoutUI"}};
  EXPECT_EQ(aliases, expected_aliases);
}

TEST(ControlFactoryTest, LookupIgnoresCaseKeepsTheFirstAndResolvesAliases) {
  // The order matters here. CBUTTONUI differs from CButtonUI only in case and comes later, so
  // lookups must keep MakeButton. The null maker makes CVerticalLayoutUI give null when it is
  // created.
  static constexpr ControlClass kClasses[] = {
      {L"CButtonUI", MakeButton},
      {L"CContainerUI", MakeContainer},
      {L"CHorizontalLayoutUI", MakeHorizontal},
      {L"CVerticalLayoutUI", nullptr},  // not built yet
      {L"CBUTTONUI", MakeOther},        // the first registration stays
  };
  TestFactory factory({kClasses}, ControlAliases());
  struct Case {
    const wchar_t* name;
    CControlUI* created;
  };
  // Traced lookups: "CBoxUI" becomes CContainerUI through the Box alias and gives Token(1), and
  // "CHBoxUI" reaches the horizontal layout through HBox. "CVBoxUI" reaches the vertical layout,
  // whose maker is null, and "CTabBoxUI" reaches a class this table lacks, so both give null.
  // Partial names, the empty string and a null pointer give null as well.
  const Case cases[] = {
      {L"CButtonUI", Token(0)},  {L"cbuttonui", Token(0)}, {L"CBUTTONUI", Token(0)}, {L"CButton", nullptr},
      {L"ButtonUI", nullptr},    {L"CBoxUI", Token(1)},    {L"cboxui", Token(1)},    {L"CHBoxUI", Token(2)},
      {L"CVBoxUI", nullptr},     {L"CVerticalLayoutUI", nullptr}, {L"CTabBoxUI", nullptr}, {L"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(factory.CreateControl(c.name), c.created) << (c.name ? c.name : L"(null)");

  // A later registration under another spelling of a name that already has a maker is ignored. In
  // contrast, CVerticalLayoutUI, which held a null maker, takes the new one and then gives
  // Token(3).
  factory.RegisterControl(L"cButtonUi", MakeOther);
  EXPECT_EQ(factory.CreateControl(L"CButtonUI"), Token(0));
  factory.RegisterControl(L"CVerticalLayoutUI", MakeOther);
  EXPECT_EQ(factory.CreateControl(L"cverticallayoutui"), Token(3));
  // A new name registered with a null maker is known to the factory but still creates nothing.
  factory.RegisterControl(L"CLabelUI", nullptr);
  EXPECT_EQ(factory.CreateControl(L"CLabelUI"), nullptr);
}

// Each call to GetInstance returns the same object. It has no class named CNoSuchUI, and a class
// registered on it is found again by a lowercase name.
TEST(ControlFactoryTest, ProcessFactoryIsOneAndKnowsNoUnbuiltClass) {
  CControlFactory* factory = CControlFactory::GetInstance();
  EXPECT_EQ(factory, CControlFactory::GetInstance());
  EXPECT_EQ(factory->CreateControl(L"CNoSuchUI"), nullptr);
  factory->RegisterControl(L"CTokenUI", MakeOther);
  EXPECT_EQ(factory->CreateControl(L"ctokenui"), Token(3));
}

}  // namespace
