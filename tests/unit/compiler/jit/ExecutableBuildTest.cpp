// The pieces of -x inside the pipeline: the bootstrap source (typed line by
// line, then compiled by the host compiler), the default output, the places
// of the core library and its flags, and the link list's overlap rule over
// real objects.
#include "compiler/jit/ExecutableBuild.h"
#include "compiler/jit/ExecutableSymbolTable.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/ObjectEmission.h"

#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <gtest/gtest.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

// The whole generated text is compared, so a change to its wording or to the order of its lines
// fails here and the expected text must change with it. The same string is then given to the host
// compiler, which catches text that matches the expectation but is not valid C++.
TEST(ExecutableBuild, BootstrapText) {
  // The order inside the generated main matters: the collector starts first, the symbol table,
  // file key and arguments are set next, and the registration functions run before the program's
  // own main. With an error pending, the exit code is 130 for InterruptedError, 1 if the program
  // returned 0, and otherwise the program's own code, so 3 stays 3. The type is compared before
  // the error state is cleared, so the test for InterruptedError does not rely on the pointer
  // staying valid.
  const std::string expected =
      "#include <iostream>\n"
      "#include <string>\n"
      "#include <string_view>\n"
      "#include <vector>\n"
      "namespace zolv { namespace compiler { class Runtime { public: static Runtime & getInstance(); void "
      "setApplicationArguments(const std::vector<std::string> & args); }; } }\n"
      "extern \"C\" int Zolv_hasPendingError();\n"
      "extern \"C\" const char * Zolv_lastErrorTypeName();\n"
      "extern \"C\" const char * Zolv_lastErrorMessage();\n"
      "extern \"C\" const char * Zolv_lastErrorStackTrace();\n"
      "extern \"C\" void Zolv_clearLastErrorState();\n"
      "extern \"C\" void Zolv_gcInitialize();\n"
      "extern \"C\" const char zolv_program_symbol_table[];\n"
      "extern \"C\" const long long zolv_program_symbol_count;\n"
      "extern \"C\" void zolv_standalone_register_program_symbols(const void * table, long long count);\n"
      "extern \"C\" void zolv_standalone_set_program_file_key(const char * key);\n"
      "namespace zolv { namespace runtime { void joinUserThreadsAtShutdown(); int finishRun(int exitCode); "
      "std::string_view withoutFileKey(std::string_view name); } }\n"
      "extern \"C\" void __zolv_register_types_a();\n"
      "extern \"C\" void __zolv_register_types_b();\n"
      "extern \"C\" int _srv_app_main();\n"
      "using ZolvRegistrationFn = void (*)();\n"
      "static ZolvRegistrationFn zolv_registration_functions[] = {\n"
      "  &__zolv_register_types_a,\n"
      "  &__zolv_register_types_b,\n"
      "  nullptr\n"
      "};\n"
      "int main(int argc, char ** argv) {\n"
      "  Zolv_gcInitialize();\n"
      "  zolv_standalone_register_program_symbols(zolv_program_symbol_table, zolv_program_symbol_count);\n"
      "  zolv_standalone_set_program_file_key(\"_f_my_2dapp\");\n"
      "  std::vector<std::string> args;\n"
      "  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : \"\");\n"
      "  zolv::compiler::Runtime::getInstance().setApplicationArguments(args);\n"
      "  for (ZolvRegistrationFn * registration = zolv_registration_functions; *registration != nullptr; "
      "++registration) {\n"
      "    (*registration)();\n"
      "  }\n"
      "  int code = _srv_app_main();\n"
      "  zolv::runtime::joinUserThreadsAtShutdown();\n"
      "  if (Zolv_hasPendingError()) {\n"
      "    const char * type = Zolv_lastErrorTypeName();\n"
      "    const char * msg = Zolv_lastErrorMessage();\n"
      "    const char * stack = Zolv_lastErrorStackTrace();\n"
      "    std::cerr << \"Exception in thread \\\"main\\\" \" << (type ? zolv::runtime::withoutFileKey(type) : "
      "std::string_view(\"Exception\"));\n"
      "    if (msg && *msg) std::cerr << \": \" << msg;\n"
      "    std::cerr << \"\\n\";\n"
      "    if (stack && *stack) std::cerr << stack << (std::string(stack).back() == '\\n' ? \"\" : \"\\n\");\n"
      "    const bool interrupted = type != nullptr && std::string(type) == \"InterruptedError\";\n"
      "    Zolv_clearLastErrorState();\n"
      "    if (interrupted) return zolv::runtime::finishRun(130);\n"
      "    return zolv::runtime::finishRun(code == 0 ? 1 : code);\n"
      "  }\n"
      "  return zolv::runtime::finishRun(code);\n"
      "}\n";
  // The registration names keep the order of the list, both in their declarations and in the array
  // that main walks up to its nullptr.
  const std::string text = executableBootstrapText({"__zolv_register_types_a", "__zolv_register_types_b"}, "_srv_app_main",
                                                    "_f_my_2dapp");
  EXPECT_EQ(text, expected);
  // Without registration functions the array holds its end mark alone.
  EXPECT_NE(executableBootstrapText({}, "_m", "").find("[] = {\n  nullptr\n};\n"), std::string::npos);
  // The host compiler accepts it as C++20.
  if (std::system("command -v c++ >/dev/null 2>&1") != 0) GTEST_SKIP() << "no host c++";
  zolv::testing::TempTree tree;
  const fs::path source = tree.file("boot.cpp", text);
  // With -fsyntax-only nothing is linked, so the declared runtime functions and the two
  // registration functions need not exist. The quotes keep a path with spaces in one shell
  // argument.
  EXPECT_EQ(std::system(("c++ -std=c++20 -fsyntax-only '" + source.string() + "'").c_str()), 0);
}

