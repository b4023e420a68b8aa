#include "shell/linux/devtools_client.h"

#include <iostream>

namespace mivo::shell {

std::string DevToolsClient::frame(int id, const std::string& method, const nlohmann::json& params,
                                  const std::string& sessionId) {
  nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!sessionId.empty()) message["sessionId"] = sessionId;
  return message.dump();
}

nlohmann::json DevToolsClient::call(const std::string& method, const nlohmann::json& params,
                                    const std::string& sessionId) {
  const int id = nextId_++;
  if (!pipe_.write(frame(id, method, params, sessionId))) {
    throw ProtocolError(method + ": the browser has gone");
  }
  for (;;) {
    const std::optional<std::string> text = pipe_.read();
    if (!text) throw ProtocolError(method + ": the browser has gone");
    nlohmann::json message = nlohmann::json::parse(*text, nullptr, false);
    if (message.is_discarded()) throw ProtocolError(method + ": unreadable message from the browser");
    if (message.contains("method")) {
      events_.push_back(std::move(message));
    } else if (message.value("id", 0) == id) {
      if (message.contains("error")) {
        throw ProtocolError(method + ": " + message["error"].value("message", std::string("error")));
      }
      return message.value("result", nlohmann::json::object());
    }
  }
}

bool DevToolsClient::send(const std::string& method, const nlohmann::json& params, const std::string& sessionId) {
  return pipe_.write(frame(nextId_++, method, params, sessionId));
}

std::optional<nlohmann::json> DevToolsClient::nextEvent() {
  if (!events_.empty()) {
    nlohmann::json event = std::move(events_.front());
    events_.pop_front();
    return event;
  }
  for (;;) {
    const std::optional<std::string> text = pipe_.read();
    if (!text) return std::nullopt;
    nlohmann::json message = nlohmann::json::parse(*text, nullptr, false);
    if (message.is_discarded()) continue;
    if (message.contains("method")) return message;
    // A reply to a command sent without waiting: only an error is worth a word.
    if (message.contains("error")) std::cerr << "mivo: the browser refused a command: " << message["error"].dump() << "\n";
  }
}

}  // namespace mivo::shell
