/*
 * Plays a CGifImage by drawing its current frame at each paint and stepping through frames with a
 * single control timer. OnTimer advances current_frame_, invalidates and re-arms the timer with
 * the new frame's delay, so playing_ holds whether that timer is set. The image loads lazily in
 * DoInit or DoPaint. Changing the name, hiding the control or destroying it stop the timer and put
 * the frame back to 0.
 */
#include "ui/ext/gif/gif_anim.h"

#include "os/gui/window/rects.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

CGifAnimUI::CGifAnimUI() = default;

CGifAnimUI::~CGifAnimUI() {
  DeleteGif();
  if (manager_) manager_->KillTimer(this, kFrameTimer);
}

CControlUI* CGifAnimUI::Create() { return new CGifAnimUI; }

const wchar_t* CGifAnimUI::GetClass() const { return L"GifAnimUI"; }

void* CGifAnimUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"GifAnim")) return this;
  return CControlUI::GetInterface(name);
}

void CGifAnimUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (IsAttributeName(name, L"bkimage")) {
    SetBkImage(value);
  } else if (IsAttributeName(name, L"autoplay")) {
    SetAutoPlay(IsTrueValue(value));
  } else if (IsAttributeName(name, L"autosize")) {
    SetAutoSize(IsTrueValue(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CGifAnimUI::SetBkImage(const wchar_t* name) {
  // A null name, or the same name again, keeps the image that is loaded.
  if (!name || image_name_ == name) return;
  image_name_ = name;
  StopGif();
  DeleteGif();
  Invalidate();
}

void CGifAnimUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  if (visible) {
    PlayGif();
  } else {
    StopGif();
  }
}

void CGifAnimUI::DoInit() { InitGifImage(); }

void CGifAnimUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER) OnTimer(static_cast<os::UINT>(event.wParam));
}

void CGifAnimUI::InitGifImage() {
  image_ = CGifImage::Load(image_name_.GetData());
  if (!image_) return;
  current_frame_ = 0;
  if (autosize_) {
    SetFixedWidth(image_->Width());
    SetFixedHeight(image_->Height());
  }
  if (autoplay_) PlayGif();
}

void CGifAnimUI::DeleteGif() {
  image_.reset();
  current_frame_ = 0;
}

void CGifAnimUI::PlayGif() {
  // Playing needs a loaded image with at least two frames, and a running timer is not set a second
  // time.
  if (playing_ || !image_ || image_->FrameCount() < 2) return;
  playing_ = SetTimer(kFrameTimer, static_cast<os::UINT>(image_->DelayMs(current_frame_)));
}

void CGifAnimUI::StopGif() {
  if (!playing_) return;
  KillTimer(kFrameTimer);
  current_frame_ = 0;
  Invalidate();
  playing_ = false;
}

void CGifAnimUI::OnTimer(os::UINT id) {
  if (id != kFrameTimer || !image_ || image_->FrameCount() == 0) return;
  // The timer is set again on each tick because each frame has its own delay: a frame of 5
  // hundredths gets 50 ms.
  KillTimer(kFrameTimer);
  Invalidate();
  // Frames wrap around: with 3 frames, frame 2 is followed by frame 0.
  current_frame_ = (current_frame_ + 1) % image_->FrameCount();
  playing_ = SetTimer(kFrameTimer, static_cast<os::UINT>(image_->DelayMs(current_frame_)));
}

bool CGifAnimUI::DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* /*stop*/) {
  os::RECT meet{};
  if (!os::IntersectRect(&meet, &paint, &pos_)) return true;
  // An image that failed to load is tried again at each paint.
  if (!image_) InitGifImage();
  DrawFrame(dc);
  return true;
}

// The frame on screen is the current one, for as long as its own delay.
void CGifAnimUI::DrawFrame(os::HDC dc) {
  if (!dc || !image_) return;
  const os::HBITMAP frame = image_->Frame(current_frame_);
  if (!frame) return;
  CRenderEngine::GdiplusDrawImage(dc, frame, pos_, {0, 0, image_->Width(), image_->Height()}, 255, 0);
}

}  // namespace DuiLib
