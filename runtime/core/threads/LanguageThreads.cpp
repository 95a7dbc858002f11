#include "runtime/core/threads/LanguageThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Interrupts.h"
#include "platform/Process.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/MethodTargets.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/invocation/VirtualResolution.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/threads/InterruptibleWaits.h"
#include "runtime/core/threads/WorkerContext.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/objects/NativeFields.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {
namespace languagethreads {

using RunEntry = void (*)(void *);

struct ZolvNativeThreadState {
  std::mutex mutex;
  std::condition_variable finishedSignal;
  bool finished = false;
};

// Started, not yet retired Thread objects by hidden key. Guarded by
// threadStateMapMutex; never destroyed (threads may outlive main's return).
std::mutex threadStateMapMutex;
auto &threadStateMap = *new std::unordered_map<std::uint64_t, std::shared_ptr<ZolvNativeThreadState>>();

// Thread objects whose bodies still run: scanned, never-collected nodes, so
// the collector keeps every member alive. Guarded by liveThreadObjectsMutex.
using LiveThreadObjectSet =
    std::unordered_set<void *, std::hash<void *>, std::equal_to<void *>, RootedAllocator<void *>>;
std::mutex liveThreadObjectsMutex;

LiveThreadObjectSet &liveThreadObjectSet() {
  static LiveThreadObjectSet *set = new LiveThreadObjectSet();
  return *set;
}

void forgetLiveThreadObject(void *object) {
  if (object == nullptr) return;
  const std::lock_guard<std::mutex> lock(liveThreadObjectsMutex);
  liveThreadObjectSet().erase(object);
}

std::atomic<std::int64_t> activeThreadCount{1};
std::atomic<std::int64_t> nextThreadId{1};

// Bodies that are starting or running; the shutdown join waits for 0 after
// its passes over the map, so a Thread object started again while its
// earlier thread still runs cannot outlive the JIT either.
// Never destroyed: detached threads may still signal while the process ends.
std::mutex runningBodiesMutex;
std::condition_variable &runningBodiesChanged = *new std::condition_variable();
std::int64_t runningBodies = 0;

thread_local void *currentThreadObject = nullptr;

// Set once the shutdown join of a program that an interrupt ends has given
// up on threads still running (blocked in a read, say): from then on nothing
// may tear down what they run on, and the process ends without its exit
// handlers (finishRun).
std::atomic<bool> threadsAbandoned{false};

// How long the shutdown join of a program that an interrupt ends still waits
// for its threads: those that the program's finally blocks woke (by closing
// their sockets, say) end in that time; the others are left to the end of
// the process.
constexpr std::chrono::milliseconds kInterruptedShutdownGrace{200};

struct ThreadLaunchRecord {
  void *object = nullptr;
  RunEntry runEntry = nullptr;
  RunEntry stopEntry = nullptr;
  std::shared_ptr<ZolvNativeThreadState> state;
  std::uint64_t key = 0;
  void *jitRootScope = nullptr;
  std::shared_ptr<void> session;
};

// The class-name candidates whose "__zolv_m_<candidate>_run" may be the
// object's run method, in the order they are tried.
std::vector<std::string> runMethodCandidates(void *object) {
  std::vector<std::string> candidates;
  auto add = [&](const std::string &candidate) {
    if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
      candidates.push_back(candidate);
  };
  const char *typeName = Zolv_objectTypeName(object);
  const std::string name = typeName != nullptr ? typeName : "";
  std::string underscored = name;
  std::replace(underscored.begin(), underscored.end(), '.', '_');
  auto tailAfterLast = [](const std::string &text, char separator) -> std::string {
    const std::size_t at = text.rfind(separator);
    if (at == std::string::npos || at + 1 == text.size()) return {};
    return text.substr(at + 1);
  };
  if (!name.empty()) {
    add(underscored);
    add(name);
  }
  if (std::string tail = tailAfterLast(name, '.'); !tail.empty()) add(tail);
  if (std::string tail = tailAfterLast(underscored, '_'); !tail.empty()) add(tail);
  if (std::string tail = tailAfterLast(name, '_'); !tail.empty()) add(tail);
  return candidates;
}

RunEntry resolveMethod(const std::string &symbol) {
  return reinterpret_cast<RunEntry>(resolveNativeSymbol(symbol.c_str()));
}

// Thread's own method of that name (never an override), by its address in
// the registry, else by its symbol.
RunEntry threadOwnMethod(const char *name) {
  {
    RegistryLock lock;
    std::uint64_t typeIndex = 0;
    std::uint64_t methodIndex = 0;
    if (const RuntimeTypeRecord *type = findRuntimeType("zolv.threading.Thread");
        type != nullptr && findReflectedMethod(type, name, 0, "", typeIndex, methodIndex)) {
      if (void *address = resolveMethodDispatch(typeIndex, methodIndex).directAddress)
        return reinterpret_cast<RunEntry>(address);
    }
  }
  return resolveMethod(std::string("__zolv_m_zolv_threading_Thread_") + name);
}

// The object's run(): its class's own or the nearest inherited one, found in
// the registry as a virtual call finds it, which needs no symbol table (an
// executable built with -x has none); else by the symbols of its class.
RunEntry resolveRunEntry(void *object) {
  if (void *address = Zolv_resolveVirtualMethodSig(object, "run", "", 0)) return reinterpret_cast<RunEntry>(address);
  for (const std::string &candidate : runMethodCandidates(object))
    if (RunEntry entry = resolveMethod("__zolv_m_" + candidate + "_run")) return entry;
  return threadOwnMethod("run");
}

// A run() that resolves to nothing is an error of the thread, never a body
// that silently does nothing.
void raiseUnresolvedRun(void *object) {
  const char *typeName = Zolv_objectTypeName(object);
  const std::string message = "Unable to resolve virtual method " +
                              std::string(withoutFileKey(typeName != nullptr ? typeName : "Thread")) + ".run";
  Zolv_raise(raised::TypeError, message.c_str());
}

// Saturating steady-clock deadline `millis` from now.
std::chrono::steady_clock::time_point deadlineAfter(std::int64_t millis) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now).count();
  if (millis >= room) return Clock::time_point::max();
  return now + std::chrono::milliseconds(millis);
}

