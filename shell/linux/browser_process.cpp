#include "shell/linux/browser_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "shell/linux/child_spawn_attributes.h"

extern char** environ;

namespace mivo::shell {

namespace {

[[noreturn]] void fail(const char* what, int error = errno) {
  throw std::system_error(error, std::generic_category(), what);
}

// Moves a descriptor above the range the child's layout uses, so that the dup2 calls that
// build that layout cannot overwrite one another's sources.
int above(int fd) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  if (moved < 0) fail("cannot move a pipe descriptor");
  close(fd);
  return moved;
}

}  // namespace

BrowserProcess launchBrowser(const std::string& executable, const std::vector<std::string>& arguments,
                             bool quiet) {
  int commands[2];
  int replies[2];
  if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) fail("cannot create the browser pipe");
  const int childIn = above(commands[0]);
  const int childOut = above(replies[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childIn, 3);
  posix_spawn_file_actions_adddup2(&actions, childOut, 4);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  const ChildSpawnAttributes attributes;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int error = posix_spawn(&pid, executable.c_str(), &actions, attributes.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(childIn);
  close(childOut);
  if (error != 0) {
    close(commands[1]);
    close(replies[0]);
    fail("cannot start the browser", error);
  }
  return {pid, replies[0], commands[1]};
}

std::string BrowserExit::describe() const {
  if (signal == 0) return "status " + std::to_string(status);
  const char* name = sigdescr_np(signal);
  return "ended by signal " + std::to_string(signal) + (name ? std::string(", ") + name : std::string());
}

BrowserExit waitForBrowser(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {-1, 0};
  }
  if (WIFSIGNALED(status)) return {0, WTERMSIG(status)};
  return {WEXITSTATUS(status), 0};
}

}  // namespace mivo::shell
