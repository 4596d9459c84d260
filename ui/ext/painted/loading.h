// A busy indicator: spokes in a circle between an inner and an outer
// radius, the one at the current index in the full colour and the ones
// after it (growing angles) at growing alpha; control timer 100 moves the
// index on by one every "time" milliseconds from Init until the control
// goes ("time" 0 keeps it still).
//
// The spoke tables are built at Init for the spoke count of that moment
// (at most kMaxSpokes); drawing and the timer go by the tables, so a count
// of 0 or below, or one changed after Init, neither divides by zero nor
// reads past them.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/core/control.h"

namespace DuiLib {

class CLoadingUI : public CControlUI {
 public:
  static constexpr os::UINT kSpinTimer = 100;
  static constexpr int kMaxSpokes = 360;

  CLoadingUI();
  ~CLoadingUI() override;
  // Registered in the control factory under "CLoadingUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void Init() override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintBkImage(os::HDC dc) override;

  void StartTimer();
  void StopTimer();
  bool IsStopped() const { return stopped_; }
  int GetSpokeCount() const { return spokes_; }
  int GetCurrentIndex() const { return index_; }
  std::uint32_t GetColor() const { return colour_; }
  int GetTime() const { return period_; }
  const std::vector<double>& GetAngles() const { return angles_; }
  const std::vector<std::uint32_t>& GetColours() const { return colours_; }

 private:
  int style_ = 0;
  int period_ = 100;
  bool stopped_ = true;
  int spokes_ = 10;
  int thickness_ = 4;
  int index_ = 0;
  int outer_radius_ = 10;
  int inner_radius_ = 8;
  std::uint32_t colour_ = 0xFF000000;
  std::vector<double> angles_;
  std::vector<std::uint32_t> colours_;
};

}  // namespace DuiLib
