/*
 * Creates LLVM JIT sessions, runs a program's entry function in them and takes them down again. A
 * ScriptExecutionSession owns its LLJIT and makes unit libraries that link to the main library
 * with the host symbols. callEntry publishes session, unit and Context through ActiveJitScope, and
 * Zolv_lookupJitSymbol finds names through the published session and unit. Session and library are
 * process-wide atomics; the Context and the library override are per thread. Code added during a
 * run is recorded per session under one mutex and has to be released before the LLJIT is
 * destroyed.
 */
#include "compiler/jit/JitSession.h"

#include "compiler/jit/JitRuntimeUnitState.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/RuntimeEntryPoints.h"
#include "compiler/jit/symbols/HostSymbolTable.h"
#include "compiler/jit/symbols/HostSymbolsJit.h"
#include "compiler/sources/ClassLoader.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/threads/LanguageThreads.h"

#include <llvm/ExecutionEngine/Orc/CompileUtils.h>
#include <llvm/ExecutionEngine/Orc/ExecutionUtils.h>
#include <llvm/ExecutionEngine/Orc/JITTargetMachineBuilder.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/Support/TargetSelect.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace zolv::compiler {

std::atomic<llvm::orc::LLJIT *> activeJitSession{nullptr};
std::atomic<llvm::orc::JITDylib *> activeDylib{nullptr};

// Returns a reference to the calling thread's own variable, so the scope can write through it;
// null means no override, and the process-wide library applies.
llvm::orc::JITDylib *&threadActiveDylibOverride() {
  thread_local llvm::orc::JITDylib *dylib = nullptr;
  return dylib;
}

llvm::orc::JITDylib *currentActiveDylib() {
  if (llvm::orc::JITDylib *own = threadActiveDylibOverride()) return own;
  return activeDylib.load();
}

// previous_ is read before the body overwrites the override, so nested scopes unwind to the outer
// value if they end in reverse order on the same thread.
ThreadActiveDylibScope::ThreadActiveDylibScope(llvm::orc::JITDylib *dylib) : previous_(threadActiveDylibOverride()) {
  threadActiveDylibOverride() = dylib;
}

ThreadActiveDylibScope::~ThreadActiveDylibScope() { threadActiveDylibOverride() = previous_; }

std::shared_ptr<Context> &currentThreadContext() {
  thread_local std::shared_ptr<Context> context;
  return context;
}

namespace {

// A language thread runs in the session of the thread that started it.
class ContextCarrier final : public runtime::ThreadSessionCarrier {
public:
  std::shared_ptr<void> captureSession() override {
    // The handle is a heap box around a copy of the shared_ptr, so the Context stays alive even if
    // the starting thread drops its own reference.
    return std::make_shared<std::shared_ptr<Context>>(currentThreadContext());
  }
  std::shared_ptr<void> enterSession(const std::shared_ptr<void> &session) override {
    auto previous = std::make_shared<std::shared_ptr<Context>>(currentThreadContext());
    // A null session leaves the thread's Context as it was; a box that holds a null Context does
    // replace it.
    if (session) currentThreadContext() = *std::static_pointer_cast<std::shared_ptr<Context>>(session);
    return previous;
  }
  void leaveSession(const std::shared_ptr<void> &previous) override {
    currentThreadContext() = previous ? *std::static_pointer_cast<std::shared_ptr<Context>>(previous) : nullptr;
  }
};

ContextCarrier jitContextCarrier;

} // namespace

