// JIT sessions: the host symbols in a fresh JIT, the process table, the
// active-JIT state, teardown and unit libraries.
#include "compiler/jit/JitRuntimeUnitState.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/RuntimeEntryPoints.h"
#include "compiler/jit/symbols/HostSymbolTable.h"

#include "compiler/context/Context.h"

#include <gtest/gtest.h>

#include <llvm/ExecutionEngine/Orc/JITTargetMachineBuilder.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/DynamicLibrary.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zolv::compiler {
namespace {

// An ASSERT macro returns from the function it stands in, which must therefore return void. A
// failure here ends this helper and marks the test failed, but the calling test goes on.
void addIr(ScriptExecutionSession &session, llvm::orc::JITDylib &dylib, const std::string &ir) {
  auto context = std::make_unique<llvm::LLVMContext>();
  // The module refers to its context, so both are moved into the ThreadSafeModule together; the
  // context has to live as long as the module.
  auto module = parseGeneratedIr(ir, *context);
  ASSERT_FALSE(bool(session.jit().addIRModule(dylib, llvm::orc::ThreadSafeModule(std::move(module), std::move(context)))));
}

TEST(JitSession, EveryHostNameResolvesToItsFunction) {
  initializeNativeTargetOnce();
  ScriptExecutionSession session;
  std::size_t resolved = 0;
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) {
    auto address = session.jit().lookup(entry.name);
    // The Expected is tested before it is dereferenced. The streamed message is evaluated only on
    // failure, so takeError() runs just when there is an error to take.
    ASSERT_TRUE(bool(address)) << entry.name << ": " << llvm::toString(address.takeError());
    EXPECT_EQ(address->toPtr<void *>(), entry.address) << entry.name;
    ++resolved;
  }
  // The count pins the size of the table, so a loop over an empty or shortened table can't pass.
  // Adding or removing a host symbol means changing this number.
  EXPECT_EQ(resolved, 1287u);
}

// The session's layout, taken from the triple without a target machine, is
// the one the host's target machine gives (emitted objects use that one).
TEST(JitSession, DataLayoutIsTheHostTargetMachines) {
  initializeNativeTargetOnce();
  ScriptExecutionSession session;
  auto host = llvm::orc::JITTargetMachineBuilder::detectHost();
  ASSERT_TRUE(bool(host)) << llvm::toString(host.takeError());
  auto layout = host->getDefaultDataLayoutForTarget();
  ASSERT_TRUE(bool(layout)) << llvm::toString(layout.takeError());
  // The layouts are compared as strings, so a difference in any part, such as a pointer size or an
  // alignment, shows up in the failure text.
  EXPECT_EQ(session.jit().getDataLayout().getStringRepresentation(), layout->getStringRepresentation());
}

TEST(JitSession, ProcessTableIsFilledOnceFromManyThreads) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { initializeNativeTargetOnce(); });
  // All four threads are joined before the lookups, so these see the table after every
  // initialization call has returned.
  for (std::thread &thread : threads) thread.join();
  for (const char *name : {"Zolv_traceTest", "zolv_reflection_TypeLoader_getTypeCount", "pow"}) {
    EXPECT_EQ(llvm::sys::DynamicLibrary::SearchForAddressOfSymbol(name), lookupHostRuntimeSymbol(name)) << name;
  }
}

TEST(JitSession, UnitCodeCallsHostFunctionsAndTheProcess) {
  initializeNativeTargetOnce();
  ScriptExecutionSession session;
  llvm::orc::JITDylib &first = session.createUnitDylib();
  llvm::orc::JITDylib &second = session.createUnitDylib();
  // Unit libraries are named by a number that starts at 0 in each new session and grows with each
  // library created.
  EXPECT_EQ(first.getName(), "script_unit_0");
  EXPECT_EQ(second.getName(), "script_unit_1");
  // Zolv_traceTest does nothing, Zolv_gcIsAvailable answers 1, strlen comes
  // from the process.
  addIr(session, first,
        "@s = private constant [4 x i8] c\"abc\\00\"\n"
        "declare void @Zolv_traceTest(i8*)\ndeclare i32 @Zolv_gcIsAvailable()\ndeclare i64 @strlen(i8*)\n"
        "define i32 @unit_main() {\n"
        "  %p = getelementptr [4 x i8], [4 x i8]* @s, i64 0, i64 0\n"
        "  call void @Zolv_traceTest(i8* %p)\n"
        "  %a = call i32 @Zolv_gcIsAvailable()\n  %n = call i64 @strlen(i8* %p)\n"
        "  %n32 = trunc i64 %n to i32\n  %r = add i32 %a, %n32\n  ret i32 %r\n}\n");
  // The result is 1 from Zolv_gcIsAvailable plus 3 from strlen("abc"), so 4 needs both the host
  // function and the process function to be reached.
  EXPECT_EQ(session.callEntry(first, "unit_main", nullptr), 4);
  // The active state lasts only as long as the call: both pointers are null again once callEntry
  // has returned.
  EXPECT_EQ(activeJitSession.load(), nullptr);
  EXPECT_EQ(activeDylib.load(), nullptr);
  try {
    // Nothing was added to the second library, so the name can be found only if the lookup strays
    // into the first one.
    session.callEntry(second, "unit_main", nullptr);
    ADD_FAILURE() << "the second library does not see the first one's entry";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "Entry point not found: unit_main");
  }
}

