// What the host asks of the WebView2 environment beyond its data folder: the browser arguments
// and the oldest runtime that has every interface the host calls.
#pragma once

#include <wrl/client.h>

#include <string>

#include "shell/windows/webview2_interfaces.h"

namespace mivo::shell::windows {

// The runtime that shipped with the interfaces of SDK 1.0, the newest the host declares.
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"86.0.616.0";

// The app identity's browser arguments, joined by blanks as one command-line string.
std::wstring additionalBrowserArguments();

Microsoft::WRL::ComPtr<webview2::ICoreWebView2EnvironmentOptions> makeEnvironmentOptions();

}  // namespace mivo::shell::windows
