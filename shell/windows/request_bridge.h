// Serves the internal origin to the webview: every request on it is answered from the asset
// store on a worker thread, and handed back to the webview on the window's thread, the only
// one allowed to call it. The message loop never waits for a worker.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <memory>

#include "shell/asset_store.h"
#include "shell/windows/webview2_interfaces.h"
#include "shell/worker_pool.h"

namespace mivo::shell::windows {

class RequestBridge {
 public:
  RequestBridge(const AssetStore& assets, Microsoft::WRL::ComPtr<webview2::ICoreWebView2Environment> environment);
  // Answers what is still under way to a webview that has gone, so nothing is left waiting.
  ~RequestBridge();
  RequestBridge(const RequestBridge&) = delete;
  RequestBridge& operator=(const RequestBridge&) = delete;

  // Registers the filter for the whole origin, every resource context and, where the runtime
  // offers it, every request source, and the handler. Call before the first navigation.
  HRESULT attach(webview2::ICoreWebView2& webview);

 private:
  struct PendingAnswer;
  static LRESULT CALLBACK mailboxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HRESULT onRequest(webview2::ICoreWebView2WebResourceRequestedEventArgs* args);
  void deliver(std::unique_ptr<PendingAnswer> answer);

  const AssetStore& assets_;
  Microsoft::WRL::ComPtr<webview2::ICoreWebView2Environment> environment_;
  HWND mailbox_ = nullptr;  // a message-only window on the window's thread
  std::unique_ptr<WorkerPool> workers_;
};

}  // namespace mivo::shell::windows
