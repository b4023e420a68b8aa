// The oldest WebView2 runtime the host runs on: the first that has everything the host calls
// without a fallback. The interfaces of SDK 1.0 came with runtime 86; the permission kind of MIDI
// with system-exclusive messages (11) came with the permission API, stable in SDK 1.0.1661.34
// for runtime 111.0.1661.34. The filter by request source is newer still, and is used only where
// the runtime offers it.
#pragma once

#include <array>

namespace mivo::shell::windows {

using RuntimeVersion = std::array<unsigned, 4>;

inline constexpr RuntimeVersion kOldestRuntime{111, 0, 1661, 34};

}  // namespace mivo::shell::windows
