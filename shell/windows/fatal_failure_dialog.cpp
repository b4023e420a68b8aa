// host.h's showFatalFailure for Windows: mivo.exe is a program of the graphical subsystem, whose
// stderr no one sees on a desktop, so the line is shown in a task dialog as well, in the style of
// the missing runtime's dialog. It waits for the user, as the end of the run does.
#include "shell/host.h"

#include <windows.h>

#include <commctrl.h>

#include <cwctype>
#include <string>

#include "shell/windows/wide_text.h"

namespace mivo::shell {

void showFatalFailure(const std::string& message) {
  std::wstring text = windows::wideFromUtf8(message);
  if (!text.empty()) text[0] = static_cast<wchar_t>(std::towupper(text[0]));
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace mivo::shell
