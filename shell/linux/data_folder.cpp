#include "shell/linux/data_folder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "shell/app_identity.h"

namespace fs = std::filesystem;

namespace mivo::shell {

fs::path dataFolderPath(const char* xdgDataHome, const char* home) {
  fs::path base;
  if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute()) {
    base = xdgDataHome;
  } else {
    base = fs::path(home ? home : "") / ".local" / "share";
  }
  return base / kApplicationIdentifier;
}

bool profileInUse(const fs::path& folder) {
  std::error_code error;
  const fs::path target = fs::read_symlink(folder / "SingletonLock", error);
  if (error) return false;
  const std::string text = target.string();
  const std::size_t dash = text.rfind('-');
  if (dash == std::string::npos) return false;
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  if (text.substr(0, dash) != host) return false;
  pid_t pid = 0;
  const char* end = text.data() + text.size();
  if (std::from_chars(text.data() + dash + 1, end, pid).ptr != end || pid <= 0) return false;
  return kill(pid, 0) == 0 || errno == EPERM;
}

Profile chooseProfile(const fs::path& dataFolder, pid_t self) {
  fs::create_directories(dataFolder);
  if (!profileInUse(dataFolder)) return {dataFolder, false};
  const fs::path own = dataFolder / "instances" / std::to_string(self);
  fs::remove_all(own);  // left by an earlier run that had this process id and did not end cleanly
  fs::create_directories(own);
  return {own, true};
}

}  // namespace mivo::shell
