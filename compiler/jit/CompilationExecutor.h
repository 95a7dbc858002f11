// The process-wide pool of worker threads on which independent units compile
// side by side. Its one client is the dependency walk (DependencyGraphWalk.h),
// which asks for it only when more than one processor is available.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zolv::compiler {

// The processors this process may run on: the affinity mask, else the
// hardware concurrency, else 1.
unsigned availableProcessorCount();

class CompilationExecutor {
public:
  using Job = std::function<void()>;

  // The executor, created on first use with availableProcessorCount() as its
  // limit and destroyed at process exit. When its first worker cannot start,
  // std::system_error leaves here and the next call tries again.
  static CompilationExecutor &instance();

  // A pool of at most maxWorkers threads (0 means 1); starts one worker and
  // initialises the collector first.
  explicit CompilationExecutor(std::uint64_t maxWorkers);
  // Stops accepting jobs, lets the queued ones run and joins every worker.
  ~CompilationExecutor();
  CompilationExecutor(const CompilationExecutor &) = delete;
  CompilationExecutor &operator=(const CompilationExecutor &) = delete;

  // Queues the job and starts a worker when queued plus running jobs need one.
  // Throws std::runtime_error "Cannot submit work to a stopped compilation
  // executor" once destruction has begun.
  void submit(Job job);

  std::uint64_t workerLimit() const { return maxWorkers_; }
  // Workers started so far (the pool only grows).
  std::size_t workerCount();
  // Whether destruction has begun (no job is accepted any more).
  bool stopping();

private:
  void ensureWorkers();
  void workerLoop();
  void stopAndJoin();

  const std::uint64_t maxWorkers_;
  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::deque<Job> queue_;
  std::vector<std::thread> workers_;
  std::uint64_t activeJobs_ = 0;
  bool stopping_ = false;
};

} // namespace zolv::compiler
