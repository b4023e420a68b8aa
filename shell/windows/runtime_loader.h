// Finds the WebView2 runtime and loads its engine, as Microsoft's loader does, without the
// loader: the documented folder override first, then the runtimes installed for the machine and
// for the user, newest first. A runtime older than the oldest the host runs on is passed over.
#pragma once

#include <windows.h>

#include <optional>

#include "shell/windows/webview2_interfaces.h"

namespace mivo::shell::windows {

// The engine's export that creates an environment. Its second argument says where the runtime
// came from: 0 installed, 1 a folder named by the caller.
using CreateEnvironmentExport = HRESULT(STDMETHODCALLTYPE*)(
    bool, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);

struct WebViewRuntime {
  int runtimeType;
  CreateEnvironmentExport createEnvironment;
};

// The first candidate recent enough whose engine loads and exports the function; nothing when
// none does, which the user is told as a missing runtime.
std::optional<WebViewRuntime> loadWebViewRuntime();

}  // namespace mivo::shell::windows
