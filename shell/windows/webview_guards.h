// What the page may do in its webview: the internal origin gets the microphone and MIDI without
// a prompt; a new window or a navigation away from the origin goes to the default browser, so
// the window always shows the page and no second webview is ever opened.
#pragma once

#include <windows.h>

#include "shell/windows/webview2_interfaces.h"

namespace mivo::shell::windows {

HRESULT installWebViewGuards(webview2::ICoreWebView2& webview);

}  // namespace mivo::shell::windows
