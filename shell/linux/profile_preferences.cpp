#include "shell/linux/profile_preferences.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace mivo::shell {

json withMivoPreferences(json preferences, bool askWhereToSave) {
  if (!preferences.is_object()) preferences = json::object();
  if (const auto partition = preferences.find("partition"); partition != preferences.end() && partition->is_object()) {
    partition->erase("per_host_zoom_levels");
    partition->erase("default_zoom_level");
  }
  json& download = preferences["download"];
  if (!download.is_object()) download = json::object();
  download["prompt_for_download"] = askWhereToSave;
  return preferences;
}

void setMivoPreferences(const fs::path& profile, bool askWhereToSave) {
  const fs::path folder = profile / "Default";
  const fs::path file = folder / "Preferences";
  json preferences = json::object();
  if (std::ifstream in{file}) {
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    preferences = json::parse(text, nullptr, false);
    if (preferences.is_discarded()) return;
  }
  fs::create_directories(folder);
  // Written beside it and renamed over it, so that a failure never leaves half a file.
  const fs::path partial = folder / ("Preferences.mivo-" + std::to_string(getpid()));
  {
    std::ofstream out{partial, std::ios::trunc};
    out << withMivoPreferences(std::move(preferences), askWhereToSave).dump();
    if (!out.flush()) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw fs::filesystem_error("cannot write the browser's preferences", partial,
                                 std::make_error_code(std::errc::io_error));
    }
  }
  fs::rename(partial, file);
}

}  // namespace mivo::shell
