// The feedback box (class "varorud_idarova_feedback_box", skin
// "kelvar_install_feedback_box.xml"): join the support channel (1) or go to
// the forum (2), each optionally with the diagnosis information; 8 for the
// close button, 0 when the window was closed another way. Modal over its
// parent. Without a window system it logs and answers 8 at once.
//
// Threads: the parent's UI thread.
#pragma once
#include <string>

#include "common/data/feedback_config_fetcher.h"
#include "os/gui/types.h"

int ShowFeedbackTipBox(os::HWND parent, const std::string& source_card_id, const SupportGroupConfig& group_config);