// The table of the program's functions: sorted byte by byte, each name once,
// names with '$' and quotes written as IR accepts them; LLVM parses it, and
// an object built from it defines the table and its count.
TEST(ExecutableBuild, ProgramSymbolTable) {
  // Four names go in and three come out, because "sq" is given twice. The quote in a"b is written
  // as \22, its hexadecimal code, since a bare quote would end the name in IR.
  const std::string ir = programSymbolTableIr({"sq", "__zolv_m_app$Point_make", "sq", "a\"b"});
  const std::size_t quoted = ir.find("ptr @\"a\\22b\" }");
  const std::size_t method = ir.find("ptr @\"__zolv_m_app$Point_make\" }");
  const std::size_t plain = ir.find("ptr @\"sq\" }");
  ASSERT_NE(quoted, std::string::npos) << ir;
  ASSERT_NE(method, std::string::npos) << ir;
  ASSERT_NE(plain, std::string::npos) << ir;
  EXPECT_LT(method, quoted);  // '_' (0x5f) sorts before 'a'
  EXPECT_LT(quoted, plain);
  // The search starts one past the first hit, so finding nothing proves that the repeated name has
  // a single entry.
  EXPECT_EQ(ir.find("ptr @\"sq\" }", plain + 1), std::string::npos);
  EXPECT_NE(ir.find("@zolv_program_symbol_count = constant i64 3"), std::string::npos);
  // LLVM can emit an object only for a registered target, so this has to come before the table is
  // written as an object below.
  initializeNativeTargetOnce();
  llvm::LLVMContext context;
  EXPECT_NE(parseGeneratedIr(ir, context), nullptr);
  zolv::testing::TempTree tree;
  const fs::path object = tree / "symbols.o";
  writeProgramSymbolTableObject({"sq"}, object);
  const std::vector<std::string> defined = definedFunctionSymbols(object.string());
  EXPECT_TRUE(defined.empty());  // data and references only
  // An empty symbol list would also come from an empty file, so the size shows that something was
  // written. The function "sq" is only referred to by this object, and its definition has to come
  // from another one at link time.
  EXPECT_GT(fs::file_size(object), 0u);
}

// Names of generic instances among an object's bytes: string constants and
// the like, each once; member symbols and plain names left out.
TEST(ExecutableBuild, GenericInstanceNamesInObjectBytes) {
  using namespace std::string_literals;
  // The s suffix applies to each run of adjacent literals as a whole and keeps the embedded zero
  // bytes; a plain C string would end at the first one. "\x7f" stands apart from "ELF" because E
  // is a hexadecimal digit and would be read as part of the escape.
  const std::string bytes = "\x7f" "ELF\0Array__T_Int__84e9c0dc12e79c84\0"s +
                            "app$Cell__T_String__0123456789abcdef\0__zolv_m_Array__T_Int__84e9c0dc12e79c84_get\0"
                            "Array__T_Int__84e9c0dc12e79c84\0plain_name\0ArrayList<Int>\0"s;
  // The Array instance stands twice on its own and once inside a "__zolv_m_" symbol, yet is listed
  // once. An instance name in the middle of a member symbol is not picked out, and ArrayList<Int>
  // is dropped because it is a type text without the "__T_" form.
  EXPECT_EQ(genericInstanceNamesInObject(bytes),
            (std::vector<std::string>{"Array__T_Int__84e9c0dc12e79c84", "app$Cell__T_String__0123456789abcdef"}));
  EXPECT_TRUE(genericInstanceNamesInObject("").empty());
}

