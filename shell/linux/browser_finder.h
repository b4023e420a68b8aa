// Finds a Chromium-family browser to host the window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivo::shell {

// The browsers looked for on PATH, in order of preference.
std::span<const std::string_view> browserCandidates();

// The first candidate that PATH holds as an executable file.
std::optional<std::string> findBrowser(std::string_view pathVariable);

}  // namespace mivo::shell
