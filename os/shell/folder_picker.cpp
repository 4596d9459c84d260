#include "os/shell/folder_picker.h"

#include <atomic>

namespace os {
namespace {
std::atomic<FolderPicker*> g_picker{nullptr};
}  // namespace

void SetFolderPicker(FolderPicker* picker) { g_picker.store(picker); }

std::optional<std::wstring> BrowseForFolder(void* owner, const std::wstring& title, unsigned flags) {
  FolderPicker* picker = g_picker.load();
  if (!picker) return std::nullopt;
  std::optional<std::wstring> path = picker->Pick(owner, title, flags);
  if (path && path->empty()) return std::nullopt;  // no path for the item: as a cancel
  return path;
}

}  // namespace os
