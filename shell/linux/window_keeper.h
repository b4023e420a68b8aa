// Mivo has one window, and it stays on its page. A document from anywhere else (a link, a
// script's navigation, a file dropped on the window) is never loaded: a web page or a mail
// address opens in the user's own programs instead. The page hands its links to new windows and
// to other sites over before the browser acts on them (page_guards.h); any other window the
// browser still opens, for a key such as Ctrl+N, is closed at once.
#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "shell/linux/devtools_client.h"

namespace mivo::shell {

class WindowKeeper {
 public:
  WindowKeeper(DevToolsClient& devtools, std::string mivoWindow)
      : devtools_(devtools), mivoWindow_(std::move(mivoWindow)) {}

  // Whether a paused request (Fetch.requestPaused) is one to refuse: any document off the
  // internal origin, and any document at all in another window.
  bool refuses(const nlohmann::json& request) const;

  // Refuses the request, leaving the window where it was; a page or mail address that Mivo's
  // page asked for, in its window or in a window it opened, opens outside; and a window other than
  // Mivo's closes.
  void refuse(const nlohmann::json& request, const std::string& session);

  // Follows the browser's windows (Target.targetCreated and Target.targetInfoChanged).
  void noteTarget(const nlohmann::json& targetInfo);

  // An address that Mivo's page handed over in place of following it: a page or mail address
  // off the internal origin opens outside, and anything else goes nowhere.
  void openFromPage(const std::string& url);

 private:
  void close(const std::string& targetId);

  DevToolsClient& devtools_;
  const std::string mivoWindow_;
  std::set<std::string> otherWindows_;
  std::set<std::string> openedByPage_;
  std::set<std::string> closing_;
};

}  // namespace mivo::shell