// The error a body left pending, reported as an uncaught error of the
// thread; the process goes on.
void reportUncaughtThreadError(void *object) {
  if (!Zolv_hasPendingError()) return;
  const char *type = Zolv_lastErrorTypeName();
  const char *message = Zolv_lastErrorMessage();
  const char *trace = Zolv_lastErrorStackTrace();
  std::string text = "Exception in thread \"Thread-" + std::to_string(nf::readInt<NativeField::ThreadId>(object)) + "\" ";
  // A class of a script is named as the script wrote it, not by its file's key.
  text += type != nullptr && *type != '\0' ? zolv::runtime::withoutFileKey(type) : std::string_view(raised::Exception);
  if (message != nullptr && *message != '\0') text += std::string(": ") + message;
  text += "\n";
  if (trace != nullptr && *trace != '\0') {
    text += trace;
    if (text.back() != '\n') text += "\n";
  }
  Zolv_clearLastErrorState();
  flushPendingPrint();
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void markFinishedAndRetire(const ThreadLaunchRecord &record) {
  {
    const std::lock_guard<std::mutex> lock(record.state->mutex);
    record.state->finished = true;
  }
  record.state->finishedSignal.notify_all();
  {
    const std::lock_guard<std::mutex> lock(threadStateMapMutex);
    const auto found = threadStateMap.find(record.key);
    if (found != threadStateMap.end() && found->second == record.state) threadStateMap.erase(found);
  }
}

// Signals under the lock, so a waiter that sees 0 returns only after the
// last ending thread has stopped touching the condition.
void leaveRunningBody() {
  const std::lock_guard<std::mutex> lock(runningBodiesMutex);
  --runningBodies;
  runningBodiesChanged.notify_all();
}

// The body of every language thread. Every step after the call of run runs
// on every path, so joins and the shutdown join never wait for a thread that
// has ended.
void runUserThread(std::unique_ptr<ThreadLaunchRecord> record) {
  void *const savedObject = currentThreadObject;
  currentThreadObject = record->object;
  const bool registered = Zolv_gcRegisterCurrentThread() != 0;
  void *const previousScope = Zolv_gcEnterJitRootScope(record->jitRootScope);
  ThreadSessionCarrier *carrier = threadSessionSeam().isInstalled() ? &threadSessionSeam().get() : nullptr;
  std::shared_ptr<void> previousSession;
  zolv_threading_Thread__enterWorkerContext();
  try {
    if (carrier != nullptr) previousSession = carrier->enterSession(record->session);
    if (record->runEntry != nullptr)
      record->runEntry(record->object);
    else
      raiseUnresolvedRun(record->object);
    reportUncaughtThreadError(record->object);
    if (record->stopEntry != nullptr) record->stopEntry(record->object);
    reportUncaughtThreadError(record->object);
  } catch (const std::exception &error) {
    Zolv_clearLastErrorState();
    std::fprintf(stderr, "Exception in thread \"Thread-%lld\" Exception: %s\n",
                 static_cast<long long>(nf::readInt<NativeField::ThreadId>(record->object)), error.what());
  } catch (...) {
    Zolv_clearLastErrorState();
    std::fprintf(stderr, "Exception in thread \"Thread-%lld\" Exception\n",
                 static_cast<long long>(nf::readInt<NativeField::ThreadId>(record->object)));
  }
  // A print that an error ended goes out before a joiner can print.
  flushPendingPrint();
  try {
    if (carrier != nullptr) carrier->leaveSession(previousSession);
  } catch (...) {
    // Putting the previous session back only drops references.
  }
  previousSession.reset();
  record->session.reset();
  zolv_threading_Thread__leaveWorkerContext();
  currentThreadObject = savedObject;
  activeThreadCount.fetch_sub(1, std::memory_order_acq_rel);
  Zolv_gcRestoreJitRootScope(previousScope);
  if (registered) Zolv_gcUnregisterCurrentThread();
  forgetLiveThreadObject(record->object);
  markFinishedAndRetire(*record);
  record.reset();
  leaveRunningBody();
}

} // namespace languagethreads

