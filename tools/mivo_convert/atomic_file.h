// Writes a file whole or not at all, so that a failed write (a full disk) leaves no partial file
// and the file it would have replaced untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace mivo {

// Writes into a temporary file in the target's folder, flushes it to the disk and renames it
// over the target. Returns the system's reason on failure (the temporary file is then gone),
// empty on success.
std::string writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace mivo
