// Stacks the children top to bottom. Children with a fixed (estimated)
// height keep it; the others share what is left, the last of them taking
// the remainder of the integer division. Float children are placed apart.
// "childvalign" moves the block only when no child shares the room.
//
// Threads: UI thread only.
#pragma once
#include "ui/layout/box_layout.h"

namespace DuiLib {

class CVerticalLayoutUI : public CBoxLayoutUI {
 public:
  CVerticalLayoutUI() : CBoxLayoutUI(true) {}
  // Registered in the control factory under "CVerticalLayoutUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  void SetSepHeight(int height);
  int GetSepHeight() const;
};

}  // namespace DuiLib