void *currentThreadObject() { return languagethreads::currentThreadObject; }

void joinUserThreadsAtShutdown() {
  namespace lt = languagethreads;
  // What an error left of a print of the run goes out with the run.
  flushPendingPrint();
  if (zolv_threading_isWorkerContext() || lt::threadsAbandoned.load()) return;
  // Once an interrupt ends the program (it ended the main code, or arrives
  // while this join waits), the threads get the grace and no more.
  std::optional<std::chrono::steady_clock::time_point> giveUpAt;
  const auto endingByInterrupt = [&] {
    if (!giveUpAt && platform::interruptArrivedHere())
      giveUpAt = std::chrono::steady_clock::now() + lt::kInterruptedShutdownGrace;
    return giveUpAt.has_value();
  };
  // Waits until done() holds; false when the grace ran out first.
  const auto waitFor = [&](std::condition_variable &condition, std::unique_lock<std::mutex> &lock, auto done) {
    while (!done()) {
      if (endingByInterrupt()) return condition.wait_until(lock, *giveUpAt, done);
      (void)waitUnlessInterrupted(condition, lock, done);
    }
    return true;
  };
  for (;;) {
    std::vector<std::shared_ptr<lt::ZolvNativeThreadState>> states;
    {
      const std::lock_guard<std::mutex> lock(lt::threadStateMapMutex);
      for (const auto &entry : lt::threadStateMap) states.push_back(entry.second);
    }
    for (const auto &state : states) {
      std::unique_lock<std::mutex> lock(state->mutex);
      if (!waitFor(state->finishedSignal, lock, [&] { return state->finished; })) {
        lt::threadsAbandoned.store(true);
        return;
      }
    }
    if (!states.empty()) continue;
    std::unique_lock<std::mutex> lock(lt::runningBodiesMutex);
    if (lt::runningBodies == 0) return;
    if (!waitFor(lt::runningBodiesChanged, lock, [] { return lt::runningBodies == 0; })) {
      lt::threadsAbandoned.store(true);
      return;
    }
  }
}

bool userThreadsAbandoned() { return languagethreads::threadsAbandoned.load(); }

int finishRun(int exitCode) {
  if (userThreadsAbandoned()) platform::endProcessNow(exitCode);
  return exitCode;
}

} // namespace zolv::runtime

