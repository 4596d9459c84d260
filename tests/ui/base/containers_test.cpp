// CUIPtrArray growth and limits, CUIStringPtrMap buckets, hashing, GetAt
// order and move-to-front, CUIRect/CUISize and delegates.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "ui/base/delegate.h"
#include "ui/base/ui_ptr_array.h"
#include "ui/base/ui_rect.h"
#include "ui/base/ui_string_ptr_map.h"

namespace {

using namespace DuiLib;

// Turns a small number into a pointer value that is only stored and compared, never followed. The
// tests start at 1, so a stored entry never looks like the null that out-of-range lookups return.
void* P(std::intptr_t v) { return reinterpret_cast<void*>(v); }

// The block's room, in slots (the allocator may round up a little).
std::size_t Slots(CUIPtrArray& a) { return malloc_usable_size(a.GetData()) / sizeof(void*); }

// Adds 44 entries one at a time and checks how many slots the block has after each Add. Slots
// reads the allocator's usable size, so each count is checked as a range.
TEST(UiPtrArrayTest, GrowsTo11Then22Then44) {
  CUIPtrArray a;
  EXPECT_EQ(a.GetData(), nullptr);
  for (int i = 1; i <= 44; ++i) {
    ASSERT_TRUE(a.Add(P(i)));
    // The room doubles once the count reaches it. For example, after 10 adds the block has 11
    // slots. The 11th add fills it and leaves 22, the 22nd leaves 44, and the 44th leaves 88.
    const std::size_t expected = i < 11 ? 11 : i < 22 ? 22 : i < 44 ? 44 : 88;
    EXPECT_GE(Slots(a), expected) << i;
    // The allocator may round a block up a little, so the room may be one slot over.
    EXPECT_LT(Slots(a), expected + 2) << i;
  }
  EXPECT_EQ(a.GetSize(), 44);
  for (int i = 0; i < 44; ++i) EXPECT_EQ(a[i], P(i + 1));
  EXPECT_EQ(a.Find(P(30)), 29);
  EXPECT_EQ(a.Find(P(99)), -1);

  // A copy holds all 44 entries, so Empty on the original afterwards does not change it.
  const CUIPtrArray copy(a);
  EXPECT_EQ(copy.GetSize(), 44);
  EXPECT_EQ(copy.GetAt(43), P(44));
  a.Empty();
  EXPECT_TRUE(a.IsEmpty());
  // Empty frees the block rather than keeping its room.
  EXPECT_EQ(a.GetData(), nullptr);
  // Resizing an empty array fills the new slots with null.
  a.Resize(3);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a.GetAt(2), nullptr);
}

