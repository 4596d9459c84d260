// The control factory: lookups that ignore case, keep the first
// registration, resolve the aliases and give null for unknown names. The
// controls themselves stand in as tokens here.
#include "ui/window/control_factory.h"

#include <gtest/gtest.h>

namespace {

using namespace DuiLib;

// The tokens are never read: each maker returns the address of one int, a distinct pointer the
// tests only compare.
int tokens[4];
CControlUI* Token(int i) { return reinterpret_cast<CControlUI*>(&tokens[i]); }
CControlUI* MakeButton() { return Token(0); }
CControlUI* MakeContainer() { return Token(1); }
CControlUI* MakeHorizontal() { return Token(2); }
CControlUI* MakeOther() { return Token(3); }

// Builds a factory from the given tables and alias list, separate from the process-wide instance.
class TestFactory : public CControlFactory {
 public:
  TestFactory(std::initializer_list<std::span<const ControlClass>> tables, std::span<const ControlAlias> aliases)
      : CControlFactory(tables, aliases) {}
};

TEST(ControlFactoryTest, LookupIgnoresCaseKeepsTheFirstAndResolvesAliases) {
  static constexpr ControlClass kClasses[] = {
      {L"CButtonUI", MakeButton},      {L"CContainerUI", MakeContainer}, {L"CHorizontalLayoutUI", MakeHorizontal},
      {L"CVerticalLayoutUI", nullptr},  // not built yet
      {L"CBUTTONUI", MakeOther},        // the first registration stays
  };
  // Uses the library's own alias list, so the alias names below resolve as the expectations show.
  TestFactory factory({kClasses}, ControlAliases());
  struct Case {
    const wchar_t* name;
    CControlUI* created;
  };
  // Lookups match whole names in any case; partial names, the empty string and a null name give
  // null. CBoxUI and CHBoxUI reach makers through aliases, while CVBoxUI and CTabBoxUI give null
  // here.
  const Case cases[] = {
      {L"CButtonUI", Token(0)}, {L"cbuttonui", Token(0)},        {L"CBUTTONUI", Token(0)}, {L"CButton", nullptr},
      {L"ButtonUI", nullptr},   {L"CBoxUI", Token(1)},           {L"cboxui", Token(1)},    {L"CHBoxUI", Token(2)},
      {L"CVBoxUI", nullptr},    {L"CVerticalLayoutUI", nullptr}, {L"CTabBoxUI", nullptr},  {L"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(factory.CreateControl(c.name), c.created) << (c.name ? c.name : L"(null)");

  // A second registration of an existing name, in any case, leaves the first maker in place.
  factory.RegisterControl(L"cButtonUi", MakeOther);
  EXPECT_EQ(factory.CreateControl(L"CButtonUI"), Token(0));
  // A name whose maker was null can still be registered afterwards and then creates.
  factory.RegisterControl(L"CVerticalLayoutUI", MakeOther);
  EXPECT_EQ(factory.CreateControl(L"cverticallayoutui"), Token(3));
  factory.RegisterControl(L"CLabelUI", nullptr);
  EXPECT_EQ(factory.CreateControl(L"CLabelUI"), nullptr);
}

// Uses the shared instance, so CTokenUI stays registered for later tests in the same process.
TEST(ControlFactoryTest, ProcessFactoryIsOneAndKnowsNoUnbuiltClass) {
  CControlFactory* factory = CControlFactory::GetInstance();
  EXPECT_EQ(factory, CControlFactory::GetInstance());
  EXPECT_EQ(factory->CreateControl(L"CNoSuchUI"), nullptr);
  factory->RegisterControl(L"CTokenUI", MakeOther);
  EXPECT_EQ(factory->CreateControl(L"ctokenui"), Token(3));
}

}  // namespace
