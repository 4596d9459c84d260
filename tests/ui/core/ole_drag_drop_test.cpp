// The drag-and-drop objects: their answers as tables, reference counts
// (the sanitizer sees a double free or a leak), and the paint manager as
// a drop target without the shell's drag-image helper.
#include "ui/core/ole_drag_drop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/file/file_contents.h"
#include "os/file/host_path.h"
#include "os/gui/bridge/metafile.h"
#include "os/gui/headless/driver.h"
#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/window/window_api.h"
#include "os/shell/drop_files.h"
#include "tests/support/test_machine.h"
#include "ui/core/paint_manager.h"

namespace {

using namespace DuiLib;
using namespace DuiLib::ole;

// Only the format, medium type and aspect are set. The aspect defaults to content, which
// QueryGetData checks.
FORMATETC Format(CLIPFORMAT cf, std::uint32_t tymed, std::uint32_t aspect = DVASPECT_CONTENT) {
  FORMATETC f;
  f.cfFormat = cf;
  f.tymed = tymed;
  f.dwAspect = aspect;
  return f;
}

// A data object holding a 4x4 bitmap as CF_BITMAP on TYMED_GDI.
CIDataObject* BitmapObject() {
  // AddRef gives the caller the object's only reference, so one Release ends it. Passing true to
  // SetData makes the object own the bitmap, and the test never deletes it.
  auto* data = new CIDataObject(nullptr);
  data->AddRef();
  FORMATETC f = Format(CF_BITMAP, TYMED_GDI);
  STGMEDIUM m;
  m.tymed = TYMED_GDI;
  m.hBitmap = os::CreateCompatibleBitmap(nullptr, 4, 4);
  EXPECT_EQ(data->SetData(&f, &m, true), os::S_OK);  // taken over
  return data;
}

// A medium type the object does not hold is reported before a format mismatch. CF_TEXT on HGLOBAL
// gives DV_E_TYMED, while CF_TEXT on GDI gives DV_E_CLIPFORMAT. Extra medium bits are accepted as
// long as GDI is among them, but aspect 4 is refused.
TEST(OleDataObjectTest, QueryGetDataAnswers) {
  CIDataObject* data = BitmapObject();
  const struct {
    FORMATETC asked;
    HRESULT answer;
  } cases[] = {
      {Format(os::CF_TEXT, TYMED_HGLOBAL), DV_E_TYMED}, {Format(os::CF_TEXT, TYMED_GDI), DV_E_CLIPFORMAT},
      {Format(CF_BITMAP, TYMED_GDI), os::S_OK},         {Format(CF_BITMAP, TYMED_GDI | TYMED_HGLOBAL), os::S_OK},
      {Format(CF_BITMAP, TYMED_GDI, 4), DV_E_DVASPECT},
  };
  for (auto c : cases) EXPECT_EQ(data->QueryGetData(&c.asked), c.answer) << c.asked.cfFormat << "/" << c.asked.tymed;
  EXPECT_EQ(data->QueryGetData(nullptr), os::E_INVALIDARG);
  FORMATETC out;
  EXPECT_EQ(data->GetCanonicalFormatEtc(nullptr, &out), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(data->GetDataHere(&out, nullptr), os::E_NOTIMPL);
  EXPECT_EQ(data->DAdvise(nullptr, 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(data->DUnadvise(0), os::E_NOTIMPL);
  // The single reference from BitmapObject drops to 0 here.
  EXPECT_EQ(data->Release(), 0u);

  // An object with nothing stored answers DV_E_TYMED to a query and DV_E_FORMATETC to GetData.
  auto* empty = new CIDataObject(nullptr);
  empty->AddRef();
  FORMATETC any = Format(CF_BITMAP, TYMED_GDI);
  EXPECT_EQ(empty->QueryGetData(&any), DV_E_TYMED);
  STGMEDIUM m;
  EXPECT_EQ(empty->GetData(&any, &m), DV_E_FORMATETC);
  empty->Release();
}

// Each GetData hands out a fresh duplicate bitmap of the same size. The caller frees it with
// ReleaseStgMedium, and the stored bitmap survives for later requests.
TEST(OleDataObjectTest, GetDataHandsOutNewDuplicates) {
  CIDataObject* data = BitmapObject();
  FORMATETC f = Format(CF_BITMAP, TYMED_GDI);
  STGMEDIUM first;
  STGMEDIUM second;
  ASSERT_EQ(data->GetData(&f, &first), os::S_OK);
  ASSERT_EQ(data->GetData(&f, &second), os::S_OK);
  EXPECT_NE(first.hBitmap, nullptr);
  EXPECT_NE(first.hBitmap, second.hBitmap);
  os::BITMAP bm{};
  EXPECT_NE(os::GetObjectW(first.hBitmap, sizeof(bm), &bm), 0);
  EXPECT_EQ(bm.bmWidth, 4);
  ReleaseStgMedium(&first);
  ReleaseStgMedium(&second);
  EXPECT_EQ(data->GetData(&f, &first), os::S_OK);  // the stored one stays
  ReleaseStgMedium(&first);
  data->Release();
}

TEST(OleDataObjectTest, EnumeratorWalksSkipsAndClones) {
  CIDataObject* data = BitmapObject();
  FORMATETC text = Format(os::CF_TEXT, TYMED_HGLOBAL);
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = os::GlobalAlloc(os::GMEM_MOVEABLE, 8);
  // With false the object keeps its own copy, so the test frees its own medium right after.
  ASSERT_EQ(data->SetData(&text, &m, false), os::S_OK);  // a duplicate is stored
  ReleaseStgMedium(&m);

  // The pointer starts at 1 so the test can see that a refused request clears it.
  IEnumFORMATETC* none = reinterpret_cast<IEnumFORMATETC*>(1);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &none), os::E_NOTIMPL);
  EXPECT_EQ(none, nullptr);
  IEnumFORMATETC* e = nullptr;
  // The enumerator lists formats in the order they were set: the bitmap first, then the text.
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), os::S_OK);
  FORMATETC got;
  std::uint32_t fetched = 9;
  EXPECT_EQ(e->Next(1, &got, &fetched), os::S_OK);
  EXPECT_EQ(got.cfFormat, CF_BITMAP);
  EXPECT_EQ(e->Next(1, &got, &fetched), os::S_OK);
  EXPECT_EQ(got.cfFormat, os::CF_TEXT);
  EXPECT_EQ(e->Next(1, &got, &fetched), os::S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Reset(), os::S_OK);
  // Skip(2) from index 0 over two formats is refused and leaves the index at 0. That is why
  // Skip(1) then succeeds and the clone's next item is the text format at index 1.
  EXPECT_EQ(e->Skip(2), os::S_FALSE);
  EXPECT_EQ(e->Skip(1), os::S_OK);
  IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), os::S_OK);
  EXPECT_EQ(clone->Next(1, &got, nullptr), os::S_OK);  // the index came along
  EXPECT_EQ(got.cfFormat, os::CF_TEXT);
  FORMATETC two[2];
  // From index 1 only one of the two requested formats remains, so the call reports S_FALSE.
  EXPECT_EQ(e->Next(2, two, nullptr), os::S_FALSE);  // two without a count out
  e->Reset();
  // Asking for three from the start fetches both formats and reports the shortfall with S_FALSE.
  EXPECT_EQ(e->Next(3, two, &fetched), os::S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(e->Release(), 0u);
  data->Release();
}

