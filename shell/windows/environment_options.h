// What the host asks of the WebView2 environment beyond its data folder: the browser arguments
// and, as the target compatible version, the oldest runtime the host runs on.
#pragma once

#include <wrl/client.h>

#include "shell/windows/webview2_interfaces.h"

namespace mivo::shell::windows {

Microsoft::WRL::ComPtr<webview2::ICoreWebView2EnvironmentOptions> makeEnvironmentOptions();

}  // namespace mivo::shell::windows
