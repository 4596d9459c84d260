// The window's state to the platform's SDK process: message 80005 to client
// 20001 ("start_install" with the window handle, "end_install",
// "cancel_install"), sent on the elevated and then on the normal channel;
// a failed send is only logged. Any thread.
#pragma once
#include <string>

#include "os/gui/types.h"

void SendInstallerState(const std::string& state, os::HWND hwnd = nullptr);
