#include "tools/mivo_convert/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "conversion/downmix.h"
#include "conversion/wav_header.h"
#include "tools/mivo_convert/announced_length.h"
#include "tools/mivo_convert/rf64_view.h"
#include "tools/mivo_convert/standard_input.h"

namespace mivo {

namespace {

// Samples per decoder call, whatever the channel count: a file may have hundreds of channels.
constexpr std::size_t kSamplesPerRead = 1 << 16;

std::string openFailure(int code) {
  switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      return "not an audio file we can read";
    case SF_ERR_MALFORMED_FILE:
      return "a damaged audio file, or one laid out in a way we cannot read";
    case SF_ERR_UNSUPPORTED_ENCODING:
      return "an audio encoding we cannot read";
    default:
      return std::string("cannot be decoded (") + sf_error_number(code) + ")";
  }
}

std::string frameCounts(std::int64_t present, std::int64_t stated) {
  return "truncated at " + std::to_string(present) + " of " + std::to_string(stated) + " frames";
}

// A cut-off AIFF or AU file, told apart while its header is read.
std::string truncationAtOpen(SNDFILE* file, const SF_INFO& info) {
  std::string log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.resize(std::strlen(log.c_str()));
  const std::optional<AnnouncedLength> cut = announcedLengthOfCutFile(log, info.format);
  if (!cut) return {};
  const int frameBytes = bytesPerFrame(info.format, info.channels);
  if (frameBytes == 0) {
    return "truncated: the header announces " + std::to_string(cut->audioBytes) +
           " bytes of audio, the file holds " + std::to_string(cut->presentBytes);
  }
  const std::int64_t stated = cut->audioBytes / frameBytes;
  return stated > info.frames ? frameCounts(info.frames, stated) : std::string();
}

}  // namespace

AudioFileReader::AudioFileReader(const std::string& path) {
  const bool standardInput = path == kStandardInputName;
  int fd = STDIN_FILENO;
  if (!standardInput) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno == ENOENT ? "no such file" : std::strerror(errno);
      return;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
      error_ = "is a directory";
    } else if (S_ISREG(status.st_mode) && status.st_size == 0) {
      error_ = "is empty";
    }
    // A WAV header is checked by the page's rules first, so that both refuse the same files.
    WavHeaderReading wav;
    if (error_.empty() && S_ISREG(status.st_mode)) {
      wav = readWavHeader(
          [fd](std::int64_t offset, std::span<std::uint8_t> into) {
            const ssize_t got = pread(fd, into.data(), into.size(), offset);
            return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
          },
          status.st_size);
      error_ = wav.damage;
      cutShort_ = wav.cutShort;
    }
    if (!error_.empty()) {
      close(fd);
      return;
    }
    if (wav.isWav && !wav.header.announcedBytes && Rf64View::reads(wav.header))
      unfilled_ = std::make_unique<Rf64View>(fd, wav.header);
  }
  SF_INFO info{};
  // libsndfile, or the view, owns the descriptor from here, and closes it also when it cannot
  // open the file.
  file_ = unfilled_ ? unfilled_->open(&info)
                    : sf_open_fd(fd, SFM_READ, &info, standardInput ? SF_FALSE : SF_TRUE);
  if (file_ == nullptr) {
    error_ = openFailure(sf_error(nullptr));
    return;
  }
  if (info.samplerate <= 0 || info.channels <= 0) {
    error_ = "has no sample rate or channel count";
  } else if (info.samplerate > kHighestSampleRate) {
    error_ = "its sample rate of " + countText(static_cast<std::uint64_t>(info.samplerate)) +
             " Hz is above the highest Mivo converts, " + countText(kHighestSampleRate) + " Hz";
  } else if (!standardInput) {
    error_ = truncationAtOpen(file_, info);
  }
  if (!error_.empty()) return;
  sampleRate_ = info.samplerate;
  channels_ = info.channels;
  // A header written to a pipe is written before the audio, often with a placeholder length.
  if (!standardInput && info.frames > 0 && info.frames != std::numeric_limits<sf_count_t>::max()) {
    expectedFrames_ = info.frames;
    // Of these only FLAC's length binds the stream: MP3's count is an estimate, an Ogg's is found
    // from its last page (so a cut Ogg looks whole), and the rest libsndfile cuts to the file.
    // The view's length is the file's, which a file cut while it is read falls short of.
    lengthBinds_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC || unfilled_;
  }
  const std::size_t framesPerRead = std::max<std::size_t>(1, kSamplesPerRead / static_cast<std::size_t>(channels_));
  interleaved_.resize(framesPerRead * static_cast<std::size_t>(channels_));
}

AudioFileReader::~AudioFileReader() {
  if (file_ != nullptr) sf_close(file_);
}

std::size_t AudioFileReader::readMono(std::span<float> into) {
  if (!error_.empty() || file_ == nullptr) return 0;
  const std::size_t channels = static_cast<std::size_t>(channels_);
  const std::size_t wanted = std::min(into.size(), interleaved_.size() / channels);
  const sf_count_t got = sf_readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(wanted));
  if (got <= 0) return 0;
  downmixInterleaved(interleaved_.data(), static_cast<std::size_t>(got), channels_, into.data());
  framesRead_ += got;
  return static_cast<std::size_t>(got);
}

void AudioFileReader::finish() {
  if (!error_.empty()) return;
  if (sf_error(file_) != SF_ERR_NO_ERROR) {
    error_ = "cannot be decoded after frame " + std::to_string(framesRead_) + " (" + sf_strerror(file_) + ")";
  } else if (lengthBinds_ && framesRead_ < *expectedFrames_) {
    error_ = frameCounts(framesRead_, *expectedFrames_);
  } else if (framesRead_ == 0) {
    error_ = cutShort_.empty() ? "the file holds no audio" : cutShort_;
  }
}

}  // namespace mivo
