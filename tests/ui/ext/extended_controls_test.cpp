// The extended controls' place in the control factory: their class names
// listed beside the classes of the core, and their registration by the
// program, after which each makes its control and a class the factory does
// not know makes none.
#include "ui/ext/extended_controls.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <set>
#include <string>

#include "ui/core/paint_manager.h"
#include "ui/layout/container.h"
#include "ui/window/control_factory.h"
#include "ui/window/dialog_builder.h"

namespace {

using namespace DuiLib;

// The set catches a missing or extra name, and the count catches a name that is listed twice. A
// duplicate would leave the set equal but raise the count to 48.
TEST(ExtendedControlsTest, TablesNameEveryClassAndAlias) {
  // clang-format off
  const std::set<std::wstring> expected = {
      L"CControlUI", L"CContainerUI", L"CButtonUI", L"CComboUI", L"CComboBoxUI", L"CDateTimeUI", L"CEditUI",
      L"CActiveXUI", L"CFlashUI", L"CGifAnimUI", L"CGroupBoxUI", L"CIPAddressUI", L"CIPAddressExUI", L"CLabelUI",
      L"CListUI", L"CListHeaderUI", L"CListHeaderItemUI", L"CListLabelElementUI", L"CListTextElementUI",
      L"CListContainerElementUI", L"CMenuUI", L"CMenuElementUI", L"COptionUI", L"CCheckBoxUI", L"CProgressUI",
      L"CRichEditUI", L"CScrollBarUI", L"CSliderUI", L"CTextUI", L"CTreeNodeUI", L"CTreeViewUI", L"CWebBrowserUI",
      L"CAnimationTabLayoutUI", L"CChildLayoutUI", L"CHorizontalLayoutUI", L"CTabLayoutUI", L"CTileLayoutUI",
      L"CVerticalLayoutUI", L"CRollTextUI", L"CColorPaletteUI", L"CListExUI", L"CListContainerHeaderItemUI",
      L"CListTextExtElementUI", L"CHotKeyUI", L"CFadeButtonUI", L"CRingUI", L"CLoadingUI"};
  // clang-format on
  ASSERT_EQ(expected.size(), 47u);
  std::set<std::wstring> listed;
  std::size_t count = 0;
  // The core table and the extended table are read together; their order does not matter.
  for (const auto& table : {CoreControlClasses(), ExtendedControlClasses()}) {
    for (const ControlClass& entry : table) {
      listed.insert(entry.name);
      ++count;
    }
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(count, 47u);

  // Aliases are compared as pairs, so an alias that points at the wrong class fails as well as a
  // missing one.
  std::set<std::pair<std::wstring, std::wstring>> aliases;
  for (const ControlAlias& alias : ControlAliases()) aliases.insert({alias.alias, alias.class_name});
  const std::set<std::pair<std::wstring, std::wstring>> expected_aliases = {
      {L"Box", L"CContainerUI"},    {L"HBox", L"CHorizontalLayoutUI"}, {L"VBox", L"CVerticalLayoutUI"},
      {L"TabBox", L"CTabLayoutUI"}, {L"TileBox", L"CTileLayoutUI"},    {L"ChildBox", L"CChildLayoutUI"}};
  EXPECT_EQ(aliases, expected_aliases);
}

// The factory must make a control exactly when an entry has a create function, and the class name
// the control reports must map back to the entry.
TEST(ExtendedControlsTest, RegisteredClassesAreMadeAndTheOthersStayUnknown) {
  RegisterExtendedControls();
  CControlFactory* factory = CControlFactory::GetInstance();
  const wchar_t* unbuilt = nullptr;
  for (const ControlClass& entry : ExtendedControlClasses()) {
    const std::unique_ptr<CControlUI> made(factory->CreateControl(entry.name));
    // An entry without a create function must make nothing. The last such name is kept to stand
    // for an unknown class in the skins below.
    if (!entry.create) {
      EXPECT_EQ(made, nullptr) << entry.name;
      unbuilt = entry.name;
      continue;
    }
    ASSERT_NE(made, nullptr) << entry.name;
    // "CListUI" answers "ListUI"; a few classes answer names of their own
    // ("CLoadingUI" answers "Loading").
    const std::wstring cls = made->GetClass();
    // The class name GetClass answers is mapped back to a table name: "SliderUI" ends in "UI" and
    // gives "CSliderUI", while "Loading" gives "CLoadingUI". The two classes whose answers follow
    // neither pattern are mapped directly.
    const std::wstring expected = cls == L"XListUI"               ? L"CListExUI"
                                  : cls == L"ListTextExElementUI" ? L"CListTextExtElementUI"
                                  : cls.ends_with(L"UI")          ? L"C" + cls
                                                                  : L"C" + cls + L"UI";
    EXPECT_EQ(expected, entry.name) << entry.name;
  }
  // A skin element of an unknown class makes no control: alone it builds
  // nothing, inside a layout it is left out.
  CPaintManagerUI manager;
  CDialogBuilder builder;
  // Strips the leading "C" and the trailing "UI": "CLoadingUI" becomes "Loading". If every entry
  // builds, the made-up name "NoSuchControl" is used instead.
  std::wstring element = unbuilt ? std::wstring(unbuilt + 1, std::wcslen(unbuilt) - 3) : L"NoSuchControl";
  EXPECT_EQ(builder.Create((L"<Window><" + element + L"/></Window>").c_str(), nullptr, nullptr, &manager), nullptr);
  // Nothing attaches this tree to the manager, so the test owns it and deletes it.
  const std::unique_ptr<CControlUI> built(builder.Create(
      (L"<Window><VerticalLayout><" + element + L"/><Button name=\"ok\"/></VerticalLayout></Window>").c_str(), nullptr,
      nullptr, &manager));
  auto* layout = built ? static_cast<CContainerUI*>(built->GetInterface(L"Container")) : nullptr;
  ASSERT_NE(layout, nullptr);
  // A count of one means the unknown element was dropped while the button after it was kept.
  ASSERT_EQ(layout->GetCount(), 1);
  EXPECT_EQ(layout->GetItemAt(0)->GetName(), L"ok");
}

// Each extended entry, named in a skin by its element name, must build a control that has the
// skin's name attribute applied.
TEST(ExtendedControlsTest, ASkinNamingEachClassBuildsIt) {
  RegisterExtendedControls();
  CPaintManagerUI manager;
  CDialogBuilder builder;
  int built = 0;
  for (const ControlClass& entry : ExtendedControlClasses()) {
    const std::wstring name = entry.name;
    ASSERT_NE(entry.create, nullptr) << std::string(name.begin(), name.end()) << " has no control";
    // The element is the class name without "C" and "UI".
    const std::wstring element = name.substr(1, name.size() - 3);
    const std::unique_ptr<CControlUI> control(
        builder.Create((L"<Window><" + element + L" name=\"made\"/></Window>").c_str(), nullptr, nullptr, &manager));
    ASSERT_NE(control, nullptr) << std::string(element.begin(), element.end());
    EXPECT_EQ(control->GetName(), L"made");
    ++built;
  }
  // A failed ASSERT ends the loop early, so this count is reached only when every entry built. It
  // fixes the extended table at 32 entries.
  EXPECT_EQ(built, 32);
}

}  // namespace
