// The bundle cache through real generic method calls: a unit that does not
// declare the method gets a bundle file that declares the specialisation
// (golden text, file names by python3's FNV-1a), later requests leave the
// file alone, bundles grow, foreign and corrupt files are replaced, and the
// folder scan loads what earlier compilations left (or skips it).
#include "compiler/semantic/generics/GenericMethodBundleSpecializations.h"
#include "compiler/semantic/generics/GenericMethodBundles.h"
#include "compiler/semantic/generics/GenericMethodCacheLock.h"
#include "compiler/semantic/generics/SpecializationKeys.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceManager.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/semantic/generics/BundleTestSupport.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace zolv::compiler::test {
namespace {

namespace fs = std::filesystem;

constexpr const char *boxUnit = "/zvtest/app/box.zv";
// This path is also part of the golden bundle text, in the caller line, so the two must change
// together.
constexpr const char *userUnit = "/zvtest/app/user.zv";

// ident and echo have the same shape, one T in and T out, which lets their String specialisations
// share a bundle. pair is static and takes two parameters, so a bundle for a single String must
// not pick it up. The package line makes the owner app.Box, although the tests ask for Box.
const char *const boxSource = R"(package app

final package class Box:
    n as Int = 0

    ident<T>(a as T) as T:
        return a

    echo<T>(a as T) as T:
        return a

    static pair<T>(a as T, b as T) as T:
        return a
)";

// The order of these calls is fixed by call(), which maps probe numbers 0 to 3 to method names. A
// call added or moved here needs the same change there.
const char *const userSource = R"(def probe(box as Box):
    box.ident("s")
    box.echo("t")
    box.ident(1)
    Box.pair(1, 2)
)";

// Each test starts from one parsed owner, one parsed caller and empty generic caches. Those caches
// belong to the thread and not to the fixture, so they are reset both before and after a test;
// entries would otherwise leak into the next one.
class BundleCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles = typingDoubles();
    doubles.loadableClasses.insert("Box");
    testing::setParserDoubles(doubles);
    resetGenericMethodCaches();
    // The owner comes before the caller, because the caller is parsed against the context that
    // declares Box.
    box = parseUnit(boxUnit, boxSource);
    probes = parseCallerUnit(userUnit, userSource, box.context());
    // A fatal failure in SetUp keeps the test body from running, so the bodies may index probes
    // without checking again.
    ASSERT_EQ(probes.size(), 4u);
  }
  void TearDown() override { resetGenericMethodCaches(); }

  // Specialises the call with the given number, as the compiler would on meeting it. Number 3 is
  // Box.pair, the one call made on the class itself, hence the static flag.
  GenericFunctionSpec call(std::size_t probe) {
    static const char *const methods[] = {"ident", "echo", "ident", "pair"};
    return specialiseProbe(probes.at(probe), "Box", methods[probe], probe == 3);
  }
  // Asks which file is registered as the source of the symbol. An unregistered symbol gives the
  // empty string, which other tests use to show that a bundle was not loaded.
  std::string bundleOf(const GenericFunctionSpec &spec) { return ClassLoader::sourceFileForSymbol(spec.symbolName); }

  // Declared first and therefore destroyed last, after the parsed units and probes.
  BundleCacheHome home;
  ParsedProgram box;
  std::vector<std::shared_ptr<ExpressionNode>> probes;
};

// Symbols and file names: python3, FNV-1a 64 with the basis 0x14650fb0739d0383.
constexpr const char *identSymbol = "__zolv_m_app_Box_ident__T_397fe48b3ff78423";
constexpr const char *echoSymbol = "__zolv_m_app_Box_echo__T_fd0ec83c4354237e";
// Relative to the generics directory, with the package app as a folder. The scan tests rely on the
// same layout when they place files named Box__GM_ in that folder.
constexpr const char *stringBundleName = "app/Box__GM_657230a5dcf561f5.zv";

std::string stringBundlePath() { return BundleCacheHome::genericsDirectory() + "/" + stringBundleName; }

