// The small message box. Without a window system it logs its title and text
// and returns at once, as if its first button had been clicked.
#pragma once
#include <string>

#include "wrapper/frontend/install_window.h"

// The support group shown in the message and feedback boxes; the built-in
// defaults until a fetched configuration replaces them.
struct SupportGroupConfig {
  std::string group_number = "100200300";
  std::string join_link = "http://chat.kelvars.example/group/join?token=kx0001&group=100200300";
};

// Returns 1 (the first button).
int ShowTinyMessageBox(WindowHandle parent, const std::string& card_id, const std::string& source_card_id,
                       const std::wstring& title, const std::wstring& text, const SupportGroupConfig& group_config,
                       const std::wstring& confirm_text, const std::wstring& cancel_text);
