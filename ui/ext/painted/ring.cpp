/*
 * Spins a label's background image. The first paint loads the image and starts the turn timer, and
 * each tick adds 36 degrees. Every paint draws the whole image stretched into the control and
 * rotated about its centre. Setting a new image frees the loaded one, so the next paint loads it
 * afresh.
 */
#include "ui/ext/painted/ring.h"

#include <cstring>

#include "os/gui/raster/alpha_ops.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

CRingUI::CRingUI() = default;

CRingUI::~CRingUI() {
  if (manager_) manager_->KillTimer(this, kTurnTimer);
  DeleteImage();
}

CControlUI* CRingUI::Create() { return new CRingUI; }

const wchar_t* CRingUI::GetClass() const { return L"RingUI"; }

void* CRingUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Ring") == 0) return static_cast<CRingUI*>(this);
  return CLabelUI::GetInterface(name);
}

void CRingUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // Routed to this class's SetBkImage so the loaded image is dropped as well.
  if (name && std::wcscmp(name, L"bkimage") == 0) {
    SetBkImage(value);
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CRingUI::SetBkImage(const wchar_t* image) {
  // A null or unchanged name keeps the loaded image and its turn.
  if (!image || bk_image_ == image) return;
  CControlUI::SetBkImage(image);
  DeleteImage();
  Invalidate();
}

void CRingUI::DeleteImage() {
  CRenderEngine::FreeImage(image_);
  image_ = nullptr;
}

void CRingUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kTurnTimer) {
    // At 360 the angle wraps: 360 is above 359, so the next is 0 + 36 = 36.
    angle_ = static_cast<float>(static_cast<double>(angle_ > 359 ? 0 : angle_) + 36);
    NeedParentUpdate();
    return;
  }
  CLabelUI::DoEvent(event);
}

void CRingUI::InitImage() {
  image_ = CRenderEngine::LoadImage(bk_image_.GetData());
  if (image_ && manager_) manager_->SetTimer(this, kTurnTimer, kTurnPeriod);
}

void CRingUI::PaintBkImage(os::HDC dc) {
  if (!image_) InitImage();
  // A failed load draws nothing and is tried again at the next paint.
  if (!image_) return;
  const int w = pos_.right - pos_.left;
  const int h = pos_.bottom - pos_.top;
  os::gdi::ImageDraw draw;
  draw.dest = {static_cast<double>(pos_.left), static_cast<double>(pos_.top), static_cast<double>(w),
               static_cast<double>(h)};
  draw.source = {0, 0, image_->nX, image_->nY};
  draw.rotation = angle_;
  draw.pivot_x = pos_.left + w / 2;
  draw.pivot_y = pos_.top + h / 2;
  os::gdi::DrawImageAlpha(dc, image_->hBitmap, draw);
}

}  // namespace DuiLib
