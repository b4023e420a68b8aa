// Keeps a batch from writing a MIDI file over one of its own input files, or writing the same
// MIDI file twice ("a.wav a.flac", or two x.wav from different folders into one -o folder).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mivo {

class OutputGuard {
 public:
  explicit OutputGuard(const std::vector<std::string>& inputs);

  // Why target must not be written for input; empty when it may be.
  std::string refusal(const std::filesystem::path& target, const std::string& input) const;

  // Records that this batch wrote target for input.
  void wrote(const std::filesystem::path& target, const std::string& input);

 private:
  // Files are told apart by device and inode, so that other spellings of a path, links
  // included, are the same file.
  using FileId = std::pair<dev_t, ino_t>;
  std::map<FileId, std::string> inputs_;
  std::map<FileId, std::string> written_;  // MIDI file -> the input it was written for
};

}  // namespace mivo
