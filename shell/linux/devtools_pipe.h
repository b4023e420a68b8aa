// The browser's remote-debugging pipe: JSON messages, each ended by a NUL byte.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace mivo::shell {

class DevToolsPipe {
 public:
  // Takes ownership of both descriptors.
  DevToolsPipe(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // The next whole message; nothing once the browser has closed its end.
  std::optional<std::string> read();

  // Writes one message whole; safe from any thread. False when the browser is gone.
  bool write(std::string_view message);

 private:
  int readFd_;
  int writeFd_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  std::mutex writing_;
};

}  // namespace mivo::shell
