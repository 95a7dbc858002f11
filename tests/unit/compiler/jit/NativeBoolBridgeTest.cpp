// The native bool ABI bridge, judged by LLVM's own FileCheck and verifier.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectEmission.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/raw_ostream.h>

namespace zolv::compiler {
namespace {

std::string printModule(const llvm::Module &module) {
  std::string text;
  llvm::raw_string_ostream out(text);
  module.print(out, nullptr);
  return out.str();
}

// Only text leaves this function. The module is declared after its context and so destroyed before
// it, as LLVM requires.
std::string bridged(const std::string &ir) {
  initializeNativeTargetOnce();
  llvm::LLVMContext context;
  auto module = parseGeneratedIr(ir, context);
  bridgeNativeBoolAbi(*module);
  return printModule(*module);
}

TEST(NativeBoolBridge, RewritesZeroExtendedBoolsOnly) {
  struct Case {
    const char *name;
    const char *ir;
    const char *checks;
  };
  // In the bridged cases the call site changes only its callee's name. The external declaration
  // takes i32 for each zeroext i1, and an internal wrapper keeps the old signature and converts.
  // For @h(i64, i1 zeroext, i1) only the middle parameter is widened. The wrapper's parameters are
  // %0 to %2 and the widened value has a name, so the call's result is %3. The inputs spell
  // pointers as i8*, the printed module and therefore the checks as ptr.
  const Case cases[] = {
      {"result",
       "declare zeroext i1 @f(i8*)\n"
       "define i1 @use(i8* %p) {\n  %r = call zeroext i1 @f(i8* %p)\n  ret i1 %r\n}\n",
       "CHECK: define i1 @use(ptr %p)\n"
       "CHECK-NEXT: call zeroext i1 @f.zolv.bool.bridge(ptr %p)\n"
       "CHECK: declare i32 @f(ptr)\n"
       "CHECK: define internal i1 @f.zolv.bool.bridge(ptr %0) #[[A:[0-9]+]] {\n"
       "CHECK-NEXT: entry:\n"
       "CHECK-NEXT: %1 = call i32 @f(ptr %0)\n"
       "CHECK-NEXT: %native.bool.result = trunc i32 %1 to i1\n"
       "CHECK-NEXT: ret i1 %native.bool.result\n"
       "CHECK: attributes #[[A]] = { alwaysinline }\n"},
      {"parameter",
       "declare void @g(i8*, i1 zeroext)\n"
       "define void @use(i8* %p, i1 %b) {\n  call void @g(i8* %p, i1 zeroext %b)\n  ret void\n}\n",
       "CHECK: call void @g.zolv.bool.bridge(ptr %p, i1 zeroext %b)\n"
       "CHECK: declare void @g(ptr, i32)\n"
       "CHECK: define internal void @g.zolv.bool.bridge(ptr %0, i1 %1)\n"
       "CHECK-NEXT: entry:\n"
       "CHECK-NEXT: %native.bool.arg = zext i1 %1 to i32\n"
       "CHECK-NEXT: call void @g(ptr %0, i32 %native.bool.arg)\n"
       "CHECK-NEXT: ret void\n"},
      {"mixed",
       "declare zeroext i1 @h(i64, i1 zeroext, i1)\n"
       "define i1 @use() {\n  %r = call zeroext i1 @h(i64 7, i1 zeroext true, i1 false)\n  ret i1 %r\n}\n",
       "CHECK: declare i32 @h(i64, i32, i1)\n"
       "CHECK: define internal i1 @h.zolv.bool.bridge(i64 %0, i1 %1, i1 %2)\n"
       "CHECK-NEXT: entry:\n"
       "CHECK-NEXT: %native.bool.arg = zext i1 %1 to i32\n"
       "CHECK-NEXT: %3 = call i32 @h(i64 %0, i32 %native.bool.arg, i1 %2)\n"},
      {"plain i1 and intrinsic flags stay",
       "declare void @llvm.memcpy.p0.p0.i64(i8*, i8*, i64, i1 immarg)\n"
       "declare i1 @plain(i1)\n"
       "define i1 @use(i8* %a, i8* %b) {\n  call void @llvm.memcpy.p0.p0.i64(i8* %a, i8* %b, i64 4, i1 false)\n"
       "  %r = call i1 @plain(i1 true)\n  ret i1 %r\n}\n",
       "CHECK-NOT: zolv.bool.bridge\n"
       "CHECK: declare i1 @plain(i1)\n"},
      {"definitions are never bridged",
       "define zeroext i1 @own(i1 zeroext %b) {\n  ret i1 %b\n}\n",
       "CHECK-NOT: bool.bridge\n"
       "CHECK: define zeroext i1 @own(i1 zeroext %b)\n"},
  };
  jit_test::ScratchDirectory scratch("bridge");
  int index = 0;
  for (const Case &c : cases) {
    const std::string text = bridged(c.ir);
    const auto module = scratch / ("case" + std::to_string(index) + ".ll");
    // The index is raised only here, after the module's name has used it, so both files of a case
    // share a number: case0.ll and case0.checks.
    const auto checks = scratch / ("case" + std::to_string(index++) + ".checks");
    jit_test::writeFile(module, text);
    jit_test::writeFile(checks, c.checks);
    // FileCheck exits with 0 only if every pattern matches. If the tool is not installed the shell
    // exits with 127, so the case fails and is not skipped.
    const auto check = jit_test::runTool("FileCheck-22 --input-file=" + module.string() + " " + checks.string());
    EXPECT_EQ(check.exitCode, 0) << c.name << "\n" << check.output << "\n" << text;
    // Matching patterns don't prove the module valid, so the verifier reads the same file as a
    // second, independent check.
    const auto verify = jit_test::runTool("opt-22 -passes=verify -disable-output " + module.string());
    EXPECT_EQ(verify.exitCode, 0) << c.name << "\n" << verify.output;
  }
}

TEST(NativeBoolBridge, ModuleWithoutBoolsComesOutUnchanged) {
  const char *ir = "declare i8* @Zolv_stringConcat(i8*, i8*)\n"
                   "define i8* @use(i8* %a) {\n  %r = call i8* @Zolv_stringConcat(i8* %a, i8* %a)\n  ret i8* %r\n}\n";
  initializeNativeTargetOnce();
  llvm::LLVMContext context;
  auto module = parseGeneratedIr(ir, context);
  // The bridge changes the module in place, so the text must be taken before the call. The source
  // string can't stand in for it, since printing already respells i8* as ptr.
  const std::string before = printModule(*module);
  bridgeNativeBoolAbi(*module);
  // Equal text means that no wrapper, attribute or renamed callee was left behind.
  EXPECT_EQ(printModule(*module), before);
}

} // namespace
} // namespace zolv::compiler
