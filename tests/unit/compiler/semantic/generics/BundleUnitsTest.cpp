// Bundles as compilation units: every declared block rebuilt from the
// owner's declarations and registered under the bundle's module name (hashes
// by python3), the failures with their messages, the blocks that yield no
// specialisation, and when a bundle's object is out of date.
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/semantic/generics/GenericMethodBundleSpecializations.h"
#include "compiler/semantic/generics/GenericMethodBundleUnits.h"
#include "compiler/semantic/generics/GenericMethodBundles.h"
#include "compiler/sources/SourceManager.h"
#include "tests/unit/compiler/semantic/generics/BundleTestSupport.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace zolv::compiler::test {
namespace {

// Writes bundle files into a scratch directory, materializes them against an owner class parsed
// from memory, and checks the module text, the registered templates or the error message. Rows of
// blocks become records, the writer turns these into a file, and the code under test reads that
// file back by its path and matches each block with the owner's declarations. The parser doubles
// tell where the owner's source lies, so the fixture installs them and resets the method caches
// before each test. The staleness test needs real modification times and therefore puts owner and
// caller on disk.
constexpr const char *ownerUnit = "/zvtest/app/units_box.zv";
constexpr const char *callerUnit = "/zvtest/app/units_user.zv";

// Each method serves certain rows: ident and echo are plain instance methods, make is static, and
// pair takes two type parameters, so a bundle with one type argument cannot fit it. No name is
// overloaded, which leaves overload 2 or 3 without a declaration.
const char *const ownerSource = R"(package app

final package class Box:
    ident<T>(a as T) as T:
        return a

    echo<T>(a as T) as T:
        return a

    static make<T>(a as T) as T:
        return a

    pair<A, B>(a as A, b as B) as A:
        return a
)";

// One block: method name, overload, static flag, symbol.
struct Block {
  const char *name;
  // Counts from 1: ident 1 is found in the owner, ident 2 is not.
  std::uint64_t overload;
  bool isStatic;
  const char *symbol;
};

// Every block gets the type argument String and the signature String to String, whatever its
// method declares. An empty caller leaves out the caller line.
std::string bundleOf(const std::string &caller, const std::vector<Block> &blocks) {
  std::vector<SpecializedGenericMethod> records;
  for (const Block &block : blocks) {
    SpecializedGenericMethod record;
    record.declaration.name = block.name;
    record.declaration.overloadIndex = block.overload;
    record.declaration.isStatic = block.isStatic;
    record.spec.symbolName = block.symbol;
    record.spec.parameterTypes = {"String"};
    record.spec.returnType = "String";
    records.push_back(record);
  }
  return writeGenericMethodBundleHeader("app.Box", {"String"}, {"String"}, caller, &records);
}

// Gives the message of the failure, or an empty string on success, so a table row can expect
// either. Exceptions of other kinds pass through and fail the test.
std::string failureOfMaterializing(const std::string &path, const std::shared_ptr<Context> &context) {
  try {
    materializeGenericMethodBundles(path, context);
  } catch (const std::runtime_error &error) {
    return error.what();
  }
  return {};
}

class BundleUnitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles = typingDoubles();
    doubles.loadableClasses.insert({"Box", "app.Box"});
    doubles.classSources["app.Box"] = ownerUnit;
    testing::setParserDoubles(doubles);
    // The tests share one owner path and class name, so results cached by an earlier test could
    // otherwise be taken for this one's.
    resetGenericMethodCaches();
    owner = parseUnit(ownerUnit, ownerSource);
    // Registering the caller is enough for it to count as present; no file is written for it.
    registerInMemorySourceText(callerUnit, "def probe():\n    pass\n");
  }
  // The module name is derived from the path, so a different file name also gives a different
  // module.
  std::string writeBundle(const std::string &name, const std::string &text) {
    const std::string path = home.root() + "/" + name;
    writeFileText(path, text);
    return path;
  }
  std::shared_ptr<Context> compilationContext() { return std::make_shared<Context>(owner.context()); }

  // Declared before the owner so that the cache home and the Runtime are set up first; the
  // directory is removed last.
  BundleCacheHome home;
  ParsedProgram owner;
};

