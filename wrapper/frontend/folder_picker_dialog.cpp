#include "wrapper/frontend/folder_picker_dialog.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <vector>

#include "os/base/text.h"
#include "os/file/drives.h"
#include "os/file/file.h"
#include "os/file/path.h"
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
    L"<Window size=\"440,420\" caption=\"0,0,0,40\" roundcorner=\"4,4\">"
    L"<Font id=\"0\" name=\"微软雅黑\" size=\"16px\" />"
    L"<Font id=\"1\" name=\"微软雅黑\" size=\"14px\" />"
    L"<VerticalLayout bkcolor=\"#FFFFFFFF\" bordersize=\"1\" bordercolor=\"#FFD9D9D9\">"
    L"<Label name=\"title_label\" height=\"24\" padding=\"24,16,24,0\" textcolor=\"#FF262626\" font=\"0\" />"
    L"<VerticalLayout name=\"folder_list\" height=\"200\" padding=\"24,12,24,0\" inset=\"1,1,1,1\" "
    L"bkcolor=\"#FFFFFFFF\" bordersize=\"1\" bordercolor=\"#FFD9D9D9\" vscrollbar=\"true\" />"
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

// The drives a folder can be installed to (the machine's drives but the
// remote ones), as roots ("C:\\").
std::vector<std::wstring> LocalDriveRoots() {
  std::vector<std::wstring> roots;
  const os::DWORD drives = os::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(drives & (1u << i))) continue;
    const std::wstring root = fmt::format(L"{}:\\", static_cast<wchar_t>(L'A' + i));
    if (os::GetDriveTypeW(root) != os::DRIVE_REMOTE) roots.push_back(root);
  }
  return roots;
}

// The sub-folders of a folder by name, without case; hidden and system
// folders are left out, as the shell's picker does.
std::vector<std::wstring> SubFolders(const std::wstring& folder) {
  std::vector<std::wstring> names;
  os::WIN32_FIND_DATAW data;
  os::ScopedFindHandle find(os::FindFirstFileW(os::wpath::Join(folder, L"*"), &data));
  if (!find) return names;
  constexpr os::DWORD kSkipped = os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_SYSTEM;
  do {
    if (!(data.dwFileAttributes & os::FILE_ATTRIBUTE_DIRECTORY) || (data.dwFileAttributes & kSkipped)) continue;
    if (data.cFileName == L"." || data.cFileName == L"..") continue;
    names.push_back(data.cFileName);
  } while (os::FindNextFileW(find.get(), &data));
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return os::ToLowerW(a) < os::ToLowerW(b); });
  return names;
}

// The dialog: the folder list shows the drives, or the folder being looked
// at with ".." (up) first and its sub-folders; a click on an entry opens
// it and puts its path into the edit, which can also be typed into. OK
// takes the edit's text.
class PickerWindow final : public DuiLib::WindowImplBase {
 public:
  std::wstring path() const { return path_; }
  void SetTitleText(const std::wstring& title) {
    if (auto* label = dynamic_cast<DuiLib::CLabelUI*>(pm_.FindControl(L"title_label"))) label->SetText(title.c_str());
  }
  // The list of the drives.
  void ShowDrives() { Open(L""); }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"varorud_idarova_folder_picker"; }
  DuiLib::CUIString GetSkinFile() override { return kLayout; }
  void Notify(DuiLib::UiNotifyMessage& msg) override {
    if (msg.sType == L"click" && msg.pSender) {
      const DuiLib::CUIString& name = msg.pSender->GetName();
      if (name == L"up_item") {
        // A drive's root goes up to the drives.
        Open(folder_.size() <= 3 ? std::wstring() : os::wpath::Parent(folder_));
      } else if (name.GetLength() > 12 && std::wstring_view(name.GetData()).substr(0, 12) == L"folder_item_") {
        Open(folder_.empty() ? std::wstring(msg.pSender->GetText().GetData())
                             : os::wpath::Join(folder_, msg.pSender->GetText().GetData()));
      } else if (name == L"ok_btn") {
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
  // Lists a folder (the drives for an empty one) and, for a folder, puts
  // its path into the edit.
  void Open(const std::wstring& folder) {
    auto* list = dynamic_cast<DuiLib::CContainerUI*>(pm_.FindControl(L"folder_list"));
    if (!list) return;
    folder_ = folder;
    list->RemoveAll();
    const std::vector<std::wstring> entries = folder.empty() ? LocalDriveRoots() : SubFolders(folder);
    if (!folder.empty()) list->Add(Entry(L"up_item", L".."));
    for (std::size_t i = 0; i < entries.size(); ++i) list->Add(Entry(fmt::format(L"folder_item_{}", i), entries[i]));
    list->SetScrollPos(os::SIZE{0, 0});
    if (folder.empty()) return;
    if (auto* edit = dynamic_cast<DuiLib::CEditUI*>(pm_.FindControl(L"path_edit"))) edit->SetText(folder.c_str());
  }
  static DuiLib::CControlUI* Entry(const std::wstring& name, const std::wstring& text) {
    auto* entry = new DuiLib::CButtonUI;
    entry->SetName(name.c_str());
    entry->SetText(text.c_str());
    entry->SetAttribute(L"height", L"28");
    entry->SetAttribute(L"align", L"left");
    entry->SetAttribute(L"textpadding", L"10,0,10,0");
    entry->SetAttribute(L"textcolor", L"#FF262626");
    entry->SetAttribute(L"hotbkcolor", L"#FFE6F0FF");
    entry->SetAttribute(L"endellipsis", L"true");
    entry->SetAttribute(L"font", L"1");
    entry->SetAttribute(L"keyboard", L"false");  // the edit keeps the focus
    return entry;
  }

  std::wstring path_;
  std::wstring folder_;  // empty: the drives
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
  window.ShowDrives();
  window.CenterWindow();
  if (window.ShowModal() != kPicked) return std::nullopt;
  std::wstring path = Trimmed(window.path());
  if (path.empty()) return std::nullopt;
  return path;
}
