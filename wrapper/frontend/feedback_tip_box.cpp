/*
 * Shows the feedback box modally and reports its exposure and clicks. ShowFeedbackTipBox reports
 * the card as shown, runs the box until one of its buttons or another close ends it, then reports
 * it as left and returns the box's close code. The box looks up its controls once the skin is
 * attached, and Notify maps each button click to a close code, an action and a click event.
 */
#include "wrapper/frontend/feedback_tip_box.h"

#include "os/base/text.h"
#include "os/gui/backend/backend.h"
#include "platform/logger.h"
#include "tool/feedback/feedback_actions.h"
#include "ui/controls/button.h"
#include "ui/controls/option.h"
#include "ui/window/window_impl_base.h"
#include "wrapper/frontend/card_events.h"
#include "wrapper/frontend/install_ui.h"
#include "wrapper/frontend/tiny_message_box.h"

namespace {

class FeedbackTipBox final : public DuiLib::WindowImplBase {
 public:
  FeedbackTipBox(std::string source_card_id, SupportGroupConfig group)
      : source_card_id_(std::move(source_card_id)), group_(std::move(group)) {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"varorud_idarova_feedback_box"; }
  DuiLib::CUIString GetSkinFile() override { return L"kelvar_install_feedback_box.xml"; }
  void InitWindow() override {
    // A control missing from the skin stays null; Notify checks that pSender is non-null first, so
    // a null pointer here never matches.
    close_btn_ = dynamic_cast<DuiLib::CButtonUI*>(pm_.FindControl(L"close_btn"));
    joinkx_btn_ = dynamic_cast<DuiLib::CButtonUI*>(pm_.FindControl(L"joinkx_btn"));
    forum_btn_ = dynamic_cast<DuiLib::CButtonUI*>(pm_.FindControl(L"forum_btn"));
    diagnosis_option_ = dynamic_cast<DuiLib::COptionUI*>(pm_.FindControl(L"diagnosis_option"));
  }
  void Notify(DuiLib::UiNotifyMessage& msg) override {
    if (msg.sType == L"click" && msg.pSender) {
      // Read once, so the same value goes to both the action and the click event's setup.
      const bool diagnosis = diagnosis_option_ && diagnosis_option_->IsSelected();
      if (msg.pSender == close_btn_) {
        Close(kBoxClose);
        ReportDialogClick(kCard, source_card_id_, "close_btn");
      } else if (msg.pSender == joinkx_btn_) {
        Close(kBoxConfirm);
        OpenLinkWithDiagnosis(group_.join_link, diagnosis);
        ReportDialogClick(kCard, source_card_id_, "joinkx_btn", {{"setup", SetupValue(diagnosis)}});
      } else if (msg.pSender == forum_btn_) {
        Close(kBoxCancel);
        OpenFeedbackPage(diagnosis);
        ReportDialogClick(kCard, source_card_id_, "forum_btn", {{"setup", SetupValue(diagnosis)}});
      }
    }
    // Every message, handled here or not, still reaches the base class, so its caption buttons
    // keep working.
    WindowImplBase::Notify(msg);
  }

 private:
  static constexpr char kCard[] = "install_feedback_tip_card";
  std::string source_card_id_;
  SupportGroupConfig group_;
  DuiLib::CButtonUI* close_btn_ = nullptr;
  DuiLib::CButtonUI* joinkx_btn_ = nullptr;
  DuiLib::CButtonUI* forum_btn_ = nullptr;
  DuiLib::COptionUI* diagnosis_option_ = nullptr;
};

}  // namespace

int ShowFeedbackTipBox(os::HWND parent, const std::string& source_card_id, const SupportGroupConfig& group_config) {
  KLOG("[feedback box] from: {}", source_card_id);
  // Without a window system no exposure is reported, and the answer is the close button's code.
  if (!os::gui::CurrentBackend()) return kBoxClose;
  ReportDialogCardExposure(true, "install_feedback_tip_card", source_card_id);
  FeedbackTipBox box(source_card_id, group_config);
  constexpr os::DWORD kStyle =
      os::WS_POPUP | os::WS_VISIBLE | os::WS_CLIPSIBLINGS | os::WS_CLIPCHILDREN | os::WS_CAPTION | os::WS_SYSMENU;
  if (!box.Create(parent, ConfiguredDisplayName().c_str(), kStyle, 0x100 /* WS_EX_WINDOWEDGE */)) return 0;
  box.CenterWindow();
  const int result = static_cast<int>(box.ShowModal());
  // Reported only after the modal loop returns, whichever way the box was closed.
  ReportDialogCardExposure(false, "install_feedback_tip_card", source_card_id);
  return result;
}