extern "C" {

void zolv_threading_Thread__startNative(void *thread) noexcept {
  namespace lt = zolv::runtime::languagethreads;
  if (thread == nullptr) return;
  zolv::runtime::markRuntimeThreadsStarted();
  // The collector takes its lock from here on, before the thread exists.
  Zolv_gcAllowThreads();
  auto record = std::make_unique<lt::ThreadLaunchRecord>();
  try {
    record->object = thread;
    record->runEntry = lt::resolveRunEntry(thread);
    record->stopEntry = lt::threadOwnMethod("stop");
    record->state = std::make_shared<lt::ZolvNativeThreadState>();
    record->key = Zolv_gcHidePointerAsKey(thread);
    record->jitRootScope = Zolv_gcEnterJitRootScope(nullptr);
    Zolv_gcRestoreJitRootScope(record->jitRootScope);
    if (zolv::runtime::threadSessionSeam().isInstalled())
      record->session = zolv::runtime::threadSessionSeam().get().captureSession();
  } catch (const std::exception &error) {
    Zolv_raise(raised::Exception, (std::string("Thread.start failed: ") + error.what()).c_str());
    return;
  }
  const std::shared_ptr<lt::ZolvNativeThreadState> state = record->state;
  const std::uint64_t key = record->key;
  {
    const std::lock_guard<std::mutex> lock(lt::threadStateMapMutex);
    lt::threadStateMap[key] = state;
  }
  {
    const std::lock_guard<std::mutex> lock(lt::liveThreadObjectsMutex);
    lt::liveThreadObjectSet().insert(thread);
  }
  lt::activeThreadCount.fetch_add(1, std::memory_order_acq_rel);
  {
    const std::lock_guard<std::mutex> lock(lt::runningBodiesMutex);
    ++lt::runningBodies;
  }
  std::string failure;
  try {
    std::thread(lt::runUserThread, std::move(record)).detach();
    return;
  } catch (const std::exception &error) {
    failure = std::string("Thread.start failed: ") + error.what();
  } catch (...) {
    failure = "Thread.start failed";
  }
  // Roll back: the object is as it was before the start.
  {
    const std::lock_guard<std::mutex> lock(lt::threadStateMapMutex);
    const auto found = lt::threadStateMap.find(key);
    if (found != lt::threadStateMap.end() && found->second == state) lt::threadStateMap.erase(found);
  }
  lt::forgetLiveThreadObject(thread);
  lt::activeThreadCount.fetch_sub(1, std::memory_order_acq_rel);
  lt::leaveRunningBody();
  Zolv_raise(raised::Exception, failure.c_str());
}

void zolv_threading_Thread__invokeRun(void *thread) noexcept {
  namespace lt = zolv::runtime::languagethreads;
  if (thread == nullptr) return;
  try {
    if (lt::RunEntry entry = lt::resolveRunEntry(thread))
      entry(thread);
    else
      lt::raiseUnresolvedRun(thread);
  } catch (const std::exception &error) {
    Zolv_raise(raised::Exception, error.what());
  }
}

bool zolv_threading_Thread__joinNative(void *thread, std::int64_t timeoutMillis) noexcept {
  namespace lt = zolv::runtime::languagethreads;
  if (thread == nullptr) return true;
  std::shared_ptr<lt::ZolvNativeThreadState> state;
  const std::uint64_t key = Zolv_gcHidePointerAsKey(thread);
  {
    const std::lock_guard<std::mutex> lock(lt::threadStateMapMutex);
    const auto found = lt::threadStateMap.find(key);
    if (found == lt::threadStateMap.end()) return true;
    state = found->second;
  }
  // A thread's body cannot end while it waits for itself.
  if (thread == lt::currentThreadObject) {
    if (timeoutMillis >= 0) return false;
    Zolv_raise(raised::IllegalStateException, "Thread cannot join itself");
    return false;
  }
  {
    // An interrupt ends the wait: the join answers false, the interrupt waits.
    std::unique_lock<std::mutex> lock(state->mutex);
    const auto finished = [&] { return state->finished; };
    if (timeoutMillis < 0) {
      (void)zolv::runtime::waitUnlessInterrupted(state->finishedSignal, lock, finished);
    } else if (timeoutMillis > 0) {
      (void)zolv::runtime::waitUntilUnlessInterrupted(state->finishedSignal, lock, lt::deadlineAfter(timeoutMillis),
                                                      finished);
    }
    if (!state->finished) return false;
  }
  const std::lock_guard<std::mutex> lock(lt::threadStateMapMutex);
  const auto found = lt::threadStateMap.find(key);
  if (found != lt::threadStateMap.end() && found->second == state) lt::threadStateMap.erase(found);
  return true;
}

// An interrupt ends the sleep early; the program's next error test takes it.
void zolv_threading_Thread__sleepMillis(std::int64_t millis) noexcept {
  if (millis <= 0) return;
  (void)zolv::platform::sleepUnlessInterrupted(millis);
}

void zolv_threading_Thread__yieldNow() noexcept { zolv::platform::yieldThread(); }

void *zolv_threading_Thread__currentNative() noexcept { return zolv::runtime::languagethreads::currentThreadObject; }

std::int64_t zolv_threading_Thread__allocateIdNative() noexcept {
  return zolv::runtime::languagethreads::nextThreadId.fetch_add(1, std::memory_order_acq_rel);
}

std::int64_t zolv_threading_Thread__activeCountNative() noexcept {
  return zolv::runtime::languagethreads::activeThreadCount.load(std::memory_order_acquire);
}

// The setter of Process.PID: a process keeps the id the system gave it.
void zolv_process_Process__throwReadOnlyPID() noexcept {
  Zolv_raise(raised::ReadOnlyException, "Property Process.PID is read-only");
}

} // extern "C"
