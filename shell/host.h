// The platform's window with its webview: one small interface, one implementation per platform
// (shell/linux/, shell/windows/), chosen when the program is built.
#pragma once

namespace mivo::shell {

// Opens the window, serves every request on the internal origin from the asset store, shows the
// page and runs until the window is closed; returns the exit status. Throws StartupError when
// the window or its webview cannot be set up.
int runHost();

}  // namespace mivo::shell
