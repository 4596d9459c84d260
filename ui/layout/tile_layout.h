// Places the children in a grid of equal columns, row by row; each row is
// as high as its tallest tile, each tile centred in its cell. The column
// count comes from the item width when one is set ("itemsize"), else from
// "columns".
//
// Threads: UI thread only.
#pragma once
#include "ui/layout/container.h"

namespace DuiLib {

class CTileLayoutUI : public CContainerUI {
 public:
  // Registered in the control factory under "CTileLayoutUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  os::SIZE GetItemSize() const;
  void SetItemSize(os::SIZE size);
  int GetColumns() const { return columns_; }
  // Only a positive count is stored.
  void SetColumns(int columns);

 private:
  os::SIZE item_size_{};
  int columns_ = 1;
};

}  // namespace DuiLib