// A bundle text of app.Box for String arguments with blocks (name, symbol) of
// instance methods with one String parameter.
std::string bundleText(const std::string &owner, const std::string &caller,
                       const std::vector<std::pair<std::string, std::string>> &blocks) {
  // Each block becomes a record with just a name, a symbol, one String parameter and a String
  // result; the other fields keep their defaults. Because records are passed to the header writer,
  // the text contains their blocks too, while a null pointer there gives a header alone. An empty
  // caller produces a shared bundle, tied to no source unit.
  std::vector<SpecializedGenericMethod> records;
  for (const auto &[name, symbol] : blocks) {
    SpecializedGenericMethod record;
    record.declaration.name = name;
    record.spec.symbolName = symbol;
    record.spec.parameterTypes = {"String"};
    record.spec.returnType = "String";
    records.push_back(record);
  }
  return writeGenericMethodBundleHeader(owner, {"String"}, {"String"}, caller, &records);
}

// Runs the action on a thread of its own; a run that does not end within the
// time fails the whole binary at once instead of hanging it.
void finishWithin(std::chrono::seconds limit, const std::function<void()> &action) {
  // The promise is fulfilled as the worker's last step, so a ready future means the action has
  // returned and its locals, locks included, are gone.
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // The lambda refers to locals of this function. That holds because the function either joins the
  // worker or ends the process, and does not return while the worker runs.
  std::thread worker([&] {
    action();
    done.set_value();
  });
  if (finished.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the action waited for a bundle lock";
    // Joining would wait for the stuck worker, and destroying a std::thread that is still joinable
    // calls std::terminate. _Exit ends the process at once without running destructors.
    std::_Exit(1);
  }
  worker.join();
}

TEST_F(BundleCacheTest, TheFirstRequestWritesTheBundleAndARepeatLeavesItAlone) {
  const GenericFunctionSpec spec = call(0);
  EXPECT_EQ(spec.symbolName, identSymbol);
  const std::string path = stringBundlePath();
  EXPECT_EQ(bundleOf(spec), path);
  EXPECT_EQ(fileText(path), "# @zolv-generic-method-bundle-version 7\n"
                            "# @zolv-generic-method-owner app.Box\n"
                            "# @zolv-generic-caller-source-unit /zvtest/app/user.zv\n"
                            "# @zolv-generic-method-arg String\n"
                            "# @zolv-generic-method-param-type String\n"
                            "# @zolv-generic-method-spec-begin\n"
                            "# @zolv-generic-method-name ident\n"
                            "# @zolv-generic-method-overload 1\n"
                            "# @zolv-generic-method-static 0\n"
                            "# @zolv-generic-method-variadic 0\n"
                            "# @zolv-generic-method-variadic-index -1\n"
                            "# @zolv-generic-method-named-variadic 0\n"
                            "# @zolv-generic-method-named-variadic-index -1\n"
                            "# @zolv-generic-method-return String\n"
                            "# @zolv-generic-method-symbol __zolv_m_app_Box_ident__T_397fe48b3ff78423\n"
                            "# @zolv-generic-method-spec-param-type String\n"
                            "# @zolv-generic-method-spec-end\n"
                            "\n");
  // Equal text cannot show that a file was left alone, since a rewrite could produce the same
  // bytes. The modification time is kept for that.
  const std::int64_t written = modificationTime(path);
  // The next compilation on this thread finds it by the scan; an explicit
  // request of the same specialisation rewrites nothing either.
  resetGenericMethodCaches();
  EXPECT_EQ(call(0).symbolName, identSymbol);
  // This request goes straight to the bundle writer and does not pass through the call path, so a
  // specialisation already held by the thread cannot answer it. The writer itself must notice that
  // the block exists, return the path and leave the file untouched.
  SpecializedGenericMethod again;
  again.declaration = genericMethodDeclarationsOfOwner(box.context(), "app.Box", "ident").at(0);
  again.spec = spec;
  again.typeArguments = {"String"};
  EXPECT_EQ(generateGenericMethodBundle(probes[0]->context, "Box", {"String"}, {"String"}, {}, {}, probes[0]->token,
                                        &again),
            path);
  EXPECT_EQ(modificationTime(path), written);
  // Still one block: the repeated request did not append a second copy of ident.
  EXPECT_EQ(blockSymbolsOnDisk(path), std::vector<std::string>{identSymbol});
}

