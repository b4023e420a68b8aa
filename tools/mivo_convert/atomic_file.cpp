/*
 * Fills a temporary file beside the target and renames it into place only once writing, setting
 * the mode, flushing and closing have all succeeded; the first step to fail supplies the reason
 * returned.
 */
#include "tools/mivo_convert/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mivo {

namespace {

// mkstemp makes files only the owner can read; the result should look like any new file.
mode_t newFileMode() {
  static const mode_t mode = [] {
    // umask can only be read by setting it, so the old mask is put back at once. A mask of 022
    // gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A return of 0 sets no errno, so one is supplied for the caller's message.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string temporary = (folder / hidden).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return std::strerror(errno);
  bool done = writeAll(fd, bytes) && fchmod(fd, newFileMode()) == 0 && fsync(fd) == 0;
  // Saved here because close and unlink may overwrite errno.
  int reason = done ? 0 : errno;
  if (close(fd) != 0 && done) {
    done = false;
    reason = errno;
  }
  if (done && rename(temporary.c_str(), target.c_str()) != 0) {
    done = false;
    reason = errno;
  }
  if (done) return {};
  unlink(temporary.c_str());
  return std::strerror(reason);
}

}  // namespace mivo
