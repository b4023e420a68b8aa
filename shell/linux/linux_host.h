// Mivo's window on Linux: a Chromium-family browser as an app window, driven over its DevTools
// pipe, every request on the internal origin answered from the asset store.
#pragma once

namespace mivo::shell {

// Runs until the window is closed; returns the exit status. Throws StartupError.
int runLinuxHost();

}  // namespace mivo::shell
