/*
 * Defines a modal message box window and the one function that shows it. ShowTinyMessageBox logs
 * the texts, reports the card as shown, creates the window, fills and centres it, then blocks in
 * ShowModal until a click closes it, and finally reports the card as hidden. Fill must come after
 * Create, because InitWindow looks up the controls, and Fill checks each one for null. Notify maps
 * each closing button to its result code and reports the click by the control's name.
 */
#include "wrapper/frontend/tiny_message_box.h"

#include "os/base/text.h"
#include "os/gui/backend/backend.h"
#include "platform/logger.h"
#include "tool/feedback/feedback_actions.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"
#include "ui/window/window_impl_base.h"
#include "wrapper/frontend/card_events.h"
#include "wrapper/frontend/install_ui.h"

namespace {

class TinyMessageBox final : public DuiLib::WindowImplBase {
 public:
  TinyMessageBox(std::string card_id, std::string source_card_id, SupportGroupConfig group)
      : card_id_(std::move(card_id)), source_card_id_(std::move(source_card_id)), group_(std::move(group)) {}

  // An empty confirm or cancel text hides that button rather than showing a blank one; if both are
  // empty, neither button shows.
  void Fill(const std::wstring& title, const std::wstring& content, const std::wstring& confirm,
            const std::wstring& cancel) {
    if (title_label_) title_label_->SetText(title.c_str());
    if (content_label_) content_label_->SetText(content.c_str());
    if (confirm_btn_) {
      if (confirm.empty()) {
        confirm_btn_->SetVisible(false);
      } else {
        confirm_btn_->SetText(confirm.c_str());
      }
    }
    if (cancel_btn_) {
      if (cancel.empty()) {
        cancel_btn_->SetVisible(false);
        // This runs only when cancel is hidden, so the lone confirm button is shifted by its left
        // padding.
        if (confirm_btn_) confirm_btn_->SetPadding(os::RECT{130, 0, 0, 0});  // centred alone
      } else {
        cancel_btn_->SetText(cancel.c_str());
      }
    }
  }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"varorud_idarova_messagebox"; }
  DuiLib::CUIString GetSkinFile() override { return L"kelvar_install_messagebox.xml"; }
  void InitWindow() override {
    // dynamic_cast gives null when a name is missing or has another control type, and the other
    // members tolerate that null.
    auto find = [this](const wchar_t* name) { return pm_.FindControl(name); };
    close_btn_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"close_btn"));
    confirm_btn_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"confirm_btn"));
    cancel_btn_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"cancel_btn"));
    title_label_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"title_label"));
    content_label_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"content_label"));
    feedback_icon_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"feedback_icon"));
    feedback_label_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"feedback_label"));
  }
  void Notify(DuiLib::UiNotifyMessage& msg) override {
    if (msg.sType == L"click" && msg.pSender) {
      DuiLib::CControlUI* sender = msg.pSender;
      if (sender == close_btn_ || sender == confirm_btn_ || sender == cancel_btn_) {
        // Close ends ShowModal with this code: close_btn 8, confirm_btn 1, cancel_btn 2.
        Close(sender == close_btn_ ? kBoxClose : sender == confirm_btn_ ? kBoxConfirm : kBoxCancel);
        ReportDialogClick(card_id_, source_card_id_, os::WideToUtf8(sender->GetName().GetData()));
        // Disabling the sender makes a second click before the window goes do nothing.
        sender->SetEnabled(false);
      } else if (sender == feedback_icon_ || sender == feedback_label_) {
        OpenLinkWithDiagnosis(group_.join_link, true);
        ReportDialogClick(card_id_, source_card_id_, os::WideToUtf8(sender->GetName().GetData()));
      }
    }
    // Every message, handled here or not, still reaches the base class.
    WindowImplBase::Notify(msg);
  }

 private:
  std::string card_id_;
  std::string source_card_id_;
  SupportGroupConfig group_;
  DuiLib::CButtonUI* close_btn_ = nullptr;
  DuiLib::CButtonUI* confirm_btn_ = nullptr;
  DuiLib::CButtonUI* cancel_btn_ = nullptr;
  DuiLib::CLabelUI* title_label_ = nullptr;
  DuiLib::CLabelUI* content_label_ = nullptr;
  DuiLib::CButtonUI* feedback_icon_ = nullptr;
  DuiLib::CButtonUI* feedback_label_ = nullptr;
};

}  // namespace

int ShowTinyMessageBox(os::HWND parent, const std::string& card_id, const std::string& source_card_id,
                       const std::wstring& title, const std::wstring& content, const SupportGroupConfig& group_config,
                       const std::wstring& confirm_text, const std::wstring& cancel_text) {
  KLOG("[message box] card: {}, from: {}, title: {}, text: {}", card_id, source_card_id, os::WideToUtf8(title),
       os::WideToUtf8(content));
  // With no back end there are no exposure reports and no window, just the confirm code.
  if (!os::gui::CurrentBackend()) {
    KLOG("[message box] no window system: answered with the first button");
    return kBoxConfirm;
  }
  ReportDialogCardExposure(true, card_id, source_card_id);
  TinyMessageBox box(card_id, source_card_id, group_config);
  constexpr os::DWORD kStyle =
      os::WS_POPUP | os::WS_VISIBLE | os::WS_CLIPSIBLINGS | os::WS_CLIPCHILDREN | os::WS_CAPTION | os::WS_SYSMENU;
  constexpr os::DWORD kExStyle = 0x100;  // WS_EX_WINDOWEDGE
  // A failed Create returns 0, the same code as a window closed some other way.
  if (!box.Create(parent, ConfiguredDisplayName().c_str(), kStyle, kExStyle)) return 0;
  box.Fill(title, content, confirm_text, cancel_text);
  box.CenterWindow();
  // This blocks until Close, so its result is the code Notify passed to Close.
  const int result = static_cast<int>(box.ShowModal());
  KLOG("[message box] card: {}, result: {}", card_id, result);
  ReportDialogCardExposure(false, card_id, source_card_id);
  return result;
}
