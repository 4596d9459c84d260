// The DPI scaler's rounding rules and the resource manager's lookups.
#include <gtest/gtest.h>

#include "ui/render/dpi_scaler.h"
#include "ui/render/resource_manager.h"

namespace {

using namespace DuiLib;

TEST(DpiScalerTest, FixedAt100AndTheRoundingRules) {
  CDpiScaler scaler;
  EXPECT_EQ(scaler.GetScale(), 100);
  EXPECT_EQ(scaler.GetDPI(), 96);
  for (const int v : {-7, -1, 0, 1, 13, 480}) EXPECT_EQ(scaler.Scale(v), v);
  struct Case {
    int dpi, value, scaled;
  };
  // 40 %: 1 -> 0.4 would round to 0 but stays 1; 125 %: 1 -> 1.25 -> 1.
  for (const Case c : {Case{38, 1, 1}, Case{38, -1, -1}, Case{38, 0, 0}, Case{120, 1, 1}, Case{144, 3, 5},
                       Case{144, 1, 2}, Case{144, -3, -5}}) {
    scaler.SetScale(c.dpi);
    EXPECT_EQ(scaler.Scale(c.value), c.scaled) << c.dpi << " " << c.value;
  }
  EXPECT_EQ(scaler.SetScale(144), 150);
  os::RECT r{1, 1, 4, 4};
  scaler.ScaleRect(&r);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 7);
  EXPECT_EQ(r.bottom, 7);
  scaler.ScaleBackRect(&r);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(scaler.ScaleSize(os::SIZE{10, 20}).cy, 30);
  EXPECT_EQ(scaler.SetScale(96), 100);
  EXPECT_EQ(MulDiv(5, 3, 0), -1);
  EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 1), -1);
  EXPECT_EQ(MulDiv(-3, 150, 100), -5);  // -4.5 rounds away from zero
}

TEST(ResourceManagerTest, LookupsFallThrough) {
  CResourceManager* manager = CResourceManager::GetInstance();
  EXPECT_EQ(manager, CResourceManager::GetInstance());
  EXPECT_TRUE(manager->GetText(nullptr).IsEmpty());
  EXPECT_EQ(manager->GetText(L"IDS_TITLE").view(), L"IDS_TITLE");
  EXPECT_EQ(manager->GetImagePath(L"a.png"), nullptr);
  EXPECT_EQ(manager->GetXmlPath(L"main.xml"), nullptr);
}

}  // namespace
