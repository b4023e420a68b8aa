// Reads an audio file, or standard input, block by block with libsndfile and mixes it to mono at
// the file's own rate, so that memory does not depend on the file's length.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/sample_rate_range.h"

struct sf_private_tag;

namespace mivo {

class Rf64View;

class AudioFileReader {
 public:
  // Opens the file ("-" for standard input) and reads its header; error() says why when it
  // cannot be converted.
  explicit AudioFileReader(const std::string& path);
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // Why the file cannot be converted, in a few words ("no such file", "truncated at 600 of 1000
  // frames"); empty while it can.
  const std::string& error() const { return error_; }
  // That a WAV file holds less than its header announces, in the page's words; the stream holds
  // what there is. Empty for a whole file.
  const std::string& cutShort() const { return cutShort_; }
  double sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  // The length in frames as far as the header tells it, for showing progress: exact for most
  // files, an estimate for MP3, unknown for a FLAC with an unknown total or standard input.
  // Whatever it says, the stream runs until the decoder stops.
  std::optional<std::int64_t> expectedFrames() const { return expectedFrames_; }

  // Fills the front of `into` with the next frames mixed to mono; returns how many, 0 at the end
  // of the stream or on a decoding error.
  std::size_t readMono(std::span<float> into);
  std::int64_t framesRead() const { return framesRead_; }

  // Called after the last read: sets error() when the stream broke off, came up short of the
  // stated length, or held no audio.
  void finish();

 private:
  std::string error_;
  std::string cutShort_;
  std::unique_ptr<Rf64View> unfilled_;  // a WAV file whose data size was left unfilled
  sf_private_tag* file_ = nullptr;
  double sampleRate_ = 0;
  int channels_ = 0;
  std::optional<std::int64_t> expectedFrames_;
  bool lengthBinds_ = false;  // a stream shorter than expectedFrames_ is a truncated file
  std::int64_t framesRead_ = 0;
  std::vector<float> interleaved_;
};

}  // namespace mivo
