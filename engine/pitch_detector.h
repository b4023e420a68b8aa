// Real-time monophonic pitch tracker: keeps the newest window in a ring buffer and analyses it
// every quarter window, reporting one hop result per hop.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/detection_settings.h"
#include "engine/hop_result.h"
#include "engine/window_analyser.h"

namespace mivo {

struct DetectorSizing {
  int windowSize;
  int hopSize;
  int tauMax;
};

// Window, hop and lag range for a sample rate: the lowest frequency's period fits twice.
DetectorSizing detectorSizing(double sampleRate, double minFrequencyHz = kDefaultMinFrequencyHz);

class PitchDetector {
 public:
  void prepare(double sampleRate, double minFrequencyHz = kDefaultMinFrequencyHz,
               const DifferenceKernel& kernel = fastestDifferenceKernel(),
               const LaggedProductKernel* integerKernel = fastestLaggedProductKernel());

  // Calls onHop(const HopResult&, std::size_t indexInBlock) for every hop that a sample of the
  // block completes, before the next sample is stored.
  template <class OnHop>
  void pushSamples(std::span<const float> samples, OnHop&& onHop) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ringBuffer_[writePos_] = samples[i];
      writePos_ = (writePos_ + 1) % ringBuffer_.size();
      ++samplesSinceLastHop_;
      if (samplesWritten_ < ringBuffer_.size()) ++samplesWritten_;
      if (samplesSinceLastHop_ >= hopSize_ && samplesWritten_ >= ringBuffer_.size()) {
        samplesSinceLastHop_ = 0;
        onHop(analyse(), i);
      }
    }
  }

  double sampleRate() const { return sampleRate_; }
  int windowSize() const { return static_cast<int>(ringBuffer_.size()); }
  int hopSize() const { return static_cast<int>(hopSize_); }
  const WindowAnalyser& analyser() const { return analyser_; }

 private:
  HopResult analyse();

  double sampleRate_ = 0;
  std::size_t hopSize_ = 0;
  std::vector<float> ringBuffer_;
  std::vector<float> analysisWindow_;
  std::size_t writePos_ = 0;
  std::size_t samplesSinceLastHop_ = 0;
  std::size_t samplesWritten_ = 0;
  WindowAnalyser analyser_;
};

}  // namespace mivo
