// Base64 for the bodies of answers sent over the DevTools protocol.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mivo::shell {

std::string base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace mivo::shell
