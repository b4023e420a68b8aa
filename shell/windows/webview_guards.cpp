#include "shell/windows/webview_guards.h"

#include <shellapi.h>

#include <string>
#include <string_view>
#include <utility>

#include "shell/diagnostic_log.h"
#include "shell/internal_origin.h"
#include "shell/windows/com_handler.h"
#include "shell/windows/wide_text.h"

namespace mivo::shell::windows {

using namespace webview2;

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// An address on the internal origin itself, not on a host that merely starts like it.
bool isOnInternalOrigin(std::string_view url) {
  if (!startsWithNoCase(url, kInternalOrigin)) return false;
  const std::string_view rest = url.substr(kInternalOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// Only web addresses leave for the default browser: handed to the shell, another scheme or a
// file path from the page could start a program.
void openInDefaultBrowser(const std::string& url) {
  if (!startsWithNoCase(url, "https://") && !startsWithNoCase(url, "http://")) return;
  if (isOnInternalOrigin(url)) return;  // exists only inside this process
  const std::wstring address = wideFromUtf8(url);
  ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The page asks for the microphone and for MIDI, nothing else. Chromium gives plain MIDI a
// permission of its own, which the runtime reports to a host of our SDK as unknown; with
// system-exclusive messages it is the kind of its own. So from our origin an unknown kind can
// only be the MIDI request.
bool grantedWithoutPrompt(COREWEBVIEW2_PERMISSION_KIND kind) {
  return kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE || kind == COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION ||
         kind == COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES;
}

}  // namespace

HRESULT installWebViewGuards(ICoreWebView2& webview, RunLater runLater) {
  EventRegistrationToken token{};
  const auto permissions = makeComHandler<ICoreWebView2PermissionRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        wchar_t* uri = nullptr;
        COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
        if (FAILED(args->get_Uri(&uri)) || FAILED(args->get_PermissionKind(&kind))) return S_OK;
        const std::string origin = takeCoTaskString(uri);
        const bool granted = isOnInternalOrigin(origin) && grantedWithoutPrompt(kind);
        if (granted) args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
        const std::string verdict = granted ? " granted to " : " left to the webview for ";
        diagnosticLog("permission of kind " + std::to_string(kind) + verdict + origin);
        return S_OK;
      });
  HRESULT result = webview.add_PermissionRequested(permissions.Get(), &token);
  if (FAILED(result)) return result;

  // The shell may show a prompt and pump messages, which the runtime does not allow inside its
  // events: the address is opened once the event has returned.
  const auto openLater = [runLater](std::string url) {
    runLater([url = std::move(url)] { openInDefaultBrowser(url); });
  };
  const auto newWindows = makeComHandler<ICoreWebView2NewWindowRequestedEventHandler>(
      [openLater](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        wchar_t* uri = nullptr;
        if (SUCCEEDED(args->get_Uri(&uri))) openLater(takeCoTaskString(uri));
        return S_OK;
      });
  result = webview.add_NewWindowRequested(newWindows.Get(), &token);
  if (FAILED(result)) return result;

  const auto navigations = makeComHandler<ICoreWebView2NavigationStartingEventHandler>(
      [openLater](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        wchar_t* uri = nullptr;
        if (FAILED(args->get_Uri(&uri))) return S_OK;
        std::string url = takeCoTaskString(uri);
        if (!isOnInternalOrigin(url)) {
          args->put_Cancel(TRUE);
          openLater(std::move(url));
        }
        return S_OK;
      });
  return webview.add_NavigationStarting(navigations.Get(), &token);
}

}  // namespace mivo::shell::windows
