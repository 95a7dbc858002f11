// Whole-file modules: the order of their parts, globals, functions, the
// registration function, test runner and entry function. Finished modules are
// judged by llvm-as, opt and FileCheck; the metadata section of an object by
// llvm-objcopy.
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/module/ModuleMetadata.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"
#include "tests/support/CodegenDoubles.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace zolv::compiler {
namespace {

using namespace testing;

// Tests build a unit's tree by hand, render it with plainText or finishedText and judge the text.
// The string constant pool and the codegen doubles are state outside the fixture, so they are
// reset before a test starts.
class FileModuleTest : public ::testing::Test {
protected:
  // String constants are numbered in the pool. The empty-unit test expects "app.zv" to be @.str0,
  // which holds only if nothing was pooled before it.
  void SetUp() override {
    currentStringConstantPool().clear();
    setCodegenDoubles({});
  }

  std::shared_ptr<FileNode> file(const std::string &name = "app.zv") { return std::make_shared<FileNode>(name); }

  // A plain stream receives what the unit writes directly, including runtime declarations that
  // nothing calls. Use finishedText where the text has to assemble or where unused declarations
  // should be gone.
  static std::string plainText(FileNode &unit) {
    std::ostringstream out;
    unit.generateILCode(out);
    return out.str();
  }

  // Written through a module stream and finished for the compile pipeline.
  static std::string finishedText(FileNode &unit) {
    // Cleared again because SetUp runs once per test, while a test may already have rendered a
    // unit; the empty-unit test calls plainText before it comes here.
    currentStringConstantPool().clear();
    zir::Module module;
    {
      // The stream writes into the module, so it is finished and leaves scope before the module is
      // turned into text below.
      zir::ModuleOutputStream stream(module);
      unit.generateILCode(stream);
      stream.finish();
    }
    return finishModuleTextForCompile(module);
  }

  // Uses EXPECT rather than ASSERT, so the test goes on after a failure; the tool's output and the
  // module text are attached to the message.
  static void expectVerified(const std::string &text) {
    const ToolResult verified = assembleAndVerify(text);
    EXPECT_EQ(verified.exitCode, 0) << verified.output << text;
  }

