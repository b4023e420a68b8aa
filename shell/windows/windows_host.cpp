// The Windows host: a window with a WebView2 webview, started in the order the webview needs —
// identity, window, runtime, data folder, environment, controller, then the internal origin and
// the first navigation — with the message loop running while the runtime answers, and closed in
// the order it needs: controller, request bridge, then the window, while the loop still runs.
#include "shell/host.h"

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "shell/app_identity.h"
#include "shell/diagnostic_log.h"
#include "shell/embedded_assets.h"
#include "shell/fatal_failure.h"
#include "shell/internal_origin.h"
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

using Clock = std::chrono::steady_clock;

// A renderer that ends again this soon after the reload that replaced it would end every reload:
// out of memory, say, or a broken graphics driver.
constexpr auto kReloadSpan = std::chrono::seconds(10);

// The diagnostic log's file in the data folder, where a user can read it: a program of the
// graphical subsystem shows no stderr.
constexpr wchar_t kLogFileName[] = L"mivo.log";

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

// Before any window exists, so that the taskbar groups and pins Mivo's window as Mivo's own and
// not under an identity the webview would make up for it.
void setApplicationIdentity() {
  const std::wstring identifier = wideFromUtf8(kApplicationIdentifier);
  const HRESULT result = SetCurrentProcessExplicitAppUserModelID(identifier.c_str());
  if (FAILED(result)) diagnosticLog("no application identity for the taskbar: " + describe(result));
}

// The webview in the window, from the first asynchronous step of its start to its close. Every
// callback holds it only weakly and checks it is still wanted: the runtime may answer after the
// window is gone, after the run is over, or twice.
class WebViewSession : public std::enable_shared_from_this<WebViewSession> {
 private:
  // Wraps a callback so that it runs only while the session lives, and never throws across the
  // runtime's C boundary.
  template <typename Step>
  auto whileWanted(Step step) {
    return [weak = weak_from_this(), step](auto... args) -> HRESULT {
      const std::shared_ptr<WebViewSession> self = weak.lock();
      if (!self) return S_OK;
      try {
        if constexpr (std::is_void_v<decltype(step(*self, args...))>) {
          step(*self, args...);
          return S_OK;
        } else {
          return step(*self, args...);
        }
      } catch (const std::exception& error) {
        return self->fail(error.what());
      }
    };
  }

 public:
  explicit WebViewSession(MainWindow& window) : window_(window) {}
  ~WebViewSession() { closeWebView(); }
  WebViewSession(const WebViewSession&) = delete;
  WebViewSession& operator=(const WebViewSession&) = delete;

