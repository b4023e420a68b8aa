#include "shell/linux/profile_choice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "shell/linux/browser_singleton.h"

namespace fs = std::filesystem;

namespace mivo::shell {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

FileLock FileLock::tryTake(const fs::path& file) {
  // Close-on-exec: the browser must not hold the lock after its Mivo has gone.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw fs::filesystem_error("cannot open the lock file", file, std::error_code(errno, std::generic_category()));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return {};
  }
  return FileLock(fd);
}

Profile chooseProfile(const fs::path& dataFolder, pid_t self) {
  fs::create_directories(dataFolder);
  FileLock lock = FileLock::tryTake(dataFolder / "mivo.lock");
  if (lock) {
    switch (singletonState(dataFolder)) {
      case SingletonState::held:
        break;
      case SingletonState::stale:
        removeSingletonMarks(dataFolder);
        return {dataFolder, false, std::move(lock)};
      case SingletonState::absent:
      case SingletonState::otherHost:
        return {dataFolder, false, std::move(lock)};
    }
  }
  const fs::path own = dataFolder / "instances" / std::to_string(self);
  fs::remove_all(own);  // left by an earlier run that had this process id and did not end cleanly
  fs::create_directories(own);
  return {own, true, {}};
}

}  // namespace mivo::shell