TEST_F(BundleCacheTest, TwoMethodsWithTheSameTypesShareOneBundle) {
  const std::string first = bundleOf(call(0));
  const std::string second = bundleOf(call(1));
  EXPECT_EQ(first, second);
  // Blocks stand in the order of the requests. The second request keeps the ident block and adds
  // echo behind it.
  EXPECT_EQ(blockSymbolsOnDisk(first), (std::vector<std::string>{identSymbol, echoSymbol}));
  // Another type argument is another bundle.
  EXPECT_NE(bundleOf(call(2)), first);
}

TEST_F(BundleCacheTest, ForeignAndCorruptFilesAtTheBundlePathAreReplaced) {
  struct Case {
    const char *label;
    std::string text;
  };
  // The first two files are well formed but belong to someone else, the truncated one ends before
  // its caller and type lines, and the last has a symbol that is no identifier. The binary text
  // needs its explicit length: it begins with a zero byte, where a plain C string would end.
  const Case cases[] = {
      {"another owner (a name collision)", bundleText("app.Other", userUnit, {{"ident", "__other_sym"}})},
      {"another caller", bundleText("app.Box", "/zvtest/app/else.zv", {{"ident", "__else_sym"}})},
      {"truncated", "# @zolv-generic-method-bundle-version 7\n# @zolv-generic-method-owner app.Box\n"},
      {"binary", std::string("\x00\x01\xfe\xff# @zolv\x7f\n\x80", 13)},
      {"symbol with blanks", bundleText("app.Box", userUnit, {{"ident", "bad symbol"}})},
  };
  for (const Case &c : cases) {
    // Three steps make the call meet the planted file: the thread's caches are emptied so they
    // cannot answer, the file is written, and the in-memory copy left by the previous row is
    // dropped so that the text on disk counts.
    resetGenericMethodCaches();
    writeFileText(stringBundlePath(), c.text);
    removeInMemorySource(stringBundlePath());
    EXPECT_EQ(failureOf([&] { call(0); }), "") << c.label;
    // The file is read back from disk and must be a valid bundle of this owner and caller. The
    // single ident block in the last check shows that nothing of the planted text was merged in.
    const GenericMethodBundle bundle = parseGenericMethodBundle(fileText(stringBundlePath()), stringBundlePath());
    EXPECT_TRUE(bundle.valid) << c.label;
    EXPECT_EQ(bundle.owner, "app.Box") << c.label;
    EXPECT_EQ(bundle.callerSourceUnit, userUnit) << c.label;
    EXPECT_EQ(blockSymbolsOnDisk(stringBundlePath()), std::vector<std::string>{identSymbol}) << c.label;
  }
}

