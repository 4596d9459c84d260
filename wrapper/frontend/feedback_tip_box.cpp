#include "wrapper/frontend/feedback_tip_box.h"

#include "os/gui/backend/backend.h"
#include "platform/logger.h"
#include "tool/feedback/feedback_actions.h"
#include "ui/controls/button.h"
#include "ui/controls/option.h"
#include "ui/window/window_impl_base.h"
#include "wrapper/frontend/install_ui.h"
#include "wrapper/frontend/tiny_message_box.h"

namespace {

class FeedbackTipBox final : public DuiLib::WindowImplBase {
 public:
  explicit FeedbackTipBox(SupportGroupConfig group) : group_(std::move(group)) {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"varorud_idarova_feedback_box"; }
  DuiLib::CUIString GetSkinFile() override { return L"kelvar_install_feedback_box.xml"; }
  void InitWindow() override {
    close_btn_ = dynamic_cast<DuiLib::CButtonUI*>(pm_.FindControl(L"close_btn"));
    joinkx_btn_ = dynamic_cast<DuiLib::CButtonUI*>(pm_.FindControl(L"joinkx_btn"));
    forum_btn_ = dynamic_cast<DuiLib::CButtonUI*>(pm_.FindControl(L"forum_btn"));
    diagnosis_option_ = dynamic_cast<DuiLib::COptionUI*>(pm_.FindControl(L"diagnosis_option"));
  }
  void Notify(DuiLib::UiNotifyMessage& msg) override {
    if (msg.sType == L"click" && msg.pSender) {
      const bool diagnosis = diagnosis_option_ && diagnosis_option_->IsSelected();
      if (msg.pSender == close_btn_) {
        Close(kBoxClose);
      } else if (msg.pSender == joinkx_btn_) {
        Close(kBoxConfirm);
        OpenLinkWithDiagnosis(group_.join_link, diagnosis);
      } else if (msg.pSender == forum_btn_) {
        Close(kBoxCancel);
        OpenFeedbackPage(diagnosis);
      }
    }
    WindowImplBase::Notify(msg);
  }

 private:
  SupportGroupConfig group_;
  DuiLib::CButtonUI* close_btn_ = nullptr;
  DuiLib::CButtonUI* joinkx_btn_ = nullptr;
  DuiLib::CButtonUI* forum_btn_ = nullptr;
  DuiLib::COptionUI* diagnosis_option_ = nullptr;
};

}  // namespace

int ShowFeedbackTipBox(os::HWND parent, const std::string& source_card_id, const SupportGroupConfig& group_config) {
  KLOG("[feedback box] from: {}", source_card_id);
  if (!os::gui::CurrentBackend()) return kBoxClose;
  FeedbackTipBox box(group_config);
  constexpr os::DWORD kStyle =
      os::WS_POPUP | os::WS_VISIBLE | os::WS_CLIPSIBLINGS | os::WS_CLIPCHILDREN | os::WS_CAPTION | os::WS_SYSMENU;
  if (!box.Create(parent, ConfiguredDisplayName().c_str(), kStyle, 0x100 /* WS_EX_WINDOWEDGE */)) return 0;
  box.CenterWindow();
  return static_cast<int>(box.ShowModal());
}
