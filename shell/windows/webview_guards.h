// What the page may do in its webview: the internal origin gets the microphone and MIDI without
// a prompt; a new window or a navigation away from the origin goes to the default browser, so
// the window always shows the page and no second webview is ever opened.
#pragma once

#include <windows.h>

#include <functional>

#include "shell/windows/webview2_interfaces.h"

namespace mivo::shell::windows {

// Runs a task on the window's thread once the current runtime event has returned.
using RunLater = std::function<void(std::function<void()>)>;

HRESULT installWebViewGuards(webview2::ICoreWebView2& webview, RunLater runLater);

}  // namespace mivo::shell::windows