TEST_F(BundleUnitsTest, EveryDeclaredBlockBecomesATemplateOfTheBundleModule) {
  // The third row repeats the first one's symbol, to show that a symbol declared twice is defined
  // and registered once.
  const std::string path = writeBundle(
      "Box__GM_all.zv", bundleOf(callerUnit, {{"ident", 1, false, "__u_ident"}, {"echo", 1, false, "__u_echo"},
                                              {"ident", 1, false, "__u_ident"}}));
  const auto context = compilationContext();
  // Forgets the sources recorded during SetUp, so that what is found at the end comes from the
  // materializing alone.
  testing::parserDoubleUsedSources().clear();
  std::string text = materializeGenericMethodBundles(path, context);
  // The same name serves as the key of the templates and as the symbol of the module's entry
  // function.
  const std::string module = genericMethodBundleModuleName(path);
  // The module defines each declared symbol once, as a weak definition in its
  // own comdat, and its entry function weakly too.
  for (const std::string &symbol : std::vector<std::string>{"__u_ident", "__u_echo", module}) {
    EXPECT_NE(text.find("$" + symbol + " = comdat any\n"), std::string::npos) << symbol << "\n" << text;
  }
  // The receiver comes first, ahead of the declared argument. The pattern stops before that
  // argument's name, which is not fixed here.
  EXPECT_NE(text.find("define weak_odr i8* @__u_ident(i8* %__self, i8* %"), std::string::npos) << text;
  EXPECT_NE(text.find("define weak_odr i8* @__u_echo(i8* %__self, i8* %"), std::string::npos) << text;
  // First and last match at the same place means a single definition. Two failed searches would
  // also be equal, so this relies on the check above that the definition exists.
  EXPECT_EQ(text.find("define weak_odr i8* @__u_ident("), text.rfind("define weak_odr i8* @__u_ident(")) << text;
  // Changes the text in place, so the searches above see it as it was returned and the tools below
  // get the finished form.
  normalizeModuleText(text);
  const testing::ToolResult verified = testing::assembleAndVerify(text);
  EXPECT_EQ(verified.exitCode, 0) << verified.output << text;
  const auto &templates = Context::genericMethodTemplatesOfFile(context.get(), module);
  ASSERT_EQ(templates.size(), 2u);  // the repeated symbol once
  for (const char *symbol : {"__u_ident", "__u_echo"}) {
    ASSERT_TRUE(Context::hasGenericMethodTemplate(context.get(), module, symbol)) << symbol;
  }
  for (const auto &[symbol, definition] : templates) {
    ASSERT_TRUE(definition.method) << symbol;
    EXPECT_EQ(definition.method->returnType, "String");
    EXPECT_EQ(definition.method->context->sourcePath(), path) << "a rebuilt tree reports the bundle file";
  }
  EXPECT_EQ(context->sourcePath(), path);
  // The owner's source and the caller are the sources the unit used.
  const auto &used = testing::parserDoubleUsedSources();
  EXPECT_NE(std::find(used.begin(), used.end(), ownerUnit), used.end());
  EXPECT_NE(std::find(used.begin(), used.end(), callerUnit), used.end());
}

TEST_F(BundleUnitsTest, FailuresNameThePathTheCallerOrTheSymbolsLeftOver) {
  const std::string gone = home.root() + "/deleted_caller.zv";
  struct Case {
    const char *label;
    std::string caller;
    std::vector<Block> blocks;
    std::string expected;  // "{path}" stands for the bundle's path
  };
  // If no block could be rebuilt, the message names the bundle's path. If some could, it lists
  // only the symbols left over, in block order: of __f_b1, __f_ok and __f_b2 it names the first
  // and the last. A deleted caller fails the bundle even though its one block would fit.
  const Case cases[] = {
      {"shared bundle, no caller needed", "", {{"make", 1, true, "__f_make"}}, ""},
      {"only block's method gone", callerUnit, {{"gone", 1, false, "__f_gone"}},
       "Generic method bundle has no declared specialization: {path}"},
      {"static flag differs", callerUnit, {{"ident", 1, true, "__f_static"}},
       "Generic method bundle has no declared specialization: {path}"},
      {"two type parameters, one argument", callerUnit, {{"pair", 1, false, "__f_pair"}},
       "Generic method bundle has no declared specialization: {path}"},
      {"one of two left over", callerUnit, {{"ident", 1, false, "__f_a"}, {"ident", 2, false, "__f_lost"}},
       "Generic method bundle could not materialize its declared specialization: __f_lost"},
      {"two of three left over",
       callerUnit,
       {{"gone", 1, false, "__f_b1"}, {"echo", 1, false, "__f_ok"}, {"echo", 3, false, "__f_b2"}},
       "Generic method bundle could not materialize its declared specializations: __f_b1, __f_b2"},
      {"caller deleted", gone, {{"ident", 1, false, "__f_c"}}, "Stale generic method bundle caller source: " + gone},
  };
  int index = 0;
  for (const Case &c : cases) {
    // Each row gets its own file, from Box__GM_f1.zv on, so no row can meet something remembered
    // for another row's path.
    const std::string path = writeBundle("Box__GM_f" + std::to_string(++index) + ".zv", bundleOf(c.caller, c.blocks));
    std::string expected = c.expected;
    // The scratch directory has a random name, so the path is known only now. The 6 is the length
    // of the placeholder; rows without one stay as they are.
    if (const std::size_t at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
    EXPECT_EQ(failureOfMaterializing(path, compilationContext()), expected) << c.label;
  }
  const std::string missing = home.root() + "/Box__GM_missing.zv";
  // A null Context is enough here because the source is rejected before the Context is needed.
  EXPECT_EQ(failureOfMaterializing(missing, nullptr), "Invalid generic method bundle source: " + missing);
  const std::string notABundle = writeBundle("Box__GM_text.zv", "package app\n");
  EXPECT_EQ(failureOfMaterializing(notABundle, nullptr), "Invalid generic method bundle source: " + notABundle);
}

// The files need not exist, since only the path is hashed. A single changed digit in it gives
// another name.
TEST_F(BundleUnitsTest, ModuleNamesAreStableHashesOfThePath) {
  EXPECT_EQ(genericMethodBundleModuleName("/cache/app/Box__GM_1.zv"), "__zolv_generic_method_bundle_e7bc1559d5fe7448");
  EXPECT_EQ(genericMethodBundleModuleName("/cache/app/Box__GM_2.zv"), "__zolv_generic_method_bundle_8da30951a78824db");
}

TEST_F(BundleUnitsTest, TheBlocksSignatureWinsOverTheInferredOne) {
  SpecializedGenericMethod record;
  const auto declarations = genericMethodDeclarationsOfOwner(owner.context(), "app.Box", "ident");
  ASSERT_EQ(declarations.size(), 1u);
  // With T bound to Int, the declaration alone yields Int for both the parameter and the return
  // type. This is the inferred signature that the block overrides below.
  ASSERT_TRUE(specializeGenericMethodDeclaration(owner.context(), "app.Box", declarations[0], {"Int"}, nullptr, "",
                                                 record));
  EXPECT_EQ(record.spec.parameterTypes, std::vector<std::string>{"Int"});
  EXPECT_EQ(record.spec.returnType, "Int");
  EXPECT_EQ(record.spec.positionalVariadicIndex, -1);
  // Two arguments for the single type parameter are refused by the return value, not by an
  // exception.
  EXPECT_FALSE(specializeGenericMethodDeclaration(owner.context(), "app.Box", declarations[0], {"Int", "Int"},
                                                  nullptr, "", record));
  const std::string path = writeBundle("Box__GM_sig.zv", bundleOf(callerUnit, {{"ident", 1, false, "__sig"}}));
  std::vector<SpecializedGenericMethod> records;
  // The type argument passed is Int while the block says String, so a String in the result can
  // only come from the block.
  materializeBundleSpecializations(owner.context(), "app.Box", {"Int"}, readGenericMethodBundle(path), nullptr, "",
                                   records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].spec.symbolName, "__sig");
  EXPECT_EQ(records[0].spec.parameterTypes, std::vector<std::string>{"String"});
  EXPECT_EQ(records[0].method->returnType, "String");
  // Only for their signatures: the tree keeps its own source.
  EXPECT_NE(records[0].method->context->sourcePath(), path);
}

