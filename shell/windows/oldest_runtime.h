// The oldest WebView2 runtime the host runs on: the first that has everything the host calls
// without a fallback. The interfaces of SDK 1.0 came with runtime 86; the permission kind of MIDI
// with system-exclusive messages (11) came with the permission API, stable in SDK 1.0.1661.34
// for runtime 111.0.1661.34. The filter by request source is newer still, and is used only where
// the runtime offers it.
#pragma once

#include <array>
#include <string>

namespace mivo::shell::windows {

using RuntimeVersion = std::array<unsigned, 4>;

inline constexpr RuntimeVersion kOldestRuntime{111, 0, 1661, 34};

// As a runtime's version is written, "111.0.1661.34".
inline std::string dottedVersion(const RuntimeVersion& version) {
  std::string text;
  for (const unsigned part : version) {
    if (!text.empty()) text += '.';
    text += std::to_string(part);
  }
  return text;
}

}  // namespace mivo::shell::windows
