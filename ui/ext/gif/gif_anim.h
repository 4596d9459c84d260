// Shows an animated image ("bkimage", usually a multi-frame GIF) stretched
// over the control, one frame per tick of control timer 100, each frame
// staying on screen for its own delay (10 hundredths give 100 ms, 0 gives
// 100 ms, 5 give 50 ms). The image loads at DoInit or at the first paint
// that meets the control; with "autoplay" (default) it starts playing then,
// with "autosize" the control takes the image's size. Hiding stops the
// animation and goes back to the first frame; showing plays again. A
// single frame is drawn and never animated. Takes no input: mouse and key
// events are dropped, not passed to the parent.
//
// Threads: UI thread only.
#pragma once
#include <memory>

#include "ui/core/control.h"
#include "ui/ext/gif/gif_image.h"

namespace DuiLib {

class CGifAnimUI : public CControlUI {
 public:
  static constexpr os::UINT kFrameTimer = 100;

  CGifAnimUI();
  ~CGifAnimUI() override;
  // Registered in the control factory under "CGifAnimUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override { return 0; }
  void SetVisible(bool visible = true) override;
  void DoInit() override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;

  // A new name stops the animation and drops the image; it loads at the
  // next paint.
  void SetBkImage(const wchar_t* name);
  const CUIString& GetBkImage() const { return image_name_; }
  void SetAutoPlay(bool on) { autoplay_ = on; }
  bool IsAutoPlay() const { return autoplay_; }
  void SetAutoSize(bool on) { autosize_ = on; }
  bool IsAutoSize() const { return autosize_; }
  void PlayGif();
  void StopGif();
  bool IsPlaying() const { return playing_; }
  std::size_t GetFrameCount() const { return image_ ? image_->FrameCount() : 0; }
  std::size_t GetCurrentFrame() const { return current_frame_; }

 private:
  void InitGifImage();
  void DeleteGif();
  void OnTimer(os::UINT id);
  void DrawFrame(os::HDC dc);

  std::unique_ptr<CGifImage> image_;
  std::size_t current_frame_ = 0;
  CUIString image_name_;
  bool autoplay_ = true;
  bool autosize_ = false;
  bool playing_ = false;
};

}  // namespace DuiLib
