#include "compiler/jit/DependencyGraphWalk.h"

#include "compiler/jit/CompilationExecutor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <queue>
#include <set>
#include <system_error>
#include <unordered_set>

namespace zolv::compiler {

namespace dependency_graph_walk_detail {

std::atomic<unsigned> processorCountOverride{0};

unsigned processorCount() {
  const unsigned forced = processorCountOverride.load();
  return forced != 0 ? forced : availableProcessorCount();
}

struct ReadyEntry {
  std::string name;
  std::uint64_t priority;
};

// Ranks below: lower priority, or equal priority and the greater name.
struct ReadyOrder {
  bool operator()(const ReadyEntry &a, const ReadyEntry &b) const {
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.name > b.name;
  }
};

// What the jobs hand back to the walk; shared so that it outlives nothing
// the jobs still touch.
struct WalkMailbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, bool>> completions;
  std::vector<DependencyNames> discoveries;
};

class Walk {
public:
  Walk(const std::string &root, bool transitive, const DependencyCompilationCallbacks &callbacks)
      : transitive_(transitive), callbacks_(callbacks), mailbox_(std::make_shared<WalkMailbox>()) {
    rootKey_ = normalize(root);
  }

  DependencyNames run(const DependencyNames &dependencies) {
    try {
      scheduleInitial(dependencies);
      closeOverKnownDependencies();
      mainLoop();
    } catch (...) {
      drainInFlightJobs();
      throw;
    }
    std::sort(result_.begin(), result_.end());
    return result_;
  }

private:
  std::string normalize(const std::string &name) const {
    return callbacks_.canonicalName ? callbacks_.canonicalName(name) : name;
  }

  std::string canonicalForm(const std::string &name) const {
    std::string key = normalize(name);
    if (callbacks_.resolveName) key = normalize(callbacks_.resolveName(key));
    return key;
  }

  bool skipped(const std::string &key) const {
    return key.empty() || key == rootKey_ || (callbacks_.isExcluded && callbacks_.isExcluded(key));
  }

  void pushReady(const std::string &name) {
    const std::uint64_t priority = callbacks_.schedulingPriority ? callbacks_.schedulingPriority(name) : 0;
    ready_.push({name, priority});
  }

  // True when the key was newly scheduled.
  bool scheduleOne(const std::string &key) {
    if (skipped(key) || !scheduled_.insert(key).second) return false;
    if (callbacks_.onScheduled) callbacks_.onScheduled(key);
    pushReady(key);
    return true;
  }

  DependencyNames scheduleDependencies(const DependencyNames &names) {
    DependencyNames keys;
    keys.reserve(names.size());
    for (const std::string &name : names) keys.push_back(canonicalForm(name));
    std::sort(keys.begin(), keys.end());
    DependencyNames added;
    for (const std::string &key : keys) {
      if (scheduleOne(key)) added.push_back(key);
    }
    return added;
  }

  void scheduleInitial(const DependencyNames &dependencies) {
    for (const std::string &name : dependencies) scheduleOne(canonicalForm(name));
  }

  void closeOverKnownDependencies() {
    if (!transitive_ || !callbacks_.knownDependencies) return;
    std::deque<std::string> work(scheduled_.begin(), scheduled_.end());
    std::unordered_set<std::string> visited;
    while (!work.empty()) {
      const std::string name = std::move(work.front());
      work.pop_front();
      if (!visited.insert(name).second) continue;
      for (std::string &added : scheduleDependencies(callbacks_.knownDependencies(name))) {
        work.push_back(std::move(added));
      }
    }
  }

  void markNotCompiled(const std::string &name) {
    if (notCompiled_.insert(name).second) result_.push_back(name);
    if (callbacks_.onFinished) callbacks_.onFinished(name, DependencyCompilationOutcome::NotCompiled);
  }

  // compileOne: the unit compiled with a reporter that posts to the mailbox.
  static bool compileOne(const DependencyCompilationCallbacks &callbacks, const std::shared_ptr<WalkMailbox> &mailbox,
                         const std::string &name) {
    const std::function<void(const DependencyNames &)> report = [mailbox](const DependencyNames &names) {
      if (names.empty()) return;
      {
        const std::lock_guard lock(mailbox->mutex);
        mailbox->discoveries.push_back(names);
      }
      mailbox->changed.notify_one();
    };
    try {
      callbacks.compileUnit(name, report);
      return true;
    } catch (...) {
      return false;
    }
  }

  void finishCompilation(const std::string &name, bool succeeded) {
    if (!succeeded) {
      markNotCompiled(name);
      return;
    }
    if (transitive_ && callbacks_.objectDependencies) {
      const std::string objectKey = callbacks_.objectPathFor(name);
      if (!objectKey.empty()) scheduleDependencies(callbacks_.objectDependencies(objectKey));
    }
    if (callbacks_.onFinished) callbacks_.onFinished(name, DependencyCompilationOutcome::Compiled);
  }

