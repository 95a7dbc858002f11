/*
 * Runs submitted jobs on a pool of threads that grows with demand up to a fixed limit. Submitting
 * queues a job under the mutex, adds workers if the load calls for them and wakes one; a worker
 * takes the front job and runs it with the mutex released. The queue, the running count and the
 * stop flag change only under that mutex.
 */
#include "compiler/jit/CompilationExecutor.h"

#include "platform/Process.h"
#include "runtime/core/objects/GcFront.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace zolv::compiler {

unsigned availableProcessorCount() { return platform::usableProcessorCount(); }

CompilationExecutor &CompilationExecutor::instance() {
  // Owned here, destroyed at exit; a construction that threw leaves none.
  static std::mutex creation;
  static std::unique_ptr<CompilationExecutor> executor;
  const std::lock_guard lock(creation);
  if (!executor) executor = std::make_unique<CompilationExecutor>(availableProcessorCount());
  return *executor;
}

CompilationExecutor::CompilationExecutor(std::uint64_t maxWorkers) : maxWorkers_(maxWorkers == 0 ? 1 : maxWorkers) {
  Zolv_gcAllowThreads();
  workers_.reserve(static_cast<std::size_t>(maxWorkers_));
  try {
    workers_.emplace_back([this] { workerLoop(); });
  } catch (...) {
    stopAndJoin();
    throw;
  }
}

CompilationExecutor::~CompilationExecutor() { stopAndJoin(); }

void CompilationExecutor::stopAndJoin() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workAvailable_.notify_all();
  // Joined without the mutex, which workers need to finish; the list cannot grow now, since submit
  // throws once stopping_ is set.
  for (std::thread &worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void CompilationExecutor::submit(Job job) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) throw std::runtime_error("Cannot submit work to a stopped compilation executor");
    queue_.push_back(std::move(job));
    ensureWorkers();
  }
  workAvailable_.notify_one();
}

std::size_t CompilationExecutor::workerCount() {
  const std::lock_guard lock(mutex_);
  return workers_.size();
}

bool CompilationExecutor::stopping() {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

// With the mutex held and the new job queued.
void CompilationExecutor::ensureWorkers() {
  // With a limit of 4, one job running and two queued, 3 workers are wanted; with six queued, 7
  // are needed but 4 wanted.
  const std::uint64_t needed = std::max<std::uint64_t>(1, queue_.size() + activeJobs_);
  const std::uint64_t wanted = std::min(maxWorkers_, needed);
  try {
    while (workers_.size() < wanted) workers_.emplace_back([this] { workerLoop(); });
  } catch (const std::system_error &) {
    // The queued job waits for a running worker.
  }
}

void CompilationExecutor::workerLoop() {
  const bool registered = Zolv_gcRegisterCurrentThread() != 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    workAvailable_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // An empty queue here means stopping, so jobs queued before the stop still run.
    if (queue_.empty()) break;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++activeJobs_;
    lock.unlock();
    job();
    lock.lock();
    --activeJobs_;
    lock.unlock();
    // Destroys what the job captured outside the mutex, so a destructor there may call submit
    // without deadlock.
    job = nullptr;
    lock.lock();
  }
  lock.unlock();
  if (registered) Zolv_gcUnregisterCurrentThread();
}

} // namespace zolv::compiler
