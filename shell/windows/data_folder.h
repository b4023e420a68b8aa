// Where the webview keeps the page's data: the user's local application-data folder, then the
// application identifier.
#pragma once

#include <filesystem>

namespace mivo::shell::windows {

// Creates the folder, with any missing parents. Throws StartupError when it cannot.
std::filesystem::path ensureDataFolder();

}  // namespace mivo::shell::windows
