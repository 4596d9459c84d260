// Places the children left to right: the vertical layout's rules with the
// axes exchanged. Each child gets the whole available height unless it has
// a fixed or maximum height; "childalign" moves the block only when no
// child shares the room, and a horizontal bar's range is not added to it.
//
// Threads: UI thread only.
#pragma once
#include "ui/layout/box_layout.h"

namespace DuiLib {

class CHorizontalLayoutUI : public CBoxLayoutUI {
 public:
  CHorizontalLayoutUI() : CBoxLayoutUI(false) {}
  // Registered in the control factory under "CHorizontalLayoutUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  void SetSepWidth(int width);
  int GetSepWidth() const;
};

}  // namespace DuiLib
