#include "shell/linux/outside_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <thread>

#include "shell/linux/child_spawn_attributes.h"

extern char** environ;

namespace mivo::shell {

bool openableOutside(std::string_view url) {
  static constexpr std::array<std::string_view, 3> kSchemes = {"http://", "https://", "mailto:"};
  return std::any_of(kSchemes.begin(), kSchemes.end(), [url](std::string_view scheme) {
    return url.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  });
}

bool openOutside(std::string_view url) {
  if (!openableOutside(url)) return false;
  const std::string address(url);
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(address.c_str()), nullptr};
  const ChildSpawnAttributes attributes;
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program, nullptr, attributes.get(), argv, environ);
  if (error != 0) return false;
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace mivo::shell
