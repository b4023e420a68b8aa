// The highest sample rate Mivo converts, in the page and in mivo-convert alike.
#pragma once

namespace mivo {

// Above the highest rate common decoders produce, the detector's window would be sized for no
// real recording, at a cost in memory that grows with the rate.
inline constexpr int kHighestSampleRate = 768000;

}  // namespace mivo