  static void expectChecked(const std::string &text, const std::string &patterns) {
    const ToolResult checked = fileCheck(text, patterns);
    EXPECT_EQ(checked.exitCode, 0) << checked.output << text;
  }
};

TEST_F(FileModuleTest, AnEmptyUnitHasEveryPartInOrder) {
  auto unit = file();
  const std::string text = plainText(*unit);
  // CHECK-NEXT and CHECK-EMPTY pin neighbouring lines, while a plain CHECK lets other lines come
  // between, so only the order of the larger parts is fixed there. The {{...}} parts are regular
  // expressions that leave temporary and label numbers open, so a change in numbering alone does
  // not fail the test.
  expectChecked(text,
                "CHECK: target triple = \"x86_64-pc-linux-gnu\"\n"
                "CHECK-EMPTY:\n"
                "CHECK-NEXT: $__zolv_meta_blob_app = comdat any\n"
                "CHECK-NEXT: @__zolv_meta_blob_app = weak_odr hidden constant [{{[0-9]+}} x i8] "
                "c\"ZOLV_META_V2\\0AMOD\\09617070\\0APKG\\09\\0A\\00\", section \".zolv.meta\", comdat($__zolv_meta_blob_app)\n"
                "CHECK-EMPTY:\n"
                "CHECK-NEXT: declare void @zolv_Application_print(i32 *, i32 *, i32 *, i32 *) nounwind\n"
                "CHECK: declare i8* @zolv_collections_HashSet_toString(i8*)\n"
                "CHECK-NEXT: declare i8* @llvm.thread.pointer.p0()\n"
                "CHECK-NEXT: declare double @llvm.sqrt.f64(double)\n"
                "CHECK-NEXT: declare double @llvm.floor.f64(double)\n"
                "CHECK-NEXT: declare double @llvm.ceil.f64(double)\n"
                "CHECK-NEXT: declare double @llvm.trunc.f64(double)\n"
                "CHECK-NEXT: declare double @llvm.round.f64(double)\n"
                "CHECK-NEXT: declare i8* @llvm.addressofreturnaddress.p0()\n"
                "CHECK-NEXT: @Zolv_pendingWordOffset = external constant i64\n"
                "CHECK-EMPTY:\n"
                "CHECK-NEXT: define void @__zolv_register_types_app() noinline optnone nounwind {\n"
                "CHECK-NEXT: entry:\n"
                "CHECK-NEXT: call void @Reflection_beginRegistrationBatch()\n"
                "CHECK-NEXT: call void @Reflection_endRegistrationBatch()\n"
                "CHECK-NEXT: ret void\n"
                "CHECK-NEXT: }\n"
                "CHECK: define void @__zolv_run_tests_app() nounwind {\n"
                "CHECK: icmp eq i64\n"
                "CHECK: call void @Zolv_raiseTestRunFailure(\n"
                "CHECK: define i32 @app_main() nounwind {\n"
                "CHECK: call i1 @Zolv_enterCall(\n"
                // The main frame's address, for the call sites' positions.
                "CHECK: %pending_word_thread = call i8* @llvm.thread.pointer.p0()\n"
                "CHECK: getelementptr i8, i8* {{%t[0-9]+}}, i64 24\n"
                "CHECK: mul i64 {{%t[0-9]+}}, 32\n"
                "CHECK: call void @__zolv_register_types_app()\n"
                "CHECK: br i1 {{%t[0-9]+}}, label %stmt_ok{{[0-9]+}}, label %entry_err{{[0-9]+}}\n"
                "CHECK: call void @Zolv_exitCall()\n"
                "CHECK: call i1 @Zolv_strEquals(\n"
                "CHECK: entry_err{{[0-9]+}}:\n"
                "CHECK-NEXT: call void @Zolv_exitCall()\n"
                "CHECK-NEXT: ret i32 1\n"
                "CHECK: @.str0 = internal constant [7 x i8] c\"app.zv\\00\"\n");
  // A lower bound, not an exact count: 438 line ends or more pass, so adding a declaration does
  // not break this test.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n') > 437, true);
  // Over a module stream only the runtime functions in use stay declared.
  const std::string finished = finishedText(*file());
  // Nothing in an empty unit calls zolv_Application_print, so its declaration is dropped, although
  // the plain text above has it. The entry function calls Zolv_enterCall, so that one stays, with
  // zeroext on its i1 result.
  EXPECT_EQ(finished.find("@zolv_Application_print"), std::string::npos);
  EXPECT_NE(finished.find("declare zeroext i1 @Zolv_enterCall(i8*, i8*, i64, i64)"), std::string::npos);
  expectVerified(finished);
}

TEST_F(FileModuleTest, GlobalsAreLaidOutByNameWithZeroValues) {
  // The root context stands for what is visible from outside the unit. "earlier" exists only there
  // and becomes an external global without a file prefix. "shared" exists in both contexts and the
  // unit's own wins: it is defined as a Long, i64 0, and the CHECK-NEXT after global_earlier
  // leaves no room for an external global_shared.
  auto root = std::make_shared<Context>(nullptr);
  root->declareVariable("earlier", "String");
  root->declareVariable("shared", "Int");
  auto unitContext = std::make_shared<Context>(root);
  auto unit = std::make_shared<FileNode>("/src/app.zv", unitContext);
  // Declared in an order that is not alphabetical, so the sorted output cannot come from insertion
  // order. The path "/src/app.zv" turns into the prefix "_src_app_zv". "later" still has the
  // auto-type marker and no declaration node in the unit; it falls back to i32 0 instead of
  // failing.
  for (const auto &[name, type] : std::vector<std::pair<std::string, std::string>>{
           {"total", "Int"}, {"rate", "Double"}, {"label", "String"}, {"ok", "Boolean"}, {"small", "Byte"},
           {"shared", "Long"}, {"later", "### auto typed var ###"}})
    unitContext->declareVariable(name, type);
  const std::string text = plainText(*unit);
  expectChecked(text,
                "CHECK: @global_earlier = external global i8*\n"
                "CHECK-NEXT: @global__src_app_zv_label = global i8* null\n"
                "CHECK-NEXT: @global__src_app_zv_later = global i32 0\n"
                "CHECK-NEXT: @global__src_app_zv_ok = global i1 0\n"
                "CHECK-NEXT: @global__src_app_zv_rate = global double 0.0\n"
                "CHECK-NEXT: @global__src_app_zv_shared = global i64 0\n"
                "CHECK-NEXT: @global__src_app_zv_small = global i8 0\n"
                "CHECK-NEXT: @global__src_app_zv_total = global i32 0\n"
                "CHECK-EMPTY:\n");
}

TEST_F(FileModuleTest, AGlobalTheUnitDefinesButCannotTypeIsAnError) {
  auto unit = file();
  unit->context->setSourcePath("app.zv");
  // Here the name has a declaration node among the unit's children, unlike "later" in the globals
  // test, so the i32 fallback does not apply. The doubles were set up empty and give no type for
  // zolv_test_unknown, which leaves the initialiser without one.
  auto declaration = std::make_shared<DeclarationNode>("mystery", "### auto typed var ###", unit->context,
                                                       codegenToken(TokenTypes::IDENTIFIER, "mystery", 2, 1));
  declaration->addChild(callDouble("zolv_test_unknown", "i8*"));
  unit->addChild(declaration);
  try {
    plainText(*unit);
    ADD_FAILURE();
  } catch (const CompilerException &error) {
    // The trial generation of the initialiser runs first; the double's call
    // lowers, so the message is the general one.
    EXPECT_EQ(error.message(), "Cannot infer type for variable 'mystery'");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
  }
}

TEST_F(FileModuleTest, TheEntryRunsTopLevelStatementsAndStopsAfterAnExit) {
  auto unit = file();
  auto function = std::make_shared<FunctionNode>("helper", std::vector<FunctionParam>{}, "", unit->context,
                                                 codegenToken(TokenTypes::IDENTIFIER, "helper"));
  function->addChild(callDouble("zolv_test_inside", "void"));
  auto generic = std::make_shared<FunctionNode>("generic", std::vector<FunctionParam>{}, "", unit->context,
                                                codegenToken(TokenTypes::IDENTIFIER, "generic"));
  // A function flagged as generic is not emitted; the CHECK-NOT below looks for its definition
  // between inner and app_main.
  generic->isGeneric = true;
  // The nested function takes its parent's context and is also added as the parent's child. It is
  // emitted as a module-level function whose name carries the parent's, __zolv_local_helper$inner,
  // so equal inner names in different functions stay apart.
  auto nested = std::make_shared<FunctionNode>("inner", std::vector<FunctionParam>{}, "", function->context,
                                               codegenToken(TokenTypes::IDENTIFIER, "inner"));
  function->addChild(nested);
  unit->addChild(callDouble("zolv_test_first", "void"));
  unit->addChild(function);
  unit->addChild(generic);
  unit->addChild(callDouble("zolv_test_second", "void"));
  const std::string finished = finishedText(*unit);
  // The load of %pending_word right after a call is the start of the error check: a pending error
  // branches to entry_err instead of going on. A CHECK-NOT covers only the text between the
  // matches around it, so the one for helper says that defining a function between two statements
  // does not call it there.
  expectChecked(finished,
                "CHECK: define void @helper() nounwind {\n"
                "CHECK: call void @zolv_test_inside()\n"
                "CHECK: define void @__zolv_local_helper$inner() nounwind {\n"
                "CHECK-NOT: define void @generic\n"
                "CHECK: define i32 @app_main() nounwind {\n"
                "CHECK: call void @__zolv_register_types_app()\n"
                "CHECK-NEXT: {{%t[0-9]+}} = load i32, i32* %pending_word\n"
                "CHECK: call void @zolv_test_first()\n"
                "CHECK-NEXT: {{%t[0-9]+}} = load i32, i32* %pending_word\n"
                "CHECK-NOT: call void @helper\n"
                "CHECK: call void @zolv_test_second()\n"
                "CHECK: br i1 {{%t[0-9]+}}, label %stmt_ok{{[0-9]+}}, label %entry_err{{[0-9]+}}\n");
  expectVerified(finished);

  // A statement that always exits ends the top level.
  auto exiting = file();
  // This function is never added to the unit. It only supplies the context for the return node,
  // which is itself a top-level statement.
  auto stop = std::make_shared<FunctionNode>("stop", std::vector<FunctionParam>{}, "", exiting->context,
                                             codegenToken(TokenTypes::IDENTIFIER, "stop"));
  exiting->addChild(std::make_shared<ReturnNode>(stop->context, codegenToken(TokenTypes::KEYWORD, "return")));
  exiting->addChild(callDouble("zolv_test_unreached", "void"));
  // The return always exits, so generation stops there and the name of the call after it must not
  // occur anywhere in the text.
  const std::string text = plainText(*exiting);
  EXPECT_EQ(text.find("zolv_test_unreached"), std::string::npos);
}

TEST_F(FileModuleTest, AClassIsRegisteredAndAReservedFunctionNameRefused) {
  auto unit = file();
  // With a class in the unit, a registerType call stands between the begin and end calls, which
  // were adjacent for the empty unit. Registration has to stay inside that pair.
  unit->addChild(std::make_shared<ClassNode>("Point", "Point", "", "Object", std::vector<std::string>{},
                                             std::vector<GenericTypeParam>{}, false, false, false, false,
                                             std::vector<std::string>{}, std::vector<std::shared_ptr<AnnotationNode>>{},
                                             unit->context, codegenToken(TokenTypes::IDENTIFIER, "Point", 4, 7)));
  expectChecked(plainText(*unit),
                "CHECK: define void @__zolv_register_types_app() noinline optnone nounwind {\n"
                "CHECK-NEXT: entry:\n"
                "CHECK-NEXT: call void @Reflection_beginRegistrationBatch()\n"
                "CHECK: call void @Reflection_registerType(i8* [[T:%t[0-9]+]], i8* {{%t[0-9]+}}, i32 2, i8* {{%t[0-9]+}})\n"
                "CHECK: call void @Reflection_endRegistrationBatch()\n"
                "CHECK-NEXT: ret void\n"
                "CHECK-NEXT: }\n");
  auto reserved = file();
  reserved->addChild(std::make_shared<FunctionNode>("puts", std::vector<FunctionParam>{}, "", reserved->context,
                                                    codegenToken(TokenTypes::IDENTIFIER, "puts")));
  // Stays empty if nothing is thrown, so the single comparison below fails both for a missing
  // exception and for a wrong message.
  std::string message;
  try {
    plainText(*reserved);
  } catch (const CompilerException &error) {
    message = error.message();
  }
  EXPECT_EQ(message, "Function name 'puts' is reserved by the runtime");
}

TEST_F(FileModuleTest, TheMetadataSectionOfAnObjectIsTheTextAndANul) {
  // A path with a directory and a package name, so that the metadata compared below holds more
  // than that of the empty unit.
  auto unit = file("geo/shapes.zv");
  unit->context->setPackageName("geo");
  const std::string finished = finishedText(*unit);
  // The process id keeps test processes that run at the same time from overwriting each other's
  // object and section files.
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("zolv-meta-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string object = (directory / "unit.o").string();
  const std::string section = (directory / "meta.bin").string();
  // The final "-" makes llc read the module from standard input. The assertions after this step
  // and the next stop the test early, since the following step needs the file just written.
  const ToolResult compiled = runLlvmTool("llc", "-filetype=obj -o '" + object + "' -", finished);
  ASSERT_EQ(compiled.exitCode, 0) << compiled.output;
  // --dump-section writes the raw bytes of the named section to a file, without headers, so they
  // can be compared byte for byte.
  const ToolResult dumped = runLlvmTool("llvm-objcopy", "--dump-section .zolv.meta='" + section + "' '" + object + "'", "");
  ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
  const std::string expected = writeModuleMetadata(unit->moduleIdentifier, unit->children, unit->context);
  // The expected text is computed from the unit's own identifier, children and context. The
  // terminating NUL is added by the module, not by writeModuleMetadata. It is built as a string of
  // length one because appending the literal "\0" would stop at the NUL and add nothing.
  EXPECT_EQ(readWholeFile(section), expected + std::string(1, '\0'));
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace zolv::compiler
