// Every hop of a stream of mono samples, delivered in stream order with the position of the
// sample that completed it: sequentially through the chunked detector run, or analysed on several
// threads a bounded window of hops at a time, so memory does not grow with the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/hop_result.h"

namespace mivo {

// Fills the front of `into` with the next samples of the stream and returns how many; 0 only at
// its end.
using MonoReader = std::function<std::size_t(std::span<float> into)>;
using HopSink = std::function<void(const HopResult& hop, std::int64_t position)>;
// Samples of the stream dealt with so far.
using ProgressSink = std::function<void(std::int64_t samplesDone)>;

// The detector is sized for minFrequencyHz, the lowest fundamental it must find (60 by default).
// threads <= 1 runs the detector over the stream chunk by chunk, exactly as the page does.
// More threads analyse hop windows in parallel while the next stretch is read; hops are
// independent given their windows, so the results are bit-identical to the sequential run.
// hopsPerWindow (0: a size that keeps about a megabyte in memory) is how many hops each
// window of the parallel run holds.
void analyseHops(const MonoReader& read, double sampleRate, double minFrequencyHz, int threads, const HopSink& onHop,
                 const ProgressSink& onProgress, std::int64_t hopsPerWindow = 0);

}  // namespace mivo
