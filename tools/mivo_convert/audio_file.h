// Reads an audio file whole with libsndfile and mixes it to mono at the file's own rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivo {

struct DecodedAudio {
  double sampleRate = 0;
  int channels = 0;
  std::int64_t frames = 0;
  std::vector<float> mono;
  std::string error;  // why the file could not be decoded; empty on success
};

DecodedAudio readAudioFileAsMono(const std::string& path);

}  // namespace mivo
