// Who the application is and how its one window and webview are set up: fixed when it is built.
#pragma once

#include <string_view>

#include "mivo_version.h"

namespace mivo::shell {

inline constexpr std::string_view kProductName = "Mivo";
inline constexpr std::string_view kVersion = MIVO_VERSION;
inline constexpr std::string_view kPackageName = "mivo";
inline constexpr std::string_view kPackageDescription = "Mivo - free audio-to-MIDI converter";
// The maker's domain, labels reversed, then the product: it names the webview's data folder,
// so it must never change.
inline constexpr std::string_view kApplicationIdentifier = "com.example.mivo";

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  int width, height;  // the client area, in logical pixels
  int minWidth, minHeight;
};
inline constexpr WindowConfig kMainWindow{"main", kProductName, 480, 820, 380, 600};

// Handed to the browser engine as they stand.
inline constexpr std::string_view kBrowserArguments[] = {
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection",
    "--autoplay-policy=no-user-gesture-required",
};

inline constexpr std::string_view kStartPage = "index.html";

}  // namespace mivo::shell
