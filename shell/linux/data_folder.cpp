#include "shell/linux/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include "shell/app_identity.h"

namespace fs = std::filesystem;

namespace mivo::shell {

std::optional<fs::path> homeFolder(const char* homeVariable) {
  if (homeVariable && *homeVariable) return fs::path(homeVariable);
  // Without this the profile would land in whatever folder mivo was started from.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir) {
    return fs::path(entry->pw_dir);
  }
  return std::nullopt;
}

fs::path dataFolderPath(const char* xdgDataHome, const fs::path& home) {
  if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute()) {
    return fs::path(xdgDataHome) / kApplicationIdentifier;
  }
  return home / ".local" / "share" / kApplicationIdentifier;
}

}  // namespace mivo::shell
