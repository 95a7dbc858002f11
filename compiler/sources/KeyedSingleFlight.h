// KeyedSingleFlight<T>: one thread computes the result for a text key while
// every other thread asking for the same key at the same time waits for that
// result, or for the computation's exception. Nothing is kept once a
// computation ends: callers keep their own caches of finished results.
//
// A thread never waits in a cycle. A thread that asks for a key it is itself
// computing runs the work directly; so does a thread whose wait would close a
// cycle of waits across threads (A waits for B's key while B waits for A's),
// over all instances of every T: the wait-for records live in one
// process-wide graph. Users therefore publish idempotently (first insert
// wins) and guard re-entry themselves, or give a function to call instead.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

namespace zolv::compiler {

// The process-wide record of which thread waits for a flight owned by which thread.
class FlightWaitGraph {
public:
  static FlightWaitGraph &instance();
  // Records that the calling thread waits for a flight owned by owner, unless
  // that would close a cycle (the owner waits, directly or through others, for
  // the calling thread; or is the calling thread): then records nothing and
  // answers false.
  bool beginWait(std::thread::id owner);
  // Forgets the calling thread's wait.
  void endWait();
  // How many threads wait for a flight now.
  std::size_t waitingThreads();

private:
  FlightWaitGraph() = default;
  std::mutex mutex_;
  std::unordered_map<std::thread::id, std::thread::id> waitsFor_;
};

template <class T>
class KeyedSingleFlight {
public:
  T run(const std::string &key, const std::function<T()> &work) { return run(key, work, work); }

  // As run, but a thread whose wait would close a cycle calls instead rather
  // than work (for example to do without the shared result).
  T run(const std::string &key, const std::function<T()> &work, const std::function<T()> &instead) {
    // An empty key is never shared.
    if (key.empty()) return work();
    std::unique_lock lock(mutex_);
    if (const auto found = flights_.find(key); found != flights_.end()) {
      // A running flight: wait for it, unless that would wait on oneself.
      const std::shared_ptr<Flight> flight = found->second;
      if (!FlightWaitGraph::instance().beginWait(flight->ownerThread)) {
        lock.unlock();
        return instead();
      }
      flight->condition.wait(lock, [&flight] { return flight->done; });
      FlightWaitGraph::instance().endWait();
      if (flight->error) std::rethrow_exception(flight->error);
      return *flight->value;
    }
    // No flight: this thread computes.
    auto flight = std::make_shared<Flight>();
    flight->ownerThread = std::this_thread::get_id();
    flights_.emplace(key, flight);
    lock.unlock();
    try {
      T result = work();
      finish(key, flight, [&] { flight->value.emplace(result); });
      return result;
    } catch (...) {
      finish(key, flight, [&] { flight->error = std::current_exception(); });
      throw;
    }
  }

private:
  struct Flight {
    std::thread::id ownerThread;
    std::condition_variable condition;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };

  template <class Store>
  void finish(const std::string &key, const std::shared_ptr<Flight> &flight, Store store) {
    {
      std::lock_guard lock(mutex_);
      store();
      flight->done = true;
      if (const auto found = flights_.find(key); found != flights_.end() && found->second == flight) {
        flights_.erase(found);
      }
    }
    flight->condition.notify_all();
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Flight>> flights_;
};

} // namespace zolv::compiler
