// The artifact manifest: its text for the pipeline's lists, the symbol that
// carries it (against python3's FNV-1a), and what the readers make of it.
#include "compiler/jit/ArtifactManifest.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/base/LogCompileOptions.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"

#include <algorithm>
#include <unordered_set>

namespace zolv::compiler {
namespace {

// The texts as shell words for a python oracle: each "-" and its bytes in hex.
std::string hexArguments(const std::vector<std::string> &texts) {
  static const char digits[] = "0123456789abcdef";
  std::string arguments;
  for (const std::string &text : texts) {
    // The dash keeps an empty text visible as a word of its own, so the oracle still prints a line
    // for it. The text a becomes -61, and hex digits need no shell quoting.
    arguments += " -";
    // The bytes must be unsigned: where char is signed, 0xc3 would be negative and index outside
    // the digit table. As unsigned it gives c and then 3.
    for (const unsigned char c : text) {
      arguments += digits[c >> 4];
      arguments += digits[c & 15];
    }
  }
  return arguments;
}

TEST(ArtifactManifest, SymbolSuffixIsFnv1aOfTheKey) {
  const std::vector<std::string> keys = {"", "/a.zv", "/home/u/p/main.zv", "/caf\xc3\xa9/\xe6\x97\xa5.zv",
                                         std::string(300, 'x')};
  // One python run hashes every key (given in hex after a "-"), one line each.
  const std::string arguments = hexArguments(keys);
  // Python integers do not overflow, so the script masks each product to 64 bits to match unsigned
  // arithmetic in C++. An empty key runs no round and prints the start value.
  const auto oracle = jit_test::runTool(
      std::string("'") + ZOLV_TEST_PYTHON +
      "' -c 'import sys\nfor key in sys.argv[1:]:\n h=0x14650fb0739d0383\n"
      " for b in bytes.fromhex(key.strip(\"-\")):\n  h=((h^b)*0x100000001b3)&0xffffffffffffffff\n"
      " print(\"%016x\"%h)'" +
      arguments);
  ASSERT_EQ(oracle.exitCode, 0) << oracle.output;
  // The suffixes are joined in key order, one per line, to equal the whole output. This also
  // checks that each is padded to 16 lower-case hex digits.
  std::string expected;
  for (const std::string &key : keys) expected += artifactSymbolSuffix(key) + "\n";
  EXPECT_EQ(expected, oracle.output);
}

// The content hash against a python model of it: the length, then the
// little-endian words (the last one filled up with zeros), then a final
// scramble. Texts that differ in one byte, in length alone or only past the
// last full word each get their own hash.
TEST(ArtifactManifest, ContentHashOfTexts) {
  // The one and two zero bytes fill up to the same word, so only the length separates them. The
  // text print(1) is exactly eight bytes, and its variants with line ends spill into a second
  // word. 20001 bytes make 2500 full words and one byte more.
  const std::vector<std::string> texts = {"",           std::string(1, '\0'), std::string(2, '\0'), "a",
                                          "print(1)",   "print(1)\n",         "print(2)\n",
                                          "print(1)\r\n", std::string(20001, 'x'),
                                          "class Main:\n    def run() as Int:\n        return 1\n"};
  const std::string arguments = hexArguments(texts);
  // The shifts by 29 and 35 add up to 64, so together they rotate the word left by 29 bits. The
  // masks keep every step within 64 bits.
  const auto oracle = jit_test::runTool(
      std::string("'") + ZOLV_TEST_PYTHON +
      "' -c 'import sys\nM=(1<<64)-1\nA=0x9e3779b97f4a7c15\nB=0xc2b2ae3d27d4eb4f\n"
      "for arg in sys.argv[1:]:\n t=bytes.fromhex(arg[1:])\n h=0x14650fb0739d0383^((len(t)*A)&M)\n"
      " for i in range(0,len(t),8):\n  x=h^((int.from_bytes(t[i:i+8],\"little\")*B)&M)\n"
      "  h=((((x<<29)|(x>>35))&M)*A)&M\n"
      " h^=h>>32\n h=(h*B)&M\n h^=h>>29\n print(\"%016x\"%h)'" +
      arguments);
  ASSERT_EQ(oracle.exitCode, 0) << oracle.output;
  std::string computed;
  // Matching the model does not show that the texts differ in their hashes, so the set is compared
  // with the number of texts.
  std::unordered_set<std::string> distinct;
  for (const std::string &text : texts) {
    computed += sourceContentHash(text) + "\n";
    distinct.insert(sourceContentHash(text));
  }
  EXPECT_EQ(computed, oracle.output);
  EXPECT_EQ(distinct.size(), texts.size());
}

TEST(ArtifactManifest, RegistrationFunctionsAreDefinitionsOnly) {
  // Only a define line with an opening parenthesis after the name counts, whatever its linkage or
  // parameters. The declaration, the call inside other and the name without a parenthesis are
  // passed over, the second definition of a adds nothing, and the last line is found without a
  // line end.
  const std::string ir = "declare void @__zolv_register_types_declared()\n"
                         "define void @__zolv_register_types_a() {\n  ret void\n}\n"
                         "define internal void @__zolv_register_types_b(i8* %x) {\n  ret void\n}\n"
                         "define void @__zolv_register_types_a() {\n  ret void\n}\n"
                         "define void @other() {\n  call void @__zolv_register_types_c()\n  ret void\n}\n"
                         "define void @__zolv_register_types_noparen\n"
                         "define void @__zolv_register_types_last()";
  EXPECT_EQ(collectRegistrationFunctionNames(ir),
            (std::vector<std::string>{"__zolv_register_types_a", "__zolv_register_types_b",
                                      "__zolv_register_types_last"}));
}

TEST(ArtifactManifest, WrittenTextReadsBack) {
  jit_test::ScratchDirectory scratch("manifest");
  const std::string unit = (scratch / "main.zv").string();
  const std::string a = (scratch / "a.zv").string();
  const std::string b = (scratch / "caf\xc3\xa9.zv").string();
  // Another spelling of the path of a. It must fall together with a once both are made canonical.
  const std::string aOtherSpelling = (scratch.path() / "." / "sub" / ".." / "a.zv").string();
  const auto key = [](const std::string &path) { return SourceManager::instance().canonicalPath(path); };
  // The level is process-wide, so it is put back right after the manifest is written and before
  // any check runs.
  const auto previous = LogCompileOptions::minimumLevel.load();
  LogCompileOptions::minimumLevel = 3;
  // Of the five compile dependencies only a and b stay: the second spelling of a, the unit itself
  // and the empty path are dropped. The unit is dropped from the last list too, leaving b in the E
  // record. The JIT list keeps its order, b before a.
  const ArtifactManifest manifest = writeArtifactManifestText(
      "define void @__zolv_register_types_main() {\n  ret void\n}\n", unit, {a, aOtherSpelling, unit, b, ""},
      {b, a}, {a}, {}, {unit, b}, true);
  LogCompileOptions::minimumLevel = previous;

  EXPECT_EQ(manifest.symbolName, "__zolv_artifact_" + artifactSymbolSuffix(key(unit)));
  const std::string hexA = hexEncodeCanonicalPath(a), hexB = hexEncodeCanonicalPath(b);
  // No sources exist: no A and no P records.
  EXPECT_EQ(manifest.text, "ZOLV-ARTIFACT-1\nX\t2\nB\t" + hexA + "\nB\t" + hexB + "\nJ\t" + hexB + "\nJ\t" + hexA +
                               "\nR\t" + hexA + "\nE\t" + hexB +
                               "\nG\t__zolv_register_types_main\nL\tWARNING\n");

  ObjectArtifactStore::InspectionData record;
  ObjectArtifactStore::ManifestFilters filters;
  ObjectArtifactStore::parseInspectionManifest(manifest.text, record, filters);
  // The inspection reader returns canonical paths in the order of the records, while the runtime
  // reader collects its paths into a set, where order does not matter.
  EXPECT_EQ(record.dependencies, (std::vector<std::string>{key(a), key(b)}));
  EXPECT_EQ(record.jitDependencies, (std::vector<std::string>{key(b), key(a)}));
  EXPECT_EQ(record.logLevel, "WARNING");
  const auto runtime = ObjectArtifactStore::parseRuntimeManifest(manifest.text);
  EXPECT_TRUE(runtime.isVersion2);
  EXPECT_EQ(runtime.requiredObjects, (std::unordered_set<std::string>{key(a), key(b)}));
  EXPECT_EQ(runtime.registrationFunctions, std::vector<std::string>{"__zolv_register_types_main"});
}

TEST(ArtifactManifest, ApiHashesOfExistingSources) {
  jit_test::ScratchDirectory scratch("hashes");
  const std::string unit = (scratch / "main.zv").string();
  const std::string dependency = (scratch / "dep.zv").string();
  jit_test::writeFile(unit, "class Main:\n    def run() as Int:\n        return 1\n");
  jit_test::writeFile(dependency, "class Dep:\n    def size() as Int:\n        return 2\n");
  const std::string unitHash = cachedSourceApiHash(unit);
  const std::string dependencyHash = cachedSourceApiHash(dependency);
  // Both hashes must exist before they are used, since the expected text below is built from them.
  ASSERT_FALSE(unitHash.empty());
  ASSERT_FALSE(dependencyHash.empty());
  std::int64_t unitTime = 0;
  // The time is asked of SourceManager so that it is in the same form as the number in the S
  // record.
  ASSERT_TRUE(SourceManager::instance().lastWriteTimeOf(unit, unitTime));
  const ArtifactManifest manifest = writeArtifactManifestText("", unit, {dependency}, {}, {}, {}, {}, false);
  // Now that the sources exist, the unit has its hash in A, the dependency has its path and hash
  // in P, and S holds the write time and size of the unit. With the last argument false, L says
  // neutral where the test above got the level name. Empty IR gives no G record.
  EXPECT_EQ(manifest.text, "ZOLV-ARTIFACT-1\nX\t2\nB\t" + hexEncodeCanonicalPath(dependency) + "\nA\t" + unitHash +
                               "\nP\t" + hexEncodeCanonicalPath(dependency) + "\t" + dependencyHash + "\nS\t" +
                               std::to_string(unitTime) + "\t" +
                               std::to_string(std::filesystem::file_size(unit)) +
                               "\nH\tb46f38309006e04e\nL\tneutral\n");
  // Without a unit path there is no manifest at all, even though a dependency is given.
  EXPECT_EQ(writeArtifactManifestText("", "", {dependency}, {}, {}, {}, {}, false).text, "");
}

TEST(ArtifactManifest, LevelNames) {
  const auto previous = LogCompileOptions::minimumLevel.load();
  // Names exist for 0 to 6. The values just outside, -1 and 7, both give dynamic.
  const std::pair<int, const char *> cases[] = {{0, "TRACE"}, {1, "DEBUG"},  {2, "INFO"}, {3, "WARNING"},
                                                {4, "ERROR"}, {5, "FATAL"},  {6, "OFF"},  {-1, "dynamic"},
                                                {7, "dynamic"}};
  for (const auto &[level, name] : cases) {
    LogCompileOptions::minimumLevel = level;
    EXPECT_EQ(currentLogLevelName(), name) << level;
  }
  // The checks in the loop do not end the test when they fail, so this line is reached and later
  // tests see the earlier level.
  LogCompileOptions::minimumLevel = previous;
}

} // namespace
} // namespace zolv::compiler