// The registrations are operands of a comma expression that initialises a static bool, so they run
// during static initialisation, before the body of main. The closing true gives the expression its
// value, as the calls return void.
TEST(ExecutableBuild, GenericInstancesBootstrapLines) {
  EXPECT_EQ(executableGenericInstancesText({}), "");
  // A newline, written \012, separates the type arguments, so the comma inside the Map argument
  // does not split it. An octal escape takes at most three digits, so text after it is never
  // absorbed. Quotes and backslashes inside a type text are escaped for the C++ literal.
  EXPECT_EQ(executableGenericInstancesText({{"Array__T_Int__84e9", "Array", {"Int"}},
                                            {"Map__T_x", "zolv.collections.Map", {"String", "Map<String, \"q\\>"}}}),
            "extern \"C\" void zolv_standalone_register_generic_instance(const char * name, const char * base, "
            "const char * arguments);\n"
            "static const bool zolv_generic_instances_registered = (\n"
            "  zolv_standalone_register_generic_instance(\"Array__T_Int__84e9\", \"Array\", \"Int\"),\n"
            "  zolv_standalone_register_generic_instance(\"Map__T_x\", \"zolv.collections.Map\", "
            "\"String\\012Map<String, \\\"q\\\\>\"),\n"
            "  true);\n");
}

// Only the last extension is removed, so a.b.zv gives a.b, and the source's own folder plays no
// part in the result.
TEST(ExecutableBuild, DefaultOutputIsTheStemInTheCurrentDirectory) {
  const fs::path current = fs::current_path();
  EXPECT_EQ(defaultExecutableOutputPath("/srv/other/app.zv"), current / "app");
  EXPECT_EQ(defaultExecutableOutputPath("fib.zv"), current / "fib");
  EXPECT_EQ(defaultExecutableOutputPath("/srv/a.b.zv"), current / "a.b");
  EXPECT_EQ(canonicalPathOrCopy(""), "");
}

// The objects offered to the link are real ones built from small IR texts, so the overlap rule
// works on symbols read from object files. Every test starts with an empty link set.
class ExecutableLink : public pipeline_test::PipelineTree {
protected:
  // An object defining the given "__zolv_" functions; a name beginning with
  // "weak " is defined weak.
  std::string objectDefining(const std::string &name, const std::vector<std::string> &symbols) {
    std::string ir;
    for (const std::string &symbol : symbols) {
      // "weak " is five characters long, which is what substr(5) removes: "weak __zolv_shared"
      // becomes a weak definition of __zolv_shared.
      const bool weak = symbol.starts_with("weak ");
      ir += std::string("define ") + (weak ? "weak " : "") + "void @" + (weak ? symbol.substr(5) : symbol) +
            "() {\n  ret void\n}\n";
    }
    // The source text is only there to give the object a path; the symbols come from the IR alone.
    return objectFor(source(name + ".zv", "print(1)\n"), ir, {}).string();
  }

  std::vector<std::string> linked;
  // The set holds a pointer to the vector above, so accepted paths show up in linked, in link
  // order.
  ExecutableLinkSet linkSet{{}, {}, {}, &linked};
};

