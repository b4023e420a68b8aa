// A fixed set of threads that run tasks in the order they were queued.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mivo::shell {

class WorkerPool {
 public:
  // By default one thread per core, and at least two, so that one slow answer never holds up
  // the next request.
  explicit WorkerPool(unsigned threads = std::max(2u, std::thread::hardware_concurrency()));
  // Runs the tasks already queued, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mivo::shell
