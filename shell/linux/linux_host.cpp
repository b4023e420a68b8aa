#include "shell/host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_identity.h"
#include "shell/diagnostic_log.h"
#include "shell/embedded_assets.h"
#include "shell/fatal_failure.h"
#include "shell/internal_origin.h"
#include "shell/linux/base64.h"
#include "shell/linux/browser_finder.h"
#include "shell/linux/browser_process.h"
#include "shell/linux/data_folder.h"
#include "shell/linux/devtools_client.h"
#include "shell/linux/page_guards.h"
#include "shell/linux/profile_choice.h"
#include "shell/linux/profile_preferences.h"
#include "shell/linux/termination_signals.h"
#include "shell/linux/window_keeper.h"
#include "shell/switched_on.h"
#include "shell/worker_pool.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace mivo::shell {

namespace {

using Clock = std::chrono::steady_clock;

bool hasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

std::string browserNotFoundMessage() {
  std::string names;
  for (const std::string_view name : browserCandidates()) names += (names.empty() ? "" : ", ") + std::string(name);
  return "no Chromium-family browser found on PATH (looked for " + names +
         "); install one, for example with: sudo apt install chromium";
}

std::vector<std::string> browserArguments(const fs::path& profile) {
  std::vector<std::string> arguments = {
      // An empty page to start from: the shell attaches to it before the first real navigation.
      // It has the page's own dark background, so that the window never flashes white.
      "--app=data:text/html,<html style=background:%23121212>",
      "--user-data-dir=" + profile.string(),
      "--remote-debugging-pipe",
      "--window-size=" + std::to_string(kMainWindow.width) + "," + std::to_string(kMainWindow.height),
      "--class=" + std::string(kProductName),
      "--no-first-run",
      "--no-default-browser-check",
  };
  for (const std::string_view argument : kBrowserArguments) arguments.emplace_back(argument);
  // The browser refuses to run as root inside its sandbox; --test-type hides the warning bar.
  if (geteuid() == 0) {
    arguments.emplace_back("--no-sandbox");
    arguments.emplace_back("--test-type");
  }
  return arguments;
}

std::string waitForPageTarget(DevToolsClient& devtools) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    // Kept whole: a loop over a member of the temporary reply would outlive the reply.
    const json reply = devtools.call("Target.getTargets");
    for (const json& target : reply["targetInfos"]) {
      if (target.value("type", "") == "page") return target["targetId"];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw StartupError("the browser opened no window");
}

struct WindowFrame {
  int windowId;
  int extraWidth;  // what the window adds around the page: frame and title bar
  int extraHeight;
  int clientWidth;  // the page's, when measured
  int clientHeight;
};

WindowFrame measureWindow(DevToolsClient& devtools, const std::string& targetId, const std::string& session) {
  const json frame =
      devtools.call("Runtime.evaluate",
                    {{"expression", "[outerWidth - innerWidth, outerHeight - innerHeight, innerWidth, innerHeight]"},
                     {"returnByValue", true}},
                    session)["result"]["value"];
  const int windowId = devtools.call("Browser.getWindowForTarget", {{"targetId", targetId}})["windowId"];
  return {windowId, std::max(0, frame.at(0).get<int>()), std::max(0, frame.at(1).get<int>()), frame.at(2).get<int>(),
          frame.at(3).get<int>()};
}

void setClientSize(DevToolsClient& devtools, const WindowFrame& frame, int width, int height) {
  devtools.call("Browser.setWindowBounds",
                {{"windowId", frame.windowId},
                 {"bounds", {{"width", width + frame.extraWidth}, {"height", height + frame.extraHeight}}}});
}

void holdMinimumSize(DevToolsClient& devtools, const WindowFrame& frame) {
  const json bounds = devtools.call("Browser.getWindowBounds", {{"windowId", frame.windowId}})["bounds"];
  if (bounds.value("windowState", "normal") != "normal") return;
  const int width = bounds.value("width", 0) - frame.extraWidth;
  const int height = bounds.value("height", 0) - frame.extraHeight;
  if (width < kMainWindow.minWidth || height < kMainWindow.minHeight) {
    setClientSize(devtools, frame, std::max(width, kMainWindow.minWidth), std::max(height, kMainWindow.minHeight));
  }
}

json fulfilment(const std::string& requestId, const Response& response) {
  json headers = json::array();
  for (const auto& [name, value] : response.headers) headers.push_back({{"name", name}, {"value", value}});
  return {{"requestId", requestId},
          {"responseCode", response.status},
          {"responseHeaders", headers},
          {"body", base64Encode(response.body)}};
}

std::string headerValue(const Response& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace

int runHost() {
  const auto started = Clock::now();
  std::signal(SIGPIPE, SIG_IGN);  // a browser that has gone shows as a failed write instead
  holdTerminationSignals();

  if (!hasDisplay()) throw StartupError("no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set");
  const std::optional<fs::path> home = homeFolder(std::getenv("HOME"));
  if (!home) throw StartupError("cannot find the home folder: HOME is not set and the user has no home in the password database");
  const fs::path dataFolder = dataFolderPath(std::getenv("XDG_DATA_HOME"), *home);
  diagnosticLog("data folder " + dataFolder.string());

  const char* path = std::getenv("PATH");
  const std::optional<std::string> browser = findBrowser(path ? path : "");
  if (!browser) throw StartupError(browserNotFoundMessage());
  diagnosticLog("browser " + *browser);

  for (const fs::path& stale : removeStaleInstances(dataFolder)) diagnosticLog("removed the stale profile " + stale.string());
  Profile profile;
  try {
    profile = chooseProfile(dataFolder, getpid());
  } catch (const fs::filesystem_error& error) {
    throw StartupError("cannot create the data folder " + dataFolder.string() + ": " + error.code().message());
  }
  diagnosticLog("profile " + profile.folder.string());
  // Removes a profile of this run's own, once its browser has ended.
  // The browser's helpers (renderer, GPU, network) may outlive its main process by a moment and
  // still write into the profile while it is removed, which leaves the folder behind: so it is
  // removed again until it is gone, for a few seconds at most.
  const auto removeOwnProfile = [&profile] {
    if (!profile.ownedByThisRun) return;
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    std::error_code ignored;
    for (;;) {
      fs::remove_all(profile.folder, ignored);
      if (!fs::exists(profile.folder, ignored) || Clock::now() >= giveUp) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  try {
    // MIVO_SAVE_WITHOUT_ASKING=1 sends downloads straight to the Downloads folder, for tests.
    setMivoPreferences(profile.folder, !switchedOn("MIVO_SAVE_WITHOUT_ASKING"));
  } catch (const fs::filesystem_error& error) {
    removeOwnProfile();
    throw StartupError("cannot write the browser's preferences in " + profile.folder.string() + ": " +
                       error.code().message());
  }

  BrowserProcess process{};
  try {
    process = launchBrowser(*browser, browserArguments(profile.folder), !diagnosticLogOn());
  } catch (const std::system_error& error) {
    removeOwnProfile();
    throw StartupError(std::string(error.what()) + " (" + *browser + ")");
  }
  forwardTerminationSignalsTo(process.pid);

  bool pageCommitted = false;
  bool pageShown = false;
  bool windowClosed = false;
  std::string failure;  // what ended the run, before or after the page was shown
  {
    DevToolsPipe pipe(process.readFd, process.writeFd);
    DevToolsClient devtools(pipe);
    const AssetStore& assets = embeddedAssets();
    try {
      const std::string targetId = waitForPageTarget(devtools);
      const std::string session =
          devtools.call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}})["sessionId"];
      // Until the page's own document is up with its guard, a key the document never sees is the
      // browser's, and Ctrl+Plus would zoom the window: the window takes no input until then.
      devtools.call("Input.setIgnoreInputEvents", {{"ignore", true}}, session);
      // Every request on the internal origin comes to the shell, from the first navigation on, and
      // so does every document from anywhere else, which the window must never show. Enabled for
      // the whole browser, not the page alone: a service worker's script is fetched outside the
      // page, and must not reach the network, where any local server could answer it; and a link's
      // new window is a page of its own.
      devtools.call("Fetch.enable", {{"patterns",
                                      {{{"urlPattern", originPattern()}},
                                       {{"urlPattern", "*"}, {"resourceType", "Document"}}}}});
      WindowKeeper windows(devtools, targetId);
      devtools.call("Target.setDiscoverTargets", {{"discover", true}});
      devtools.call("Page.enable", json::object(), session);
      devtools.call("Runtime.enable", json::object(), session);
      for (const char* binding : {kResizeBinding, kOpenOutsideBinding}) {
        devtools.call("Runtime.addBinding", {{"name", binding}, {"executionContextName", kShellWorldName}}, session);
      }
      // On the start page too: a key pressed the moment the window appears must not zoom either.
      devtools.call("Page.addScriptToEvaluateOnNewDocument",
                    {{"source", kPageGuardScript}, {"worldName", kShellWorldName}, {"runImmediately", true}},
                    session);
      devtools.call("Page.addScriptToEvaluateOnNewDocument", {{"source", kWindowOpenScript}, {"runImmediately", true}},
                    session);
      // MIDI output and the microphone are what the page is for: the user's press of "Start
      // Listening" is the consent, as in any desktop program, and the browser asks nothing.
      devtools.call("Browser.grantPermissions",
                    {{"origin", std::string(kInternalOrigin)}, {"permissions", {"midi", "audioCapture"}}});
      const WindowFrame frame = measureWindow(devtools, targetId, session);
      // New bounds, even the ones the window has, can show the window white for a moment: the
      // window is sized only where its frame left the page short of its size.
      if (frame.clientWidth != kMainWindow.width || frame.clientHeight != kMainWindow.height) {
        setClientSize(devtools, frame, kMainWindow.width, kMainWindow.height);
      }
      // Not waited for: the navigation completes only once the shell answers its first request.
      devtools.send("Page.navigate", {{"url", startAddress()}}, session);

      // Answers are computed on worker threads and written back through the pipe's one writer.
      WorkerPool requests;
      while (const std::optional<json> event = devtools.nextEvent()) {
        const std::string method = event->value("method", "");
        const std::string eventSession = event->value("sessionId", "");
        const json& params = (*event)["params"];
        if (method == "Fetch.requestPaused" && windows.refuses(params)) {
          diagnosticLog("refused " + params["request"].value("url", ""));
          windows.refuse(params, eventSession);
        } else if (method == "Fetch.requestPaused") {
          requests.post([&devtools, &assets, eventSession, requestId = params.value("requestId", ""),
                         url = params["request"].value("url", "")] {
            const Response response = answerRequest(assets, url);
            diagnosticLog("answered " + std::to_string(response.status) + " " + headerValue(response, "Content-Type") + " " + url);
            devtools.send("Fetch.fulfillRequest", fulfilment(requestId, response), eventSession);
          });
        } else if (method == "Target.targetCreated" || method == "Target.targetInfoChanged") {
          windows.noteTarget(params["targetInfo"]);
        } else if (method == "Target.targetDestroyed" && params.value("targetId", "") == targetId) {
          // Mivo's window is gone: the browser goes too, whatever other window it still shows.
          windowClosed = true;
          devtools.send("Browser.close", json::object());
        } else if (method == "Page.frameNavigated" && !params["frame"].contains("parentId")) {
          // The start page may still be loading when the shell attaches: its load is not the page's.
          pageCommitted = params["frame"].value("url", "").starts_with(kInternalOrigin);
        } else if (method == "Page.loadEventFired" && pageCommitted && !pageShown) {
          pageShown = true;
          devtools.send("Input.setIgnoreInputEvents", {{"ignore", false}}, session);
          // The focus the window was given while it took no input never reached the page, whose
          // keys would otherwise go nowhere until the first click.
          devtools.send("Page.bringToFront", json::object(), session);
          diagnosticLog("page loaded after " +
              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()) +
              " ms");
        } else if (method == "Runtime.bindingCalled" && params.value("name", "") == kResizeBinding) {
          holdMinimumSize(devtools, frame);
        } else if (method == "Runtime.bindingCalled" && params.value("name", "") == kOpenOutsideBinding &&
                   eventSession == session) {
          diagnosticLog("handed over " + params.value("payload", ""));
          windows.openFromPage(params.value("payload", ""));
        }
      }
    } catch (const ProtocolError& error) {
      // The browser ending mid-command is how a closed window looks once the page is up.
      if (!pageShown) {
        kill(process.pid, SIGTERM);
        failure = std::string("browser protocol failure: ") + error.what();
      }
    } catch (const std::exception& error) {
      // Anything else ends the run too, and never leaves the window behind.
      kill(process.pid, SIGTERM);
      failure = error.what();
    }
  }
  const BrowserExit browserExit = waitForBrowser(process.pid);
  diagnosticLog("browser ended, " + browserExit.describe());
  removeOwnProfile();
  // Ended from outside: the browser and this run's own profile are gone, and that is all.
  if (const int signalNumber = receivedTerminationSignal()) endBySignal(signalNumber);
  if (!failure.empty() && !pageShown) throw StartupError(failure);
  if (!failure.empty()) throw RunFailure(failure);
  if (!pageShown) throw StartupError("the browser ended (" + browserExit.describe() + ") before the page was shown");
  // A window closed, or the browser asked to quit, ends it cleanly; a killed or crashed browser
  // does not, and that is no closed window.
  if (!windowClosed && !browserExit.clean()) {
    throw RunFailure("the browser ended unexpectedly (" + browserExit.describe() + ")");
  }
  return 0;
}

// The line on stderr reaches the terminal, or the session's journal for a start from the menu; the
// shell has no toolkit of its own to show a dialog with.
void showFatalFailure(const std::string&) {}

}  // namespace mivo::shell
