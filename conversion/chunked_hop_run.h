// Runs a stream of mono samples through a pitch detector chunk by chunk, stamping each hop with
// its position in the whole stream. The detector carries its state across chunks, so the hops
// are those of one push of the whole stream, however it is cut.
#pragma once

#include <cstdint>
#include <span>

#include "engine/pitch_detector.h"

namespace mivo {

inline constexpr std::size_t kConversionChunkSize = 65536;

class ChunkedHopRun {
 public:
  ChunkedHopRun(double sampleRate, double minFrequencyHz) { detector_.prepare(sampleRate, minFrequencyHz); }

  // Calls onHop(const HopResult&, std::int64_t position) for each hop the chunk completes.
  template <class OnHop>
  void push(std::span<const float> chunk, OnHop&& onHop) {
    const std::int64_t chunkStart = samplesPushed_;
    detector_.pushSamples(chunk, [&](const HopResult& hop, std::size_t i) {
      onHop(hop, chunkStart + static_cast<std::int64_t>(i));
    });
    samplesPushed_ += static_cast<std::int64_t>(chunk.size());
  }

  std::int64_t samplesPushed() const { return samplesPushed_; }

 private:
  PitchDetector detector_;
  std::int64_t samplesPushed_ = 0;
};

}  // namespace mivo
