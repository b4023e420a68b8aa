/*
 * Cuts the name at its last dot if an extension follows, then appends .mid.
 */
#include "conversion/output_name.h"

namespace mivo {

std::string outputNameFor(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  // A dot before a later slash belongs to a folder: "a.b/take" becomes "a.b/take.mid".
  const bool hasExtension = dot != std::string_view::npos && dot + 1 < fileName.size() &&
                            fileName.find('/', dot) == std::string_view::npos;
  return std::string(hasExtension ? fileName.substr(0, dot) : fileName) + ".mid";
}

}  // namespace mivo
