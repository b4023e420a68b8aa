// How standard input appears among the files to convert, and how it is named in messages and
// output file names.
#pragma once

#include <string_view>

namespace mivo {

inline constexpr std::string_view kStandardInputName = "-";
inline constexpr std::string_view kStandardInputLabel = "stdin";

}  // namespace mivo
