#include "shell/windows/request_bridge.h"

#include <shlwapi.h>

#include <string>

#include "shell/fatal_failure.h"
#include "shell/internal_origin.h"
#include "shell/windows/com_handler.h"
#include "shell/windows/last_error.h"
#include "shell/windows/wide_text.h"

namespace mivo::shell::windows {

using Microsoft::WRL::ComPtr;
using namespace webview2;

namespace {

constexpr wchar_t kMailboxClass[] = L"Mivo.RequestMailbox";
constexpr UINT kAnswerReady = WM_APP + 1;

std::wstring headerLines(const Response& response) {
  std::string lines;
  for (const auto& [name, value] : response.headers) {
    if (!lines.empty()) lines += "\r\n";
    lines += name + ": " + value;
  }
  return wideFromUtf8(lines);
}

const wchar_t* reasonPhrase(int status) { return status == 200 ? L"OK" : L"Internal Server Error"; }

// Runs before any script of the page: without the property, the page does not ask for a service
// worker at all.
constexpr wchar_t kNoServiceWorkers[] = L"delete Navigator.prototype.serviceWorker;";

// The classic filter sees only the document's own requests: a service worker's script would go
// to the network, to whatever listens on the loopback port 80, and could take over the origin.
// Where the runtime can route every source to us it does; elsewhere the page never asks.
HRESULT routeOriginToHost(ICoreWebView2& webview) {
  const std::wstring filter = wideFromUtf8(originPattern());
  void* offered = nullptr;
  if (SUCCEEDED(webview.QueryInterface(ICoreWebView2_22::iid, &offered))) {
    ComPtr<ICoreWebView2_22> everySource;
    everySource.Attach(static_cast<ICoreWebView2_22*>(offered));
    return everySource->AddWebResourceRequestedFilterWithRequestSourceKinds(
        filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
  }
  const HRESULT result = webview.AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return result;
  // Added before the first navigation, so it is in place for the first document; its completion
  // only names it, which nothing needs.
  const auto added = makeComHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [](HRESULT, LPCWSTR) { return S_OK; });
  return webview.AddScriptToExecuteOnDocumentCreated(kNoServiceWorkers, added.Get());
}

}  // namespace

// Made on the window's thread, filled on a worker, delivered back on the window's thread: the
// webview's objects ride along untouched in between.
struct RequestBridge::PendingAnswer {
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
  std::string url;
  Response response;
};

RequestBridge::RequestBridge(const AssetStore& assets, ComPtr<ICoreWebView2Environment> environment)
    : assets_(assets), environment_(std::move(environment)) {
  WNDCLASSEXW mailboxClass{};
  mailboxClass.cbSize = sizeof mailboxClass;
  mailboxClass.lpfnWndProc = &RequestBridge::mailboxProcedure;
  mailboxClass.hInstance = GetModuleHandleW(nullptr);
  mailboxClass.lpszClassName = kMailboxClass;
  RegisterClassExW(&mailboxClass);
  mailbox_ = CreateWindowExW(0, kMailboxClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!mailbox_) {
    throw StartupError("cannot create the request mailbox: " + lastErrorText());
  }
  SetWindowLongPtrW(mailbox_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  workers_ = std::make_unique<WorkerPool>();
}

RequestBridge::~RequestBridge() {
  workers_.reset();  // every queued answer is computed and posted before the threads end
  MSG message;
  while (PeekMessageW(&message, mailbox_, kAnswerReady, kAnswerReady, PM_REMOVE)) {
    deliver(std::unique_ptr<PendingAnswer>(reinterpret_cast<PendingAnswer*>(message.lParam)));
  }
  DestroyWindow(mailbox_);
}

HRESULT RequestBridge::attach(ICoreWebView2& webview) {
  const HRESULT result = routeOriginToHost(webview);
  if (FAILED(result)) return result;
  const auto handler = makeComHandler<ICoreWebView2WebResourceRequestedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return onRequest(args); });
  EventRegistrationToken token{};
  return webview.add_WebResourceRequested(handler.Get(), &token);
}

HRESULT RequestBridge::onRequest(ICoreWebView2WebResourceRequestedEventArgs* args) {
  auto answer = std::make_unique<PendingAnswer>();
  answer->args = args;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  wchar_t* uri = nullptr;
  HRESULT result = args->get_Request(&request);
  if (SUCCEEDED(result)) result = request->get_Uri(&uri);
  if (SUCCEEDED(result)) answer->url = takeCoTaskString(uri);
  if (SUCCEEDED(result)) result = args->GetDeferral(&answer->deferral);
  if (FAILED(result)) return result;

  workers_->post([this, answer = answer.release()] {
    answer->response = answerRequest(assets_, answer->url);
    PostMessageW(mailbox_, kAnswerReady, 0, reinterpret_cast<LPARAM>(answer));
  });
  return S_OK;
}

void RequestBridge::deliver(std::unique_ptr<PendingAnswer> answer) {
  const std::vector<std::uint8_t>& body = answer->response.body;
  ComPtr<IStream> content;
  content.Attach(SHCreateMemStream(body.data(), static_cast<UINT>(body.size())));
  const std::wstring headers = headerLines(answer->response);
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (content && SUCCEEDED(environment_->CreateWebResourceResponse(content.Get(), answer->response.status,
                                                                   reasonPhrase(answer->response.status),
                                                                   headers.c_str(), &response))) {
    answer->args->put_Response(response.Get());
  }
  // Completed in every case: a deferral left open would hold the page's request for ever.
  answer->deferral->Complete();
}

LRESULT CALLBACK RequestBridge::mailboxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAnswerReady) {
    auto* self = reinterpret_cast<RequestBridge*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    self->deliver(std::unique_ptr<PendingAnswer>(reinterpret_cast<PendingAnswer*>(lParam)));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace mivo::shell::windows
