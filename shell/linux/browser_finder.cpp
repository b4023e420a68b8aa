#include "shell/linux/browser_finder.h"

#include <unistd.h>

#include <array>
#include <filesystem>

namespace mivo::shell {

std::span<const std::string_view> browserCandidates() {
  static constexpr std::array<std::string_view, 7> kCandidates = {
      "chromium",       "chromium-browser",        "google-chrome", "google-chrome-stable",
      "microsoft-edge", "microsoft-edge-stable", "brave-browser"};
  return kCandidates;
}

std::optional<std::string> findBrowser(std::string_view pathVariable) {
  for (const std::string_view name : browserCandidates()) {
    std::size_t start = 0;
    while (start <= pathVariable.size()) {
      const std::size_t end = std::min(pathVariable.find(':', start), pathVariable.size());
      // An empty PATH entry means the current directory, which is no place to look for a browser.
      if (end > start) {
        const std::filesystem::path candidate =
            std::filesystem::path(pathVariable.substr(start, end - start)) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
          return candidate.string();
        }
      }
      start = end + 1;
    }
  }
  return std::nullopt;
}

}  // namespace mivo::shell
