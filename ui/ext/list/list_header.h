// The column header of a list: a horizontal layout of header items placed
// above the list's body. Its columns keep their estimated widths, share
// what is left, or (with "scaleheader") take their "scale" percentage of
// the header's width less the list's vertical bar, so that the columns
// line up with the body's rows. The list copies the column rects into its
// ListInfo after each layout.
//
// Threads: UI thread only.
#pragma once
#include "ui/layout/horizontal_layout.h"

namespace DuiLib {

class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  // Registered in the control factory under "CListHeaderUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  // Height: the fixed height, else the tallest item's and at least the
  // default font's height + 6; width: the items' sum, at least available.
  os::SIZE EstimateSize(os::SIZE available) override;
  // A header has no separator line to draw.
  void DoPostPaint(os::HDC, const os::RECT&) override {}

  bool IsScaleHeader() const { return scale_header_; }
  void SetScaleHeader(bool scale) { scale_header_ = scale; }

 private:
  bool scale_header_ = false;
};

}  // namespace DuiLib
