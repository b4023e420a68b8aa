// The platform's window with its webview: one small interface, one implementation per platform
// (shell/linux/, shell/windows/), chosen when the program is built.
#pragma once

#include <string>

namespace mivo::shell {

// Opens the window, serves every request on the internal origin from the asset store, shows the
// page and runs until the window is closed; returns 0. Throws StartupError when the window or its
// webview cannot be set up, and RunFailure when the browser ends, or the run fails otherwise,
// once the page is shown.
int runHost();

// Shows the user a failure that ends Mivo, in the words of the line shell/main.cpp writes on
// stderr: where no console shows that stream, as for a Windows program of the graphical subsystem,
// it is the only word the user gets.
void showFatalFailure(const std::string& message);

}  // namespace mivo::shell