// Code that calls a native this build lacks gets its error pending, naming it.
TEST(JitSession, UnbuiltNativeCalledFromJitCodeNamesItself) {
  std::string unbuilt;
  // The string_view makes this a comparison of text, not of addresses. zolv_Application_compile is
  // passed over even when it is bound as a stub.
  for (const HostSymbolEntry &entry : hostRuntimeSymbols())
    if (entry.binding == HostSymbolBinding::stub && entry.name != std::string_view("zolv_Application_compile")) {
      unbuilt = entry.name;
      break;
    }
  if (unbuilt.empty()) GTEST_SKIP() << "every native is built";
  initializeNativeTargetOnce();
  ScriptExecutionSession session;
  llvm::orc::JITDylib &unit = session.createUnitDylib();
  addIr(session, unit,
        "declare i64 @" + unbuilt + "()\ndeclare i32 @Zolv_hasPendingError()\n"
        "define i32 @unit_main() {\n  %r = call i64 @" + unbuilt + "()\n"
        "  %p = call i32 @Zolv_hasPendingError()\n  %z = icmp eq i64 %r, 0\n  %s = select i1 %z, i32 %p, i32 9\n"
        "  ret i32 %s\n}\n");
  // The code returns the pending flag if the native gave 0, and 9 otherwise. So 1 means a zero
  // result with an error pending, 0 would mean that no error was raised, and 9 a result other than
  // zero.
  EXPECT_EQ(session.callEntry(unit, "unit_main", nullptr), 1);
  const PendingRuntimeError error = takePendingRuntimeError();
  EXPECT_EQ(error.typeName, "UncheckedException");
  EXPECT_EQ(error.message, "native function '" + unbuilt + "' is not available in this build");
}

TEST(JitSession, ActiveScopesNestAndRestore) {
  initializeNativeTargetOnce();
  // Two sessions are needed to tell restoring the outer JIT from merely clearing the active one.
  ScriptExecutionSession outer;
  ScriptExecutionSession inner;
  auto threadContext = std::make_shared<Context>(nullptr);
  auto runContext = std::make_shared<Context>(nullptr);
  // The thread gets a Context of its own first, so the check at the end can tell a restored
  // Context from an empty slot.
  currentThreadContext() = threadContext;
  {
    ActiveJitScope running(&outer.jit(), &outer.jit().getMainJITDylib(), runContext);
    EXPECT_EQ(activeJitSession.load(), &outer.jit());
    EXPECT_EQ(currentThreadContext(), runContext);
    {
      // An empty Context leaves the thread's as it is.
      ActiveJitScope snippet(&inner.jit(), &inner.jit().getMainJITDylib(), nullptr);
      EXPECT_EQ(activeJitSession.load(), &inner.jit());
      EXPECT_EQ(currentThreadContext(), runContext);
    }
    // Leaving the inner scope brings back the outer scope's JIT and library, not null.
    EXPECT_EQ(activeJitSession.load(), &outer.jit());
    EXPECT_EQ(activeDylib.load(), &outer.jit().getMainJITDylib());
  }
  EXPECT_EQ(activeJitSession.load(), nullptr);
  EXPECT_EQ(currentThreadContext(), threadContext);
  // The slot outlives this test, so it is emptied; otherwise the next test on this thread would
  // start with threadContext.
  currentThreadContext().reset();
}

TEST(JitSession, TeardownDetachesOnlyItsOwnSession) {
  initializeNativeTargetOnce();
  auto kept = std::make_unique<ScriptExecutionSession>();
  auto ended = std::make_unique<ScriptExecutionSession>();
  // The raw pointers are kept because they also serve as keys into the loaded-object records,
  // where endedJit is still looked up after its session is gone.
  llvm::orc::LLJIT *keptJit = &kept->jit();
  llvm::orc::LLJIT *endedJit = &ended->jit();
  // No file is created at these paths; the test concerns only which session a path is recorded
  // under.
  recordLoadedObject(keptJit, "/cache/kept.o");
  recordLoadedObject(endedJit, "/cache/ended.o");
  auto tracker = endedJit->getMainJITDylib().createResourceTracker();
  recordJitResourceTracker(*endedJit, tracker);
  {
    // The ended session is not the active one: the active state stays.
    ActiveJitScope running(keptJit, &keptJit->getMainJITDylib(), nullptr);
    shutdownReplJit(endedJit);
    EXPECT_EQ(activeJitSession.load(), keptJit);
    EXPECT_TRUE(tracker->isDefunct());
    tracker.reset(); // a tracker must not outlive its JIT
    ended.reset();
    // endedJit points to a destroyed JIT by now. It may be passed as a key but must not be
    // dereferenced.
    EXPECT_FALSE(isObjectLoadedInSession(endedJit, "/cache/ended.o"));
    EXPECT_TRUE(isObjectLoadedInSession(keptJit, "/cache/kept.o"));
  }
  // Ending the active session clears the active state.
  ActiveJitScope running(keptJit, &keptJit->getMainJITDylib(), nullptr);
  // The scope is still open while its JIT is shut down, so it is the shutdown that clears the
  // active state here, not the scope's end. At the end of the test the scope goes before the
  // session it points into, as locals are destroyed in reverse order.
  shutdownReplJit(keptJit);
  EXPECT_EQ(activeJitSession.load(), nullptr);
  EXPECT_EQ(activeDylib.load(), nullptr);
  EXPECT_FALSE(isObjectLoadedInSession(keptJit, "/cache/kept.o"));
  // The last two calls have no expectation of their own: they show that a null JIT is accepted by
  // both functions.
  shutdownReplJit(nullptr);
  defineReplHostSymbols(nullptr);
}

} // namespace
} // namespace zolv::compiler
