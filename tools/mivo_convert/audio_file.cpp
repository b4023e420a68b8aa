#include "tools/mivo_convert/audio_file.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>

#include "midi/downmix.h"

namespace mivo {

namespace {

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

DecodedAudio failure(std::string reason) {
  DecodedAudio audio;
  audio.error = std::move(reason);
  return audio;
}

constexpr sf_count_t kFramesPerRead = 65536;

// libsndfile shortens a WAV "data" or AIFF "SSND" chunk that runs past the end of the file to what
// is there and says so only in its log ("data : 4000 (should be 2402)"), so a cut-off file would
// otherwise decode as a shorter file that looks complete. 0xFFFFFFFF is the size a streaming
// writer leaves behind when it cannot go back to fill it in, not a promise of that much data.
std::string truncationNotedInLog(SNDFILE* file) {
  std::string log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.resize(std::strlen(log.c_str()));
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::string_view entry = std::string_view(line).substr(start);
    if (!entry.starts_with("data :") && !entry.starts_with("SSND :")) continue;
    unsigned long long announced = 0;
    unsigned long long present = 0;
    if (std::sscanf(entry.data() + 6, " %llu (should be %llu)", &announced, &present) == 2 &&
        announced != 0xFFFFFFFFull && announced > present) {
      return "truncated: the header announces " + std::to_string(announced) +
             " bytes of audio data, the file holds " + std::to_string(present);
    }
  }
  return {};
}

}  // namespace

DecodedAudio readAudioFileAsMono(const std::string& path) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return failure(sf_strerror(nullptr));
  if (std::string truncated = truncationNotedInLog(file.get()); !truncated.empty()) {
    return failure(std::move(truncated));
  }
  if (info.samplerate <= 0 || info.channels <= 0) return failure("the file gives no sample rate or channels");
  if (info.frames <= 0) return failure("the file holds no audio");

  DecodedAudio audio;
  audio.sampleRate = info.samplerate;
  audio.channels = info.channels;
  audio.mono.reserve(static_cast<std::size_t>(info.frames));
  std::vector<float> frames(static_cast<std::size_t>(kFramesPerRead * info.channels));
  while (true) {
    const sf_count_t got = sf_readf_float(file.get(), frames.data(), kFramesPerRead);
    if (got <= 0) break;
    downmixInterleaved(frames.data(), static_cast<std::size_t>(got), info.channels, audio.mono);
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) return failure(sf_strerror(file.get()));
  audio.frames = static_cast<std::int64_t>(audio.mono.size());
  if (audio.frames < info.frames) {
    return failure("truncated: the header announces " + std::to_string(info.frames) +
                   " frames, the file holds " + std::to_string(audio.frames));
  }
  return audio;
}

}  // namespace mivo
