// Every hop of a mono buffer, delivered in stream order with the position of the sample that
// completed it: sequentially through the chunked detector run, or analysed on several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "engine/hop_result.h"

namespace mivo {

using HopSink = std::function<void(const HopResult& hop, std::int64_t position)>;
using ProgressSink = std::function<void(double fraction)>;

// threads <= 1 runs the detector over the buffer chunk by chunk, exactly as the page does.
// More threads analyse the hop windows in parallel; hops are independent given their windows,
// so the results are bit-identical to the sequential run.
void analyseHops(std::span<const float> mono, double sampleRate, int threads, const HopSink& onHop,
                 const ProgressSink& onProgress);

}  // namespace mivo
