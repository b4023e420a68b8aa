// Commands and events of the DevTools protocol over the browser's pipe.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

#include "shell/linux/devtools_pipe.h"

namespace mivo::shell {

struct ProtocolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class DevToolsClient {
 public:
  explicit DevToolsClient(DevToolsPipe& pipe) : pipe_(pipe) {}

  // Sends a command and waits for its reply, keeping events that arrive meanwhile for
  // nextEvent. Throws ProtocolError when the browser answers with an error or goes away.
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                      const std::string& sessionId = {});

  // Sends a command without waiting; its reply is dropped by nextEvent. Safe from any thread.
  // False when the browser is gone.
  bool send(const std::string& method, const nlohmann::json& params, const std::string& sessionId = {});

  // The next event (a message with a "method"), or nothing once the browser has gone. Replies to
  // commands sent with `send` are skipped; an error among them is reported on stderr.
  std::optional<nlohmann::json> nextEvent();

 private:
  std::string frame(int id, const std::string& method, const nlohmann::json& params, const std::string& sessionId);

  DevToolsPipe& pipe_;
  std::atomic<int> nextId_{1};
  std::deque<nlohmann::json> events_;
};

}  // namespace mivo::shell
