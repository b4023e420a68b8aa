/*
 * Compares an output path with the batch's inputs and earlier results by what is on disk, not by
 * spelling. The constructor records the inputs, refusal is asked before a write, and wrote is
 * called after it.
 */
#include "tools/mivo_convert/output_guard.h"

#include <sys/stat.h>

#include <optional>

namespace mivo {

namespace {

std::optional<std::pair<dev_t, ino_t>> fileId(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair(status.st_dev, status.st_ino);
}

}  // namespace

OutputGuard::OutputGuard(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (const auto id = fileId(input)) inputs_.emplace(*id, input);
  }
}

std::string OutputGuard::refusal(const std::filesystem::path& target, const std::string& input) const {
  const auto id = fileId(target);
  // A target that does not exist yet can replace nothing.
  if (!id) return {};
  if (const auto in = inputs_.find(*id); in != inputs_.end()) {
    return in->second == input ? "its MIDI file " + target.string() + " would replace the file itself"
                               : "its MIDI file " + target.string() + " would replace the input file " + in->second;
  }
  if (const auto out = written_.find(*id); out != written_.end()) {
    return target.string() + " was already written for " + out->second + " in this run";
  }
  return {};
}

void OutputGuard::wrote(const std::filesystem::path& target, const std::string& input) {
  // The file must be in place by now: stat needs it, and a rename gives the path a new inode.
  if (const auto id = fileId(target)) written_.insert_or_assign(*id, input);
}

}  // namespace mivo
