#include "shell/linux/devtools_pipe.h"

#include <unistd.h>

#include <cerrno>

namespace mivo::shell {

DevToolsPipe::~DevToolsPipe() {
  close(readFd_);
  close(writeFd_);
}

std::optional<std::string> DevToolsPipe::read() {
  for (;;) {
    const std::size_t end = buffer_.find('\0', scanned_);
    if (end != std::string::npos) {
      std::string message = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      scanned_ = 0;
      return message;
    }
    scanned_ = buffer_.size();
    char chunk[65536];
    const ssize_t got = ::read(readFd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

bool DevToolsPipe::write(std::string_view message) {
  const std::lock_guard lock(writing_);
  std::string framed(message);
  framed.push_back('\0');
  std::size_t done = 0;
  while (done < framed.size()) {
    const ssize_t wrote = ::write(writeFd_, framed.data() + done, framed.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace mivo::shell
