// The Windows host: a window with a WebView2 webview, started in the order the webview needs —
// window, runtime, data folder, environment, controller, then the internal origin and the first
// navigation — with the message loop running while the runtime answers.
#include "shell/host.h"

#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "shell/app_identity.h"
#include "shell/embedded_assets.h"
#include "shell/internal_origin.h"
#include "shell/startup_error.h"
#include "shell/windows/com_handler.h"
#include "shell/windows/data_folder.h"
#include "shell/windows/environment_options.h"
#include "shell/windows/main_window.h"
#include "shell/windows/missing_runtime_dialog.h"
#include "shell/windows/request_bridge.h"
#include "shell/windows/runtime_loader.h"
#include "shell/windows/webview_guards.h"
#include "shell/windows/wide_text.h"

namespace mivo::shell {

using Microsoft::WRL::ComPtr;
using namespace windows;
using namespace windows::webview2;

namespace {

std::string describe(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  return std::string(code);
}

class ComApartment {
 public:
  ComApartment() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result)) throw StartupError("cannot start COM: " + describe(result));
  }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

// What the asynchronous half of the start-up builds, and the first failure it meets. A failure
// closes the window, which ends the message loop; runHost then reports it.
class WebViewStart {
 public:
  explicit WebViewStart(MainWindow& window) : window_(window) {}
  ~WebViewStart() {
    if (controller_) controller_->Close();  // releases the handlers before the bridge goes
  }
  WebViewStart(const WebViewStart&) = delete;
  WebViewStart& operator=(const WebViewStart&) = delete;

  void begin(const WebViewRuntime& runtime, const std::filesystem::path& dataFolder) {
    const auto completed = makeComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this](HRESULT result, ICoreWebView2Environment* environment) {
          return guarded([&] { return onEnvironment(result, environment); });
        });
    const HRESULT result = runtime.createEnvironment(true, runtime.runtimeType, dataFolder.c_str(),
                                                     makeEnvironmentOptions().Get(), completed.Get());
    if (FAILED(result)) throw StartupError("cannot create the WebView2 environment: " + describe(result));
  }

  const std::optional<std::string>& failure() const { return failure_; }

 private:
  // The runtime calls back through C: nothing may be thrown across it.
  template <typename Step>
  HRESULT guarded(Step step) {
    try {
      return step();
    } catch (const std::exception& error) {
      return fail(error.what());
    }
  }

  HRESULT onEnvironment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) return fail("cannot create the WebView2 environment", result);
    environment_ = environment;
    const auto completed = makeComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this](HRESULT created, ICoreWebView2Controller* controller) {
          return guarded([&] { return onController(created, controller); });
        });
    result = environment_->CreateCoreWebView2Controller(window_.handle(), completed.Get());
    if (FAILED(result)) return fail("cannot create the webview", result);
    return S_OK;
  }

  HRESULT onController(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) return fail("cannot create the webview", result);
    controller_ = controller;
    ComPtr<ICoreWebView2> webview;
    ComPtr<ICoreWebView2Settings> settings;
    result = controller_->get_CoreWebView2(&webview);
    if (SUCCEEDED(result)) result = webview->get_Settings(&settings);
    if (SUCCEEDED(result)) result = settings->put_IsZoomControlEnabled(FALSE);
    if (FAILED(result)) return fail("cannot set up the webview", result);

    controller_->put_Bounds(window_.clientArea());
    window_.onResize([this](const RECT& area) { controller_->put_Bounds(area); });
    // The keyboard reaches the page at start and whenever the window is active again.
    window_.onFocus([this] { controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); });
    if (GetFocus() == window_.handle()) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

    bridge_ = std::make_unique<RequestBridge>(embeddedAssets(), environment_);
    result = bridge_->attach(*webview.Get());
    if (FAILED(result)) return fail("cannot serve the internal origin", result);
    result = installWebViewGuards(*webview.Get());
    if (FAILED(result)) return fail("cannot set up the webview", result);

    const std::wstring start = wideFromUtf8(startAddress());
    result = webview->Navigate(start.c_str());
    if (FAILED(result)) return fail("cannot open the page", result);
    return S_OK;
  }

  HRESULT fail(const std::string& what, HRESULT result) { return fail(what + ": " + describe(result)); }

  HRESULT fail(const std::string& message) {
    if (!failure_) failure_ = message;
    DestroyWindow(window_.handle());
    return S_OK;
  }

  MainWindow& window_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::unique_ptr<RequestBridge> bridge_;
  ComPtr<ICoreWebView2Controller> controller_;
  std::optional<std::string> failure_;
};

}  // namespace

int runHost() {
  const ComApartment com;
  MainWindow window;
  const std::optional<WebViewRuntime> runtime = loadWebViewRuntime();
  if (!runtime) {
    showMissingRuntimeDialog(window.handle());
    throw StartupError("the WebView2 Runtime was not found");
  }
  const std::filesystem::path dataFolder = ensureDataFolder();

  std::optional<std::string> failure;
  {
    WebViewStart start(window);
    start.begin(*runtime, dataFolder);
    runMessageLoop();
    failure = start.failure();
  }
  if (failure) throw StartupError(*failure);
  return 0;
}

}  // namespace mivo::shell
