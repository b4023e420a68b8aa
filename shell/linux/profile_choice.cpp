#include "shell/linux/profile_choice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "shell/linux/browser_singleton.h"
#include "shell/linux/process_alive.h"

namespace fs = std::filesystem;

namespace mivo::shell {

namespace {

// Mivo's own lock file, in the data folder and in each instance folder.
constexpr const char* kLockName = "mivo.lock";

}  // namespace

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
  FileLock lock = FileLock::tryTake(dataFolder / kLockName);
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
  // Marks the folder as in use to any other run looking for stale ones, whatever process ids
  // look like from where it runs.
  return {own, true, FileLock::tryTake(own / kLockName)};
}

std::vector<fs::path> removeStaleInstances(const fs::path& dataFolder) {
  std::vector<fs::path> removed;
  std::error_code error;
  fs::directory_iterator entry(dataFolder / "instances", error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    pid_t pid = 0;
    const char* end = name.data() + name.size();
    if (std::from_chars(name.data(), end, pid).ptr != end || pid <= 0) continue;
    // Only a folder itself: through a link, the lock would be taken and left somewhere else.
    std::error_code unreadable;
    if (!fs::is_directory(entry->symlink_status(unreadable))) continue;
    // A run between creating its folder and taking its lock shows as a process that is alive.
    if (processAlive(pid)) continue;
    try {
      const FileLock lock = FileLock::tryTake(entry->path() / kLockName);
      if (!lock) continue;
      // A browser that outlived its Mivo may still have the profile open.
      const SingletonState browser = singletonState(entry->path());
      if (browser == SingletonState::held || browser == SingletonState::otherHost) continue;
      std::error_code ignored;
      if (fs::remove_all(entry->path(), ignored) != static_cast<std::uintmax_t>(-1)) removed.push_back(entry->path());
    } catch (const fs::filesystem_error&) {
      // A folder whose lock cannot even be opened is not this user's to remove.
    }
  }
  return removed;
}

}  // namespace mivo::shell