  void begin(const WebViewRuntime& runtime, const std::filesystem::path& dataFolder) {
    window_.onClose(whileWanted([](WebViewSession& self) { self.closeWebView(); }));
    const auto completed = makeComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        whileWanted([](WebViewSession& self, HRESULT result, ICoreWebView2Environment* environment) {
          return self.onEnvironment(result, environment);
        }));
    const HRESULT result = runtime.createEnvironment(true, runtime.runtimeType, dataFolder.c_str(),
                                                     makeEnvironmentOptions().Get(), completed.Get());
    if (FAILED(result)) throw StartupError("cannot create the WebView2 environment: " + describe(result));
  }

  // What ended the run, once the window is gone: a failure to set up until the first navigation
  // is under way, a failure to run from then on, or nothing for a window the user closed.
  void throwFailure() const {
    if (!failure_) return;
    if (navigated_) throw RunFailure(*failure_);
    throw StartupError(*failure_);
  }

 private:
  HRESULT onEnvironment(HRESULT result, ICoreWebView2Environment* environment) {
    if (environmentAnswered_) return S_OK;
    environmentAnswered_ = true;
    if (!window_.handle()) return S_OK;  // closed while the runtime started: a plain quit
    if (FAILED(result) || !environment) return fail("cannot create the WebView2 environment", result);
    environment_ = environment;
    const auto completed = makeComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        whileWanted([](WebViewSession& self, HRESULT created, ICoreWebView2Controller* controller) {
          return self.onController(created, controller);
        }));
    result = environment_->CreateCoreWebView2Controller(window_.handle(), completed.Get());
    if (FAILED(result)) return fail("cannot create the webview", result);
    return S_OK;
  }

  HRESULT onController(HRESULT result, ICoreWebView2Controller* controller) {
    if (controllerAnswered_) return S_OK;
    controllerAnswered_ = true;
    // The runtime aborts the creation when the window goes first; a webview made for a window
    // that is gone is closed unused. Either way the user closed the window: a plain quit.
    if (result == E_ABORT || !window_.handle()) {
      if (SUCCEEDED(result) && controller) controller->Close();
      window_.destroy();
      return S_OK;
    }
    if (FAILED(result) || !controller) return fail("cannot create the webview", result);
    controller_ = controller;
    ComPtr<ICoreWebView2> webview;
    ComPtr<ICoreWebView2Settings> settings;
    result = controller_->get_CoreWebView2(&webview);
    if (SUCCEEDED(result)) result = webview->get_Settings(&settings);
    if (SUCCEEDED(result)) result = settings->put_IsZoomControlEnabled(FALSE);
    if (FAILED(result)) return fail("cannot set up the webview", result);

    controller_->put_Bounds(window_.clientArea());
    window_.onResize(whileWanted([](WebViewSession& self, const RECT& area) {
      if (self.controller_) self.controller_->put_Bounds(area);
    }));
    // Without it, pop-ups such as a drop-down's list open where the window stood before.
    window_.onMove(whileWanted([](WebViewSession& self) {
      if (self.controller_) self.controller_->NotifyParentWindowPositionChanged();
    }));
    // The keyboard reaches the page at start and whenever the window is active again.
    window_.onFocus(whileWanted([](WebViewSession& self) {
      if (self.controller_) self.controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }));
    if (GetFocus() == window_.handle()) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

    bridge_ = std::make_unique<RequestBridge>(embeddedAssets(), environment_);
    result = bridge_->attach(*webview.Get());
    if (FAILED(result)) return fail("cannot serve the internal origin", result);
    result = installWebViewGuards(*webview.Get(), whileWanted([](WebViewSession& self, std::function<void()> task) {
      self.window_.runLater(std::move(task));
    }));
    if (FAILED(result)) return fail("cannot set up the webview", result);
    const auto processFailed = makeComHandler<ICoreWebView2ProcessFailedEventHandler>(
        whileWanted([](WebViewSession& self, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
          return self.onProcessFailed(*sender, *args);
        }));
    EventRegistrationToken token{};
    result = webview->add_ProcessFailed(processFailed.Get(), &token);
    if (FAILED(result)) return fail("cannot set up the webview", result);

    const std::wstring start = wideFromUtf8(startAddress());
    result = webview->Navigate(start.c_str());
    if (FAILED(result)) return fail("cannot open the page", result);
    navigated_ = true;
    return S_OK;
  }

  // A renderer is replaced by the runtime with an error page: the page is loaded again, once; a
  // renderer that ends again soon after is given up, as a lost browser is, rather than reloaded
  // for ever. Without its browser process the webview is dead for good. Either ends the run once
  // the event has returned: the webview is not closed from inside its own event.
  HRESULT onProcessFailed(ICoreWebView2& webview, ICoreWebView2ProcessFailedEventArgs& args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args.get_ProcessFailedKind(&kind))) return S_OK;
    diagnosticLog("a webview process failed, of kind " + std::to_string(kind));
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      const Clock::time_point now = Clock::now();
      if (!lastReload_ || now - *lastReload_ >= kReloadSpan) {
        lastReload_ = now;
        return webview.Reload();
      }
      endLater("the page's renderer process ended again within 10 s of reloading the page");
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      endLater("the WebView2 browser process ended unexpectedly");
    }
    return S_OK;
  }

  void endLater(const std::string& failure) {
    if (!failure_) failure_ = failure;
    window_.runLater(whileWanted([](WebViewSession& self) { self.end(); }));
  }

  // Close() releases the webview's handlers, and with them what they hold, before the bridge
  // they may call goes; the window goes last.
  void closeWebView() {
    if (controller_) controller_->Close();
    controller_.Reset();
    bridge_.reset();
  }

  void end() {
    closeWebView();
    window_.destroy();
  }

  HRESULT fail(const std::string& what, HRESULT result) { return fail(what + ": " + describe(result)); }

  HRESULT fail(const std::string& message) {
    if (!failure_) failure_ = message;
    end();
    return S_OK;
  }

  MainWindow& window_;
  bool environmentAnswered_ = false;
  bool controllerAnswered_ = false;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  std::unique_ptr<RequestBridge> bridge_;
  bool navigated_ = false;
  std::optional<Clock::time_point> lastReload_;
  std::optional<std::string> failure_;
};

}  // namespace

int runHost() {
  // First, so that the log file holds every step.
  const std::filesystem::path dataFolder = ensureDataFolder();
  if (diagnosticLogOn()) copyDiagnosticLogTo(dataFolder / kLogFileName);
  const ComApartment com;
  setApplicationIdentity();
  MainWindow window;
  const std::optional<WebViewRuntime> runtime = loadWebViewRuntime();
  if (!runtime) {
    showMissingRuntimeDialog(window.handle());
    throw ToldStartupError("the WebView2 Runtime was not found");
  }

  const auto session = std::make_shared<WebViewSession>(window);
  session->begin(*runtime, dataFolder);
  runMessageLoop();
  session->throwFailure();
  return 0;
}

}  // namespace mivo::shell
