// The emission context: writing, labels, error routing, loops and cleanups,
// the thread's current context, variables and storage, string constants and
// the small shared writers.
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zolv::compiler {
namespace {

// Drives an emission context over a string stream and compares the IR text it wrote, so the
// numbers in the expected strings follow from the order of calls in each test. The fixture gives
// each test a fresh stream and context, while string constants live in a pool that belongs to the
// thread. Several table tests build a further context per row, which starts the temporaries at %t0
// again. The later tests call the free helpers for storage types, escaping, allocation and type
// names, most of which need no context. Faults are checked by exception type and, in many places,
// by their exact message.
class ILGenContextTest : public ::testing::Test {
protected:
  void SetUp() override { currentStringConstantPool().clear(); }
  std::ostringstream out;
  ILGenContext context{&out};
};

// Temporaries and labels have separate counters, and all label prefixes share one: "other" gets 1
// because "ifexpr_then" already took 0. Drawing a name writes nothing, so a name may be drawn long
// before the line that defines it.
TEST_F(ILGenContextTest, TemporariesAndLabelsCountFromZero) {
  EXPECT_EQ(context.newTemporary(), "%t0");
  EXPECT_EQ(context.newTemporary(), "%t1");
  EXPECT_EQ(context.newLabel("ifexpr_then"), "ifexpr_then0");
  EXPECT_EQ(context.newLabel("other"), "other1");
  EXPECT_EQ(out.str(), "");
}

// The first label meets an empty stream and gets no branch before it. "second" arrives while
// entry_body is open and empty, so a branch to it is written to give that block a terminator.
// After "ret void" the block is already closed, and "third" follows directly.
TEST_F(ILGenContextTest, LabelsCloseOnlyEmptyOpenBlocks) {
  context.emitLabel("entry_body");
  context.emitLabel("second");
  context.emit("ret void");
  context.emitLabel("third");
  EXPECT_EQ(out.str(), "entry_body:\n    br label %second\nsecond:\n    ret void\nthird:\n");
  EXPECT_EQ(context.currentBlockLabel(), "third");
}

TEST_F(ILGenContextTest, ANullStreamIsAnInternalFault) {
  ILGenContext detached(nullptr);
  // The inner try checks the message and rethrows, so that EXPECT_THROW can still check the type.
  // Without the rethrow the outer macro would see no exception and fail.
  EXPECT_THROW(
      {
        try {
          detached.emit("ret void");
        } catch (const std::runtime_error &e) {
          EXPECT_STREQ(e.what(), "ILGenContext output stream is null");
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(ILGenContextTest, ModuleStreamsReceiveWholeLines) {
  zir::Module module;
  zir::ModuleOutputStream stream(module);
  ILGenContext moduleContext(&stream);
  moduleContext.emitLabel("entry");
  moduleContext.emit("ret void");
  // The stream is finished before the module is read. The label and the return then stand as two
  // separate records, and the text of an instruction keeps its four-space indent.
  stream.finish();
  ASSERT_EQ(module.instructions.size(), 2u);
  EXPECT_EQ(module.instructions[0].kind, zir::IrLineKind::Label);
  EXPECT_EQ(module.instructions[1].text, "    ret void");
  EXPECT_EQ(module.instructions[1].kind, zir::IrLineKind::Return);
}

// A writer that runs out of memory leaves through the stream's destructor,
// which must not throw again while the first error is in flight (that ends
// the process). The child fills the address space it is allowed, then a
// referenced declaration keeps the finishing step allocating.
[[noreturn]] void writeUntilMemoryRunsOut() {
  // Zero doubles as the failure value: if the file can't be opened or parsed, pages stays 0 and
  // the child exits with 2 below, instead of running under a meaningless limit.
  std::size_t pages = 0;
  if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // The first field of statm is the current size in pages. The limit is that size in bytes,
  // counted at 4096 per page, plus 96 MiB (96 << 20 = 100663296 bytes), so what is already mapped
  // still fits and the loop soon hits the ceiling.
  const rlim_t room = static_cast<rlim_t>(pages) * 4096 + (rlim_t{96} << 20);
  const rlimit limit{room, room};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  int outcome = 3;
  // The module and the stream are declared inside the try, so both destructors run during
  // unwinding, before the handler sets the outcome to 0. The loop has no exit of its own: a normal
  // arrival at the end goes through the bad_alloc handler.
  try {
    zir::Module module;
    zir::ModuleOutputStream stream(module);
    stream.appendLine("declare void @Zolv_probe()");
    for (;;) stream.appendLine("    call void @Zolv_probe() ; a line that keeps the module growing");
  } catch (const std::bad_alloc &) {
    outcome = 0;
  }
  // _Exit skips static destructors and atexit handlers, which would otherwise run, and perhaps
  // allocate, under the exhausted limit and change the exit code.
  std::_Exit(outcome);
}

TEST(ModuleOutputStreamTest, OutOfMemoryWhileWritingIsAnOrdinaryError) {
  // In the threadsafe style the child starts the test binary anew and runs up to this statement,
  // so its address space doesn't depend on what earlier tests left behind. The limit is set in the
  // child, and the test process keeps its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(writeUntilMemoryRunsOut(), ::testing::ExitedWithCode(0), "");
}

// With both set, the handler wins over the error target; once the handler is popped the target is
// used, and with neither the block ends in "unreachable". The two getters throw when there is
// nothing to return, so callers ask hasExceptionHandler first.
TEST_F(ILGenContextTest, RaisedErrorsGoToTheHandlerThenTheTargetThenNowhere) {
  context.pushExceptionHandler("catch_2");
  context.setErrorTarget("entry_error0");
  context.emitBranchToErrorHandler();
  context.popExceptionHandler();
  context.emitBranchToErrorHandler();
  context.clearErrorTarget();
  context.emitBranchToErrorHandler();
  EXPECT_EQ(out.str(), "    br label %catch_2\n    br label %entry_error0\n    unreachable\n");
  EXPECT_THROW(context.errorTarget(), std::runtime_error);
  EXPECT_THROW(context.currentExceptionHandler(), std::runtime_error);
  context.popExceptionHandler();  // nothing to pop: no effect
  EXPECT_FALSE(context.hasExceptionHandler());
}

TEST_F(ILGenContextTest, PendingErrorChecksBranchToTheInnermostHandler) {
  emitPendingErrorCheck(context);  // nothing can catch: nothing written, nothing drawn
  EXPECT_EQ(out.str(), "");
  // Getting %t0 here shows that the skipped check consumed no temporary, so a place where nothing
  // can catch doesn't shift the numbering of later code.
  EXPECT_EQ(context.newTemporary(), "%t0");
  // Together with %t0 above, these four draws use up %t0 to %t4, and the three labels below use up
  // 0 to 2. That is why the expected text starts at %t5 and continues at stmt_ok3.
  for (int i = 0; i < 4; ++i) context.newTemporary();
  for (int i = 0; i < 3; ++i) context.newLabel("x");
  context.setErrorTarget("entry_error0");
  context.pushExceptionHandler("catch_2");
  emitPendingErrorCheck(context);
  // A word equal to 0 means no pending error and continues at stmt_ok3; any other value goes to
  // catch_2, although an error target is set as well. The four address steps have fixed names
  // instead of numbered temporaries, so they don't advance the counter.
  EXPECT_EQ(out.str(),
            "    %pending_word_thread = call i8* @llvm.thread.pointer.p0()\n"
            "    %pending_word_offset = load i64, i64* @Zolv_pendingWordOffset\n"
            "    %pending_word_byte = getelementptr i8, i8* %pending_word_thread, i64 %pending_word_offset\n"
            "    %pending_word = bitcast i8* %pending_word_byte to i32*\n"
            "    %t5 = load i32, i32* %pending_word" + std::string(kPendingWordTag) + "\n"
            "    %t6 = icmp eq i32 %t5, 0\n"
            "    br i1 %t6, label %stmt_ok3, label %catch_2\n"
            "stmt_ok3:\n");
  // The handler and the target are still in place, so the empty output below is due to this flag
  // alone.
  context.pendingErrorChecks = false;
  out.str("");
  emitPendingErrorCheck(context);
  EXPECT_EQ(out.str(), "");
}

// Outside a loop the depth is simply the number of cleanups on the stack. Inside one it is the
// count recorded by pushLoop: it stays 2 after a third cleanup is pushed, so a break would run
// that third cleanup and leave the two that surround the loop.
TEST_F(ILGenContextTest, LoopsRecordTheCleanupDepthAtEntry) {
  EXPECT_EQ(context.loopCleanupDepth(), 0u);
  EXPECT_EQ(context.currentBreakLabel(), "");
  context.pushCleanup([] { return false; });
  context.pushCleanup([] { return false; });
  EXPECT_EQ(context.loopCleanupDepth(), 2u);
  context.pushLoop("while_end_2", "while_cond_0");
  context.pushCleanup([] { return false; });
  EXPECT_TRUE(context.isInLoop());
  EXPECT_EQ(context.loopCleanupDepth(), 2u);
  EXPECT_EQ(context.currentBreakLabel(), "while_end_2");
  EXPECT_EQ(context.currentContinueLabel(), "while_cond_0");
  context.popLoop();
  // This second pop finds no loop and has no effect.
  context.popLoop();
  EXPECT_FALSE(context.isInLoop());
}

// A cleanup returns true when it has itself left the block, and the ones outside it are then not
// run, since their code would follow an exit. Running doesn't pop: the same two cleanups are run
// again by each later call.
TEST_F(ILGenContextTest, CleanupsRunInnermostFirstAndStopAtAnExit) {
  EXPECT_FALSE(context.emitCleanupsDownTo(0));
  std::vector<std::string> ran;
  bool innerExits = true;
  context.pushCleanup([&] {
    ran.push_back("A");
    return false;
  });
  context.pushCleanup([&] {
    ran.push_back("B");
    return innerExits;
  });
  EXPECT_TRUE(context.emitCleanupsDownTo(0));
  EXPECT_EQ(ran, std::vector<std::string>{"B"});
  ran.clear();
  innerExits = false;
  EXPECT_FALSE(context.emitCleanupsDownTo(0));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ran, (std::vector<std::string>{"B", "A"}));
  ran.clear();
  // The argument is the number of cleanups to leave alone, counted from the outside: 1 keeps A and
  // runs B.
  EXPECT_FALSE(context.emitCleanupsDownTo(1));
  EXPECT_EQ(ran, std::vector<std::string>{"B"});
  EXPECT_EQ(out.str(), "");
}

// While a cleanup runs, the stacks are cut back to what was outside it, so an error or exit inside
// it can't lead back to itself. When the call returns, the cleanups and handlers are all there
// again.
TEST_F(ILGenContextTest, ARunningCleanupSeesOnlyTheCleanupsOutsideIt) {
  std::vector<std::uint64_t> depths;
  std::vector<std::size_t> handlers;
  context.pushExceptionHandler("outer");
  context.pushCleanup([&] {
    depths.push_back(context.loopCleanupDepth());
    return false;
  });
  context.pushExceptionHandler("try_1");
  context.pushExceptionHandler("try_2");
  // This cleanup is pushed with three handlers active and runs without the innermost, try_2. It
  // therefore sees try_1, which gives the two ones in handlers.
  context.pushCleanup([&] {
    depths.push_back(context.loopCleanupDepth());
    handlers.push_back(context.hasExceptionHandler() ? 1 : 0);
    handlers.push_back(context.currentExceptionHandler() == "try_1" ? 1 : 0);
    context.emitCleanupsDownTo(0);  // runs only the outer one
    return false;
  });
  EXPECT_FALSE(context.emitCleanupsDownTo(0));
  // The inner cleanup records 1, as the outer one is still below it. Its nested call runs the
  // outer cleanup, which records 0, and the first call then goes on to the outer cleanup and
  // records 0 again.
  EXPECT_EQ(depths, (std::vector<std::uint64_t>{1, 0, 0}));
  EXPECT_EQ(handlers, (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(context.loopCleanupDepth(), 2u);  // all ones again
  EXPECT_EQ(context.currentExceptionHandler(), "try_2");
}

// A cleanup runs with the handlers that were below the innermost one when it was pushed: 3
// handlers give 2, 1 gives 0, and 0 stays 0 instead of wrapping around.
TEST_F(ILGenContextTest, PushCleanupRecordsTheHandlersBelowTheInnermost) {
  struct Case {
    int handlers;
    std::size_t recorded;
  };
  for (const Case &c : {Case{0, 0}, Case{1, 0}, Case{3, 2}}) {
    ILGenContext fresh(&out);
    for (int i = 0; i < c.handlers; ++i) fresh.pushExceptionHandler("h" + std::to_string(i));
    // A value no row expects, so a cleanup that was not run at all can't pass for one that saw 0
    // handlers.
    std::size_t seen = 99;
    fresh.pushCleanup([&] {
      seen = 0;
      // Popping until none is left counts the handlers visible to the cleanup. With h0, h1 and h2
      // pushed, h2 is hidden and the loop pops h1 and h0.
      while (fresh.hasExceptionHandler()) {
        fresh.popExceptionHandler();
        ++seen;
      }
      return false;
    });
    fresh.emitCleanupsDownTo(0);
    EXPECT_EQ(seen, c.recorded) << c.handlers;
  }
}

// The stacks are cut back before the cleanup is called, so they must be put back on the exception
// path too. Otherwise "b" and the cleanup itself would be lost for whoever catches the error.
TEST_F(ILGenContextTest, AThrowingCleanupRestoresTheStacks) {
  context.pushExceptionHandler("a");
  context.pushExceptionHandler("b");
  // The return type is spelled out because a lambda that just throws would be deduced as returning
  // void.
  context.pushCleanup([&]() -> bool { throw std::runtime_error("boom"); });
  EXPECT_THROW(context.emitCleanupsDownTo(0), std::runtime_error);
  EXPECT_EQ(context.currentExceptionHandler(), "b");
  EXPECT_EQ(context.loopCleanupDepth(), 1u);
}

// Setting a context saves the previous one, and setting null brings the saved one back, so each
// set needs a matching null. The test relies on no context being current on this thread when it
// starts, and leaves it that way.
TEST_F(ILGenContextTest, CurrentContextsNest) {
  ILGenContext a(&out);
  ILGenContext b(&out);
  setCurrentILGenContext(&a);
  setCurrentILGenContext(&b);
  EXPECT_EQ(&currentILGenContext(), &b);
  setCurrentILGenContext(nullptr);
  EXPECT_EQ(&currentILGenContext(), &a);
  setCurrentILGenContext(nullptr);
  EXPECT_THROW(
      {
        try {
          currentILGenContext();
        } catch (const std::runtime_error &e) {
          EXPECT_STREQ(e.what(), "ILGenContext is not initialized");
          throw;
        }
      },
      std::runtime_error);
  setCurrentILGenContext(nullptr);  // nothing saved: stays empty
  EXPECT_THROW(currentILGenContext(), std::runtime_error);
}

TEST_F(ILGenContextTest, ConditionsMustBeBoolean) {
  // The last argument is the line number: the errors below must report 7, taken from this token.
  const TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, "c", 5, 7);
  // An i1 value passes through unchanged, with no comparison written.
  EXPECT_EQ(context.requireBooleanCondition(makeILValue("i1", "%t3"), token).value, "%t3");
  struct Case {
    const char *type;
    const char *message;
  };
  const Case cases[] = {{"void", "Expression of type Void cannot be used as a Boolean condition"},
                        {"i64", "Boolean condition required; expression is not Boolean"},
                        {"i8*", "Boolean condition required; expression is not Boolean"}};
  // A try block replaces EXPECT_THROW here because the message, kind, line and type name of the
  // exception are all compared. ADD_FAILURE catches the case where a non-Boolean value is
  // accepted.
  for (const Case &c : cases) {
    try {
      context.requireBooleanCondition(makeILValue(c.type, "%t0"), token);
      ADD_FAILURE() << c.type;
    } catch (const CompilerException &e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.kind(), CompilerException::TypeErrorKind);
      EXPECT_EQ(e.line(), 7);
      EXPECT_EQ(e.errorTypeName(), "");
    }
  }
}

// ---- Variables and storage --------------------------------------------------------------

TEST(PrimitiveStorageTest, StorageTypesAndSignedness) {
  struct Case {
    const char *type;
    const char *irType;
    const char *storage;
    bool isUnsigned;
  };
  // Integer values are i64 while in use, whatever their size in storage; the name chooses the
  // stored width and the signedness. The "zolv." prefix is accepted, but "my.Int" is another type
  // and keeps its IR type, as does the bare prefix.
  const Case cases[] = {
      {"Byte", "i64", "i8", true},       {"SByte", "i64", "i8", false},     {"Short", "i64", "i16", false},
      {"zolv.UShort", "i64", "i16", true}, {"CodeUnit", "i64", "i16", true}, {"Int", "i64", "i32", false},
      {"Char", "i64", "i32", true},      {"UInt", "i64", "i32", true},      {"Long", "i64", "i64", false},
      {"ULong", "i64", "i64", true},     {"Float", "double", "float", false}, {"Double", "double", "double", false},
      {"Boolean", "i1", "i1", false},    {"String", "i8*", "i8*", false},  {"zolv.", "i8*", "i8*", false},
      {"my.Int", "i8*", "i8*", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(primitiveStorageType(c.type, c.irType), c.storage) << c.type;
    EXPECT_EQ(isUnsignedPrimitiveName(c.type), c.isUnsigned) << c.type;
  }
}

// Narrowing is the same for both signs, so the sign matters on loading: a byte stored from 200 has
// the bits C8, which zext reads back as 200 and sext as -56.
TEST_F(ILGenContextTest, LoadsWidenAndStoresNarrow) {
  struct Case {
    const char *valueType;
    const char *storageType;
    bool isUnsigned;
    bool atomic;
    const char *load;
    const char *store;
  };
  // An empty storage type means the value's own type, so no conversion is written. Atomic accesses
  // need an explicit alignment in LLVM IR, and it equals the stored size in bytes, such as 2 for
  // i16 and 4 for float, not the size of the widened value.
  const Case cases[] = {
      {"i64", "i8", true, false, "    %t0 = load i8, i8* %p\n    %t1 = zext i8 %t0 to i64\n",
       "    %t0 = trunc i64 %v to i8\n    store i8 %t0, i8* %p\n"},
      {"i64", "i8", false, false, "    %t0 = load i8, i8* %p\n    %t1 = sext i8 %t0 to i64\n",
       "    %t0 = trunc i64 %v to i8\n    store i8 %t0, i8* %p\n"},
      {"i64", "", false, false, "    %t0 = load i64, i64* %p\n", "    store i64 %v, i64* %p\n"},
      {"i64", "i16", false, true, "    %t0 = load atomic i16, i16* %p seq_cst, align 2\n    %t1 = sext i16 %t0 to i64\n",
       "    %t0 = trunc i64 %v to i16\n    store atomic i16 %t0, i16* %p seq_cst, align 2\n"},
      {"double", "double", false, true, "    %t0 = load atomic double, double* %p seq_cst, align 8\n",
       "    store atomic double %v, double* %p seq_cst, align 8\n"},
      {"double", "float", false, true,
       "    %t0 = load atomic float, float* %p seq_cst, align 4\n    %t1 = fpext float %t0 to double\n",
       "    %t0 = fptrunc double %v to float\n    store atomic float %t0, float* %p seq_cst, align 4\n"},
      {"i8*", "", false, true, "    %t0 = load atomic i8*, i8** %p seq_cst, align 8\n",
       "    store atomic i8* %v, i8** %p seq_cst, align 8\n"},
      {"i64", "i32", true, true, "    %t0 = load atomic i32, i32* %p seq_cst, align 4\n    %t1 = zext i32 %t0 to i64\n",
       "    %t0 = trunc i64 %v to i32\n    store atomic i32 %t0, i32* %p seq_cst, align 4\n"},
  };
  for (const Case &c : cases) {
    std::ostringstream loads;
    ILGenContext loader(&loads);
    loader.declareLocal("x", c.valueType, "%p", c.storageType, c.isUnsigned);
    const LocalVariable variable = loader.lookupLocal("x");
    loader.emitLocalLoad(variable, c.atomic);
    EXPECT_EQ(loads.str(), c.load) << c.valueType << " in " << c.storageType;
    std::ostringstream stores;
    // A second context restarts the numbering, so the store text also begins at %t0. It has not
    // declared "x": the LocalVariable carries the pointer, types and sign that the store needs.
    ILGenContext storer(&stores);
    storer.emitLocalStore(variable, makeILValue(c.valueType, "%v"), c.atomic);
    EXPECT_EQ(stores.str(), c.store) << c.valueType << " in " << c.storageType;
  }
}

TEST_F(ILGenContextTest, UnsupportedStorageConversionsAreInternalFaults) {
  context.declareLocal("b", "i64", "%p", "i8", false);
  const LocalVariable b = context.lookupLocal("b");
  struct Case {
    std::function<void()> run;
    const char *message;
  };
  // The value passed in must have the variable's value type for a store and its storage type for
  // widening; i32 and i16 break these rules for an i64 variable kept in i8.
  const Case cases[] = {
      {[&] { context.emitLocalStore(b, makeILValue("i32", "%v"), false); },
       "Unsupported local storage conversion for 'b' from i32 to i8"},
      {[&] { context.widenFromStorage(b, makeILValue("i16", "%v")); }, "Invalid local storage value i16 for i8"},
      {[&] {
         // The storage type still matches here, so the first check passes and the fault comes from
         // the missing conversion between i8 and double.
         LocalVariable odd = b;
         odd.valueType = "double";
         context.widenFromStorage(odd, makeILValue("i8", "%v"));
       },
       "Unsupported local storage conversion for 'b' from i8 to double"},
      {[&] { context.lookupLocal("nope"); }, "Unknown local: nope"},
      {[&] { context.lookupGlobal("nope"); }, "Unknown global: nope"},
  };
  for (const Case &c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The faults are raised before any line is written, so a failed conversion leaves no partial
  // code in the stream.
  EXPECT_EQ(out.str(), "");
}

// Locals shadow by name and come back when their scope is popped. Locals and globals are looked up
// separately, so "g" can be both at once.
TEST_F(ILGenContextTest, ScopesShadowAndRestore) {
  context.declareLocal("x", "i64", "%outer", "", false);
  context.declareGlobal("g", "i8*", "@global_g", "", false);
  context.pushScope();
  context.declareLocal("x", "double", "%inner", "", false);
  context.declareLocal("g", "i64", "%local_g", "", false);
  EXPECT_TRUE(context.isInNestedScope());
  EXPECT_EQ(context.lookupLocal("x").pointer, "%inner");
  EXPECT_TRUE(context.hasLocalInCurrentScope("x"));
  // The snapshot merges both kinds, and the local "g" hides the global one in it. The direct
  // global lookup below still finds the i8* entry, whose empty storage type was filled from the
  // value type.
  EXPECT_EQ(context.snapshotVariables().at("g").pointer, "%local_g");
  EXPECT_EQ(context.lookupGlobal("g").storageType, "i8*");
  context.popScope();
  EXPECT_EQ(context.lookupLocal("x").pointer, "%outer");
  context.pushScope();
  // hasLocalInCurrentScope looks at the innermost level, which is empty here, while hasLocal also
  // searches the levels around it.
  EXPECT_FALSE(context.hasLocalInCurrentScope("x"));
  EXPECT_TRUE(context.hasLocal("x"));
  context.popScope();
  context.popScope();  // the outermost level stays
  context.popScope();
  EXPECT_FALSE(context.isInNestedScope());
  EXPECT_TRUE(context.hasLocal("x"));
  {
    ILGenContext::ScopeGuard guard(context);
    EXPECT_TRUE(context.isInNestedScope());
  }
  EXPECT_FALSE(context.isInNestedScope());
}

// Sets the element type and leaves the other fields at their defaults, which is what lets the test
// below expect a known length of -1.
PrimitiveBufferInfo bufferOf(const char *elementType) {
  PrimitiveBufferInfo info;
  info.elementTypeName = elementType;
  return info;
}

TEST_F(ILGenContextTest, FactsFollowTheirLevels) {
  context.setKnownIntegerValue("n", 1);
  context.bindPrimitiveBuffer("buf", bufferOf("Outer"));
  context.setVariableKind("x", 1);
  context.setVariableKind("", 2);  // ignored
  context.markAtomic("a");
  context.pushScope();
  context.setKnownIntegerValue("n", 2);
  context.bindPrimitiveBuffer("buf", bufferOf("Inner"));
  // The reset hides the kind set for "x" in the outer level as well, but lasts no longer than this
  // scope: after popScope the kind is 1 again.
  context.resetVariableKinds();
  EXPECT_EQ(context.variableKind("x"), 0);
  EXPECT_EQ(context.variableKind(""), 0);
  EXPECT_TRUE(context.isAtomic("a"));
  // Forgetting an integer hides the outer value 1 too, because the value may no longer hold once
  // the variable has changed. Forgetting a buffer, below, drops just the inner binding and
  // uncovers the outer one.
  context.forgetKnownIntegerValue("n");
  std::int64_t value = 0;
  EXPECT_FALSE(context.tryGetKnownIntegerValue("n", value));
  context.forgetPrimitiveBuffer("buf");
  PrimitiveBufferInfo buffer;
  ASSERT_TRUE(context.lookupPrimitiveBuffer("buf", buffer));
  EXPECT_EQ(buffer.elementTypeName, "Outer");
  EXPECT_EQ(buffer.knownLength, -1);
  context.bindArrayFastPath("arr", ArrayFastPathInfo{});
  context.bindCapturedVariable("c", CapturedVariableInfo{"i64", "%cell"});
  context.popScope();
  EXPECT_EQ(context.variableKind("x"), 1);
  ArrayFastPathInfo fastPath;
  EXPECT_FALSE(context.lookupArrayFastPath("arr", fastPath));
  EXPECT_FALSE(context.hasCapturedVariable("c"));
  // An empty size is not recorded, so the lookup still reports it as unknown.
  context.recordArraySize("arr", "");
  std::string size;
  EXPECT_FALSE(context.knownArraySize("arr", size));
  context.recordArraySize("arr", "%t4");
  EXPECT_TRUE(context.knownArraySize("arr", size));
  EXPECT_EQ(size, "%t4");
}

// ---- String constants ---------------------------------------------------------------------

TEST(StringConstantPoolTest, NumbersDistinctTextsInOrder) {
  StringConstantPool pool;
  EXPECT_EQ(pool.intern("a"), 0);
  EXPECT_EQ(pool.intern(""), 1);
  // A repeated text returns its first index and adds no entry, and the empty string is a text like
  // any other, with index 1.
  EXPECT_EQ(pool.intern("a"), 0);
  ASSERT_EQ(pool.entries().size(), 2u);
  EXPECT_EQ(*pool.entries()[1], "");
  pool.clear();
  EXPECT_EQ(pool.intern("b"), 0);
  // The pool already holds "b", so a capacity of 1 makes it full. A new text is refused without
  // changing the pool, while "b" is still found, since a known text needs no room.
  pool.setCapacityForTesting(1);
  try {
    pool.intern("c");
    ADD_FAILURE();
  } catch (const std::length_error &e) {
    EXPECT_STREQ(e.what(), "Too many constants in one compilation unit");
  }
  EXPECT_EQ(pool.size(), 1u);
  EXPECT_EQ(pool.intern("b"), 0);
}

TEST(StringConstantPoolTest, EachThreadHasItsOwnPool) {
  currentStringConstantPool().clear();
  currentStringConstantPool().intern("main");
  std::int32_t other = -1;
  // The join comes before "other" is read, so the two threads don't race on it. The worker's own
  // empty pool gives 0, while in the main thread "main" already has 0 and the same text gets 1.
  std::thread([&] { other = currentStringConstantPool().intern("worker"); }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(currentStringConstantPool().intern("worker"), 1);
}

TEST_F(ILGenContextTest, ConstantAddressesAreCachedWithinABlock) {
  // Takes index 0, so that "one" gets index 1, the one that collides with index 5 below.
  EXPECT_EQ(currentStringConstantPool().intern("zero"), 0);
  EXPECT_EQ(context.stringConstant("one").value, "%t0");     // index 1, slot 1
  EXPECT_EQ(context.stringConstant("one").value, "%t0");     // cached
  EXPECT_EQ(context.stringConstant("").value, "%t1");        // index 2, length 1
  // These go straight to the pool, which moves the next index to 5 without writing code or
  // touching the context's cached addresses.
  for (const char *text : {"x3", "x4"}) currentStringConstantPool().intern(text);
  EXPECT_EQ(context.stringConstant("x5").value, "%t2");      // index 5 replaces slot 1
  EXPECT_EQ(context.stringConstant("one").value, "%t3");     // written again
  // A temporary from one block need not dominate the next, so reusing its name there could give
  // invalid IR. The cache is therefore dropped at each new label.
  context.emitLabel("next");
  EXPECT_EQ(context.stringConstant("").value, "%t4");        // a new block forgets
  EXPECT_EQ(context.stringConstant("\xC3\xA9").type, "i8*");
  EXPECT_EQ(emitStringConstantRef(context, "one"), "%t6");
  EXPECT_EQ(emitStringConstantRef(context, "one"), "%t7");   // never reused
  // The array length is the number of bytes plus one for the final zero: "one" gives 4, the empty
  // string 1, and the two-byte UTF-8 character 3.
  EXPECT_EQ(out.str(),
            "    %t0 = getelementptr [4 x i8], [4 x i8]* @.str1, i32 0, i32 0\n"
            "    %t1 = getelementptr [1 x i8], [1 x i8]* @.str2, i32 0, i32 0\n"
            "    %t2 = getelementptr [3 x i8], [3 x i8]* @.str5, i32 0, i32 0\n"
            "    %t3 = getelementptr [4 x i8], [4 x i8]* @.str1, i32 0, i32 0\n"
            "next:\n"
            "    %t4 = getelementptr [1 x i8], [1 x i8]* @.str2, i32 0, i32 0\n"
            "    %t5 = getelementptr [3 x i8], [3 x i8]* @.str6, i32 0, i32 0\n"
            "    %t6 = getelementptr [4 x i8], [4 x i8]* @.str1, i32 0, i32 0\n"
            "    %t7 = getelementptr [4 x i8], [4 x i8]* @.str1, i32 0, i32 0\n");
}

TEST(StringEscapingTest, BytesOutsidePrintableAsciiAreHexEscaped) {
  struct Case {
    std::string bytes;
    const char *escaped;
  };
  // The quote and the backslash are printable but escaped too, as they would end or change the
  // literal. The row with a leading zero byte passes its length of 5, since a plain C string would
  // stop at once.
  const Case cases[] = {
      {"plain ~", "plain ~"},
      {"q\"b\\n\n\t\r", "q\\22b\\5Cn\\0A\\09\\0D"},
      {std::string("\0\x1F\x7F\x80\xFF", 5), "\\00\\1F\\7F\\80\\FF"},
      {"\xC3\xA9", "\\C3\\A9"},
      {"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(escapeIrString(c.bytes), c.escaped);
    // The decoder reads the escaped body back, up to a zero byte.
    const std::string decoded = decodeIrStringLiteral(escapeIrString(c.bytes) + "\\00tail");
    // When there is no zero byte, find returns npos and substr keeps the whole string. The row
    // that starts with a zero byte decodes to the empty string.
    EXPECT_EQ(decoded, c.bytes.substr(0, c.bytes.find('\0')));
  }
  // A doubled backslash gives one. A backslash not followed by two hex digits is dropped and the
  // character after it kept, so \q becomes q and the \4 at the end becomes 4; a lone final
  // backslash disappears.
  EXPECT_EQ(decodeIrStringLiteral("a\\\\b\\q\\4"), "a\\bq4");
  EXPECT_EQ(decodeIrStringLiteral("end\\"), "end");
}

// ---- Object allocation and type-name tests ------------------------------------------------

TEST_F(ILGenContextTest, AllocationLine) {
  // The caller supplies the result name, so no temporary is drawn by the call.
  emitAllocObject(context, "%t9", makeILValue("i8*", "%t2"));
  EXPECT_EQ(out.str(), "    %t9 = call i8* @Zolv_allocObject(i8* %t2)\n");
}

TEST(TypeNameTestsTest, ObjectTypeNames) {
  struct Case {
    const char *name;
    bool isObject;
  };
  // Surrounding blanks, tabs and line ends are ignored and the "zolv." prefix is optional. The
  // rest must match exactly, including case, so a generic form or another package's Object doesn't
  // count.
  const Case cases[] = {{"Object", true},      {" \tzolv.Object\r\n", true}, {"object", false},
                        {"Objects", false},    {"my.Object", false},          {"", false},
                        {" \t ", false},       {"zolv.Object<T>", false}};
  for (const Case &c : cases) EXPECT_EQ(isObjectTypeName(c.name), c.isObject) << c.name;
}

TEST(TypeNameTestsTest, OverloadsWithParametersOrNonBuiltinReturns) {
  struct Case {
    std::vector<std::string> parameters;
    const char *returnType;
    bool expected;
  };
  // One parameter is enough for true, even with a builtin return type. Without parameters the
  // return type decides: builtin names, blank-padded ones and the empty name give false, while
  // generic, mangled and user types give true.
  const Case cases[] = {
      {{}, "Int", false},          {{}, "zolv.Int", false},   {{}, "Void", false},     {{}, "void", false},
      {{}, "", false},             {{}, " Type ", false},     {{}, "Bool", false},     {{}, "List<Int>", true},
      {{}, "__T_E", true},         {{}, "Box__T_Int", true},  {{}, "Point", true},     {{}, "geo.Point", true},
      {{"x"}, "Int", true},        {{"x"}, "Void", true},
  };
  for (const Case &c : cases) {
    MethodOverload overload;
    overload.parameterNames = c.parameters;
    overload.returnType = c.returnType;
    EXPECT_EQ(hasParametersOrNonBuiltinReturn(overload), c.expected) << c.returnType;
  }
}

}  // namespace
}  // namespace zolv::compiler