// A new drop source has no references, so the first AddRef gives 1. A pressed escape cancels the
// drag. A button still down continues it, and releasing all buttons drops and marks the source
// dropped. QueryInterface adds a reference, which is why two Releases reach 0.
TEST(OleDropSourceTest, ContinueAnswersAndCounts) {
  auto* source = new CIDropSource;
  EXPECT_EQ(source->AddRef(), 1u);
  EXPECT_EQ(source->QueryContinueDrag(true, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->QueryContinueDrag(false, MK_RBUTTON), os::S_OK);
  EXPECT_FALSE(source->IsDropped());
  EXPECT_EQ(source->QueryContinueDrag(false, 0), DRAGDROP_S_DROP);
  EXPECT_TRUE(source->IsDropped());
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  void* as = nullptr;
  EXPECT_EQ(source->QueryInterface(IID_IDropSource, &as), os::S_OK);
  EXPECT_EQ(as, source);
  EXPECT_EQ(source->QueryInterface(IID_IDataObject, &as), os::E_NOINTERFACE);
  EXPECT_EQ(as, nullptr);
  EXPECT_EQ(source->Release(), 1u);
  EXPECT_EQ(source->Release(), 0u);  // freed once, here
}

// With no keys, move is preferred over link. Control chooses copy, and control with shift chooses
// link. Shift alone with only copy allowed gives none. ChooseDropEffect reports whether the chosen
// effect is not none.
TEST(OleDropTargetTest, EffectsFollowTheKeysAndTheAllowedSet) {
  CPaintManagerUI pm;  // the helper cannot be created: the target works without it
  pm.AddSupportedFormat(Format(CF_BITMAP, TYMED_GDI));
  CIDataObject* data = BitmapObject();
  const struct {
    std::uint32_t keys, allowed, effect;
  } cases[] = {
      {MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE},
      {0, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
      {0, DROPEFFECT_LINK, DROPEFFECT_LINK},
      {MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {MK_CONTROL | MK_SHIFT, DROPEFFECT_LINK | DROPEFFECT_COPY, DROPEFFECT_LINK},
      {0, DROPEFFECT_NONE, DROPEFFECT_NONE},
  };
  for (const auto& c : cases) {
    std::uint32_t effect = c.allowed;
    EXPECT_EQ(pm.DragEnter(data, c.keys, {}, &effect), os::S_OK);
    EXPECT_EQ(effect, c.effect) << c.keys << "/" << c.allowed;
    effect = c.allowed;
    EXPECT_EQ(pm.ChooseDropEffect(c.keys, &effect), c.effect != DROPEFFECT_NONE);
  }
  std::uint32_t effect = DROPEFFECT_COPY;
  // With no target window the drop still succeeds, but it reports no effect.
  EXPECT_EQ(pm.Drop(data, 0, {}, &effect), os::S_OK);  // no target window: the medium is released
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(pm.DragLeave(), os::S_OK);
  effect = DROPEFFECT_COPY;
  // After DragLeave, DragOver allows nothing until a new DragEnter.
  EXPECT_EQ(pm.DragOver(0, {}, &effect), os::S_OK);
  EXPECT_EQ(effect, DROPEFFECT_NONE);  // no drop allowed after leaving
  EXPECT_EQ(pm.DragEnter(nullptr, 0, {}, &effect), os::E_INVALIDARG);
  EXPECT_EQ(pm.Drop(nullptr, 0, {}, &effect), os::E_INVALIDARG);

  // A data object without an accepted format.
  auto* other = new CIDataObject(nullptr);
  other->AddRef();
  effect = DROPEFFECT_COPY;
  pm.DragEnter(other, 0, {}, &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  other->Release();
  data->Release();

  // Releasing the target to 0 does not free it (its owner does).
  EXPECT_EQ(pm.AddRef(), 1u);
  EXPECT_EQ(pm.Release(), 0u);
  void* as = nullptr;
  EXPECT_EQ(pm.QueryInterface(IID_IDropTarget, &as), os::S_OK);
  EXPECT_EQ(as, static_cast<IDropTarget*>(&pm));
  pm.Release();
}

TEST(OleDropTargetTest, NoComClassIsRegistered) {
  // The out pointer starts at 1 so the test can see that the failed creation sets it to null.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      os::CoCreateInstance(CLSID_DragDropHelper, nullptr, os::CLSCTX_INPROC_SERVER, IID_IDropTargetHelper, &object),
      os::REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
}

// The drop target's window: counts the left-button-ups and keeps the
// image of STM_SETIMAGE (answering the one it replaces).
int g_button_ups = 0;
os::HBITMAP g_image = nullptr;
// Counts each left-button-up and keeps the bitmap sent with STM_SETIMAGE. It returns the bitmap
// that was replaced and passes every other message to the default procedure.
os::LRESULT DropWindowProc(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  if (msg == os::WM_LBUTTONUP) ++g_button_ups;
  if (msg == 0x0172) {  // STM_SETIMAGE
    const os::HBITMAP old = g_image;
    g_image = reinterpret_cast<os::HBITMAP>(lParam);
    return reinterpret_cast<os::LRESULT>(old);
  }
  return os::DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Put32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A packed 1x1 24-bit DIB of the colour 0x112233 (rows padded to 4 bytes);
// `height` rows claimed.
std::string Dib(int height = 1) {
  // The 40-byte header holds the size, width 1, the claimed height and planes and bits together,
  // then six zero fields. It is followed by one 4-byte pixel row: three colour bytes and a pad.
  // Claiming 4 rows leaves three of them missing from the block.
  std::string d;
  Put32(d, 40);
  Put32(d, 1);
  Put32(d, static_cast<std::uint32_t>(height));
  Put32(d, 1 | 24 << 16);  // planes, bits
  for (int i = 0; i < 6; ++i) Put32(d, 0);
  d.append("\x33\x22\x11\x00", 4);
  return d;
}

// A DROPFILES block naming the files, UTF-16 or 8-bit; pFiles as given.
std::string DropFiles(const std::vector<std::wstring>& files, bool wide, std::uint32_t offset = 20) {
  // The 20-byte header holds the offset to the names, a point, a flag that stays 0 and the wide
  // flag. Each name is NUL-terminated, and one more NUL ends the list. An offset past the block
  // leaves the names out of reach.
  std::string d;
  Put32(d, offset);
  Put32(d, 0);
  Put32(d, 0);
  Put32(d, 0);
  Put32(d, wide ? 1 : 0);
  for (const std::wstring& f : files) d += wide ? os::WideToUtf16le(f, true) : os::WideToUtf8(f) + '\0';
  d += wide ? std::string(2, '\0') : std::string(1, '\0');
  return d;
}

// The bytes are copied into a movable global block, which is what the HGLOBAL media and
// DragQueryFileW expect.
os::HGLOBAL Block(const std::string& bytes) {
  os::HGLOBAL block = os::GlobalAlloc(os::GMEM_MOVEABLE, bytes.size());
  std::memcpy(os::GlobalLock(block), bytes.data(), bytes.size());
  os::GlobalUnlock(block);
  return block;
}

// The file list of a drop read as DragQueryFileW reads it: the count, each
// name's length, a copy cut to the buffer, and a list whose last name has
// no NUL before the block ends.
TEST(DropFilesTest, CountLengthsAndCopiesStayInsideTheBlock) {
  const std::vector<std::wstring> names = {L"C:\\a.bmp", L"D:\\folder\\longer name.png"};
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "UTF-16" : "8-bit");
    os::HGLOBAL block = Block(DropFiles(names, wide));
    // Index 0xFFFFFFFF asks for the count, and a null buffer asks for a name's length.
    EXPECT_EQ(os::DragQueryFileW(block, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(os::DragQueryFileW(block, 1, nullptr, 0), names[1].size());
    wchar_t buffer[64];
    EXPECT_EQ(os::DragQueryFileW(block, 1, buffer, 64), names[1].size());
    EXPECT_EQ(std::wstring(buffer), names[1]);
    // A 4-character buffer holds three characters and the NUL, and 3 is what is returned.
    EXPECT_EQ(os::DragQueryFileW(block, 0, buffer, 4), 3u);  // cut, with its NUL
    EXPECT_EQ(std::wstring(buffer), L"C:\\");
    EXPECT_EQ(os::DragQueryFileW(block, 2, buffer, 64), 0u);
    os::GlobalFree(block);
  }
  // The block ends inside the last name: that name ends with the block.
  std::string cut = DropFiles({L"C:\\a.bmp"}, true);
  // In UTF-16 the four bytes are the list's final 2-byte NUL and the name's own, so the name runs
  // to the end of the block.
  cut.resize(cut.size() - 4);  // the final NUL and the name's own
  os::HGLOBAL block = Block(cut);
  wchar_t buffer[64];
  EXPECT_EQ(os::DragQueryFileW(block, 0, buffer, 64), 8u);
  EXPECT_EQ(std::wstring(buffer), L"C:\\a.bmp");
  os::GlobalFree(block);
  EXPECT_EQ(os::DragQueryFileW(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
}

// Each drop sends the target window one left-button-up. A usable image also arrives through
// STM_SETIMAGE as a 1x1 bitmap of 0x112233. The first readable .bmp in a file list supplies the
// image.
TEST(OleDropTargetTest, DroppedDibsFilesAndMetafilesBecomeTheWindowsImage) {
  os::gui::HeadlessDriver driver;
  testing_support::TempDir dir;
  const std::wstring bmp = os::FromHostPath(dir.path() / "a.bmp");
  const std::wstring png = os::FromHostPath(dir.path() / "b.bmp");
  const std::string dib = Dib();
  std::string bmp_file = "BM";
  // The 14-byte file header gives "BM", the total size, a zero reserved field and the pixel offset
  // just past the 40-byte DIB header.
  Put32(bmp_file, static_cast<std::uint32_t>(14 + dib.size()));
  Put32(bmp_file, 0);
  Put32(bmp_file, 14 + 40);
  ASSERT_TRUE(os::WriteWholeFile(bmp, bmp_file + dib));
  // b.bmp holds bytes that are not a BMP, so a list that starts with it brings no image.
  ASSERT_TRUE(os::WriteWholeFile(png, "\x89PNG\r\n\x1a\n"));

  os::WNDCLASSW wc;
  wc.lpfnWndProc = DropWindowProc;
  wc.lpszClassName = L"UiDropTarget";
  os::RegisterClassW(&wc);
  const os::HWND target =
      os::CreateWindowExW(0, L"UiDropTarget", L"", os::WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  CPaintManagerUI pm;
  pm.SetTargetWnd(target);
  pm.AddSupportedFormat(Format(CF_DIB, TYMED_HGLOBAL));
  pm.AddSupportedFormat(Format(CF_HDROP, TYMED_HGLOBAL));

  const struct {
    const char* name;
    CLIPFORMAT format;
    std::string block;
    bool image;  // a 1x1 image of 0x112233 arrives
  } cases[] = {
      {"a DIB", CF_DIB, dib, true},
      {"a DIB whose rows the block does not hold", CF_DIB, Dib(4), false},
      {"a DIB without a header", CF_DIB, std::string(12, '\x7F'), false},
      {"a .bmp file, UTF-16 names", CF_HDROP, DropFiles({bmp, png}, true), true},
      {"a .bmp file, 8-bit names", CF_HDROP, DropFiles({bmp}, false), true},
      {"a first file that is no .bmp", CF_HDROP, DropFiles({png, bmp}, true), false},
      {"names beyond the block", CF_HDROP, DropFiles({bmp}, true, 4096), false},
      {"an empty list", CF_HDROP, DropFiles({}, true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_button_ups = 0;
    auto* data = new CIDataObject(nullptr);
    data->AddRef();
    FORMATETC f = Format(c.format, TYMED_HGLOBAL);
    STGMEDIUM m;
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = Block(c.block);
    ASSERT_EQ(data->SetData(&f, &m, true), os::S_OK);
    std::uint32_t effect = DROPEFFECT_COPY;
    ASSERT_EQ(pm.DragEnter(data, 0, {}, &effect), os::S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // The window's image survives from earlier cases, so each case checks for a change against
    // this one.
    const os::HBITMAP before = g_image;
    EXPECT_EQ(pm.Drop(data, 0, {}, &effect), os::S_OK);
    data->Release();
    EXPECT_EQ(g_button_ups, 1);
    if (!c.image) {
      EXPECT_EQ(g_image, before);
      continue;
    }
    ASSERT_NE(g_image, before);
    os::BITMAP bm{};
    ASSERT_TRUE(os::GetObjectW(g_image, sizeof(bm), &bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(*static_cast<const std::uint32_t*>(bm.bmBits) & 0xFFFFFF, 0x112233u);
  }

  // An enhanced metafile of a 4x3 block (recorded without a frame, so its
  // frame is what the drawing touched) is played at its frame's size; one
  // with nothing drawn brings no image.
  pm.AddSupportedFormat(Format(CF_ENHMETAFILE, TYMED_ENHMF));
  for (const bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "a metafile" : "an empty metafile");
    const os::HDC recording = os::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recording, nullptr);
    if (drawn) {
      const os::HBRUSH brush = os::CreateSolidBrush(os::RGB(0x11, 0x22, 0x33));
      const os::RECT block{5, 6, 9, 9};
      os::FillRect(recording, &block, brush);
      os::DeleteObject(brush);
    }
    auto* data = new CIDataObject(nullptr);
    data->AddRef();
    FORMATETC f = Format(CF_ENHMETAFILE, TYMED_ENHMF);
    STGMEDIUM m;
    m.tymed = TYMED_ENHMF;
    m.hEnhMetaFile = os::CloseEnhMetaFile(recording);
    ASSERT_NE(m.hEnhMetaFile, nullptr);
    ASSERT_EQ(data->SetData(&f, &m, true), os::S_OK);
    std::uint32_t effect = DROPEFFECT_COPY;
    pm.DragEnter(data, 0, {}, &effect);
    const os::HBITMAP before = g_image;
    EXPECT_EQ(pm.Drop(data, 0, {}, &effect), os::S_OK);
    data->Release();
    if (!drawn) {
      EXPECT_EQ(g_image, before);
      continue;
    }
    ASSERT_NE(g_image, before);
    os::BITMAP bm{};
    ASSERT_TRUE(os::GetObjectW(g_image, sizeof(bm), &bm));
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 3);
    const os::HDC dc = os::CreateCompatibleDC(nullptr);
    const os::HGDIOBJ old = os::SelectObject(dc, g_image);
    std::uint32_t pixel = 0;
    os::BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = 1;
    bmi.bmiHeader.biHeight = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const os::HBITMAP probe = os::CreateDIBSection(nullptr, &bmi, os::DIB_RGB_COLORS, &bits, nullptr, 0);
    const os::HDC probe_dc = os::CreateCompatibleDC(nullptr);
    const os::HGDIOBJ probe_old = os::SelectObject(probe_dc, probe);
    os::BitBlt(probe_dc, 0, 0, 1, 1, dc, 3, 2, os::SRCCOPY);
    pixel = *static_cast<std::uint32_t*>(bits);
    os::SelectObject(probe_dc, probe_old);
    os::DeleteDC(probe_dc);
    os::DeleteObject(probe);
    os::SelectObject(dc, old);
    os::DeleteDC(dc);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x112233u);
  }
  // The last image received is still owned by the test, so it is deleted here.
  os::DestroyWindow(target);
  os::DeleteObject(g_image);
  g_image = nullptr;
}

}  // namespace
