// Answers a driver's questions about the controls of a skinned window, for
// programs driven from outside (the remote headless back end's "ask"):
//
//   control <hwnd> <name>
//     -> "<left> <top> <right> <bottom> <visible> <enabled> <selected> <value> <bkimage> <text>"
//        the control's rect in screen coordinates; visible and enabled 0 or 1
//        (visible: the control and every ancestor); selected -1 for a control
//        that is not an option; value -1 for one that is not a progress bar;
//        bkimage "-" when empty (blanks as "_"); the text last (it may hold blanks)
//     -> "none" when the window is not a skinned window or has no such control
//   set <hwnd> <name> <attribute> <value>
//     -> "done" after the control's SetAttribute (the value may hold blanks),
//        "none" as above; the screenshots use it to show a card at a chosen
//        progress value
//
// hwnd is hexadecimal, as the back end lists windows. UI thread.
#pragma once
#include <string>

namespace DuiLib {

std::string AnswerControlQuestion(const std::string& question);

}  // namespace DuiLib
