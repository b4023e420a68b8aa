#include "tools/mivo_convert/audio_file.h"

#include <sndfile.h>

#include <memory>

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

}  // namespace

DecodedAudio readAudioFileAsMono(const std::string& path) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return failure(sf_strerror(nullptr));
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
