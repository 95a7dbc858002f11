// The object artifact store and the inspection of objects made by LLVM's own
// tools (llc-22 for ELF and COFF, llvm-objcopy-22 for added sections).
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/sources/SourceManager.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"

#include <llvm/Support/MemoryBuffer.h>

#include <algorithm>
#include <thread>

namespace zolv::compiler {
namespace {

namespace store = ObjectArtifactStore;
using jit_test::runTool;
using jit_test::ScratchDirectory;
using jit_test::writeFile;

// Writes two lower-case digits for each byte, high half first, so "/src" becomes "2f737263". This
// is the form in which the manifests and marker symbols below carry paths.
std::string hexOf(const std::string &text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type matters: a byte above 127 in a signed char would be negative, and c >> 4
  // would then index before the digit table.
  for (unsigned char c : text) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex;
}

// Expected paths pass through the same process-wide SourceManager, so the comparisons hold
// whatever form it gives to a path such as /src/a.zv.
std::string canonical(const std::string &path) { return SourceManager::instance().canonicalPath(path); }

// An object compiled by llc-22 from IR text for the triple.
std::string compileObject(const ScratchDirectory &scratch, const std::string &name, const std::string &ir,
                          const std::string &triple) {
  // The name serves both the .ll and the .o file, so two calls with one name in the same scratch
  // directory overwrite each other's files.
  const auto source = scratch / (name + ".ll");
  const auto object = scratch / (name + ".o");
  writeFile(source, ir);
  const auto result = runTool("llc-22 -filetype=obj -mtriple=" + triple + " -o " + object.string() + " " +
                              source.string());
  // A fatal ASSERT cannot be used in a function that returns a value. After a failed llc run the
  // path is still returned, so callers need a check of their own before relying on the object.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return object.string();
}

TEST(ObjectArtifactStore, ManifestRecordsAsRead) {
  const std::string a = hexOf("/src/a.zv"), b = hexOf("/src/b.zv");
  store::InspectionData record;
  store::ManifestFilters filters;
  // The marker is found after leading junk on its line. The repeated B record adds nothing, and
  // "abc" (odd length) and "zz" (not hex) are dropped. The NUL ends the first manifest, and
  // reading goes on into the second, whose last record has no newline.
  store::parseInspectionManifest(std::string("junk ZOLV-ARTIFACT-1\n") + "B\t" + a + "\nB\t" + a + "\nB\tabc\nB\tzz" +
                                     "\nJ\t" + b + "\nR\t" + a + "\nI\t" + b + "\nA\tapi1\nL\twarning\nX\t2\n" +
                                     "P\t" + a + "\th1\nP\t" + b + "\nP\t" + b + "\t\nnot a record\nQ\tignored" +
                                     std::string(1, '\0') + "ZOLV-ARTIFACT-1\nB\t" + b + "\nA\tapi2\nP\t" + a + "\th2",
                                 record, filters);
  EXPECT_TRUE(record.hasManifest);
  EXPECT_EQ(record.dependencies, (std::vector<std::string>{canonical("/src/a.zv"), canonical("/src/b.zv")}));
  EXPECT_EQ(record.jitDependencies, std::vector<std::string>{canonical("/src/b.zv")});
  EXPECT_EQ(record.jitRequiredDependencies, std::vector<std::string>{canonical("/src/a.zv")});
  EXPECT_EQ(record.jitInitDependencies, std::vector<std::string>{canonical("/src/b.zv")});
  // The second manifest's A record replaces api1. Single values take the last one read, while the
  // path lists collect from both manifests.
  EXPECT_EQ(record.apiHash, "api2");
  EXPECT_EQ(record.logLevel, "warning");
  // The two P records for b, one without a hash and one with an empty hash, leave no entry. The
  // size is checked before the lookup below, because operator[] would insert a missing key and
  // change the count.
  EXPECT_EQ(record.dependencyApiHashes.size(), 1u);
  EXPECT_EQ(record.dependencyApiHashes[canonical("/src/a.zv")], "h2");
}

// S: the source's write time and size, both whole decimal numbers; N: a
// class-path dependency and its folder, both paths that decode.
TEST(ObjectArtifactStore, SourceFactsAndClassPathRecords) {
  const std::string a = hexOf("/src/a.zv"), root = hexOf("/src");
  // The time may be negative but the size may not, and a size of 0 is valid. An empty second field
  // ("12" and a tab) and trailing characters ("3x") reject the record as a whole.
  const struct {
    std::string line;
    bool known;
  } sourceCases[] = {{"S\t-5\t12", true}, {"S\t134431737770025315\t0", true}, {"S\t12", false},
                     {"S\t12\t", false},   {"S\tx\t3", false},                 {"S\t1\t3x", false},
                     {"S\t1\t-3", false}};
  for (const auto &c : sourceCases) {
    // A fresh record and fresh filters for each case keep facts accepted from one line from
    // showing up in the next.
    store::InspectionData record;
    store::ManifestFilters filters;
    store::parseInspectionManifest("ZOLV-ARTIFACT-1\n" + c.line + "\n", record, filters);
    EXPECT_EQ(record.sourceFactsKnown, c.known) << c.line;
  }
  store::InspectionData record;
  store::ManifestFilters filters;
  // Of the three N records only the first counts: the second has no folder field and the third has
  // one that is not hex. Neither leaves a half-filled pair.
  store::parseInspectionManifest("ZOLV-ARTIFACT-1\nS\t-5\t12\nN\t" + a + "\t" + root + "\nN\t" + a + "\nN\t" + a +
                                     "\tzz\n",
                                 record, filters);
  EXPECT_EQ(record.sourceWriteTime, -5);
  EXPECT_EQ(record.sourceSize, 12u);
  EXPECT_EQ(record.classPathDependencies,
            (std::vector<std::pair<std::string, std::string>>{{canonical("/src/a.zv"), canonical("/src")}}));
}

// H: the source's content hash, exactly 16 lower-case hex digits.
TEST(ObjectArtifactStore, SourceContentHashRecord) {
  // An empty expected hash means that the record is refused. The refused lines are upper case, 15
  // digits, 17 digits, a final "g" and a leading space, so nothing is trimmed, folded or cut to
  // length.
  const struct {
    std::string line;
    std::string hash;
  } cases[] = {{"H\t0123456789abcdef", "0123456789abcdef"}, {"H\t0123456789ABCDEF", ""},
               {"H\t0123456789abcde", ""},                  {"H\t0123456789abcdef0", ""},
               {"H\t0123456789abcdeg", ""},                 {"H\t 123456789abcdef", ""}};
  for (const auto &c : cases) {
    store::InspectionData record;
    store::ManifestFilters filters;
    store::parseInspectionManifest("ZOLV-ARTIFACT-1\n" + c.line + "\n", record, filters);
    EXPECT_EQ(record.sourceContentHash, c.hash) << c.line;
  }
}

TEST(ObjectArtifactStore, RuntimeManifestVersionAndFirstManifestOnly) {
  struct Case {
    std::string text;
    bool version2;
  };
  // The X value must be exactly "2": "20" and " 2" do not count, and a later X record with 3 takes
  // the version back. A marker without records, or records without a marker, give no version 2
  // either.
  const Case cases[] = {
      {"ZOLV-ARTIFACT-1\nX\t2\n", true},   {"ZOLV-ARTIFACT-1\nX\t20\n", false}, {"ZOLV-ARTIFACT-1\nX\t 2\n", false},
      {"ZOLV-ARTIFACT-1\nG\tf\n", false},  {"ZOLV-ARTIFACT-1\nX\t2\nX\t3\n", false},
      {"ZOLV-ARTIFACT-1", false},          {"X\t2\n", false},
  };
  for (const Case &c : cases) EXPECT_EQ(store::parseRuntimeManifest(c.text).isVersion2, c.version2) << c.text;
  const std::string a = hexOf("/src/a.zv"), b = hexOf("/src/b.zv"), c = hexOf("/src/c.zv");
  const auto record = store::parseRuntimeManifest("ZOLV-ARTIFACT-1\nX\t2\nE\t" + a + "\nR\t" + b + "\nI\t" + a +
                                                  "\nJ\t" + c + "\nG\tg1\nG\tg2\nG\tg1\nE\t0" + std::string(1, '\0') +
                                                  "ZOLV-ARTIFACT-1\nG\tlater\nE\t" + c);
  EXPECT_EQ(record.requiredObjects,
            (std::unordered_set<std::string>{canonical("/src/a.zv"), canonical("/src/b.zv")}));
  // The repeated g1 is kept once, and the functions stay in the order of their first appearance.
  EXPECT_EQ(record.registrationFunctions, (std::vector<std::string>{"g1", "g2"}));
}

TEST(ObjectArtifactStore, HexPathsDecodeOrAreDropped) {
  EXPECT_EQ(store::decodeHexPath(hexOf("/src/a.zv")), canonical("/src/a.zv"));
  // Upper-case digits are accepted in paths, although the H record refuses them in a content hash.
  EXPECT_EQ(store::decodeHexPath("2F7372632F612E7A76"), canonical("/src/a.zv"));
  // Empty text, an odd digit count, a non-hex letter and a space all give the empty string, so an
  // empty result has to be read as "no path".
  for (const char *bad : {"", "2f7", "2f7g", "2f 7", "zz"}) EXPECT_EQ(store::decodeHexPath(bad), "") << bad;
}

// Marker symbols, COMDAT-any and weak definitions in ELF and COFF objects.
TEST(ObjectArtifactStore, InspectionReadsSectionsAndMarkerSymbols) {
  ScratchDirectory scratch("inspect");
  const std::string a = hexOf("/src/a.zv"), b = hexOf("/src/b.zv");
  // A "__from__" tail is cut off the path or hash before it, and the "zz" path and the depapi
  // symbol without a hash must be dropped. @use refers to @__zolv_m_Missing because an external
  // that nothing uses would get no entry in the symbol table.
  const std::string ir =
      "$__zolv_m_Shared = comdat any\n"
      "@__zolv_dep__" + a + "__from__x = constant i8 0\n"
      "@__zolv_dep__" + b + " = constant i8 0\n"
      "@__zolv_jitrequired__" + b + " = constant i8 0\n"
      "@__zolv_api__unit__hash__abc123 = constant i8 0\n"
      "@__zolv_depapi__" + a + "__hash__h9__from__y = constant i8 0\n"
      "@__zolv_depapi__" + b + " = constant i8 0\n"
      "@__zolv_logmin__info = constant i8 0\n"
      "@__zolv_dep__zz = constant i8 0\n"
      "@__zolv_m_Strong = global i32 1\n"
      "@__zolv_m_Weak = weak_odr global i32 1\n"
      "@__zolv_m_Shared = global i32 1, comdat\n"
      "@__zolv_m_Missing = external global i32\n"
      "@other = global i32 2\n"
      "@use = global i32* @__zolv_m_Missing\n"
      "define void @__zolv_register_types_unit() {\n  ret void\n}\n";
  // LLVM rejects the text unless the array length matches the string exactly: 16 bytes for the
  // marker and its newline, 2 for "B" and the tab, the hex path, a newline and a NUL. For the
  // 9-character /src/a.zv that is 16 + 2 + 18 + 1 + 1 = 38.
  const std::string manifestIr = "@__zolv_artifact_unit = weak_odr hidden constant [" +
                                 std::to_string(16 + 2 + a.size() + 1 + 1) + " x i8] c\"ZOLV-ARTIFACT-1\\0AB\\09" + a +
                                 "\\0A\\00\", section \".zolv.artifact\"\n";
  // COMDAT-any makes a definition duplicable only in COFF.
  struct Case {
    const char *name;
    const char *triple;
    std::vector<std::string> duplicable;
  };
  const Case cases[] = {
      {"unit-elf", "x86_64-pc-linux-gnu", {"__zolv_m_Weak"}},
      {"unit-coff", "x86_64-pc-windows-msvc", {"__zolv_m_Weak", "__zolv_m_Shared"}},
  };
  for (const Case &c : cases) {
    const std::string object = compileObject(scratch, c.name, manifestIr + ir, c.triple);
    const auto nm = runTool("llvm-nm-22 " + object);
    // Stops here if llc produced no usable object, since compileObject only records a failure and
    // still returns the path.
    ASSERT_NE(nm.output.find("__zolv_register_types_unit"), std::string::npos) << nm.output;
    const auto record = store::inspect(object);
    ASSERT_TRUE(record) << c.triple;
    EXPECT_TRUE(record->isObjectFile);
    EXPECT_TRUE(record->hasManifest);
    // a from the manifest first; the symbol of a is not listed again.
    EXPECT_EQ(record->dependencies, (std::vector<std::string>{canonical("/src/a.zv"), canonical("/src/b.zv")}))
        << c.triple;
    EXPECT_EQ(record->jitRequiredDependencies, std::vector<std::string>{canonical("/src/b.zv")});
    EXPECT_EQ(record->apiHash, "abc123");
    EXPECT_EQ(record->logLevel, "info");
    EXPECT_EQ(record->dependencyApiHashes.size(), 1u);
    EXPECT_EQ(record->dependencyApiHashes.at(canonical("/src/a.zv")), "h9");
    EXPECT_EQ(record->registrationFunctions, std::vector<std::string>{"__zolv_register_types_unit"});
    // Copied and sorted, so that the check does not depend on the order of symbols in either
    // object format.
    auto defined = record->definedSymbols;
    std::sort(defined.begin(), defined.end());
    // @other and @use are defined too, but lack the "__zolv_m_" prefix and are not listed. The
    // registration function appears only in its own list.
    EXPECT_EQ(defined, (std::vector<std::string>{"__zolv_m_Shared", "__zolv_m_Strong", "__zolv_m_Weak"})) << c.triple;
    auto duplicable = record->duplicableSymbols;
    auto expected = c.duplicable;
    std::sort(duplicable.begin(), duplicable.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(duplicable, expected) << c.triple;
    EXPECT_EQ(record->undefinedSymbols, std::vector<std::string>{"__zolv_m_Missing"});
    // The section-only inspection reads no symbols.
    const auto sections = store::inspectSections(object);
    ASSERT_TRUE(sections);
    // b is named only by marker symbols, so only the manifest's a is found here.
    EXPECT_EQ(sections->dependencies, std::vector<std::string>{canonical("/src/a.zv")});
    EXPECT_TRUE(sections->definedSymbols.empty());
  }
}

// Sections added by llvm-objcopy: two manifests in one section, a second
// artifact section with version 2, metadata in two ".zolv.meta$" parts.
TEST(ObjectArtifactStore, AddedSectionsFeedTheInspections) {
  ScratchDirectory scratch("sections");
  const std::string base = compileObject(scratch, "base", "define void @f() {\n  ret void\n}\n", "x86_64-pc-linux-gnu");
  const std::string a = hexOf("/src/a.zv"), b = hexOf("/src/b.zv");
  // Two manifests with a NUL between them in one section. The inspection must reach b in the
  // second one, while neither states version 2.
  writeFile(scratch / "first.bin", "ZOLV-ARTIFACT-1\nB\t" + a + "\nG\tfirst\n" + std::string(1, '\0') +
                                       "ZOLV-ARTIFACT-1\nB\t" + b + "\n");
  writeFile(scratch / "second.bin", "ZOLV-ARTIFACT-1\nX\t2\nG\tsecond\nR\t" + b + "\n");
  writeFile(scratch / "meta1.bin", "ZOLV_META_V2\tpart one|");
  writeFile(scratch / "meta2.bin", "part two");
  const std::string object = (scratch / "added.o").string();
  // The .zolv.metadata section is a decoy: its name begins with .zolv.meta, but its text must not
  // be joined to that section's parts.
  const auto copy = runTool("llvm-objcopy-22 --add-section=.zolv.artifact=" + (scratch / "first.bin").string() +
                            " --add-section=.zolv.artifact$b=" + (scratch / "second.bin").string() +
                            " --add-section=.zolv.meta$a=" + (scratch / "meta1.bin").string() +
                            " --add-section=.zolv.meta$b=" + (scratch / "meta2.bin").string() +
                            " --add-section=.zolv.metadata=" + (scratch / "meta2.bin").string() + " " + base + " " +
                            object);
  ASSERT_EQ(copy.exitCode, 0) << copy.output;
  const auto sections = store::inspectSections(object);
  ASSERT_TRUE(sections);
  EXPECT_EQ(sections->dependencies, (std::vector<std::string>{canonical("/src/a.zv"), canonical("/src/b.zv")}));
  // The parts are joined in order with nothing between them. "part two" appears once, so the
  // decoy's copy was left out.
  EXPECT_EQ(store::sectionText(object, ".zolv.meta"), "ZOLV_META_V2\tpart one|part two");
  const auto runtime = store::runtimeManifest(object);
  ASSERT_TRUE(runtime);
  EXPECT_TRUE(runtime->isVersion2);
  // The function "first" comes from a manifest without version 2 and is not merged in. The result
  // is taken from the version 2 manifest alone.
  EXPECT_EQ(runtime->registrationFunctions, std::vector<std::string>{"second"});
  EXPECT_EQ(runtime->requiredObjects, std::unordered_set<std::string>{canonical("/src/b.zv")});
}

TEST(ObjectArtifactStore, MissingEmptyAndForeignFiles) {
  ScratchDirectory scratch("files");
  const std::string missing = (scratch / "missing.o").string();
  // A missing file and an empty path give no record at all, which differs from the empty and
  // foreign files below: those exist and give a record with isObjectFile false.
  EXPECT_FALSE(store::inspect(missing));
  EXPECT_FALSE(store::inspectSections(missing));
  EXPECT_FALSE(store::runtimeManifest(missing));
  EXPECT_EQ(store::sectionText(missing, ".zolv.meta"), "");
  EXPECT_FALSE(store::isLoadableObject(missing));
  EXPECT_FALSE(store::objectBytes(""));
  EXPECT_FALSE(store::createJitObjectBuffer(""));
  EXPECT_FALSE(store::inspect(""));

  const std::string empty = (scratch / "empty.o").string();
  writeFile(empty, "");
  const auto sections = store::inspectSections(empty);
  ASSERT_TRUE(sections);
  EXPECT_FALSE(sections->isObjectFile);
  EXPECT_EQ(sections->objectSize, 0u);
  EXPECT_FALSE(store::isLoadableObject(empty));
  // An empty file can be inspected but gives no buffer for the JIT.
  EXPECT_FALSE(store::createJitObjectBuffer(empty));

  const std::string text = (scratch / "text.o").string();
  writeFile(text, "not an object");
  const auto full = store::inspect(text);
  ASSERT_TRUE(full);
  EXPECT_FALSE(full->isObjectFile);
  EXPECT_EQ(full->objectSize, 13u);
}

TEST(ObjectArtifactStore, BytesAreReadOnceUntilInvalidatedOrCleared) {
  ScratchDirectory scratch("bytes");
  const std::string path = (scratch / "unit.o").string();
  // Missing at the first call, present at the second.
  EXPECT_FALSE(store::objectBytes(path));
  writeFile(path, "version one");
  // The store is not invalidated here. Telling the SourceManager of the write is enough for the
  // next call to find the file that was missing before.
  SourceManager::instance().noteFileWritten(path, true, true, false); // as a publication does
  const auto first = store::objectBytes(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getBuffer(), "version one");
  // Another spelling of the same file shares the read.
  EXPECT_EQ(store::objectBytes((scratch.path() / "." / "unit.o").string()), first);
  const store::ObjectByteView view = store::objectByteView(path);
  // The view shares the cached buffer instead of copying it, and its owner is what keeps the bytes
  // alive.
  EXPECT_EQ(view.owner.get(), static_cast<const void *>(first.get()));
  EXPECT_EQ(view.bytes, "version one");
  EXPECT_FALSE(store::objectByteView((scratch / "missing.o").string()).owner);
  const auto jitBuffer = store::createJitObjectBuffer(path);
  ASSERT_TRUE(jitBuffer);
  EXPECT_EQ(jitBuffer->getBufferIdentifier(), path);

  // Both texts are 11 bytes long, so the file's size could not reveal the change. The new bytes
  // appear only after invalidate().
  writeFile(path, "version two");
  EXPECT_EQ(store::objectBytes(path)->getBuffer(), "version one") << "no invalidation: the old bytes";
  store::invalidate(path);
  EXPECT_EQ(store::objectBytes(path)->getBuffer(), "version two");
  EXPECT_EQ(jitBuffer->getBuffer(), "version one") << "handed-out buffers keep their bytes";

  // Held across clear() to show that dropping the store's entries does not free or alter a buffer
  // that a caller still holds.
  const auto beforeClear = store::objectBytes(path);
  store::clear();
  writeFile(path, "version three");
  // This write is not announced with noteFileWritten, so the SourceManager's own entry for the
  // path is dropped as well before the store reads again.
  SourceManager::instance().invalidateEntry(path);
  EXPECT_EQ(store::objectBytes(path)->getBuffer(), "version three");
  EXPECT_EQ(beforeClear->getBuffer(), "version two");

  // Invalidating a path the store has never read is allowed and does not make the file appear to
  // exist.
  store::invalidate((scratch / "never-seen.o").string());
  EXPECT_FALSE(store::objectBytes((scratch / "never-seen.o").string()));
}

// The read goes to the file's end whatever size the file states: the
// kernel's own files state none.
TEST(ObjectArtifactStore, BytesAreReadToTheEndOfTheFile) {
  const auto bytes = store::objectBytes("/proc/self/status");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->getBuffer().starts_with("Name:")) << bytes->getBuffer().str();
  // The leading newline keeps "PPid:" and "TracerPid:" from matching. Finding this line shows that
  // reading went on past the first line.
  EXPECT_NE(bytes->getBuffer().find("\nPid:"), llvm::StringRef::npos) << bytes->getBuffer().str();
}

} // namespace
} // namespace zolv::compiler