TEST_F(BundleCacheTest, TheScanLoadsCurrentBundlesOfTheCallerAndSkipsTheRest) {
  const std::string generics = BundleCacheHome::genericsDirectory() + "/app/";
  const std::string library = BundleCacheHome::libraryDirectory() + "/app/";
  const std::string ownerSource = home.root() + "/Box.zv";
  struct Case {
    const char *label;
    std::string file;
    std::string caller;
    const char *owner;
    const char *method;
    bool ownerSourceIsNewer;
    bool loaded;
  };
  // Rows differ from a loadable bundle in one respect each. A file loads when its name starts with
  // the owner's class and ends in .zv, its owner matches, its caller is this unit or empty, its
  // method is declared, and the owner's source is not newer. Shared bundles are taken from both
  // cache folders.
  const Case cases[] = {
      {"this caller", generics + "Box__GM_1.zv", userUnit, "app.Box", "ident", false, true},
      {"shared, library cache", library + "Box__GM_2.zv", "", "app.Box", "echo", false, true},
      {"shared, generics cache", generics + "Box__GM_3.zv", "", "app.Box", "ident", false, true},
      {"another caller", generics + "Box__GM_4.zv", "/zvtest/app/other.zv", "app.Box", "ident", false, false},
      {"caller deleted", generics + "Box__GM_5.zv", home.root() + "/gone.zv", "app.Box", "ident", false, false},
      {"another owner", generics + "Box__GM_6.zv", userUnit, "app.Boxes", "ident", false, false},
      {"another prefix", generics + "Bo__GM_7.zv", userUnit, "app.Box", "ident", false, false},
      {"not a source", generics + "Box__GM_8.txt", userUnit, "app.Box", "ident", false, false},
      {"undeclared method", generics + "Box__GM_9.zv", userUnit, "app.Box", "gone", false, false},
      {"owner source newer", generics + "Box__GM_10.zv", userUnit, "app.Box", "ident", true, false},
  };
  // Makes the other caller an existing unit. The row "another caller" is then refused for its
  // caller and not because the unit is gone, which is the next row.
  registerInMemorySourceText("/zvtest/app/other.zv", "def other():\n    pass\n");
  int index = 0;
  for (const Case &c : cases) {
    // A symbol of its own for each row, so a registration left by an earlier row cannot make a
    // later one look loaded.
    const std::string symbol = "__scan_case_" + std::to_string(++index);
    // Both folders are emptied so that the scan finds this row's file and no other.
    fs::remove_all(generics);
    fs::remove_all(library);
    writeFileText(c.file, bundleText(c.owner, c.caller, {{c.method, symbol}}));
    testing::parserDoubleTables().classSources.clear();
    if (c.ownerSourceIsNewer) {
      writeFileText(ownerSource, "package app\n");
      // The first entry is the access time, the second the modification time. The bundle's time is
      // in nanoseconds; dividing gives whole seconds, and the 10 added outweigh the fraction lost,
      // so the owner's source is clearly newer.
      const struct timespec later[2] = {{0, UTIME_NOW}, {modificationTime(c.file) / 1000000000 + 10, 0}};
      ::utimensat(AT_FDCWD, ownerSource.c_str(), later, 0);
      testing::parserDoubleTables().classSources["app.Box"] = ownerSource;
    }
    // A scan runs once per owner and caller, so without this reset the rows after the first would
    // not be scanned at all.
    resetGenericMethodCaches();
    findBundlesForCaller(probes[0]->context, "Box", probes[0]->token);
    // For a skipped bundle the answer may be anything but this file.
    EXPECT_EQ(ClassLoader::sourceFileForSymbol(symbol) == c.file, c.loaded) << c.label;
    // A loaded entry answers a call of its shape without a new bundle.
    if (c.loaded) {
      // Registering the symbol is not enough: the specialisation must also be in the thread's
      // table of resolved methods, where a later call looks first.
      const auto &cache = genericThreadState().resolvedGenericMethodSpecializations;
      const bool found = std::any_of(cache.begin(), cache.end(),
                                     [&](const auto &item) { return item.second.spec.symbolName == symbol; });
      EXPECT_TRUE(found) << c.label;
    }
  }
}

TEST_F(BundleCacheTest, TheScanSkipsALinkedPackageFolderAndScansOncePerOwnerAndCaller) {
  const std::string target = home.root() + "/elsewhere";
  // A bundle that would load from a real folder, as it is shared and has the right owner and name.
  // The link on the way to it is the sole reason to skip it.
  writeFileText(target + "/Box__GM_linked.zv", bundleText("app.Box", "", {{"ident", "__linked_sym"}}));
  fs::create_directories(BundleCacheHome::libraryDirectory());
  // Creating the link fails if something already exists at that path, so a folder left there is
  // removed first.
  fs::remove_all(BundleCacheHome::libraryDirectory() + "/app");
  fs::create_directory_symlink(target, BundleCacheHome::libraryDirectory() + "/app");
  findBundlesForCaller(probes[0]->context, "Box", probes[0]->token);
  EXPECT_EQ(ClassLoader::sourceFileForSymbol("__linked_sym"), "");
  // A bundle that appears later is not seen by the same thread until its caches are reset.
  const std::string file = BundleCacheHome::genericsDirectory() + "/app/Box__GM_late.zv";
  writeFileText(file, bundleText("app.Box", userUnit, {{"ident", "__late_sym"}}));
  findBundlesForCaller(probes[0]->context, "Box", probes[0]->token);
  EXPECT_EQ(ClassLoader::sourceFileForSymbol("__late_sym"), "");
  resetGenericMethodCaches();
  findBundlesForCaller(probes[0]->context, "Box", probes[0]->token);
  EXPECT_EQ(ClassLoader::sourceFileForSymbol("__late_sym"), file);
}

