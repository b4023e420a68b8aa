#include "shell/windows/missing_runtime_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

namespace mivo::shell::windows {
namespace {

constexpr wchar_t kDownloadPage[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";

constexpr wchar_t kText[] =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from "
    L"<A HREF=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/microsoft-edge/webview2/</A>\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.";

HRESULT CALLBACK onDialogEvent(HWND, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  // The text holds one link: whatever the dialog reports, only that page is opened.
  if (notification == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, L"open", kDownloadPage, nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

void showMissingRuntimeDialog(HWND owner) {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = kText;
  config.pfCallback = onDialogEvent;
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace mivo::shell::windows
