#include "wrapper/frontend/tiny_message_box.h"

#include "os/base/text.h"
#include "platform/logger.h"

int ShowTinyMessageBox(WindowHandle /*parent*/, const std::string& card_id, const std::string& source_card_id,
                       const std::wstring& title, const std::wstring& text, const SupportGroupConfig& group_config,
                       const std::wstring& confirm_text, const std::wstring& cancel_text) {
  KLOG(
      "[message box] card: {}, from: {}, title: {}, text: {}, buttons: [{}] [{}], group: {}; no window system, "
      "answered with the first button",
      card_id, source_card_id, os::WideToUtf8(title), os::WideToUtf8(text), os::WideToUtf8(confirm_text),
      os::WideToUtf8(cancel_text), group_config.group_number);
  return 1;
}
