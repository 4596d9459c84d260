/*
 * Loads a skin archive into the UI library, from the program's own resource or from a file, and
 * shows one layout of it in a popup window. ParseAttributeChange turns text into AttributeChange
 * records, and LayoutWindow keeps them. When the base builds the layout, InitWindow applies each
 * record to the control of that name and notes the names it cannot find. A skin must be loaded
 * with UseEmbeddedSkin or UseSkinFile before Open, because the layout is read from the skin zip.
 */
#include "tools/skin_viewer/window/layout_window.h"

#include <fstream>
#include <iterator>

#include "os/base/text.h"
#include "os/kernel/resources.h"
#include "ui/core/control.h"

namespace skin_viewer {

bool ParseAttributeChange(const std::string& text, AttributeChange* out) {
  const std::size_t dot = text.find('.');
  const std::size_t equals = text.find('=');
  // Rejects an empty control name (a dot at 0), a missing dot or '=', and an empty attribute, but
  // allows an empty value. For "main_card.bkimage=x.png", dot is 9 and equals is 17, so the
  // attribute is the 7 characters from 10, "bkimage".
  if (dot == 0 || dot == std::string::npos || equals == std::string::npos || equals < dot + 2) return false;
  out->control = os::Utf8ToWide(text.substr(0, dot));
  out->attribute = os::Utf8ToWide(text.substr(dot + 1, equals - dot - 1));
  out->value = os::Utf8ToWide(text.substr(equals + 1));
  return true;
}

bool UseEmbeddedSkin() {
  const os::HRSRC found = os::FindResourceW(nullptr, os::MAKEINTRESOURCEW(102), L"ZIPRES");
  if (!found) return false;
  DuiLib::CPaintManagerUI::SetResourceZip(os::LockResource(os::LoadResource(nullptr, found)),
                                          os::SizeofResource(nullptr, found));
  return DuiLib::CPaintManagerUI::GetResourceZipHandle() != nullptr;
}

bool UseSkinFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened leaves failbit without eofbit, while reading to the end sets
  // both, which is accepted.
  if (!in.good() && !in.eof()) {
    *error = "cannot read " + path;
    return false;
  }
  if (bytes.empty()) {
    *error = "no skin archive at " + path;
    return false;
  }
  DuiLib::CPaintManagerUI::SetResourceZip(bytes.data(), bytes.size());
  if (!DuiLib::CPaintManagerUI::GetResourceZipHandle()) {
    *error = path + " is not a zip archive";
    return false;
  }
  return true;
}

LayoutWindow::LayoutWindow(std::wstring layout, std::vector<AttributeChange> changes, os::SIZE client)
    : layout_(std::move(layout)), changes_(std::move(changes)), client_(client) {}

os::HWND LayoutWindow::Open() {
  if (!Create(nullptr, layout_.c_str(), os::WS_POPUP, 0)) return nullptr;
  // Only positive sides resize; otherwise the layout's own size stands.
  if (client_.cx > 0 && client_.cy > 0) ResizeClient(client_.cx, client_.cy);
  CenterWindow();
  ShowWindow(true, true);
  return GetHWND();
}

void LayoutWindow::InitWindow() {
  for (const AttributeChange& change : changes_) {
    if (DuiLib::CControlUI* control = pm_.FindControl(change.control.c_str())) {
      control->SetAttribute(change.attribute.c_str(), change.value.c_str());
    } else {
      // A missing name is listed once per change that names it.
      missing_.push_back(change.control);
    }
  }
}

}  // namespace skin_viewer
