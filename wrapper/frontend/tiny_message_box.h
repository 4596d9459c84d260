// The installer's small modal message box (class
// "varorud_idarova_messagebox", skin "kelvar_install_messagebox.xml"): a
// title, a text, a confirm and a cancel button (either may be left out) and
// the support channel's link. Its parent is disabled while it is shown.
//
// Results: 1 confirm, 2 cancel, 8 the close button, 0 when the window was
// closed another way. A button is disabled right after its click, so a
// second click before the window goes does nothing.
//
// Without a window system (no back end: a program that shows no windows)
// the box logs its texts and answers 1 at once.
//
// Threads: the UI thread of the parent (or the main thread without one).
#pragma once
#include <string>

#include "common/data/feedback_config_fetcher.h"
#include "os/gui/types.h"

inline constexpr int kBoxConfirm = 1;
inline constexpr int kBoxCancel = 2;
inline constexpr int kBoxClose = 8;

int ShowTinyMessageBox(os::HWND parent, const std::string& card_id, const std::string& source_card_id,
                       const std::wstring& title, const std::wstring& content, const SupportGroupConfig& group_config,
                       const std::wstring& confirm_text, const std::wstring& cancel_text);