  void compileHere(const std::string &name) { finishCompilation(name, compileOne(callbacks_, mailbox_, name)); }

  // Step 6e: whether this unit goes to the executor (obtained on first need).
  bool useExecutor() {
    if (executor_ != nullptr) return true;
    if (!transitive_ && ready_.empty()) return false;
    if (processorCount() <= 1) return false;
    try {
      executor_ = &CompilationExecutor::instance();
    } catch (const std::system_error &) {
      return false;
    }
    return true;
  }

  void submitJob(const std::string &name) {
    ++inFlight_;
    try {
      executor_->submit([callbacks = &callbacks_, mailbox = mailbox_, name] {
        const bool succeeded = compileOne(*callbacks, mailbox, name);
        {
          const std::lock_guard lock(mailbox->mutex);
          mailbox->completions.emplace_back(name, succeeded);
        }
        mailbox->changed.notify_one();
      });
    } catch (...) {
      --inFlight_;
      compileHere(name);
    }
  }

  void dispatch() {
    while (!ready_.empty()) {
      if (executor_ != nullptr && inFlight_ >= executor_->workerLimit()) return;
      const std::string name = ready_.top().name;
      ready_.pop();
      if (callbacks_.onStarted) callbacks_.onStarted(name);
      if (!callbacks_.canCompileIndependently(name)) {
        markNotCompiled(name);
        continue;
      }
      const std::string objectKey = callbacks_.objectPathFor(name);
      if (objectKey.empty()) {
        if (callbacks_.onFinished) callbacks_.onFinished(name, DependencyCompilationOutcome::UpToDate);
        continue;
      }
      if (callbacks_.hasCurrentObject(name)) {
        if (transitive_ && callbacks_.objectDependencies) {
          scheduleDependencies(callbacks_.objectDependencies(objectKey));
        }
        if (callbacks_.onFinished) callbacks_.onFinished(name, DependencyCompilationOutcome::UpToDate);
        continue;
      }
      if (useExecutor()) {
        submitJob(name);
      } else {
        compileHere(name);
      }
    }
  }

  // Step 8: waits for a completion or a report and handles what arrived.
  void waitAndHandle() {
    std::vector<std::pair<std::string, bool>> completions;
    std::vector<DependencyNames> discoveries;
    {
      std::unique_lock lock(mailbox_->mutex);
      mailbox_->changed.wait(lock, [this] { return !mailbox_->completions.empty() || !mailbox_->discoveries.empty(); });
      completions.swap(mailbox_->completions);
      discoveries.swap(mailbox_->discoveries);
    }
    // Those jobs have ended, whatever the handling below throws.
    inFlight_ -= completions.size();
    for (const DependencyNames &names : discoveries) scheduleDependencies(names);
    for (const auto &[name, succeeded] : completions) finishCompilation(name, succeeded);
  }

  void mainLoop() {
    for (;;) {
      if (ready_.empty() && inFlight_ == 0) return;
      dispatch();
      if (inFlight_ == 0) continue;
      waitAndHandle();
    }
  }

  // The jobs still refer to the callbacks: they must end before the walk does.
  void drainInFlightJobs() {
    std::unique_lock lock(mailbox_->mutex);
    while (inFlight_ > 0) {
      mailbox_->changed.wait(lock, [this] { return !mailbox_->completions.empty(); });
      inFlight_ -= mailbox_->completions.size();
      mailbox_->completions.clear();
    }
  }

  const bool transitive_;
  const DependencyCompilationCallbacks &callbacks_;
  std::shared_ptr<WalkMailbox> mailbox_;
  std::string rootKey_;
  std::priority_queue<ReadyEntry, std::vector<ReadyEntry>, ReadyOrder> ready_;
  std::unordered_set<std::string> scheduled_;
  std::unordered_set<std::string> notCompiled_;
  DependencyNames result_;
  std::uint64_t inFlight_ = 0;
  CompilationExecutor *executor_ = nullptr;
};

} // namespace dependency_graph_walk_detail

DependencyNames precompileDependencyGraph(const std::string &rootSource, const DependencyNames &dependencies,
                                          bool transitive, const DependencyCompilationCallbacks &callbacks) {
  if (dependencies.empty() || !callbacks.canCompileIndependently || !callbacks.objectPathFor ||
      !callbacks.hasCurrentObject || !callbacks.compileUnit) {
    return {};
  }
  dependency_graph_walk_detail::Walk walk(rootSource, transitive, callbacks);
  return walk.run(dependencies);
}

void setWalkProcessorCountForTesting(unsigned count) {
  dependency_graph_walk_detail::processorCountOverride.store(count);
}

} // namespace zolv::compiler
