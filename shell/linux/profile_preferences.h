// The browser settings that Mivo sets in its profile before every start, in the Preferences file
// the browser reads when it starts.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>

namespace mivo::shell {

// `preferences` with no stored zoom level (the page is laid out for its window; a level stored by
// an earlier run, Mivo's or an older version's, would otherwise come back at every start), and
// with downloads either asking where to save, in the system's save dialog that starts in the
// Downloads folder, or going straight there.
nlohmann::json withMivoPreferences(nlohmann::json preferences, bool askWhereToSave);

// Applies withMivoPreferences to <profile>/Default/Preferences, creating it when missing. A file
// the browser could not read either is left as it is. Throws std::filesystem::filesystem_error
// when the file cannot be written.
void setMivoPreferences(const std::filesystem::path& profile, bool askWhereToSave);

}  // namespace mivo::shell
