// Self-recursion unrolling: which functions take copies of their own body at
// their self-calls, what the copies keep (their pending-error tests, the
// function's stack test once) and what the pipeline makes of the function
// the code generator writes for a recursive fib.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/SelfRecursionUnrolling.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"

#include <llvm/Analysis/LoopInfo.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace zolv::compiler {
namespace {

// The context is declared ahead of the module because members are destroyed in reverse order and a
// module must not outlive its context.
struct UnrollUnit {
  std::unique_ptr<llvm::LLVMContext> context = std::make_unique<llvm::LLVMContext>();
  std::unique_ptr<llvm::Module> module;
  explicit UnrollUnit(const std::string &ir) {
    initializeNativeTargetOnce();
    module = parseGeneratedIr(ir, *context);
    applyTargetToModule(threadTargetMachine(), *module);
  }
};

const char *const unrollDeclarations = "@Zolv_pendingWordOffset = external constant i64\n"
                                 "declare i64 @llvm.read_register.i64(metadata)\n"
                                 "declare i32 @Zolv_checkStack()\n"
                                 "declare i32 @setjmp(i8*) returns_twice\n";

// A recursive fib as the simplifier leaves the generated one: its second
// self-call a loop, the stack test (the stack pointer against the floor 8
// bytes past the pending word, the runtime asked below it) at the top of each
// round, the pending-error test after the self-call. `before` goes into the
// round ahead of the stack test, `linkage` and `attributes` around the name.
std::string loopedFib(const std::string &before = "", const std::string &linkage = "internal",
                      const std::string &attributes = "nounwind") {
  // Worked for n0 = 5: the first round calls fib(4) = 3, leaving acc 3 and next 3, and 5 < 4
  // fails. The second calls fib(2) = 1, leaving acc 4 and next 1, and 3 < 4 ends the loop, so the
  // result is 1 + 4 = 5. The refused block returns poison, so a caller has to test the pending
  // word before it uses the result. The inserted text follows the two phis because phis must head
  // their block.
  return std::string(unrollDeclarations) + "define " + linkage + " i32 @fib(i32 %n0) " + attributes + " {\n"
         "entry:\n  %offset = load i64, ptr @Zolv_pendingWordOffset\n"
         "  %segment = inttoptr i64 %offset to ptr addrspace(257)\n"
         "  %small0 = icmp slt i32 %n0, 2\n  br i1 %small0, label %done, label %start\n"
         "start:\n  %floorByte = getelementptr i8, ptr addrspace(257) %segment, i64 8\n  br label %round\n"
         "round:\n  %n = phi i32 [%n0, %start], [%next, %ok]\n  %acc = phi i32 [0, %start], [%sum, %ok]\n" +
         before +
         "  %here = call i64 @llvm.read_register.i64(metadata !{!\"rsp\"})\n"
         "  %floor = load i64, ptr addrspace(257) %floorByte\n  %above = icmp ugt i64 %here, %floor\n"
         "  br i1 %above, label %body, label %ask\n"
         "ask:\n  %room = call i32 @Zolv_checkStack()\n  %roomBit = trunc i32 %room to i1\n"
         "  br i1 %roomBit, label %body, label %refused\n"
         "body:\n  %m = add nsw i32 %n, -1\n  %r = call i32 @fib(i32 %m)\n"
         "  %pending = load i32, ptr addrspace(257) %segment\n  %clear = icmp eq i32 %pending, 0\n"
         "  br i1 %clear, label %ok, label %refused\n"
         "ok:\n  %next = add nsw i32 %n, -2\n  %sum = add i32 %r, %acc\n  %last = icmp slt i32 %n, 4\n"
         "  br i1 %last, label %done, label %round\n"
         "refused:\n  ret i32 poison\n"
         "done:\n  %accOut = phi i32 [0, %entry], [%sum, %ok]\n  %rest = phi i32 [%n0, %entry], [%next, %ok]\n"
         "  %result = add i32 %rest, %accOut\n  ret i32 %result\n}\n";
}

// The same with its self-call ahead of the stack test.
std::string fibCallingBeforeItsStackTest() {
  // The result stays unused; only the call's place matters. It gives each body two self-calls,
  // which is what makes the copies double from level to level in the stack-test counts below.
  return loopedFib("  %early = call i32 @fib(i32 %n)\n");
}

// Counts direct calls only: getCalledFunction is null for a call through a pointer, so the null
// check has to come before the name is read.
std::size_t callsNamed(const llvm::Function &function, llvm::StringRef callee) {
  std::size_t count = 0;
  for (const llvm::BasicBlock &block : function) {
    for (const llvm::Instruction &instruction : block) {
      const auto *call = llvm::dyn_cast<llvm::CallBase>(&instruction);
      if (call != nullptr && call->getCalledFunction() != nullptr && call->getCalledFunction()->getName() == callee)
        ++count;
    }
  }
  return count;
}

// Branches on the pending word (the first word of the thread's block, read
// through the FS segment) compared with 0.
std::size_t pendingTests(const llvm::Function &function) {
  // Only a load as first operand against a constant as second is recognised, with either
  // predicate. The stack test does not match, as its first operand is the stack pointer and its
  // load is an i64. A test that feeds a select instead of a branch is not counted either.
  std::size_t count = 0;
  for (const llvm::BasicBlock &block : function) {
    const auto *branch = llvm::dyn_cast<llvm::BranchInst>(block.getTerminator());
    if (branch == nullptr || !branch->isConditional()) continue;
    const auto *comparison = llvm::dyn_cast<llvm::ICmpInst>(branch->getCondition());
    if (comparison == nullptr) continue;
    const auto *load = llvm::dyn_cast<llvm::LoadInst>(comparison->getOperand(0));
    const auto *zero = llvm::dyn_cast<llvm::ConstantInt>(comparison->getOperand(1));
    if (load != nullptr && load->getPointerAddressSpace() == 257 && load->getType()->isIntegerTy(32) &&
        zero != nullptr && zero->isZero())
      ++count;
  }
  return count;
}

// Depth is 1 for an outermost loop, so 0 means the function has no loop.
unsigned deepestLoop(llvm::Function &function) {
  llvm::DominatorTree dominators(function);
  llvm::LoopInfo loops(dominators);
  unsigned depth = 0;
  for (const llvm::Loop *loop : loops.getLoopsInPreorder()) depth = std::max(depth, loop->getLoopDepth());
  return depth;
}

std::size_t definedFunctions(const llvm::Module &module) {
  std::size_t count = 0;
  for (const llvm::Function &function : module) count += function.isDeclaration() ? 0 : 1;
  return count;
}

// One more than the unroller's limit of instructions in a recursive
// function: the looped fib padded with additions.
std::string largeFib() {
  UnrollUnit plain(loopedFib());
  const std::uint64_t size = plain.module->getFunction("fib")->getInstructionCount();
  std::string padding;
  // Running i from size through the limit adds limit - size + 1 instructions, which lands exactly
  // one past it: from 29 instructions and a limit of 40, say, i takes 29 to 40, 12 additions, 41
  // in all. Using i in the name keeps each %pad unique.
  for (std::uint64_t i = size; i <= selfRecursionUnrollInstructionLimit; ++i)
    padding += "  %pad" + std::to_string(i) + " = add i32 %n, " + std::to_string(i) + "\n";
  return loopedFib(padding);
}

TEST(SelfRecursionUnrolling, OnlySmallFunctionsThatCallThemselves) {
  struct Case {
    const char *name;
    std::string ir;
    const char *function;
    bool unrolled;
  };
  // After the first two, each case has something that rules it out. A weak body may be replaced at
  // link time, so a copy of it could be of the wrong definition. LLVM demands noinline beside
  // optnone. setjmp returns twice, and the inliner does not bring such a call into a function
  // without that attribute. Neither ping nor loose is its own direct callee: one goes through
  // pong, the other loads its target from @self.
  const Case cases[] = {
      {"a small self-recursive function", loopedFib(), "fib", true},
      {"exported", loopedFib("", "", "nounwind"), "fib", true},
      {"one instruction past the limit", largeFib(), "fib", false},
      {"a definition another module may replace", loopedFib("", "weak"), "fib", false},
      {"never inlined", loopedFib("", "internal", "nounwind noinline"), "fib", false},
      {"left unoptimised", loopedFib("", "internal", "nounwind noinline optnone"), "fib", false},
      {"a copy the inliner could not take", loopedFib("  %mark = call i32 @setjmp(i8* null)\n"), "fib", false},
      {"three self-calls",
       std::string(unrollDeclarations) + "define i32 @three(i32 %n) {\n  %small = icmp slt i32 %n, 1\n"
                                   "  br i1 %small, label %base, label %more\nbase:\n  ret i32 0\n"
                                   "more:\n  %m = sub i32 %n, 1\n  %a = call i32 @three(i32 %m)\n"
                                   "  %b = call i32 @three(i32 %m)\n  %c = call i32 @three(i32 %m)\n"
                                   "  %ab = add i32 %a, %b\n  %abc = mul i32 %ab, %c\n  ret i32 %abc\n}\n",
       "three", false},
      {"mutual recursion",
       std::string(unrollDeclarations) + "define i32 @ping(i32 %n) {\n  %small = icmp slt i32 %n, 1\n"
                                   "  br i1 %small, label %base, label %more\nbase:\n  ret i32 0\n"
                                   "more:\n  %m = sub i32 %n, 1\n  %r = call i32 @pong(i32 %m)\n"
                                   "  %s = add i32 %r, 1\n  ret i32 %s\n}\n"
                                   "define i32 @pong(i32 %n) {\n  %small = icmp slt i32 %n, 1\n"
                                   "  br i1 %small, label %base, label %more\nbase:\n  ret i32 0\n"
                                   "more:\n  %m = sub i32 %n, 1\n  %r = call i32 @ping(i32 %m)\n"
                                   "  %s = add i32 %r, 2\n  ret i32 %s\n}\n",
       "ping", false},
      {"a function that calls itself through a pointer",
       std::string(unrollDeclarations) + "@self = global ptr @loose\n"
                                   "define i32 @loose(i32 %n) {\n  %small = icmp slt i32 %n, 1\n"
                                   "  br i1 %small, label %base, label %more\nbase:\n  ret i32 0\n"
                                   "more:\n  %m = sub i32 %n, 1\n  %f = load ptr, ptr @self\n"
                                   "  %r = call i32 %f(i32 %m)\n  %s = add i32 %r, 1\n  ret i32 %s\n}\n",
       "loose", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UnrollUnit unit(c.ir);
    llvm::Function *function = unit.module->getFunction(c.function);
    ASSERT_NE(function, nullptr);
    const std::size_t defined = definedFunctions(*unit.module);
    const std::uint64_t size = function->getInstructionCount();
    const std::vector<llvm::Function *> unrolled = unrollSelfRecursion(*unit.module);
    // verifyModule returns true when the module is broken, hence the EXPECT_FALSE; the reason goes
    // to stderr.
    EXPECT_FALSE(llvm::verifyModule(*unit.module, &llvm::errs()));
    EXPECT_EQ(unrolled.size(), c.unrolled ? 1u : 0u);
    if (c.unrolled) {
      ASSERT_EQ(unrolled.size(), 1u);
      EXPECT_EQ(unrolled.front(), function);
      EXPECT_GT(function->getInstructionCount(), size);
    } else {
      // A refused function must be left as it was, and an equal instruction count stands in for
      // that: a partly unrolled body would be larger.
      EXPECT_EQ(function->getInstructionCount(), size);
    }
    // The copy the levels were made of is gone.
    EXPECT_EQ(definedFunctions(*unit.module), defined);
  }
}

// Four levels under the function's own, each keeping its pending-error
// test; the function calls itself once, from the innermost level. The
// levels run in the function's frame, whose stack test passed before its
// self-call: they ask the runtime no more. A self-call that may come before
// the function's stack test leaves every level its own test.
TEST(SelfRecursionUnrolling, LevelsKeepTheirPendingTestsAndTheStackTestWhereNotPassed) {
  struct Case {
    const char *name;
    std::string ir;
    std::size_t selfCalls;
    std::size_t stackQuestions;
  };
  const unsigned levels = selfRecursionUnrollLevels;
  // With one self-call after the test, five bodies chain, the innermost holds the remaining call
  // and only the outermost asks about the stack. With two self-calls in a body the bodies go 1, 2,
  // 4, 8, which makes 15 questions, and the 8 innermost keep 2 calls each, 16 in all. So that case
  // stops at three levels of copies, against four for the single call.
  const Case cases[] = {
      {"the self-call after the stack test", loopedFib(), 1, 1},
      {"a self-call before it", fibCallingBeforeItsStackTest(), 16, 1 + 2 + 4 + 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UnrollUnit unit(c.ir);
    llvm::Function *fib = unit.module->getFunction("fib");
    ASSERT_EQ(unrollSelfRecursion(*unit.module).size(), 1u);
    EXPECT_FALSE(llvm::verifyModule(*unit.module, &llvm::errs()));
    EXPECT_EQ(callsNamed(*fib, "fib"), c.selfCalls);
    EXPECT_EQ(callsNamed(*fib, "Zolv_checkStack"), c.stackQuestions);
  }
  UnrollUnit unit(loopedFib());
  llvm::Function *fib = unit.module->getFunction("fib");
  ASSERT_EQ(unrollSelfRecursion(*unit.module).size(), 1u);
  // Unlike the stack test, this one is repeated: an error raised in an inner level has to stop the
  // levels around it. The function's own test and one for each copy remain, 1 + 4 = 5.
  EXPECT_EQ(pendingTests(*fib), 1u + levels);
}

// The module the code generator writes for `fib` (its 32-bit body and the
// Int function calling it), through the pipeline: one machine call runs the
// recursion's levels as loops nested five deep, the innermost calling the
// function; the stack is tested once a call, and the body still tests the
// pending error after its call.
TEST(SelfRecursionUnrolling, TheGeneratedFibRunsFiveLevelsACall) {
  // An argument below 2 returns before the stack test. Otherwise two self-calls follow, for n - 1
  // and n - 2, each with its pending test. The error and refusal blocks return poison, which the
  // Int function keeps from its own caller: it reads the pending word after the call and selects 0
  // unless that word is clear, and a select does not pass on poison from the operand it leaves.
  // The i32 0 return after the last addition opens a block that nothing branches to.
  const std::string ir = "declare zeroext i1 @Zolv_checkStack()\n"
                         "declare i8* @llvm.thread.pointer.p0()\n"
                         "declare i64 @llvm.read_register.i64(metadata)\n"
                         "@Zolv_pendingWordOffset = external constant i64\n"
    "define internal i32 @fib__narrow(i32 %__zolv_arg_n__narrow) nounwind {\n"
    "entry:\n"
    "%t0 = alloca i32\n"
    "%pending_word_offset = load i64, i64* @Zolv_pendingWordOffset\n"
    "%pending_word_segment = inttoptr i64 %pending_word_offset to ptr addrspace(257)\n"
    "%__zolv_arg_n = sext i32 %__zolv_arg_n__narrow to i64\n"
    "%t1 = trunc i64 %__zolv_arg_n to i32\n"
    "store i32 %t1, i32* %t0\n"
    "%t2 = load i32, i32* %t0\n"
    "%t3 = sext i32 %t2 to i64\n"
    "%t4 = trunc i64 %t3 to i32\n"
    "%t5 = trunc i64 2 to i32\n"
    "%t6 = icmp slt i32 %t4, %t5\n"
    "br i1 %t6, label %if_then_3, label %if_end_2\n"
    "if_then_3:\n"
    "%t7 = load i32, i32* %t0\n"
    "%t8 = sext i32 %t7 to i64\n"
    "%t9 = trunc i64 %t8 to i32\n"
    "ret i32 %t9\n"
    "if_end_2:\n"
    "%t12 = call i64 @llvm.read_register.i64(metadata !{!\"rsp\"})\n"
    "%t10 = getelementptr i8, ptr addrspace(257) %pending_word_segment, i64 8\n"
    "%t11 = load i64, ptr addrspace(257) %t10\n"
    "%t13 = icmp ugt i64 %t12, %t11\n"
    "br i1 %t13, label %entry_body6, label %entry_stack5\n"
    "entry_stack5:\n"
    "%t14 = call i1 @Zolv_checkStack()\n"
    "br i1 %t14, label %entry_body6, label %entry_return1\n"
    "entry_body6:\n"
    "%t15 = load i32, i32* %t0\n"
    "%t16 = sext i32 %t15 to i64\n"
    "%t17 = trunc i64 %t16 to i32\n"
    "%t18 = trunc i64 1 to i32\n"
    "%t19 = sub i32 %t17, %t18\n"
    "%t20 = sext i32 %t19 to i64\n"
    "%t22 = trunc i64 %t20 to i32\n"
    "%t23 = call i32 @fib__narrow(i32 %t22)\n"
    "%t21 = sext i32 %t23 to i64\n"
    "%t24 = load i32, ptr addrspace(257) %pending_word_segment, !tbaa !{!{!\"zolv pending word\", !{!\"zolv words\"}, i64 0}, !{!\"zolv pending word\", !{!\"zolv words\"}, i64 0}, i64 0}\n"
    "%t25 = icmp eq i32 %t24, 0\n"
    "br i1 %t25, label %stmt_ok7, label %entry_error0\n"
    "stmt_ok7:\n"
    "%t26 = load i32, i32* %t0\n"
    "%t27 = sext i32 %t26 to i64\n"
    "%t28 = trunc i64 %t27 to i32\n"
    "%t29 = trunc i64 2 to i32\n"
    "%t30 = sub i32 %t28, %t29\n"
    "%t31 = sext i32 %t30 to i64\n"
    "%t33 = trunc i64 %t31 to i32\n"
    "%t34 = call i32 @fib__narrow(i32 %t33)\n"
    "%t32 = sext i32 %t34 to i64\n"
    "%t35 = load i32, ptr addrspace(257) %pending_word_segment, !tbaa !{!{!\"zolv pending word\", !{!\"zolv words\"}, i64 0}, !{!\"zolv pending word\", !{!\"zolv words\"}, i64 0}, i64 0}\n"
    "%t36 = icmp eq i32 %t35, 0\n"
    "br i1 %t36, label %stmt_ok8, label %entry_error0\n"
    "stmt_ok8:\n"
    "%t37 = trunc i64 %t21 to i32\n"
    "%t38 = trunc i64 %t32 to i32\n"
    "%t39 = add i32 %t37, %t38\n"
    "%t40 = sext i32 %t39 to i64\n"
    "%t41 = trunc i64 %t40 to i32\n"
    "ret i32 %t41\n"
    "ret i32 0\n"
    "entry_error0:\n"
    "ret i32 poison\n"
    "entry_return1:\n"
    "ret i32 poison\n"
    "}\n"
    "define i64 @fib(i64 %__zolv_arg_n) nounwind {\n"
    "entry:\n"
    "%pending_word_thread = call i8* @llvm.thread.pointer.p0()\n"
    "%pending_word_offset = load i64, i64* @Zolv_pendingWordOffset\n"
    "%pending_word_byte = getelementptr i8, i8* %pending_word_thread, i64 %pending_word_offset\n"
    "%pending_word = bitcast i8* %pending_word_byte to i32*\n"
    "%__zolv_arg_n__narrow = trunc i64 %__zolv_arg_n to i32\n"
    "%narrow = call i32 @fib__narrow(i32 %__zolv_arg_n__narrow)\n"
    "%pending = load i32, i32* %pending_word\n"
    "%clear = icmp eq i32 %pending, 0\n"
    "%result = select i1 %clear, i32 %narrow, i32 0\n"
    "%wide = sext i32 %result to i64\n"
    "ret i64 %wide\n"
    "}\n";
  UnrollUnit unit(ir);
  // Zolv_checkStack is declared as returning i1 here, while the hand-written loop above takes an
  // i32 and truncates it. The bridge goes ahead of the pipeline so that the passes work on the
  // module it leaves.
  bridgeNativeBoolAbi(*unit.module);
  // The counts below rest on the full pipeline: the n - 2 call has to become a loop, the form
  // loopedFib spells out, before one self-call is left to unroll. A lesser pipeline would make
  // them meaningless.
  EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *unit.module, true), OptimizationPipeline::full);
  EXPECT_FALSE(llvm::verifyModule(*unit.module, &llvm::errs()));
  // Looked up only after the passes: the function is internal, so they are free to drop it, and
  // the null check catches that.
  llvm::Function *body = unit.module->getFunction("fib__narrow");
  ASSERT_NE(body, nullptr);
  // Of the two calls in the text, the n - 2 one became a loop and the n - 1 one was replaced level
  // by level, so a single call is left, in the innermost level.
  EXPECT_EQ(callsNamed(*body, "fib__narrow"), 1u);
  // Each body brings one loop for its n - 2 steps, and each copy lands inside the loop of the body
  // that called it: 1 + 4 = 5.
  EXPECT_EQ(deepestLoop(*body), 1u + selfRecursionUnrollLevels);
  EXPECT_EQ(callsNamed(*body, "Zolv_checkStack"), 1u);
  // Only a lower bound, since the passes may join or reshape the levels' tests; a count of 0 would
  // mean no branch on the pending word is left after the self-call.
  EXPECT_GE(pendingTests(*body), 1u);
}

} // namespace
} // namespace zolv::compiler
