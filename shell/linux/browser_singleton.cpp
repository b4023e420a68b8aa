#include "shell/linux/browser_singleton.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string>

#include "shell/linux/process_alive.h"

namespace fs = std::filesystem;

namespace mivo::shell {

namespace {

bool socketAnswers(const fs::path& profile) {
  std::error_code error;
  // The link's own path may be too long for a socket address; its target, in the temporary
  // folder, never is.
  const fs::path socketPath = fs::read_symlink(profile / "SingletonSocket", error);
  if (error) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = socketPath.string();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

SingletonState singletonState(const fs::path& profile) {
  std::error_code error;
  const std::string target = fs::read_symlink(profile / "SingletonLock", error).string();
  if (error) return SingletonState::absent;
  const std::size_t dash = target.rfind('-');
  if (dash == std::string::npos) return SingletonState::stale;
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  if (target.substr(0, dash) != host) return SingletonState::otherHost;
  pid_t pid = 0;
  const char* end = target.data() + target.size();
  if (std::from_chars(target.data() + dash + 1, end, pid).ptr != end || pid <= 0) return SingletonState::stale;
  return processAlive(pid) && socketAnswers(profile) ? SingletonState::held : SingletonState::stale;
}

void removeSingletonMarks(const fs::path& profile) {
  for (const char* name : {"SingletonLock", "SingletonSocket", "SingletonCookie"}) {
    std::error_code ignored;
    fs::remove(profile / name, ignored);
  }
}

}  // namespace mivo::shell
