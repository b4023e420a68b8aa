#include "tools/mivo_convert/hop_analysis.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/pitch_detector.h"
#include "engine/window_analyser.h"
#include "conversion/chunked_hop_run.h"

namespace mivo {

namespace {

// Reads until `into` is full or the stream ends.
std::size_t fill(const MonoReader& read, std::span<float> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    const std::size_t n = read(into.subspan(got));
    if (n == 0) break;
    got += n;
  }
  return got;
}

void analyseSequentially(const MonoReader& read, double sampleRate, double minFrequencyHz, const HopSink& onHop,
                         const ProgressSink& onProgress) {
  ChunkedHopRun run(sampleRate, minFrequencyHz);
  std::vector<float> chunk(kConversionChunkSize);
  while (true) {
    const std::size_t got = fill(read, chunk);
    run.push(std::span<const float>(chunk).first(got), onHop);
    if (onProgress) onProgress(run.samplesPushed());
    if (got < chunk.size()) break;
  }
}

// Threads take hops in small batches so that fast (tonal) and slow (noisy) stretches spread
// evenly.
constexpr std::int64_t kHopsPerBatch = 16;
// New samples per window by default: 1 MB of floats, whatever the file's length.
constexpr std::int64_t kWindowSamples = std::int64_t{1} << 18;

// Two windows are in flight: the threads finish one while the next is read, so neither the
// reading nor the end of a window leaves a thread idle for long. Window w holds the hops
// w*H .. w*H+H-1 and the samples they need: the window's new samples and, before them, the
// last N - hop samples of the window before.
class WindowedAnalysis {
 public:
  WindowedAnalysis(const MonoReader& read, double sampleRate, double minFrequencyHz, std::int64_t hopsPerWindow)
      : read_(read), sampleRate_(sampleRate) {
    const DetectorSizing sizing = detectorSizing(sampleRate, minFrequencyHz);
    window_ = sizing.windowSize;
    step_ = std::max(sizing.hopSize, 1);  // a window under 4 samples hops every sample
    hopsPerWindow_ = hopsPerWindow > 0 ? hopsPerWindow : std::max(kHopsPerBatch, kWindowSamples / step_);
    for (Slot& slot : slots_) {
      slot.samples.resize(static_cast<std::size_t>((hopsPerWindow_ - 1) * step_ + window_));
      slot.results.resize(static_cast<std::size_t>(hopsPerWindow_));
    }
  }

  void run(int threads, const HopSink& onHop, const ProgressSink& onProgress) {
    std::vector<std::jthread> workers;
    // Declared after the workers, so it releases them before they are joined, however run ends.
    const struct Release {
      WindowedAnalysis& self;
      ~Release() { self.releaseWorkers(); }
    } release{*this};
    for (int t = 0; t < threads; ++t) workers.emplace_back([this] { work(); });

    launchNextWindow();
    if (!streamEnded_) launchNextWindow();
    for (std::int64_t w = 0; w < windowsLaunched_; ++w) {
      Slot& slot = slotOf(w);
      {
        std::unique_lock lock(mutex_);
        windowDone_.wait(lock, [&] { return slot.hopsDone == slot.hopCount; });
      }
      for (std::int64_t j = 0; j < slot.hopCount; ++j) {
        onHop(slot.results[static_cast<std::size_t>(j)], (slot.firstHop + j) * step_ + window_ - 1);
      }
      if (onProgress) onProgress(slot.firstHop * step_ + static_cast<std::int64_t>(slot.sampleCount));
      if (!streamEnded_) launchNextWindow();
    }
  }

 private:
  struct Slot {
    std::vector<float> samples;
    std::vector<HopResult> results;
    std::size_t sampleCount = 0;
    std::int64_t firstHop = 0;  // samples[0] is at stream position firstHop * step_
    std::int64_t hopCount = 0;
    std::int64_t hopsDone = 0;
  };

  Slot& slotOf(std::int64_t window) { return slots_[static_cast<std::size_t>(window % 2)]; }

  // Reads the next window into the slot that the window two back has left, then hands its hops
  // to the threads. Only this thread writes a slot's samples, and only while no hop of it is
  // outstanding.
  void launchNextWindow() {
    const std::int64_t w = windowsLaunched_++;
    Slot& slot = slotOf(w);
    std::size_t carried = 0;
    if (w > 0) {
      const Slot& before = slotOf(w - 1);
      const auto from = before.samples.begin() + static_cast<std::ptrdiff_t>(hopsPerWindow_ * step_);
      carried = static_cast<std::size_t>(window_ - step_);
      std::copy(from, from + static_cast<std::ptrdiff_t>(carried), slot.samples.begin());
    }
    const std::size_t got = fill(read_, std::span<float>(slot.samples).subspan(carried));
    const std::size_t count = carried + got;
    streamEnded_ = count < slot.samples.size();
    const auto full = static_cast<std::int64_t>(count);
    const std::int64_t hops = full >= window_ ? std::min(hopsPerWindow_, (full - window_) / step_ + 1) : 0;
    {
      std::lock_guard lock(mutex_);
      slot.sampleCount = count;
      slot.firstHop = w * hopsPerWindow_;
      slot.hopCount = hops;
      slot.hopsDone = 0;
      publishedEnd_ = slot.firstHop + hops;
    }
    workReady_.notify_all();
  }

  void releaseWorkers() {
    {
      std::lock_guard lock(mutex_);
      workersMayStop_ = true;
    }
    workReady_.notify_all();
  }

  void work() {
    WindowAnalyser analyser;
    analyser.prepare(static_cast<int>(window_));
    std::unique_lock lock(mutex_);
    while (true) {
      workReady_.wait(lock, [&] { return nextHop_ < publishedEnd_ || workersMayStop_; });
      if (nextHop_ >= publishedEnd_) return;
      Slot& slot = slotOf(nextHop_ / hopsPerWindow_);
      const std::int64_t first = nextHop_;
      const std::int64_t last = std::min(first + kHopsPerBatch, slot.firstHop + slot.hopCount);
      nextHop_ = last;
      lock.unlock();
      for (std::int64_t k = first; k < last; ++k) {
        const std::int64_t j = k - slot.firstHop;
        slot.results[static_cast<std::size_t>(j)] =
            analyser.analyse(slot.samples.data() + j * step_, sampleRate_);
      }
      lock.lock();
      slot.hopsDone += last - first;
      if (slot.hopsDone == slot.hopCount) windowDone_.notify_one();
    }
  }

  const MonoReader& read_;
  double sampleRate_;
  std::int64_t window_;
  std::int64_t step_;
  std::int64_t hopsPerWindow_;
  std::array<Slot, 2> slots_;
  std::int64_t windowsLaunched_ = 0;
  bool streamEnded_ = false;  // the reading thread's own

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable windowDone_;
  std::int64_t nextHop_ = 0;       // the first hop no thread has taken
  std::int64_t publishedEnd_ = 0;  // hops below this have their samples in place
  bool workersMayStop_ = false;
};

}  // namespace

void analyseHops(const MonoReader& read, double sampleRate, double minFrequencyHz, int threads, const HopSink& onHop,
                 const ProgressSink& onProgress, std::int64_t hopsPerWindow) {
  if (threads <= 1) {
    analyseSequentially(read, sampleRate, minFrequencyHz, onHop, onProgress);
  } else {
    WindowedAnalysis(read, sampleRate, minFrequencyHz, hopsPerWindow).run(threads, onHop, onProgress);
  }
}

}  // namespace mivo
