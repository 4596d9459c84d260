// The text control: a multi-line label whose marked-up links can be
// clicked ("link" with the link's index). The links are the ones the last
// marked-up drawing laid out; a plain drawing has none.
#pragma once
#include "ui/controls/label.h"

namespace DuiLib {

class CTextUI : public CLabelUI {
 public:
  static constexpr int kMaxLinks = 8;

  CTextUI();
  ~CTextUI() override;
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override;
  void DoEvent(UiEvent& event) override;
  os::SIZE EstimateSize(os::SIZE available) override;
  void PaintText(os::HDC dc) override;

  int link_count() const { return link_count_; }

 private:
  // The index of the link under the point, -1 for none.
  int LinkAt(os::POINT pt) const;

  int link_count_ = 0;
  os::RECT link_rects_[kMaxLinks]{};
  CUIString link_texts_[kMaxLinks];
  int hovered_link_ = -1;
};

}  // namespace DuiLib
