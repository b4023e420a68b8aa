/*
 * Sizes the analysis from the sample rate and lowest frequency, then hands the analyser full
 * windows in time order. prepare must precede pushSamples, which wraps its index by the ring's
 * size, zero until then.
 */
#include "engine/pitch_detector.h"

#include <algorithm>
#include <cmath>

#include "engine/note_math.h"

namespace mivo {

DetectorSizing detectorSizing(double sampleRate, double minFrequencyHz) {
  // At 48000 Hz and 50 Hz the period is 960 samples; 1920 rounds up to a window of 2048, with hop
  // 512 and tauMax 1024.
  const auto maxPeriodSamples = static_cast<std::int64_t>(std::ceil(sampleRate / minFrequencyHz));
  const auto windowSize = static_cast<int>(nextPowerOfTwo(2 * maxPeriodSamples));
  return {windowSize, windowSize / 4, windowSize / 2};
}

void PitchDetector::prepare(double sampleRate, double minFrequencyHz,
                            const DifferenceKernel& kernel, const LaggedProductKernel* integerKernel) {
  const DetectorSizing sizing = detectorSizing(sampleRate, minFrequencyHz);
  sampleRate_ = sampleRate;
  hopSize_ = static_cast<std::size_t>(sizing.hopSize);
  ringBuffer_.assign(static_cast<std::size_t>(sizing.windowSize), 0.0f);
  analysisWindow_.assign(ringBuffer_.size(), 0.0f);
  writePos_ = 0;
  samplesSinceLastHop_ = 0;
  // Holds back the first hop until real samples have replaced all the zeros.
  samplesWritten_ = 0;
  analyser_.prepare(sizing.windowSize, kernel, integerKernel);
}

HopResult PitchDetector::analyse() {
  // Oldest sample first: the part from writePos_ to the end, then the part before it.
  const auto oldest = ringBuffer_.begin() + static_cast<std::ptrdiff_t>(writePos_);
  // pushSamples has already advanced writePos_, so in the full ring it marks the oldest sample.
  std::rotate_copy(ringBuffer_.begin(), oldest, ringBuffer_.end(), analysisWindow_.begin());
  return analyser_.analyse(analysisWindow_.data(), sampleRate_);
}

}  // namespace mivo
