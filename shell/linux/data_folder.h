// Where the browser keeps the page's data (its local storage among it), and which profile folder
// this run of Mivo gives the browser.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace mivo::shell {

// $XDG_DATA_HOME/<application identifier>, or ~/.local/share/<application identifier> when
// XDG_DATA_HOME is unset or empty (or relative, which the base-directory rules say to ignore).
std::filesystem::path dataFolderPath(const char* xdgDataHome, const char* home);

// Whether a browser that is still running holds the profile in `folder`: the browser marks a
// profile with a link named SingletonLock whose target is "<host name>-<process id>".
bool profileInUse(const std::filesystem::path& folder);

struct Profile {
  std::filesystem::path folder;
  bool ownedByThisRun;  // a folder of this run alone, removed when it ends
};

// The data folder itself, created with its parents if missing; but a browser runs one process per
// profile and would hand a second window on the same profile to the first Mivo's browser, so
// while another Mivo runs, this run gets a folder of its own inside the data folder.
// Throws std::filesystem::filesystem_error when a folder cannot be created.
Profile chooseProfile(const std::filesystem::path& dataFolder, pid_t self);

}  // namespace mivo::shell
