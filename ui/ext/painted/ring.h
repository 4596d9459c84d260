// A label whose background image turns about the control's centre by 36
// degrees every 100 ms (control timer 100, started by the first paint that
// finds the image): 36, 72, ..., 360, then 36 again.
//
// Threads: UI thread only.
#pragma once
#include "ui/controls/label.h"
#include "ui/render/resource_tables.h"

namespace DuiLib {

class CRingUI : public CLabelUI {
 public:
  static constexpr os::UINT kTurnTimer = 100;
  static constexpr os::UINT kTurnPeriod = 100;

  CRingUI();
  ~CRingUI() override;
  // Registered in the control factory under "CRingUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintBkImage(os::HDC dc) override;

  // A new image replaces the loaded one at the next paint.
  void SetBkImage(const wchar_t* image);
  float GetAngle() const { return angle_; }
  bool HasImage() const { return image_ != nullptr; }

 private:
  void InitImage();
  void DeleteImage();

  float angle_ = 0;
  ImageInfo* image_ = nullptr;  // owned
};

}  // namespace DuiLib