TEST_F(BundleUnitsTest, ABundleObjectIsStaleWhenMissingOrOlderThanASource) {
  const std::string ownerFile = home.root() + "/Box.zv";
  const std::string callerFile = home.root() + "/user.zv";
  writeFileText(ownerFile, ownerSource);
  writeFileText(callerFile, "def probe():\n    pass\n");
  // Replaces the in-memory path from SetUp with the file on disk, whose time the test can set.
  testing::parserDoubleTables().classSources["app.Box"] = ownerFile;
  const std::string bundle = writeBundle("Box__GM_obj.zv", bundleOf(callerFile, {{"ident", 1, false, "__o"}}));
  const std::string object = home.root() + "/Box__GM_obj.o";
  // Sets the modification time in seconds and then drops the SourceManager's entry, so that a
  // remembered state of the file is not used. For a missing object the call fails without creating
  // it, which keeps the first row's object absent.
  const auto setTime = [](const std::string &path, long seconds) {
    const struct timespec times[2] = {{0, UTIME_NOW}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    SourceManager::instance().invalidateEntry(path);
  };
  struct Case {
    const char *label;
    bool objectPresent;
    long ownerTime;
    long callerTime;
    bool stale;
  };
  // The object's time is 2000 in each row. A source makes it stale only when strictly newer: 2000
  // does not, 2001 does, for owner and caller alike.
  const Case cases[] = {
      {"object missing", false, 1000, 1000, true},
      {"sources older", true, 1000, 1000, false},
      {"sources as old as the object", true, 2000, 2000, false},
      {"owner saved again", true, 2001, 1000, true},
      {"caller saved again", true, 1000, 2001, true},
  };
  for (const Case &c : cases) {
    std::filesystem::remove(object);
    // Written before the times are set, because writing would move the object's time to the
    // present.
    if (c.objectPresent) writeFileText(object, "object");
    setTime(object, 2000);
    setTime(ownerFile, c.ownerTime);
    setTime(callerFile, c.callerTime);
    EXPECT_EQ(isBundleObjectStale(bundle, object), c.stale) << c.label;
  }
  // The object is missing here too, but a path that is no bundle is never reported as stale.
  EXPECT_FALSE(isBundleObjectStale(ownerFile, home.root() + "/none.o")) << "not a bundle";
}

}  // namespace
}  // namespace zolv::compiler::test
