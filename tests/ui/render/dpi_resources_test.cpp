// The DPI scaler's rounding rules and the resource manager's lookups.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

// At a current scale of 150 %: unaware scales nothing, system aware keeps
// the system scale fixed by the constructor (100 %), per-monitor aware
// follows the current one.
TEST(DpiScalerTest, TheAwarenessChoosesTheScaleThatApplies) {
  struct Case {
    int awareness, scaled, scale, dpi, back;
  };
  const Case cases[] = {
      {CDpiScaler::kUnaware, 10, 100, 96, 15},
      {CDpiScaler::kSystemAware, 10, 100, 96, 15},
      {CDpiScaler::kPerMonitorAware, 15, 150, 144, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.awareness);
    CDpiScaler scaler;
    EXPECT_EQ(scaler.GetAwareness(), CDpiScaler::kPerMonitorAware);
    EXPECT_EQ(scaler.SetScale(144), 150);
    scaler.SetAwareness(c.awareness);
    scaler.SetAwareness(7);  // not an awareness: ignored
    EXPECT_EQ(scaler.GetAwareness(), c.awareness);
    EXPECT_EQ(scaler.Scale(10), c.scaled);
    EXPECT_EQ(scaler.ScaleBack(15), c.back);
    EXPECT_EQ(scaler.ScaleRect(os::RECT{0, 0, 10, 10}).right, c.scaled);
    EXPECT_EQ(scaler.GetScale(), c.scale);
    EXPECT_EQ(scaler.GetDPI(), c.dpi);
  }
  // Unaware, even a value that would round to 0 elsewhere stays as it is.
  CDpiScaler unaware;
  unaware.SetAwareness(CDpiScaler::kUnaware);
  unaware.SetScale(38);
  EXPECT_EQ(unaware.Scale(0), 0);
  EXPECT_EQ(unaware.Scale(3), 3);
}

TEST(ResourceManagerTest, LookupsFallThrough) {
  CResourceManager* manager = CResourceManager::GetInstance();
  EXPECT_EQ(manager, CResourceManager::GetInstance());
  EXPECT_TRUE(manager->GetText(nullptr).IsEmpty());
  EXPECT_EQ(manager->GetText(L"IDS_TITLE").view(), L"IDS_TITLE");
  EXPECT_EQ(manager->GetImagePath(L"a.png"), nullptr);
  EXPECT_EQ(manager->GetXmlPath(L"main.xml"), nullptr);
}

// Answers ids that start with "ASK_" and counts the questions.
class Answers : public IQueryControlText {
 public:
  const wchar_t* QueryControlText(const wchar_t* id, const wchar_t* type) override {
    ++asked;
    last_type = type ? type : L"";
    if (std::wstring_view(id).substr(0, 4) != L"ASK_") return nullptr;
    answer = std::wstring(L"answer to ") + id;
    return answer.c_str();
  }
  int asked = 0;
  std::wstring last_type;
  std::wstring answer;
};

TEST(ResourceManagerTest, TheTextQueryAnswersOnceAndTheAnswerIsKept) {
  CResourceManager* manager = CResourceManager::GetInstance();
  Answers answers;
  manager->SetTextQueryCallback(&answers);
  EXPECT_EQ(manager->GetText(L"ASK_QUERY_TITLE", L"tooltip").view(), L"answer to ASK_QUERY_TITLE");
  EXPECT_EQ(answers.last_type, L"tooltip");
  // The answer was copied and stored: a changed buffer and a second call do
  // not reach the callback's text.
  answers.answer = L"garbage";
  EXPECT_EQ(manager->GetText(L"ASK_QUERY_TITLE").view(), L"answer to ASK_QUERY_TITLE");
  EXPECT_EQ(answers.asked, 1);
  // No answer: the id itself, asked again next time.
  EXPECT_EQ(manager->GetText(L"QUERY_UNKNOWN").view(), L"QUERY_UNKNOWN");
  EXPECT_EQ(manager->GetText(L"QUERY_UNKNOWN").view(), L"QUERY_UNKNOWN");
  EXPECT_EQ(answers.asked, 3);
  EXPECT_TRUE(manager->GetText(nullptr).IsEmpty());
  EXPECT_EQ(answers.asked, 3);
  manager->SetTextQueryCallback(nullptr);
  EXPECT_EQ(manager->GetText(L"ASK_QUERY_OTHER").view(), L"ASK_QUERY_OTHER");
}

}  // namespace
