#include "shell/linux/window_keeper.h"

#include <iostream>
#include <string_view>

#include "shell/internal_origin.h"
#include "shell/linux/outside_opener.h"

using json = nlohmann::json;

namespace mivo::shell {

namespace {

bool onInternalOrigin(std::string_view url) {
  return url.starts_with(kInternalOrigin) && url.substr(kInternalOrigin.size()).starts_with('/');
}

// Documents from the web and from files reach the shell as requests, which open them outside
// first; nothing else that a window shows ever does (a new-tab page, about:blank, data:).
bool reachesShellAsRequest(std::string_view url) {
  return url.empty() || url.starts_with("http:") || url.starts_with("https:") || url.starts_with("file:");
}

}  // namespace

bool WindowKeeper::refuses(const json& request) const {
  if (!onInternalOrigin(request["request"].value("url", ""))) return true;
  return request.value("resourceType", "") == "Document" && otherWindows_.contains(request.value("frameId", ""));
}

void WindowKeeper::refuse(const json& request, const std::string& session) {
  const std::string url = request["request"].value("url", "");
  const std::string frame = request.value("frameId", "");
  // Aborted, the navigation leaves the window as it was; any other failure would show an error
  // page in place of Mivo's.
  devtools_.send("Fetch.failRequest", {{"requestId", request.value("requestId", "")}, {"errorReason", "Aborted"}},
                 session);
  // Only what the page asked for leaves the window: its own navigations and the windows it
  // opened, not the start page of a window opened with Ctrl+N.
  if (frame == mivoWindow_ || openedByPage_.contains(frame)) openFromPage(url);
  if (otherWindows_.contains(frame)) close(frame);
}

void WindowKeeper::openFromPage(const std::string& url) {
  if (!onInternalOrigin(url) && openableOutside(url) && !openOutside(url)) {
    std::cerr << "mivo: cannot open " << url << " with xdg-open\n";
  }
}

void WindowKeeper::noteTarget(const json& targetInfo) {
  const std::string id = targetInfo.value("targetId", "");
  if (targetInfo.value("type", "") != "page" || id == mivoWindow_) return;
  otherWindows_.insert(id);
  if (targetInfo.value("openerId", "") == mivoWindow_) openedByPage_.insert(id);
  if (!reachesShellAsRequest(targetInfo.value("url", ""))) close(id);
}

void WindowKeeper::close(const std::string& targetId) {
  if (closing_.insert(targetId).second) devtools_.send("Target.closeTarget", {{"targetId", targetId}});
}

}  // namespace mivo::shell
