// The compilation executor and the dependency walk: scheduling order,
// outcomes, the pool's growth, and a walk left by an exception while jobs
// run. Run under ThreadSanitizer.
#include "compiler/jit/CompilationExecutor.h"
#include "compiler/jit/DependencyGraphWalk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace zolv::compiler {
namespace {

using namespace std::chrono_literals;

// A gate that jobs wait at until the test opens it.
class Gate {
public:
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and a gate opened before the job arrives: once open_
    // is true, a later wait passes straight through. Nothing closes the gate again.
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      // Setting the flag under the lock keeps a waiter from missing the notification between
      // testing open_ and going to sleep.
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    // Several jobs can wait at one gate, so all of them are woken, after the lock is released.
    opened_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(CompilationExecutor, PoolGrowsWithDemandUpToItsLimit) {
  CompilationExecutor zero(0);
  // A limit of 0 is raised to 1, so there is still a worker to run jobs.
  EXPECT_EQ(zero.workerLimit(), 1u);

  CompilationExecutor executor(8);
  EXPECT_EQ(executor.workerCount(), 1u);
  std::promise<void> ran;
  executor.submit([&ran] { ran.set_value(); });
  ran.get_future().wait();
  EXPECT_EQ(executor.workerCount(), 1u); // one idle worker served a single job

  Gate gate;
  std::atomic<int> finished{0};
  std::promise<void> started;
  // This job tells the test that it holds a worker before it blocks, so the next three are
  // submitted while that worker cannot take them.
  executor.submit([&] {
    started.set_value();
    gate.wait();
    ++finished;
  });
  started.get_future().wait();
  for (int i = 0; i < 3; ++i) executor.submit([&] { gate.wait(); ++finished; });
  // Four jobs wait at the gate; the worker that ran the first job may still
  // count as busy until it takes the lock again, which is worth one more.
  EXPECT_LE(executor.workerCount(), 5u);
  // The first gated job keeps its worker blocked, so the jobs after it must have made the pool
  // grow by at least one.
  EXPECT_GE(executor.workerCount(), 2u);
  // gate and finished are declared after executor and so are destroyed before it. The test
  // therefore waits until all four jobs have counted themselves, which is the last thing they do
  // with these locals.
  gate.open();
  while (finished.load() < 4) std::this_thread::sleep_for(1ms);

  // The gate outlives the executor, whose destruction runs the queued jobs
  // that still wait at it.
  Gate hold;
  CompilationExecutor small(2);
  // With a limit of 2, two jobs can block at the gate and the other four stay queued, so the count
  // must stop at 2.
  for (int i = 0; i < 6; ++i) small.submit([&] { hold.wait(); });
  EXPECT_EQ(small.workerCount(), 2u);
  // Without this, destroying small at the end of the scope would wait for jobs that cannot finish.
  hold.open();
}

TEST(CompilationExecutor, OneWorkerRunsJobsInSubmissionOrder) {
  // The vector and the mutex are declared outside the block so that they outlive the executor,
  // whose destructor still runs jobs that use them.
  std::vector<int> order;
  std::mutex mutex;
  {
    CompilationExecutor executor(1);
    for (int i = 0; i < 20; ++i) {
      // i is copied, since a queued job may run after the loop has moved on.
      executor.submit([&, i] {
        const std::lock_guard lock(mutex);
        order.push_back(i);
      });
    }
  } // destruction runs what is queued
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST(CompilationExecutor, SubmittingDuringDestructionFails) {
  auto executor = std::make_unique<CompilationExecutor>(1);
  Gate gate;
  std::promise<std::string> refusal;
  std::atomic<bool> earlierRan{false};
  executor->submit([&] { gate.wait(); earlierRan = true; });
  // The job keeps a raw pointer because reset() empties the unique_ptr before it deletes the
  // executor, so executor.get() would give null by then.
  CompilationExecutor *raw = executor.get();
  // With one worker this job stays queued behind the gated one, so its own submit runs once
  // destruction has begun. Storing "accepted" turns an unexpected success into a failed comparison
  // instead of an endless wait.
  executor->submit([raw, &refusal] {
    try {
      raw->submit([] {});
      refusal.set_value("accepted");
    } catch (const std::runtime_error &error) {
      refusal.set_value(error.what());
    }
  });
  // The destructor has to wait for the gated job, so it runs on its own thread, leaving this one
  // free to open the gate. The gate opens only after stopping() is seen; opened earlier, the
  // second job could submit before the stop.
  std::thread destroyer([&executor] { executor.reset(); });
  while (!raw->stopping()) std::this_thread::sleep_for(1ms);
  gate.open();
  EXPECT_EQ(refusal.get_future().get(), "Cannot submit work to a stopped compilation executor");
  destroyer.join();
  EXPECT_TRUE(earlierRan.load());
}

// A configurable set of units for the walk.
struct FakeUnits {
  // Guards compiled and compileThreads, which pool threads write. The input maps and sets are
  // filled before a walk, and the lists kept by the other callbacks take no lock, so they rely on
  // the walk not making those calls concurrently.
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> known;     // knownDependencies
  std::map<std::string, std::vector<std::string>> reported;  // reported while compiling
  std::map<std::string, std::vector<std::string>> recorded;  // objectDependencies, by object key
  std::set<std::string> current, rejected, failing, noObject, excluded;
  std::map<std::string, std::uint64_t> priority;
  std::vector<std::string> started;
  std::vector<std::pair<std::string, DependencyCompilationOutcome>> finished;
  // A multiset, so a unit compiled twice shows up as two entries.
  std::multiset<std::string> compiled;
  std::set<std::thread::id> compileThreads;
  std::set<std::string> askedCurrent;
  bool withPriority = false;

  // The lambdas capture this, so the object must stay in place while the callbacks are in use. The
  // sets and maps are read at each call, but withPriority is read here and must be set before.
  DependencyCompilationCallbacks callbacks() {
    DependencyCompilationCallbacks c;
    // Strips one leading dot, so ".a" and "a" are the same unit.
    c.canonicalName = [](const std::string &name) { return name.empty() || name[0] != '.' ? name : name.substr(1); };
    c.isExcluded = [this](const std::string &name) { return excluded.contains(name); };
    c.canCompileIndependently = [this](const std::string &name) { return !rejected.contains(name); };
    // An empty path stands for a unit without an object. Otherwise "B" gives "B.o", the form of
    // key that recorded uses.
    c.objectPathFor = [this](const std::string &name) { return noObject.contains(name) ? "" : name + ".o"; };
    c.hasCurrentObject = [this](const std::string &name) {
      askedCurrent.insert(name);
      return current.contains(name);
    };
    c.compileUnit = [this](const std::string &name, const std::function<void(const DependencyNames &)> &report) {
      {
        // The lock ends with this block, so report runs without it and cannot hold up other
        // compiling threads.
        const std::lock_guard lock(mutex);
        compiled.insert(name);
        compileThreads.insert(std::this_thread::get_id());
      }
      // Reporting comes before the failure, so a failing unit has already been counted and has
      // given its dependencies when it throws.
      if (auto found = reported.find(name); found != reported.end()) report(found->second);
      if (failing.contains(name)) throw std::runtime_error("broken " + name);
    };
    c.knownDependencies = [this](const std::string &name) {
      auto found = known.find(name);
      return found == known.end() ? DependencyNames{} : found->second;
    };
    // Left unset by default, which lets tests see the order without priorities. A name missing
    // from the map gets priority 0.
    if (withPriority) c.schedulingPriority = [this](const std::string &name) { return priority[name]; };
    c.objectDependencies = [this](const std::string &key) {
      auto found = recorded.find(key);
      return found == recorded.end() ? DependencyNames{} : found->second;
    };
    c.onStarted = [this](const std::string &name) { started.push_back(name); };
    c.onFinished = [this](const std::string &name, DependencyCompilationOutcome outcome) {
      finished.emplace_back(name, outcome);
    };
    return c;
  }
};

class DependencyWalk : public ::testing::Test {
protected:
  // The processor count is set outside the fixture, so without this call one test's value would
  // carry over to the next.
  void TearDown() override { setWalkProcessorCountForTesting(0); }
};

TEST_F(DependencyWalk, NamesThatAreNeverScheduled) {
  FakeUnits units;
  units.excluded = {"x"};
  setWalkProcessorCountForTesting(1);
  const auto callbacks = units.callbacks();
  // The empty name, the root itself, ".root" (canonically the root) and the excluded "x" are
  // skipped; ".a" and the second "a" fold into the first, leaving one unit to start.
  const DependencyNames result = precompileDependencyGraph("root", {"", "root", ".root", "x", "a", ".a", "a"}, false,
                                                           callbacks);
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(units.started, (std::vector<std::string>{"a"}));
  EXPECT_EQ(units.compiled.count("a"), 1u);
  // Without a required callback or without dependencies nothing is called.
  DependencyCompilationCallbacks partial = callbacks;
  partial.compileUnit = nullptr;
  EXPECT_TRUE(precompileDependencyGraph("root", {"b"}, false, partial).empty());
  EXPECT_TRUE(precompileDependencyGraph("root", {}, false, callbacks).empty());
  // Still the one start from the first walk, so neither of the last two calls started "b" or
  // anything else.
  EXPECT_EQ(units.started.size(), 1u);
}

TEST_F(DependencyWalk, OutcomesAndTheSortedResult) {
  FakeUnits units;
  units.rejected = {"m"};
  units.failing = {"d"};
  units.current = {"c"};
  units.noObject = {"n"};
  setWalkProcessorCountForTesting(1);
  const DependencyNames result = precompileDependencyGraph("", {"m", "d", "c", "n", "b"}, false, units.callbacks());
  // A rejected unit and one whose compilation throws both come back, sorted, though they were
  // given as m before d. Units that are up to date or have no object do not.
  EXPECT_EQ(result, (DependencyNames{"d", "m"}));
  // No priorities: ascending names, each finished before the next is taken.
  EXPECT_EQ(units.started, (std::vector<std::string>{"b", "c", "d", "m", "n"}));
  using O = DependencyCompilationOutcome;
  EXPECT_EQ(units.finished, (std::vector<std::pair<std::string, O>>{
                                {"b", O::Compiled}, {"c", O::UpToDate}, {"d", O::NotCompiled},
                                {"m", O::NotCompiled}, {"n", O::UpToDate}}));
  EXPECT_FALSE(units.askedCurrent.contains("n")); // no object key, no currency question
}

TEST_F(DependencyWalk, PriorityThenName) {
  FakeUnits units;
  units.withPriority = true;
  units.priority = {{"small", 10}, {"big", 900}, {"mid-b", 50}, {"mid-a", 50}};
  setWalkProcessorCountForTesting(1);
  (void)precompileDependencyGraph("", {"small", "mid-b", "big", "mid-a"}, false, units.callbacks());
  // The highest priority goes first; the two units tied at 50 are ordered by name.
  EXPECT_EQ(units.started, (std::vector<std::string>{"big", "mid-a", "mid-b", "small"}));
}

// A diamond A -> {B, C} -> D compiles D once, through known and recorded dependencies.
TEST_F(DependencyWalk, DiamondCompilesTheSharedUnitOnce) {
  for (unsigned processors : {1u, 4u}) {
    FakeUnits units;
    units.known = {{"A", {"B", "C"}}};
    // D is named by both B and C, and only through their object keys, so the walk must look up
    // recorded dependencies and still merge the two requests into one compilation.
    units.recorded = {{"B.o", {"D"}}, {"C.o", {"D"}}};
    setWalkProcessorCountForTesting(processors);
    EXPECT_TRUE(precompileDependencyGraph("", {"A"}, true, units.callbacks()).empty());
    EXPECT_EQ(units.compiled, (std::multiset<std::string>{"A", "B", "C", "D"})) << processors;
  }
}

TEST_F(DependencyWalk, WhereUnitsCompile) {
  const std::thread::id caller = std::this_thread::get_id();
  {
    // One processor: always the calling thread.
    FakeUnits units;
    setWalkProcessorCountForTesting(1);
    (void)precompileDependencyGraph("", {"a", "b", "c"}, true, units.callbacks());
    EXPECT_EQ(units.compileThreads, (std::set<std::thread::id>{caller}));
  }
  {
    // Not transitive with a single unit to compile: no pool either.
    FakeUnits units;
    setWalkProcessorCountForTesting(4);
    (void)precompileDependencyGraph("", {"a"}, false, units.callbacks());
    EXPECT_EQ(units.compileThreads, (std::set<std::thread::id>{caller}));
  }
  {
    // A second unit still waiting: the pool compiles.
    FakeUnits units;
    setWalkProcessorCountForTesting(4);
    (void)precompileDependencyGraph("", {"a", "b"}, false, units.callbacks());
    // Neither unit may compile on the calling thread, not even the first one taken.
    EXPECT_FALSE(units.compileThreads.contains(caller));
    EXPECT_EQ(units.compiled.size(), 2u);
  }
}

TEST_F(DependencyWalk, ReportedDependenciesAreScheduledOnlyWhenTheWalkWaits) {
  {
    FakeUnits units;
    units.reported = {{"a", {"r"}}, {"b", {"r"}}};
    setWalkProcessorCountForTesting(4);
    (void)precompileDependencyGraph("", {"a", "b"}, false, units.callbacks());
    // Both units report r, yet it is compiled once.
    EXPECT_EQ(units.compiled.count("r"), 1u);
  }
  {
    FakeUnits units;
    units.reported = {{"a", {"r"}}};
    setWalkProcessorCountForTesting(1);
    (void)precompileDependencyGraph("", {"a", "b"}, true, units.callbacks());
    // With one processor the calling thread does the compiling, and r is not scheduled although
    // the walk is transitive.
    EXPECT_EQ(units.compiled.count("r"), 0u);
  }
  {
    // Recorded and known dependencies only when transitive.
    FakeUnits units;
    units.known = {{"a", {"k"}}};
    units.recorded = {{"a.o", {"o"}}};
    setWalkProcessorCountForTesting(1);
    (void)precompileDependencyGraph("", {"a"}, false, units.callbacks());
    EXPECT_EQ(units.compiled, (std::multiset<std::string>{"a"}));
  }
}

// A callback that throws while jobs run: the walk leaves only after every
// job it submitted has ended, so none touches freed state.
TEST_F(DependencyWalk, AThrowingCallbackLeavesAfterItsJobsEnd) {
  setWalkProcessorCountForTesting(8);
  std::atomic<int> running{0};
  std::atomic<int> ended{0};
  DependencyCompilationCallbacks callbacks;
  // The other callbacks, such as canonicalName and knownDependencies, stay unset, so the walk has
  // to manage without them.
  callbacks.canCompileIndependently = [](const std::string &) { return true; };
  callbacks.objectPathFor = [](const std::string &name) { return name + ".o"; };
  callbacks.hasCurrentObject = [](const std::string &) { return false; };
  callbacks.compileUnit = [&](const std::string &name, const std::function<void(const DependencyNames &)> &) {
    ++running;
    // Only "a" returns at once, so its onFinished throws while the jobs started beside it are
    // still asleep.
    if (name != "a") std::this_thread::sleep_for(100ms);
    --running;
    ++ended;
  };
  callbacks.onFinished = [](const std::string &name, DependencyCompilationOutcome) {
    if (name == "a") throw std::runtime_error("observer failed");
  };
  const DependencyNames names{"a", "b", "c", "d"};
  try {
    (void)precompileDependencyGraph("", names, true, callbacks);
    ADD_FAILURE() << "the observer's exception leaves the walk";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "observer failed");
  }
  // Jobs hold references to these counters, which are locals of the test. A walk that left early
  // would show a sleeping job here as a count above 0.
  EXPECT_EQ(running.load(), 0);
  // No more jobs are submitted than there are workers, and none after the exception: a limit of 2
  // gives 2 ended jobs, a limit of 8 gives all 4.
  EXPECT_EQ(ended.load(), static_cast<int>(std::min<std::size_t>(names.size(),
                                                                  CompilationExecutor::instance().workerLimit())));
}

} // namespace
} // namespace zolv::compiler
