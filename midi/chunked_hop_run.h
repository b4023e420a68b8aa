// Runs a mono buffer through a pitch detector in chunks of 65,536 samples, so that a caller can
// give control back between chunks. The detector carries its state across chunks, so the hops
// are those of one push of the whole buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "engine/pitch_detector.h"

namespace mivo {

inline constexpr std::size_t kConversionChunkSize = 65536;

class ChunkedHopRun {
 public:
  ChunkedHopRun(std::span<const float> mono, double sampleRate) : mono_(mono) {
    detector_.prepare(sampleRate);
  }

  // Pushes the next chunk, calling onHop(const HopResult&, std::int64_t position) for each hop;
  // returns the fraction of the buffer done.
  template <class OnHop>
  double step(OnHop&& onHop) {
    const std::size_t end = std::min(pos_ + kConversionChunkSize, mono_.size());
    const auto chunkStart = static_cast<std::int64_t>(pos_);
    detector_.pushSamples(mono_.subspan(pos_, end - pos_), [&](const HopResult& hop, std::size_t i) {
      onHop(hop, chunkStart + static_cast<std::int64_t>(i));
    });
    pos_ = end;
    return mono_.empty() ? 1.0 : static_cast<double>(pos_) / static_cast<double>(mono_.size());
  }

  bool done() const { return pos_ >= mono_.size(); }

 private:
  std::span<const float> mono_;
  PitchDetector detector_;
  std::size_t pos_ = 0;
};

}  // namespace mivo
