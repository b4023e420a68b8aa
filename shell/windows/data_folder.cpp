#include "shell/windows/data_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <system_error>

#include "shell/app_identity.h"
#include "shell/fatal_failure.h"
#include "shell/windows/wide_text.h"

namespace mivo::shell::windows {

std::filesystem::path ensureDataFolder() {
  wchar_t* localAppData = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &localAppData);
  const std::filesystem::path base = SUCCEEDED(found) ? std::filesystem::path(localAppData) : std::filesystem::path();
  CoTaskMemFree(localAppData);
  if (FAILED(found)) {
    throw StartupError("cannot find the local application-data folder: " + std::system_category().message(found));
  }
  const std::filesystem::path folder = base / std::filesystem::path(std::string(kApplicationIdentifier));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    // The user's folder name may hold any character: spelled out in UTF-8, never the code page.
    throw StartupError("cannot create the data folder " + utf8FromWide(folder.wstring()) + ": " +
                       (error ? error.message() : "a file of that name is in the way"));
  }
  return folder;
}

}  // namespace mivo::shell::windows