void initializeNativeTargetOnce() {
  static std::once_flag initialised;
  // Later callers wait until the first one has finished, so none goes on with just some of the
  // hooks installed.
  std::call_once(initialised, [] {
    llvm::InitializeNativeTarget();
    llvm::InitializeNativeTargetAsmPrinter();
    llvm::InitializeNativeTargetAsmParser();
    registerHostSymbolsWithProcess();
    // The runtime resolves names of natives and JIT code through these.
    runtime::RuntimeSeams &seams = runtime::runtimeSeams();
    seams.lookupHostRuntimeSymbol = &lookupHostRuntimeSymbol;
    seams.lookupJitSymbol = &Zolv_lookupJitSymbol;
    seams.genericInstanceArguments = &ClassLoader::genericInstanceArguments;
    seams.genericInstanceBaseName = &ClassLoader::genericInstanceBaseName;
    runtime::threadSessionSeam().install(&jitContextCarrier);
  });
}

// A symbol of the running program's JIT code: the active unit's library
// (through its link order), then the session's main library.
extern "C" void *Zolv_lookupJitSymbol(const char *name) {
  if (name == nullptr || *name == '\0') return nullptr;
  llvm::orc::LLJIT *session = activeJitSession.load();
  if (session == nullptr) return nullptr;
  if (llvm::orc::JITDylib *unit = currentActiveDylib()) {
    auto address = session->lookup(*unit, name);
    if (address) return address->toPtr<void *>();
    // A failed lookup moves on to the next place, but its error has to be consumed first, as LLVM
    // builds with error checks abort on an unhandled one.
    llvm::consumeError(address.takeError());
  }
  auto address = session->lookup(session->getMainJITDylib(), name);
  if (address) return address->toPtr<void *>();
  llvm::consumeError(address.takeError());
  // A function an earlier eval snippet defined.
  for (llvm::orc::JITDylib *snippet : jitSnippetDylibs(*session)) {
    // The list runs from latest to earliest, so a function that two snippets define resolves to
    // the newer one.
    auto defined = session->lookup(*snippet, name);
    if (defined) return defined->toPtr<void *>();
    llvm::consumeError(defined.takeError());
  }
  return nullptr;
}

namespace jit_session_detail {

// The JIT of a session: LLVM's defaults for the host, with unreachable code
// trapping as in emitted objects. A run loads objects and compiles no IR, so
// no target machine is made up front: the data layout comes from the target
// triple, and IR added to the session gets a target machine when compiled.
std::unique_ptr<llvm::orc::LLJIT> createHostJit() {
  llvm::orc::LLJITBuilder builder;
  auto machine = llvm::orc::JITTargetMachineBuilder::detectHost();
  if (!machine) throw std::runtime_error("Failed to create LLVM JIT: " + llvm::toString(machine.takeError()));
  machine->getOptions().TrapUnreachable = true;
  // Has to read the triple before machine is moved into the builder below.
  builder.setDataLayout(llvm::DataLayout(machine->getTargetTriple().computeDataLayout()));
  builder.setCompileFunctionCreator([](llvm::orc::JITTargetMachineBuilder target)
                                        -> llvm::Expected<std::unique_ptr<llvm::orc::IRCompileLayer::IRCompiler>> {
    // ConcurrentIRCompiler makes a target machine for each compilation, so threads that compile at
    // once do not share one.
    return std::make_unique<llvm::orc::ConcurrentIRCompiler>(std::move(target));
  });
  builder.setJITTargetMachineBuilder(std::move(*machine));
  auto jit = builder.create();
  if (!jit) throw std::runtime_error("Failed to create LLVM JIT: " + llvm::toString(jit.takeError()));
  return std::move(*jit);
}

// Per session: the run-time trackers and the snippet counter, under one mutex.
struct JitRuntimeUnitRecord {
  std::uint64_t nextSnippetIndex = 0;
  std::vector<llvm::orc::ResourceTrackerSP> trackers;
  std::vector<llvm::orc::JITDylib *> snippetDylibs;
};

struct JitRuntimeUnitStates {
  std::mutex mutex;
  // Keyed by address, so a record has to be erased before another LLJIT can occupy that address;
  // otherwise the new session would inherit old trackers and numbers.
  std::map<const llvm::orc::LLJIT *, JitRuntimeUnitRecord> records;
};

JitRuntimeUnitStates &jitRuntimeUnitStates() {
  static JitRuntimeUnitStates states;
  return states;
}

} // namespace jit_session_detail