TEST_F(BundleCacheTest, AHeaderOnlyBundleIsCompletedByTheScanOnlyUnderItsLock) {
  // Without records the text names owner, caller and types but has no method blocks, which leaves
  // the scan to work out the methods.
  const std::string header = writeGenericMethodBundleHeader("app.Box", {"String"}, {"String"}, userUnit, nullptr);
  const std::string file = BundleCacheHome::genericsDirectory() + "/app/Box__GM_header.zv";
  // Busy: another thread holds the bundle's lock; the scan loads the
  // matching specialisations but leaves the file to the holder.
  writeFileText(file, header);
  {
    // held tells this thread that the lock is taken, and release keeps it taken until the scan is
    // over. Without the first signal the scan could run before the lock exists and fill the file.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
      GenericMethodCacheLock lock(file);
      held.set_value();
      release.get_future().wait();
    });
    held.get_future().wait();
    findBundlesForCaller(probes[0]->context, "Box", probes[0]->token);
    // Release, then join: once the holder has ended, its lock object is destroyed and the second
    // scan finds the lock free.
    release.set_value();
    holder.join();
  }
  // The two checks together show the split: the file is untouched, yet the symbol of ident already
  // points to it.
  EXPECT_EQ(fileText(file), header);
  EXPECT_EQ(ClassLoader::sourceFileForSymbol(identSymbol), file);
  // Free: the file gets both methods that take a String.
  resetGenericMethodCaches();
  findBundlesForCaller(probes[0]->context, "Box", probes[0]->token);
  std::vector<std::string> symbols = blockSymbolsOnDisk(file);
  // The order in which the scan adds methods is not under test, so the symbols are sorted. pair is
  // absent because it takes two parameters and the header lists one.
  std::sort(symbols.begin(), symbols.end());
  EXPECT_EQ(symbols, (std::vector<std::string>{echoSymbol, identSymbol}));
}

TEST_F(BundleCacheTest, AMissingBundleOfACachedSpecialisationIsWrittenAgain) {
  const GenericFunctionSpec spec = call(0);
  const std::string path = bundleOf(spec);
  // Removed between two compilations: the source services forget the file.
  fs::remove(path);
  removeInMemorySource(path);
  SourceManager::instance().invalidateEntry(path);
  EXPECT_EQ(call(0).symbolName, spec.symbolName);  // answered from the thread's cache
  // Although the symbol came from the cache, the call also had to check the file and write it
  // again.
  EXPECT_EQ(blockSymbolsOnDisk(path), std::vector<std::string>{identSymbol});
  // A bundle that no longer declares the symbol is extended again.
  writeFileText(path, bundleText("app.Box", userUnit, {{"echo", echoSymbol}}));
  removeInMemorySource(path);
  SourceManager::instance().invalidateEntry(path);
  EXPECT_EQ(call(0).symbolName, spec.symbolName);
  EXPECT_EQ(blockSymbolsOnDisk(path), (std::vector<std::string>{echoSymbol, identSymbol}));
}

TEST_F(BundleCacheTest, InAGeneratedSourceScopeNothingIsWritten) {
  // A depth counter, so scopes can nest; it outlives the test and is brought back to its old value
  // below.
  ++generatedSourceScopeDepth();
  const GenericFunctionSpec spec = call(0);
  // Read while the scope is still open. The bundle can be read by its path although the disk has
  // no such file, so later steps of the compilation can still find the specialisation.
  const GenericMethodBundle inMemory = readGenericMethodBundle(stringBundlePath());
  --generatedSourceScopeDepth();
  EXPECT_FALSE(fs::exists(stringBundlePath()));
  ASSERT_TRUE(inMemory.valid);
  ASSERT_EQ(inMemory.specializations.size(), 1u);
  EXPECT_EQ(inMemory.specializations[0].symbol, spec.symbolName);
}