// Inserting into an empty array builds 1,2,3,4. Only indexes 0 to the current count are accepted,
// and index == count appends.
TEST(UiPtrArrayTest, IndexLimits) {
  CUIPtrArray a;
  EXPECT_FALSE(a.InsertAt(1, P(1)));
  EXPECT_FALSE(a.InsertAt(-1, P(1)));
  EXPECT_TRUE(a.InsertAt(0, P(2)));  // index == count appends
  EXPECT_TRUE(a.InsertAt(0, P(1)));
  EXPECT_TRUE(a.InsertAt(2, P(4)));
  EXPECT_TRUE(a.InsertAt(2, P(3)));
  EXPECT_FALSE(a.InsertAt(5, P(9)));
  ASSERT_EQ(a.GetSize(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.GetAt(i), P(i + 1));
  // Reads outside 0..count-1 give null. Writes and removes outside that range return false and
  // change nothing.
  EXPECT_EQ(a.GetAt(-1), nullptr);
  EXPECT_EQ(a.GetAt(4), nullptr);
  EXPECT_FALSE(a.SetAt(4, P(9)));
  EXPECT_FALSE(a.Remove(4));
  EXPECT_FALSE(a.Remove(-1));
  // Removing index 1 shifts the later entries down, giving 1,3,4. SetAt(0) then makes it 7,3,4.
  EXPECT_TRUE(a.Remove(1));
  EXPECT_EQ(a.GetAt(1), P(3));
  EXPECT_TRUE(a.SetAt(0, P(7)));
  EXPECT_EQ(a.GetAt(0), P(7));
  EXPECT_EQ(a.GetSize(), 3);
}

// HashKey multiplies each UTF-16 unit by 33 to the power of its position and adds them up. For
// example, "ab" is 97 + 98·33 = 3331, and the empty key is 0.
TEST(UiStringPtrMapTest, HashBucketsAndGetAtOrder) {
  EXPECT_EQ(CUIStringPtrMap::HashKey(L""), 0u);
  EXPECT_EQ(CUIStringPtrMap::HashKey(L"ab"), 98u * 33 + 97);
  EXPECT_EQ(CUIStringPtrMap::HashKey(L"a"), 97u);
  // A character beyond the BMP hashes as its two UTF-16 units.
  EXPECT_EQ(CUIStringPtrMap::HashKey(L"\U0001F600"), 0xDE00u * 33 + 0xD83Du);
  // Long keys wrap around 32 bits.
  EXPECT_EQ(CUIStringPtrMap::HashKey(L"file='bar.png' corner='4,4,4,4'"), 3588838491u);
  EXPECT_EQ(CUIStringPtrMap::HashKey(L"a\U0001F600b"), 67238752u);

  // 16 buckets at least: "a" (97 % 16 = 1) and "q" (113 % 16 = 1) share one,
  // "b" (98 % 16 = 2) is the highest non-empty bucket, so it comes first.
  CUIStringPtrMap small(5);
  ASSERT_TRUE(small.Insert(L"a", P(1)));
  ASSERT_TRUE(small.Insert(L"q", P(2)));
  ASSERT_TRUE(small.Insert(L"b", P(3)));
  // The refused insert looked "a" up, which moved it to the head of its chain.
  EXPECT_FALSE(small.Insert(L"a", P(9)));
  EXPECT_EQ(small.GetSize(), 3);
  EXPECT_STREQ(small.GetAt(0), L"b");
  EXPECT_STREQ(small.GetAt(1), L"a");
  EXPECT_STREQ(small.GetAt(2), L"q");
  EXPECT_EQ(small.GetAt(3), nullptr);
  EXPECT_EQ(small.GetAt(-1), nullptr);

  // A lookup with optimize moves the hit to the head of its chain.
  EXPECT_EQ(small.Find(L"q", false), P(2));
  EXPECT_STREQ(small.GetAt(1), L"a");
  // The one-argument Find moves the hit to the head, so "q" now comes before "a".
  EXPECT_EQ(small.Find(L"q"), P(2));
  EXPECT_STREQ(small.GetAt(1), L"q");
  EXPECT_STREQ(small.GetAt(2), L"a");
  EXPECT_EQ(small.Find(L"A"), nullptr);  // case-sensitive

  // Set returns the value it replaced, or null when it adds the key. After this, "a", "b" and
  // "new" remain, which is why the size is 3 below.
  EXPECT_EQ(small.Set(L"q", P(5)), P(2));
  EXPECT_EQ(small.Set(L"new", P(6)), nullptr);
  EXPECT_EQ(small.Find(L"new"), P(6));
  EXPECT_TRUE(small.Remove(L"q"));
  EXPECT_FALSE(small.Remove(L"q"));
  EXPECT_EQ(small.Find(L"a"), P(1));
  EXPECT_EQ(small.GetSize(), 3);
  small.RemoveAll();
  EXPECT_EQ(small.GetSize(), 0);
  EXPECT_TRUE(small.Insert(L"a", P(1)));

  // With no buckets the map takes nothing. Set hands back the value it was given, and lookups and
  // removes find nothing.
  small.Resize(0);
  EXPECT_FALSE(small.Insert(L"a", P(1)));
  EXPECT_EQ(small.Set(L"a", P(4)), P(4));
  EXPECT_EQ(small.Find(L"a"), nullptr);
  EXPECT_FALSE(small.Remove(L"a"));
}

// Inserts 1000 decimal keys into a default-sized map and checks that GetAt over every index
// reaches each key. Removing the 500 odd keys must leave the even ones findable.
TEST(UiStringPtrMapTest, ManyKeysInTheLibrarysSize) {
  CUIStringPtrMap map;
  for (std::intptr_t i = 1; i <= 1000; ++i) ASSERT_TRUE(map.Insert(std::to_wstring(i).c_str(), P(i)));
  for (std::intptr_t i = 1; i <= 1000; ++i) ASSERT_EQ(map.Find(std::to_wstring(i).c_str()), P(i));
  std::vector<bool> seen(1001);
  for (int i = 0; i < map.GetSize(); ++i) seen[std::stoul(map.GetAt(i))] = true;
  for (int i = 1; i <= 1000; ++i) EXPECT_TRUE(seen[i]) << i;
  for (std::intptr_t i = 1; i <= 1000; i += 2) ASSERT_TRUE(map.Remove(std::to_wstring(i).c_str()));
  EXPECT_EQ(map.GetSize(), 500);
  EXPECT_EQ(map.Find(L"3"), nullptr);
  EXPECT_EQ(map.Find(L"4"), P(4));
}

// Join with an all-zero rectangle still pulls left and top to 0. Deflate(2,3) moves each side
// inward: 5+2, 6+3, 50−2 and 40−3 give 7, 9, 48 and 37. MoveToOrigin keeps the 41×28 size.
TEST(UiRectTest, GeometryOperations) {
  CUIRect r(10, 10, 20, 20);
  r.Join(os::RECT{0, 0, 0, 0});
  EXPECT_EQ((os::RECT{r.left, r.top, r.right, r.bottom}.right), 20);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  CUIRect d(5, 6, 50, 40);
  d.Deflate(2, 3);
  EXPECT_EQ(d.left, 7);
  EXPECT_EQ(d.top, 9);
  EXPECT_EQ(d.right, 48);
  EXPECT_EQ(d.bottom, 37);
  EXPECT_EQ(d.GetWidth(), 41);
  EXPECT_EQ(d.GetHeight(), 28);
  d.MoveToOrigin();
  EXPECT_EQ(d.left, 0);
  EXPECT_EQ(d.top, 0);
  EXPECT_EQ(d.right, 41);
  EXPECT_EQ(d.bottom, 28);
  d.Offset(-5, 5);
  EXPECT_EQ(d.left, -5);
  EXPECT_EQ(d.bottom, 33);
  const CUISize s(3, 4);
  EXPECT_EQ(s.cx, 3);
  EXPECT_EQ(CUISize(os::SIZE{7, 8}).cy, 8);
  // The wrappers must have the same size as the plain structs.
  static_assert(sizeof(CUIRect) == sizeof(os::RECT) && sizeof(CUISize) == sizeof(os::SIZE));
}

// A delegate over a plain function, as the tests need one.
class FunctionDelegate : public CDelegateBase {
 public:
  using Fn = bool (*)(void*);
  // Keeps the function as the delegate's target with a null object. Copy returns a new heap copy
  // of this delegate.
  explicit FunctionDelegate(Fn fn) : CDelegateBase(nullptr, reinterpret_cast<void*>(fn)) {}
  CDelegateBase* Copy() const override { return new FunctionDelegate(*this); }

 protected:
  // Casts the stored target back to the function type before calling it.
  bool Invoke(void* param) override { return reinterpret_cast<Fn>(GetFn())(param); }
};

// Appends the name, so the string records the calling order. The returned result decides whether
// the source goes on to the next delegate.
bool Record(void* param, const char* name, bool result) {
  static_cast<std::string*>(param)->append(name);
  return result;
}
bool First(void* p) { return Record(p, "1", true); }
bool Refuse(void* p) { return Record(p, "R", false); }
bool Last(void* p) { return Record(p, "3", true); }

// An empty source tests false, yet calling it returns true. Delegates over the same function count
// as equal and are kept once, so calling the source records "13". A delegate that returns false
// stops the call before "3" runs and makes the whole call false.
TEST(DelegateTest, EventSourceCallsInOrderAndStopsAtFalse) {
  CEventSource source;
  EXPECT_FALSE(static_cast<bool>(source));
  std::string calls;
  EXPECT_TRUE(source(&calls));
  source += FunctionDelegate(First);
  source += FunctionDelegate(First);  // equal: not added twice
  source += FunctionDelegate(Last);
  EXPECT_TRUE(static_cast<bool>(source));
  EXPECT_TRUE(source(&calls));
  EXPECT_EQ(calls, "13");

  CEventSource refusing;
  refusing += FunctionDelegate(Refuse);
  refusing += FunctionDelegate(Last);
  calls.clear();
  EXPECT_FALSE(refusing(&calls));
  EXPECT_EQ(calls, "R");
  EXPECT_TRUE(FunctionDelegate(First).Equals(FunctionDelegate(First)));
  EXPECT_FALSE(FunctionDelegate(First).Equals(FunctionDelegate(Last)));
}

}  // namespace