void recordJitResourceTracker(llvm::orc::LLJIT &session, llvm::orc::ResourceTrackerSP tracker) {
  auto &states = jit_session_detail::jitRuntimeUnitStates();
  const std::lock_guard lock(states.mutex);
  states.records[&session].trackers.push_back(std::move(tracker));
}

void recordJitSnippetDylib(llvm::orc::LLJIT &session, llvm::orc::JITDylib &dylib) {
  auto &states = jit_session_detail::jitRuntimeUnitStates();
  const std::lock_guard lock(states.mutex);
  states.records[&session].snippetDylibs.push_back(&dylib);
}

std::vector<llvm::orc::JITDylib *> jitSnippetDylibs(const llvm::orc::LLJIT &session) {
  auto &states = jit_session_detail::jitRuntimeUnitStates();
  const std::lock_guard lock(states.mutex);
  const auto found = states.records.find(&session);
  if (found == states.records.end()) return {};
  // Returns a copy, so the caller can run lookups without holding the mutex.
  return {found->second.snippetDylibs.rbegin(), found->second.snippetDylibs.rend()};
}

std::uint64_t nextJitSnippetIndex(llvm::orc::LLJIT &session) {
  auto &states = jit_session_detail::jitRuntimeUnitStates();
  const std::lock_guard lock(states.mutex);
  return states.records[&session].nextSnippetIndex++;
}

void releaseActiveJitResources(llvm::orc::LLJIT &session) {
  std::vector<llvm::orc::ResourceTrackerSP> trackers;
  {
    auto &states = jit_session_detail::jitRuntimeUnitStates();
    const std::lock_guard lock(states.mutex);
    const auto found = states.records.find(&session);
    if (found == states.records.end()) return;
    // The trackers leave the map under the lock and are removed after it is released, so the mutex
    // is not held while LLVM frees code. With the record erased, a second call returns early.
    trackers = std::move(found->second.trackers);
    states.records.erase(found);
  }
  llvm::Error errors = llvm::Error::success();
  for (const llvm::orc::ResourceTrackerSP &tracker : trackers) {
    if (!tracker || tracker->isDefunct()) continue;
    // Joining the errors lets the remaining trackers be removed after one fails; the sum is
    // reported once at the end.
    errors = llvm::joinErrors(std::move(errors), tracker->remove());
  }
  trackers.clear();
  if (errors) session.getExecutionSession().reportError(std::move(errors));
}

ScriptExecutionSession::ScriptExecutionSession() {
  // Stays in a local until all steps have succeeded, so an exception on the way frees the JIT.
  std::unique_ptr<llvm::orc::LLJIT> jit = jit_session_detail::createHostJit();
  defineHostSymbolsInJitDylib(*jit);
  // Symbol names may carry a platform prefix, such as the underscore on macOS, which the generator
  // strips before it searches the process.
  const char prefix = jit->getDataLayout().getGlobalPrefix();
  auto generator = llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(prefix);
  if (!generator) throw std::runtime_error("Failed to create symbol generator: " + llvm::toString(generator.takeError()));
  // A generator is asked just for names the library does not define, so the host symbols defined
  // above take precedence.
  jit->getMainJITDylib().addGenerator(std::move(*generator));
  jit_ = std::move(jit);
}

ScriptExecutionSession::~ScriptExecutionSession() {
  if (!jit_) return;
  shutdownReplJit(jit_.get());
  // Threads abandoned at the end of an interrupted run may still run its
  // code: the JIT stays until the process ends.
  if (userThreadsAbandoned()) {
    (void)jit_.release();
    return;
  }
  jit_.reset();
}

