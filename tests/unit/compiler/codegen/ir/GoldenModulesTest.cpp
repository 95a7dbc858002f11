// Golden modules: a small emitter writes one unit through ILGenContext into a
// module stream; each finishing entry point's text is checked with FileCheck
// and must be accepted by llvm-as and the verifier. After opt -O2 the object
// stores keep their GC guarantees. The object stores are written in the typed
// ("i8*") and in the opaque ("ptr") spelling.
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolv::compiler {
namespace {

using testing::assembleAndVerify;
using testing::fileCheck;
using testing::runLlvmTool;

// Writes the unit: globals, a function with nested scopes (i8, i16 and float
// storage), a loop whose break runs a cleanup, string constants used in
// several blocks, object stores into a global root and a local slot, calls of
// the six symbol families and of list and map helpers; then the pooled
// string constants, as the file generator does.
void writeGoldenUnit(std::ostream &out, bool opaqueSpelling) {
  // The parameter changes just the spelling of the object stores; allocas, calls and declarations
  // stay typed in both variants.
  const std::string object = opaqueSpelling ? "ptr" : "i8*";
  const std::string slot = opaqueSpelling ? "ptr" : "i8**";
  // The pool outlives a single unit. Without clearing it, strings of an earlier unit would still
  // be in it, and the patterns rely on the first string here being @.str0.
  currentStringConstantPool().clear();
  out << "target triple = \"x86_64-pc-linux-gnu\"\n\n"
      << "@global_counter = global i8* null\n"
      << "@global_n = global i32 0\n\n"
      << "declare void @Reflection_registerType(i8*, i8*, i32, i8*)\n"
      << "declare void @Reflection_unused()\n\n"
      << "define i64 @golden(i8* %__zolv_arg_obj, i64 %__zolv_arg_n) nounwind {\n"
      << "entry:\n";
  // The registered context is a local object, so the pointer has to be reset before this function
  // returns.
  ILGenContext context(&out);
  setCurrentILGenContext(&context);
  // Labels get their numbers in the order of creation: entry_error0, while_cond_1, while_body_2,
  // while_end_3 and then stmt_ok4 from the first error check. The patterns contain these names, so
  // a label added or moved here changes them.
  const std::string error = context.newLabel("entry_error");
  context.setErrorTarget(error);

  // Parameters and an object slot.
  const std::string n = context.newTemporary();
  context.emit(n + " = alloca i32");
  // n is an i64 as a value but lives in an i32 slot. The store below therefore has to truncate,
  // which the patterns check as trunc i64 to i32.
  context.declareLocal("n", "i64", n, primitiveStorageType("Int", "i64"), false);
  context.emitLocalStore(context.lookupLocal("n"), makeILValue("i64", "%__zolv_arg_n"), false);
  const std::string objectSlot = context.newTemporary();
  context.emit(objectSlot + " = alloca i8*");
  // The same object goes to a local slot and to a global. In the finished text the first store
  // must be volatile, and the second must directly follow a registration of the global as a GC
  // root.
  context.emit("store " + object + " %__zolv_arg_obj, " + slot + " " + objectSlot);
  context.emit("store " + object + " %__zolv_arg_obj, " + slot + " @global_counter");
  const ILValue hello = context.stringConstant("hello \"zolv\"\n");
  context.emit("call void @Reflection_registerType(i8* " + hello.value + ", i8* " + hello.value +
               ", i32 0, i8* null)");

  // Nested scopes with narrow storage.
  {
    // Both guards live until the closing brace and end in reverse order, inner first. Storage
    // declared in here is still expected among the allocas at the top of the function.
    ILGenContext::ScopeGuard outer(context);
    const std::string b = context.newTemporary();
    context.emit(b + " = alloca i8");
    // The unsigned flag decides how the byte is widened on loading. 200 does not fit a signed i8:
    // sign extension would give -56, so the patterns ask for zext.
    context.declareLocal("b", "i64", b, primitiveStorageType("Byte", "i64"), isUnsignedPrimitiveName("Byte"));
    context.emitLocalStore(context.lookupLocal("b"), makeILValue("i64", "200"), false);
    ILGenContext::ScopeGuard inner(context);
    const std::string s = context.newTemporary();
    context.emit(s + " = alloca i16");
    context.declareLocal("s", "i64", s, primitiveStorageType("Short", "i64"), false);
    const ILValue loaded = context.emitLocalLoad(context.lookupLocal("b"), false);
    context.emitLocalStore(context.lookupLocal("s"), loaded, false);
    const std::string f = context.newTemporary();
    context.emit(f + " = alloca float");
    context.declareLocal("f", "double", f, primitiveStorageType("Float", "double"), false);
    // The last argument is true here and false for the other stores; this is the store the
    // patterns expect as atomic seq_cst, after the double has been narrowed to float.
    context.emitLocalStore(context.lookupLocal("f"), makeILValue("double", "1.5"), true);
  }

  // A loop whose body pushes a cleanup and breaks through it.
  const std::string condition = context.newLabel("while_cond_");
  const std::string body = context.newLabel("while_body_");
  const std::string end = context.newLabel("while_end_");
  context.emit("br label %" + condition);
  context.emitLabel(condition);
  const ILValue counter = context.emitLocalLoad(context.lookupLocal("n"), false);
  const std::string test = context.newTemporary();
  context.emit(test + " = icmp sgt i64 " + counter.value + ", 0");
  context.emit("br i1 " + test + ", label %" + body + ", label %" + end);
  context.emitLabel(body);
  // Push the loop before the cleanup, so that the cleanup lies inside the loop and a break has to
  // run it. The break target is the first argument.
  context.pushLoop(end, condition);
  // The cleanup runs in the block in which it is emitted, so it asks for the string again instead
  // of using a temporary of another block. It returns false, and the branch after it is still
  // expected in the output.
  context.pushCleanup([&context] {
    const ILValue text = context.stringConstant("hello \"zolv\"\n");
    context.emit("call void @Zolv_printText(i8* " + text.value + ")");
    return false;
  });
  const ILValue again = context.stringConstant("hello \"zolv\"\n");  // a new block: written again
  context.emit("call void @Zolv_printText(i8* " + again.value + ")");
  // Ends the block with a branch to stmt_ok4 or, on a pending error, to the error target set at
  // the top. The code that follows is in the new block stmt_ok4.
  emitPendingErrorCheck(context);
  // This is the break: the cleanup's print call comes first, then the branch to while_end_3. The
  // branch is left out if emitCleanupsDownTo returns true, as a block can have just one
  // terminator.
  if (!context.emitCleanupsDownTo(context.loopCleanupDepth())) context.emit("br label %" + context.currentBreakLabel());
  context.popCleanup();
  context.popLoop();
  context.emitLabel(end);

  // Calls of the six families and of the collection helpers.
  const std::string point = context.newTemporary();
  // hello.value was computed in the entry block, which dominates this one, so it can be used here
  // without being written again.
  context.emit(point + " = call i8* @Zolv_allocObject(i8* " + hello.value + ")");
  // Neither this callee nor the ones below are declared in the unit. Finishing has to add their
  // declarations, taking the return type from the call, or llvm-as would reject the module.
  context.emit("call void @__zolv_ctor_Point(i8* " + point + ", i64 1)");
  const std::string area = context.newTemporary();
  context.emit(area + " = call i64 @__zolv_m_Point_area(i8* " + point + ")");
  const std::string name = context.newTemporary();
  context.emit(name + " = call i8* @zolv_io_Path_name(i8* " + point + ")");
  const std::string x = context.newTemporary();
  context.emit(x + " = call i64 @__zolv_propget_Point_x(i8* " + point + ")");
  context.emit("call void @__zolv_propset_Point_x(i8* " + point + ", i64 " + x + ")");
  // This name and the HashMap one below carry type arguments (__T_Int, __T_String_Int).
  // finishModuleText is expected to define both as helpers, while the other entry points leave
  // them as external declarations.
  const std::string contains = context.newTemporary();
  context.emit(contains + " = call i1 @__zolv_m_zolv_collections_ArrayList__T_Int_operator_in(i8* " + name +
               ", i8* " + point + ")");
  const std::string item = context.newTemporary();
  context.emit(item + " = call i8* @zolv_collections_HashMap__T_String_Int_operator_index(i8* " + name + ", i8* " +
               point + ")");
  // A second store into the same global: the registration call is expected again right before it,
  // not just once per global.
  context.emit("store " + object + " " + item + ", " + slot + " @global_counter");
  emitPendingErrorCheck(context);
  context.emit("ret i64 " + area);
  // Both error checks branch here, so the block has to exist even though normal control flow never
  // falls into it.
  context.emitLabel(error);
  context.emit("ret i64 0");
  setCurrentILGenContext(nullptr);
  out << "}\n";

  out << "\n";
  // The constants are written last because the pool is complete only once the body has been
  // emitted. The index gives the name, and the length is taken from the unescaped text plus the
  // final zero: 13 characters and 1 give [14 x i8], although \22 and \0A take more room in the
  // source.
  for (std::size_t index = 0; index < currentStringConstantPool().entries().size(); ++index) {
    const std::string &text = *currentStringConstantPool().entries()[index];
    out << "@.str" << index << " = internal constant [" << text.size() + 1 << " x i8] c\"" << escapeIrString(text)
        << "\\00\"\n";
  }
}

// Patterns on our own text (typed spelling wherever we wrote it). Held-back
// declarations end up after the function in a module stream and stay in place
// in a normalised text, so module-level lines are checked without order.
std::string ownTextPatterns(bool opaqueSpelling) {
  // These spellings are placed inside {{...}}, where FileCheck reads a regular expression, so the
  // asterisks are escaped. Outside the braces an asterisk stands for itself.
  const std::string object = opaqueSpelling ? "ptr" : "i8\\*";
  const std::string slot = opaqueSpelling ? "ptr" : "i8\\*\\*";
  // One string serves two runs: MOD lines are read with the prefix MOD, CHECK lines with the
  // default one. CHECK-NEXT allows no line in between, which fixes the head of the function: first
  // all five allocas, also those emitted in nested scopes or after other code, then the address of
  // the pending word, then the first stores. [[N]], [[SLOT]] and [[F]] capture temporaries, so
  // later lines must use the same slot without fixing its number.
  return "MOD-DAG: @global_counter = global i8* null\n"
         "MOD-DAG: declare void @Reflection_registerType(i8*, i8*, i32, i8*)\n"
         "MOD-DAG: declare void @Zolv_gcRegisterJitRootSlot(i8**)\n"
         "MOD-DAG: @.str0 = internal constant [14 x i8] c\"hello \\22zolv\\22\\0A\\00\"\n"
         "CHECK: declare void @Zolv_gcRegisterJitRootSlot(i8**)\n"
         "CHECK: define i64 @golden(\n"
         "CHECK-NEXT: entry:\n"
         "CHECK-NEXT: [[N:%t[0-9]+]] = alloca i32\n"
         "CHECK-NEXT: [[SLOT:%t[0-9]+]] = alloca i8*\n"
         "CHECK-NEXT: {{%t[0-9]+}} = alloca i8\n"
         "CHECK-NEXT: {{%t[0-9]+}} = alloca i16\n"
         "CHECK-NEXT: [[F:%t[0-9]+]] = alloca float\n"
         // The pending word's address, made once on entry for the loop's test.
         "CHECK-NEXT: %pending_word_thread = call i8* @llvm.thread.pointer.p0()\n"
         "CHECK-NEXT: %pending_word_offset = load i64, i64* @Zolv_pendingWordOffset\n"
         "CHECK-NEXT: %pending_word_byte = getelementptr i8, i8* %pending_word_thread, i64 %pending_word_offset\n"
         "CHECK-NEXT: %pending_word = bitcast i8* %pending_word_byte to i32*\n"
         "CHECK-NEXT: [[NARROW:%t[0-9]+]] = trunc i64 %__zolv_arg_n to i32\n"
         "CHECK-NEXT: store i32 [[NARROW]], i32* [[N]]\n"
         "CHECK-NEXT: store volatile {{" + object + "}} %__zolv_arg_obj, {{" + slot + "}} [[SLOT]]\n"
         "CHECK-NEXT: call void @Zolv_gcRegisterJitRootSlot(i8** @global_counter)\n"
         "CHECK-NEXT: store {{" + object + "}} %__zolv_arg_obj, {{" + slot + "}} @global_counter\n"
         "CHECK-NEXT: getelementptr [14 x i8], [14 x i8]* @.str0, i32 0, i32 0\n"
         "CHECK: zext i8 {{%t[0-9]+}} to i64\n"
         "CHECK: store atomic float {{%t[0-9]+}}, float* [[F]] seq_cst, align 4\n"
         "CHECK: while_body_2:\n"
         "CHECK-NEXT: getelementptr [14 x i8], [14 x i8]* @.str0\n"
         "CHECK: br i1 {{%t[0-9]+}}, label %stmt_ok4, label %entry_error0\n"
         "CHECK-NEXT: stmt_ok4:\n"
         "CHECK-NEXT: getelementptr [14 x i8], [14 x i8]* @.str0\n"
         "CHECK-NEXT: call void @Zolv_printText\n"
         "CHECK-NEXT: br label %while_end_3\n"
         "CHECK: call void @Zolv_gcRegisterJitRootSlot(i8** @global_counter)\n"
         "CHECK-NEXT: store {{" + object + "}} {{%t[0-9]+}}, {{" + slot + "}} @global_counter\n"
         "CHECK: entry_error0:\n";
}

// The three DAG lines may come in any order, but between the constructor and the getter.
// DECL-EMPTY requires a blank line right after the setter, so a further declaration at the end of
// the block makes the check fail.
const char *const kDeclarationPatterns =
    "DECL: @Zolv_pendingWordOffset = external constant i64\n"
    "DECL-NEXT: declare i8* @llvm.thread.pointer.p0()\n"
    "DECL-NEXT: declare void @__zolv_ctor_Point(i8*, ...)\n"
    "DECL-DAG: declare i64 @__zolv_m_Point_area(...)\n"
    "DECL-DAG: declare i8* @zolv_io_Path_name(...)\n"
    "DECL-DAG: declare i8* @Zolv_allocObject(...)\n"
    "DECL: declare i64 @__zolv_propget_Point_x(...)\n"
    "DECL-NEXT: declare void @__zolv_propset_Point_x(...)\n"
    "DECL-EMPTY:\n";

// Writes the unit and finishes it in one of three ways. normalizeModuleText rewrites a plain text
// in place; the other two start from a Module filled through the stream. A name that matches
// neither string compared here ends up in finishModuleTextForCompile, so a misspelt one is not
// reported.
std::string finishedModule(const std::string &entryPoint, bool opaqueSpelling) {
  if (entryPoint == "normalizeModuleText") {
    std::ostringstream plain;
    writeGoldenUnit(plain, opaqueSpelling);
    std::string text = plain.str();
    normalizeModuleText(text);
    return text;
  }
  zir::Module module;
  zir::ModuleOutputStream stream(module);
  writeGoldenUnit(stream, opaqueSpelling);
  // Finish the stream before asking the module for its text.
  stream.finish();
  return entryPoint == "finishModuleText" ? finishModuleText(module) : finishModuleTextForCompile(module);
}

// Runs three entry points with two spellings, six modules in all. Each text goes through FileCheck
// once per prefix and then through the assembler and verifier. The checks are EXPECTs, so one run
// shows the failures of all combinations, and the trace names the one concerned.
TEST(GoldenModulesTest, EveryFinishingEntryPointGivesAVerifiedModule) {
  for (const char *entryPoint : {"finishModuleText", "finishModuleTextForCompile", "normalizeModuleText"}) {
    for (bool opaqueSpelling : {false, true}) {
      SCOPED_TRACE(std::string(entryPoint) + (opaqueSpelling ? " (ptr)" : " (typed)"));
      const std::string text = finishedModule(entryPoint, opaqueSpelling);
      const testing::ToolResult checked = fileCheck(text, ownTextPatterns(opaqueSpelling));
      EXPECT_EQ(checked.exitCode, 0) << checked.output << text;
      const testing::ToolResult moduleLevel = fileCheck(text, ownTextPatterns(opaqueSpelling), "MOD");
      EXPECT_EQ(moduleLevel.exitCode, 0) << moduleLevel.output;
      const testing::ToolResult declarations = fileCheck(text, kDeclarationPatterns, "DECL");
      EXPECT_EQ(declarations.exitCode, 0) << declarations.output;
      // With finishModuleText the typed helpers must be defined, and the untyped functions named
      // in the last two patterns must be declared. For the other entry points the list helper has
      // to stay a declaration.
      const bool withHelpers = std::string(entryPoint) == "finishModuleText";
      const std::string helperPatterns =
          withHelpers ? "HELPERS-DAG: define i1 @__zolv_m_zolv_collections_ArrayList__T_Int_operator_in(i8* %list, i8* %value)\n"
                        "HELPERS-DAG: define i8* @zolv_collections_HashMap__T_String_Int_operator_index(i8* %dict, i8* %key)\n"
                        "HELPERS-DAG: declare i1 @zolv_collections_ArrayList_operator_in(...)\n"
                        "HELPERS-DAG: declare i8* @zolv_collections_Map_operator_index(...)\n"
                      : "HELPERS-NOT: define i1 @__zolv_m_zolv_collections\n"
                        "HELPERS: declare i1 @__zolv_m_zolv_collections_ArrayList__T_Int_operator_in(...)\n";
      const testing::ToolResult helpers = fileCheck(text, helperPatterns, "HELPERS");
      EXPECT_EQ(helpers.exitCode, 0) << helpers.output;
      // FileCheck compares text and nothing more. This step finds what it cannot see, such as a
      // callee without a declaration, an operand of the wrong type or a value used where its
      // definition does not dominate.
      const testing::ToolResult verified = assembleAndVerify(text);
      EXPECT_EQ(verified.exitCode, 0) << verified.output << text;
    }
  }
}

TEST(GoldenModulesTest, GcGuaranteesSurviveTheOptimiser) {
  for (bool opaqueSpelling : {false, true}) {
    SCOPED_TRACE(opaqueSpelling ? "ptr" : "typed");
    // Nothing reads the local slot again, so -O2 would be free to delete a plain store into it;
    // finding the store afterwards shows that volatile has held. For the global, CHECK-NEXT
    // requires that the optimiser has moved nothing between a registration and its store. The
    // optional nonnull allows for an attribute opt may add to the argument.
    const std::string text = finishedModule("finishModuleTextForCompile", opaqueSpelling);
    const testing::ToolResult optimised = runLlvmTool("opt", "-O2 -S -", text);
    // ASSERT, since without output from opt the patterns below would have nothing to check.
    ASSERT_EQ(optimised.exitCode, 0) << optimised.output;
    // LLVM prints opaque pointers.
    const testing::ToolResult checked =
        fileCheck(optimised.output,
                  "CHECK: define i64 @golden(\n"
                  "CHECK: store volatile ptr %__zolv_arg_obj, ptr {{%[0-9a-z.]+}}\n"
                  "CHECK: call void @Zolv_gcRegisterJitRootSlot(ptr {{(nonnull )?}}@global_counter)\n"
                  "CHECK-NEXT: store ptr %__zolv_arg_obj, ptr @global_counter\n"
                  "CHECK: call void @Zolv_gcRegisterJitRootSlot(ptr {{(nonnull )?}}@global_counter)\n"
                  "CHECK-NEXT: store ptr {{%[0-9a-z.]+}}, ptr @global_counter\n");
    EXPECT_EQ(checked.exitCode, 0) << checked.output << optimised.output;
  }
}

}  // namespace
}  // namespace zolv::compiler