TEST_F(ExecutableLink, OverlapRule) {
  const std::string a = objectDefining("app/A", {"__zolv_register_types_A", "__zolv_m_A_f", "weak __zolv_shared"});
  const std::string aCopy = objectDefining("app/ACopy", {"__zolv_m_A_f", "weak __zolv_shared"});
  const std::string b = objectDefining("app/B", {"__zolv_m_B_f", "weak __zolv_shared"});
  // One of its symbols is already linked through b and the other is new. Leaving the object out
  // would lose __zolv_m_P_new, and linking it would define __zolv_m_B_f twice, so the only answer
  // is an error.
  const std::string partial = objectDefining("app/P", {"__zolv_m_B_f", "__zolv_m_P_new"});
  addObjectToExecutableLink(linkSet, a);
  addObjectToExecutableLink(linkSet, a);  // taken once
  addObjectToExecutableLink(linkSet, aCopy);  // every definition already linked: left out
  addObjectToExecutableLink(linkSet, b);      // weak duplicates never conflict
  addObjectToExecutableLink(linkSet, "");
  addObjectToExecutableLink(linkSet, (tree / "app/none.o").string());  // no inspection: neither linked nor recorded
  EXPECT_EQ(linked, (std::vector<std::string>{a, b}));
  // An object left out as a full duplicate is still recorded, so linkedObjects means "dealt with"
  // and can hold more paths than the link list.
  EXPECT_TRUE(linkSet.linkedObjects.contains(aCopy));
  EXPECT_FALSE(linkSet.linkedObjects.contains((tree / "app/none.o").string()));
  EXPECT_TRUE(linkSet.strongDefinitions.contains("__zolv_m_A_f"));
  EXPECT_FALSE(linkSet.strongDefinitions.contains("__zolv_shared"));
  try {
    addObjectToExecutableLink(linkSet, partial);
    FAIL() << "a partial overlap was linked";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()), "Native object partially overlaps an already linked compile unit: " +
                                             partial + " (duplicate symbol __zolv_m_B_f)");
  }
  // The refused object was not appended before the exception: a and b are still the only entries.
  EXPECT_EQ(linked.size(), 2u);
}

TEST_F(ExecutableLink, CoreLibraryAndFlagsUnderTheLibraryRoot) {
  // The inner handler checks the message and throws again; without the second throw EXPECT_THROW
  // would see no exception and fail.
  EXPECT_THROW(
      {
        try {
          findNativeCoreLibrary();
        } catch (const std::runtime_error &error) {
          EXPECT_STREQ(error.what(), "Unable to find libzolvcore; rebuild/install Zolv before using -x");
          throw;
        }
      },
      std::runtime_error);
  // A missing flags file is no error, unlike a missing core library: the answer is an empty path.
  EXPECT_EQ(findStandaloneLinkFlagsFile(), fs::path());
  // The files appear only after the failed lookups, so the checks below also show that a failure
  // is not remembered. The content is just the first line of an archive, as the lookup needs a
  // file and not a usable library.
  const fs::path core = tree.file("inst/lib/native/libzolvcore.a", "!<arch>\n");
  const fs::path flags = tree.file("inst/lib/native/zolv-standalone-link-flags.txt", "-lgc\n");
  EXPECT_EQ(fs::weakly_canonical(findNativeCoreLibrary()), fs::weakly_canonical(core));
  EXPECT_EQ(fs::weakly_canonical(findStandaloneLinkFlagsFile()), fs::weakly_canonical(flags));
}

// A tool run from its build folder reads the library from the source tree,
// whose lib/ holds no native folder: the core and its flags are found in
// lib/native beside the tool's bin folder, and the library root's own, when
// it has them, come first.
TEST_F(ExecutableLink, CoreLibraryAndFlagsBesideTheToolsBinFolder) {
  // The runtime is a singleton that outlives the fixture, so the path set here is cleared at the
  // end; otherwise later tests would also search beside this build folder.
  Runtime::getInstance().setExecutablePath((tree / "build/bin/zolvw").string());
  EXPECT_THROW(findNativeCoreLibrary(), std::runtime_error);
  const fs::path core = tree.file("build/lib/native/libzolvcore.a", "!<arch>\n");
  // The core is in place but its flags are not: the two files are looked up separately, and
  // finding one does not imply the other.
  EXPECT_EQ(findStandaloneLinkFlagsFile(), fs::path());
  const fs::path flags = tree.file("build/lib/native/zolv-standalone-link-flags.txt", "-lgc\n");
  EXPECT_EQ(fs::weakly_canonical(findNativeCoreLibrary()), fs::weakly_canonical(core));
  EXPECT_EQ(fs::weakly_canonical(findStandaloneLinkFlagsFile()), fs::weakly_canonical(flags));
  // Both places now hold a core library, and the one under the library root wins.
  const fs::path installed = tree.file("inst/lib/native/libzolvcore.a", "!<arch>\n");
  EXPECT_EQ(fs::weakly_canonical(findNativeCoreLibrary()), fs::weakly_canonical(installed));
  Runtime::getInstance().setExecutablePath("");
}

} // namespace
} // namespace zolv::compiler