llvm::orc::JITDylib &ScriptExecutionSession::createUnitDylib() {
  const std::uint64_t index = nextUnitIndex++;
  auto unit = jit_->createJITDylib("script_unit_" + std::to_string(index));
  if (!unit) throw std::runtime_error("Failed to create script JITDylib: " + llvm::toString(unit.takeError()));
  // Names the unit does not define are then searched in the main library, non-exported symbols
  // included.
  unit->addToLinkOrder(jit_->getMainJITDylib(), llvm::orc::JITDylibLookupFlags::MatchAllSymbols);
  return *unit;
}

int ScriptExecutionSession::callEntry(llvm::orc::JITDylib &unit, const std::string &entryName,
                                      std::shared_ptr<Context> context, const std::function<void()> &onUnlinked) {
  // Declared before active and so destroyed after it: the previous session and Context are back in
  // place before the root scope is restored. Both also unwind when the entry is missing.
  struct RootScope {
    void *previous;
    ~RootScope() { restoreJitRootScope(previous); }
  } rootScope{enterJitRootScope(jit_.get())};
  const ActiveJitScope active(jit_.get(), &unit, std::move(context));
  // The lookup links the unit's code on demand, so a failed link also ends up as a missing entry
  // point.
  auto address = jit_->lookup(unit, entryName);
  if (!address) {
    llvm::consumeError(address.takeError());
    if (onUnlinked) onUnlinked();
    throw std::runtime_error("Entry point not found: " + entryName);
  }
  if (address->getValue() == 0) {
    if (onUnlinked) onUnlinked();
    throw std::runtime_error("Invalid entry point address: " + entryName);
  }
  // An interrupt of the run ends it through its finally blocks.
  runtime::installInterruptHandler();
  int result = address->toPtr<int (*)()>()();
  // Threads the program left running still find its code and classes by
  // name while they end, so they are waited for inside the active scope.
  joinUserThreadsAtShutdown();
  // An interrupt that arrived while the threads were waited for ends the
  // run with its error too.
  if (result == 0 && interruptPendingAfterRun()) result = 1;
  // A non-zero result of the entry is kept: 3 stays 3 after an interrupt, while 0 becomes 1.
  return result;
}

void shutdownReplJit(llvm::orc::LLJIT *jit) {
  if (jit == nullptr) return;
  joinUserThreadsAtShutdown();
  // Abandoned threads may still run this code and look up names, so nothing below is taken down.
  if (userThreadsAbandoned()) return;
  // A failed exchange overwrites expected, hence the copy of jit. If another session is active, it
  // and its library stay published.
  llvm::orc::LLJIT *expected = jit;
  if (activeJitSession.compare_exchange_strong(expected, nullptr)) activeDylib.store(nullptr);
  unregisterJitRootScope(jit);
  releaseActiveJitResources(*jit);
  eraseLoadedObjectsOf(jit);
}

void defineReplHostSymbols(llvm::orc::LLJIT *jit) {
  if (jit != nullptr) defineHostSymbolsInJitDylib(*jit);
}

// The members take the old values before the body stores new ones. A null context keeps the
// thread's current one, while session and dylib are stored even when null.
ActiveJitScope::ActiveJitScope(llvm::orc::LLJIT *session, llvm::orc::JITDylib *dylib,
                               std::shared_ptr<Context> context)
    : previousSession_(activeJitSession.load()), previousDylib_(activeDylib.load()),
      previousContext_(currentThreadContext()) {
  activeJitSession.store(session);
  activeDylib.store(dylib);
  if (context) currentThreadContext() = std::move(context);
}

ActiveJitScope::~ActiveJitScope() {
  restoreGlobals();
  previousContext_.reset();
}

// Writes the saved values back without a check, so scopes have to end in reverse order, and on the
// thread that created them, because the Context slot belongs to the calling thread.
void ActiveJitScope::restoreGlobals() {
  activeJitSession.store(previousSession_);
  activeDylib.store(previousDylib_);
  currentThreadContext() = previousContext_;
}

} // namespace zolv::compiler
