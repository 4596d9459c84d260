#include "wrapper/frontend/folder_picker_dialog.h"

#include "os/gui/backend/backend.h"
#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/controls/label.h"
#include "ui/window/window_impl_base.h"
#include "wrapper/frontend/install_ui.h"

namespace {

constexpr int kPicked = 1;

// The layout, kept with the dialog: the installer's skin holds only the
// layouts of its four windows.
constexpr wchar_t kLayout[] =
    L"<Window size=\"440,168\" caption=\"0,0,0,40\" roundcorner=\"4,4\">"
    L"<Font id=\"0\" name=\"微软雅黑\" size=\"16px\" />"
    L"<Font id=\"1\" name=\"微软雅黑\" size=\"14px\" />"
    L"<VerticalLayout bkcolor=\"#FFFFFFFF\" bordersize=\"1\" bordercolor=\"#FFD9D9D9\">"
    L"<Label name=\"title_label\" height=\"24\" padding=\"24,16,24,0\" textcolor=\"#FF262626\" font=\"0\" />"
    L"<Edit name=\"path_edit\" height=\"32\" padding=\"24,12,24,0\" textpadding=\"10,0,10,0\" textcolor=\"#FF000000\" "
    L"bkcolor=\"#FFF2F2F2\" nativebkcolor=\"#FFF2F2F2\" bordersize=\"1\" bordercolor=\"#FFD9D9D9\" font=\"1\" />"
    L"<HorizontalLayout height=\"36\" padding=\"0,20,0,0\">"
    L"<Control />"
    L"<Button name=\"cancel_btn\" width=\"96\" height=\"36\" text=\"取消\" textcolor=\"#FF242424\" "
    L"bkcolor=\"#FFF0F0F0\" "
    L"hotbkcolor=\"#FFE4E4E4\" borderround=\"6,6\" font=\"1\" />"
    L"<Button name=\"ok_btn\" width=\"96\" height=\"36\" padding=\"12,0,24,0\" text=\"确定\" textcolor=\"#FFFFFFFF\" "
    L"bkcolor=\"#FF1677FF\" hotbkcolor=\"#FF4096FF\" borderround=\"6,6\" font=\"1\" />"
    L"</HorizontalLayout>"
    L"</VerticalLayout>"
    L"</Window>";

class PickerWindow final : public DuiLib::WindowImplBase {
 public:
  std::wstring path() const { return path_; }
  void SetTitleText(const std::wstring& title) {
    if (auto* label = dynamic_cast<DuiLib::CLabelUI*>(pm_.FindControl(L"title_label"))) label->SetText(title.c_str());
  }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"varorud_idarova_folder_picker"; }
  DuiLib::CUIString GetSkinFile() override { return kLayout; }
  void Notify(DuiLib::UiNotifyMessage& msg) override {
    if (msg.sType == L"click" && msg.pSender) {
      if (msg.pSender->GetName() == L"ok_btn") {
        if (auto* edit = dynamic_cast<DuiLib::CEditUI*>(pm_.FindControl(L"path_edit")))
          path_ = edit->GetText().GetData();
        Close(kPicked);
      } else if (msg.pSender->GetName() == L"cancel_btn") {
        Close(0);
      }
    }
    WindowImplBase::Notify(msg);
  }

 private:
  std::wstring path_;
};

std::wstring Trimmed(std::wstring text) {
  const std::size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  const std::size_t last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::wstring> FolderPickerDialog::Pick(void* owner, const std::wstring& title, unsigned /*flags*/) {
  if (!os::gui::CurrentBackend()) return std::nullopt;
  PickerWindow window;
  constexpr os::DWORD kStyle =
      os::WS_POPUP | os::WS_CLIPSIBLINGS | os::WS_CLIPCHILDREN | os::WS_CAPTION | os::WS_SYSMENU;
  if (!window.Create(static_cast<os::HWND>(owner), ConfiguredDisplayName().c_str(), kStyle, 0)) return std::nullopt;
  window.SetTitleText(title.empty() ? std::wstring(L"选择安装位置") : title);
  window.CenterWindow();
  if (window.ShowModal() != kPicked) return std::nullopt;
  std::wstring path = Trimmed(window.path());
  if (path.empty()) return std::nullopt;
  return path;
}