TEST_F(BundleCacheTest, ANestedRequestWhoseLockIsBusyIsDeferredNotWaitedFor) {
  // The first call supplies the finished specialisation and its path. The file and its in-memory
  // text are then removed, so the request below has something to write.
  const GenericFunctionSpec spec = call(0);
  const std::string path = bundleOf(spec);
  fs::remove(path);
  removeInMemorySource(path);
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    GenericMethodCacheLock lock(path);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  SpecializedGenericMethod request;
  request.declaration = genericMethodDeclarationsOfOwner(box.context(), "app.Box", "ident").at(0);
  request.spec = spec;
  request.typeArguments = {"String"};
  // This thread holds another bundle's lock: the busy one is not waited for.
  finishWithin(std::chrono::seconds(20), [&] {
    // Holding this lock is what makes the request a nested one. Waiting for a second lock while
    // holding a first can end in a deadlock between two compilations, so the request is put off.
    GenericMethodCacheLock other(home.root() + "/cache/other-bundle.zv");
    EXPECT_EQ(generateGenericMethodBundle(probes[0]->context, "Box", {"String"}, {"String"}, {}, {},
                                          probes[0]->token, &request),
              path);
    // The caller gets its path and the symbol is registered at once, while the file itself is
    // still missing and one bundle is queued.
    EXPECT_EQ(deferredGenericMethodBundleCount(), 1u);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(ClassLoader::sourceFileForSymbol(spec.symbolName), path);
    // The busy lock is freed here, inside the action, so from now on the thread's own other lock
    // is the one thing that holds the write back.
    release.set_value();
    holder.join();
    flushDeferredGenericMethodBundles();  // still holds "other": nothing yet
    EXPECT_EQ(deferredGenericMethodBundleCount(), 1u);
  });
  // Written when the worker released its last bundle lock.
  EXPECT_EQ(blockSymbolsOnDisk(path), std::vector<std::string>{identSymbol});
}

TEST(BundleCacheFunctions, FileAgesAndCallShapes) {
  BundleCacheHome home;
  const std::string older = home.root() + "/older.zv";
  const std::string newer = home.root() + "/newer.zv";
  writeFileText(older, "a");
  writeFileText(newer, "b");
  // Sets the modification time to 1,000,000 seconds after the epoch, in January 1970. The file
  // written just before keeps the present time, so the result does not hang on how finely the file
  // system counts.
  const struct timespec past[2] = {{0, UTIME_NOW}, {1000000, 0}};
  ::utimensat(AT_FDCWD, older.c_str(), past, 0);
  struct Case {
    std::string a;
    std::string b;
    bool newer;
  };
  // Only a strictly later time counts, so a file is not newer than itself. An empty path on either
  // side, a missing second file or a folder as the second path gives false and not an error.
  const Case cases[] = {
      {newer, older, true},          {older, newer, false}, {newer, newer, false},
      {"", older, false},            {newer, "", false},    {newer, home.root() + "/none.zv", false},
      {newer, home.root(), false},
  };
  for (const Case &c : cases) EXPECT_EQ(isFileNewerThan(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  // The name decides the form: positional arguments are written as #:Int, named ones as
  // name=String.
  EXPECT_EQ(callArgumentDescriptors({"Int", "String", "Bool"}, {"", "name", ""}),
            (std::vector<std::string>{"#:Int", "name=String", "#:Bool"}));
  // The list of names may be shorter than the list of types; an argument without an entry counts
  // as positional.
  EXPECT_EQ(callArgumentDescriptors({"Int"}, {}), std::vector<std::string>{"#:Int"});
}

}  // namespace
}  // namespace zolv::compiler::test
