// The Content-Type of a served file: from the file's own signature when it has a known one,
// otherwise from the requested path's extension.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivo::shell {

// The type is chosen from the path that was asked for, not from the file that answered, so a
// path the store lacks gets the page labelled by that path's extension. Paths ending ".svg" skip
// the signatures, because an SVG is text whose start a sniffer could mistake.
std::string contentTypeFor(std::string_view requestedPath, std::span<const std::uint8_t> bytes);

// Recognises binary formats by their leading bytes. Text with a byte-order mark is reported as
// "text/plain", which contentTypeFor never takes, since the extension says more about text.
std::optional<std::string_view> sniffContentType(std::span<const std::uint8_t> bytes);

}  // namespace mivo::shell
