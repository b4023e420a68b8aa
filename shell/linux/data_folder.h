// Where the browser keeps the page's data (its local storage among it).
#pragma once

#include <filesystem>
#include <optional>

namespace mivo::shell {

// The user's home folder: $HOME, or the password database's entry when HOME is unset or empty
// (as under some service managers); nothing when neither is known.
std::optional<std::filesystem::path> homeFolder(const char* homeVariable);

// $XDG_DATA_HOME/<application identifier>, or <home>/.local/share/<application identifier> when
// XDG_DATA_HOME is unset or empty (or relative, which the base-directory rules say to ignore).
std::filesystem::path dataFolderPath(const char* xdgDataHome, const std::filesystem::path& home);

}  // namespace mivo::shell
