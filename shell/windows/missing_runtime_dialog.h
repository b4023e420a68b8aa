// The shell's one dialog: the WebView2 runtime is missing, and where to get it.
#pragma once

#include <windows.h>

namespace mivo::shell::windows {

// Returns when the user has closed the dialog.
void showMissingRuntimeDialog(HWND owner);

}  // namespace mivo::shell::windows
