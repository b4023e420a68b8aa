#include "shell/windows/webview_guards.h"

#include <shellapi.h>

#include <string>
#include <string_view>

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

bool grantedWithoutPrompt(COREWEBVIEW2_PERMISSION_KIND kind) {
  return kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE ||
         kind == COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES;
}

}  // namespace

HRESULT installWebViewGuards(ICoreWebView2& webview) {
  EventRegistrationToken token{};
  const auto permissions = makeComHandler<ICoreWebView2PermissionRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        wchar_t* uri = nullptr;
        COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
        if (FAILED(args->get_Uri(&uri)) || FAILED(args->get_PermissionKind(&kind))) return S_OK;
        if (isOnInternalOrigin(takeCoTaskString(uri)) && grantedWithoutPrompt(kind)) {
          args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
        }
        return S_OK;
      });
  HRESULT result = webview.add_PermissionRequested(permissions.Get(), &token);
  if (FAILED(result)) return result;

  const auto newWindows = makeComHandler<ICoreWebView2NewWindowRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        wchar_t* uri = nullptr;
        if (SUCCEEDED(args->get_Uri(&uri))) openInDefaultBrowser(takeCoTaskString(uri));
        return S_OK;
      });
  result = webview.add_NewWindowRequested(newWindows.Get(), &token);
  if (FAILED(result)) return result;

  const auto navigations = makeComHandler<ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        wchar_t* uri = nullptr;
        if (FAILED(args->get_Uri(&uri))) return S_OK;
        const std::string url = takeCoTaskString(uri);
        if (!isOnInternalOrigin(url)) {
          args->put_Cancel(TRUE);
          openInDefaultBrowser(url);
        }
        return S_OK;
      });
  return webview.add_NavigationStarting(navigations.Get(), &token);
}

}  // namespace mivo::shell::windows
