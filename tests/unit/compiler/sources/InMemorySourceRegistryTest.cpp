/*
 * Checks the registry that serves source texts from memory by path, from plain registration and
 * removal through thread-scoped texts to publishing generated sources on disk. The registry, the
 * directory index, the source manager and the text generation are shared by the whole process, so
 * the tests use paths of their own, mostly below a scratch directory, and remove texts they leave
 * registered. A scoped text is visible only to a thread that is inside a generated-source scope at
 * the time of the lookup. Publishing takes the disk route outside such a scope and the memory-only
 * route inside one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourceMessages.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::ScratchDirectory;
using testing::writeFile;

// Enters the calling thread's generated-source scope for its lifetime.
class GeneratedSourceScope {
public:
  // The depth is a counter and not a flag, so scopes can nest and the outer one stays active when
  // an inner one ends.
  GeneratedSourceScope() { ++generatedSourceScopeDepth(); }
  // Runs as well when a failed ASSERT returns early from a test, so later tests on this thread
  // don't start inside a scope.
  ~GeneratedSourceScope() { --generatedSourceScopeDepth(); }
};

// Runs fn on a new thread, inside a generated-source scope when scoped.
template <typename Fn>
void onOtherThread(bool scoped, Fn fn) {
  // The scope is built inside the new thread because the depth belongs to the thread that enters
  // it. Capturing fn by reference works since join waits for the thread to end, which also makes
  // the results fn wrote visible to the caller.
  std::thread([scoped, &fn] {
    if (scoped) {
      GeneratedSourceScope scope;
      fn();
    } else {
      fn();
    }
  }).join();
}

// A path without a text counts as false, so a caller can't tell it from a differing text.
bool foundWithText(const std::string &path, const std::string &text) {
  const auto contents = findInMemorySource(path);
  return contents && contents->text == text;
}

TEST(InMemorySourceRegistryTest, AnyFormOfThePathFindsTheText) {
  ScratchDirectory scratch;
  char buffer[4096];
  ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
  // A relative name resolves against the working directory and not the scratch directory, so the
  // process id keeps parallel runs apart.
  const std::string relative = "registry-" + std::to_string(::getpid()) + ".zv";
  registerInMemorySourceText(relative, "text");
  EXPECT_TRUE(foundWithText(std::string(buffer) + "/" + relative, "text"));
  // A doubled separator and a "." segment must lead to the same entry as the plain absolute path.
  EXPECT_TRUE(foundWithText(std::string(buffer) + "//./" + relative, "text"));
  std::string upper = relative;
  upper[0] = 'R';
  // Lookup respects case: "Registry-..." is not "registry-...".
  EXPECT_EQ(findInMemorySource(upper), nullptr);
  removeInMemorySource(relative);
  EXPECT_EQ(findInMemorySource(relative), nullptr);
}

TEST(InMemorySourceRegistryTest, ReplacementLeavesEarlierReadersTheirText) {
  ScratchDirectory scratch;
  const std::string path = (scratch / "doc.zv").native();
  registerInMemorySourceText(path, "first");
  const auto first = findInMemorySource(path);
  registerInMemorySourceText(path, "second");
  // The contents obtained before the replacement stay readable and keep the old text; a
  // registration installs new contents and doesn't alter those a reader holds.
  EXPECT_EQ(first->text, "first");
  std::string copy = "untouched";
  ASSERT_TRUE(readInMemorySource(path, copy));
  EXPECT_EQ(copy, "second");
  removeInMemorySource(path);
  // Reset so that the failed read below can be seen to leave the output string alone.
  copy = "untouched";
  EXPECT_FALSE(readInMemorySource(path, copy));
  EXPECT_EQ(copy, "untouched");
}

// The text generation moves exactly when a path may read differently from
// what it read before; the steps run in order on one path.
TEST(InMemorySourceRegistryTest, TextGenerationMovesWhenATextCanReadDifferently) {
  ScratchDirectory scratch;
  const std::string path = (scratch / "generation.zv").native();
  const std::string other = (scratch / "untouched.zv").native();
  struct Step {
    const char *what;
    std::function<void()> apply;
    bool moves;
  };
  // The order matters: the second step needs the text of the first, and the unregistered path has
  // to be removed while it has no text. The last step shows that dropping a cached file text moves
  // the generation even though no text is registered for the path by then.
  const std::vector<Step> steps = {
      {"first text", [&] { registerInMemorySourceText(path, "def f():\n    return 1\n"); }, true},
      {"the same text again", [&] { registerInMemorySourceText(path, "def f():\n    return 1\n"); }, false},
      {"an edited text", [&] { registerInMemorySourceText(path, "def f():\n    return 2\n"); }, true},
      {"the text removed", [&] { removeInMemorySource(path); }, true},
      {"a path never registered removed", [&] { removeInMemorySource(other); }, false},
      {"a text found by a predicate removed", [&] {
         registerInMemorySourceText(path, "x");
         // Taken after the registration, which moves the generation by itself. Without this inner
         // check the outer loop would pass even if the predicate removal moved nothing.
         const std::uint64_t before = sourceTextGeneration();
         removeInMemorySourcesIf([&](const std::string &key, const InMemorySource &) { return key == path; });
         EXPECT_NE(sourceTextGeneration(), before);
       }, true},
      {"no text matching a predicate", [&] {
         removeInMemorySourcesIf([](const std::string &, const InMemorySource &) { return false; });
       }, false},
      {"a file's cached text dropped", [&] { SourceManager::instance().invalidateEntry(path); }, true},
  };
  for (const Step &step : steps) {
    const std::uint64_t before = sourceTextGeneration();
    step.apply();
    EXPECT_EQ(sourceTextGeneration() != before, step.moves) << step.what;
  }
}

TEST(InMemorySourceRegistryTest, EmptyPathsAreIgnored) {
  registerInMemorySourceText("", "x");
  EXPECT_EQ(findInMemorySource(""), nullptr);
  removeInMemorySource("");
  std::string text;
  EXPECT_FALSE(readInMemorySource("", text));
}

TEST(InMemorySourceRegistryTest, ThreadScopedTextsAreSeenOnlyInsideScopes) {
  ScratchDirectory scratch;
  const std::string path = (scratch / "Box__T_Int.zv").native();
  // Outside a scope the call is refused with false and stores nothing.
  EXPECT_FALSE(registerScopedInMemorySource(path, "outside"));
  EXPECT_EQ(findInMemorySource(path), nullptr);
  {
    GeneratedSourceScope scope;
    EXPECT_TRUE(isGeneratedSourceScopeActive());
    EXPECT_TRUE(registerScopedInMemorySource(path, "scoped"));
    EXPECT_TRUE(foundWithText(path, "scoped"));
    const auto record = findInMemorySourceRecord(path);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->threadScoped);
    EXPECT_FALSE(record->publishedToDisk);
  }
  EXPECT_EQ(findInMemorySource(path), nullptr);  // not even for the thread that registered it
  // Both flags start with the opposite of the expected result, so a lambda that never ran would
  // fail the test.
  bool seenInScope = false;
  bool seenOutside = true;
  // Another thread sees the text as soon as it is in a scope: what counts is being in a scope, not
  // having registered the text.
  onOtherThread(true, [&] { seenInScope = foundWithText(path, "scoped"); });
  onOtherThread(false, [&] { seenOutside = findInMemorySource(path) != nullptr; });
  EXPECT_TRUE(seenInScope);
  EXPECT_FALSE(seenOutside);

  registerInMemorySourceText(path, "persistent");  // persistent over thread-scoped
  EXPECT_TRUE(foundWithText(path, "persistent"));
  {
    GeneratedSourceScope scope;
    registerScopedInMemorySource(path, "hidden");  // thread-scoped over persistent
  }
  // The scoped text took the place of the persistent one, so outside the scope neither is found
  // and "persistent" doesn't come back.
  EXPECT_EQ(findInMemorySource(path), nullptr);
  removeInMemorySource(path);
}

TEST(InMemorySourceRegistryTest, RegistrationTellsTheDirectoryIndexAndDropsMetadata) {
  ScratchDirectory scratch;
  const fs::path document = scratch / "Unsaved.zv";
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();
  SourceManager &manager = SourceManager::instance();
  // Asking before the registration matters: the index has already answered "absent" for this name,
  // so the later "present" shows that it was told of the change.
  EXPECT_EQ(index.contains(document), SourceDirectoryIndex::kAbsent);

  int runs = 0;
  const auto factory = [&runs] {
    ++runs;
    return SourceDeclarationMetadata{};
  };
  manager.declarationMetadata(document.native(), factory);
  registerInMemorySourceText(document.native(), "class Unsaved:\n");
  EXPECT_EQ(index.contains(document), SourceDirectoryIndex::kPresent);
  manager.declarationMetadata(document.native(), factory);
  // Two calls and two runs: the registration between them dropped the metadata of the first call,
  // which would otherwise have been reused.
  EXPECT_EQ(runs, 2);

  removeInMemorySource(document.native());
  EXPECT_EQ(index.contains(document), SourceDirectoryIndex::kAbsent);  // from the listing again
}

TEST(InMemorySourceRegistryTest, PublishWritesTheFileAndServesItFromMemory) {
  ScratchDirectory scratch;
  const fs::path target = scratch / "generics" / "pkg" / "Box__T_Int.zv";
  std::string error = "unset";
  ASSERT_TRUE(publishGeneratedSource(target.native(), "class Box__T_Int:\n", &error));
  // Success leaves the error string as it was, so callers have to go by the return value.
  EXPECT_EQ(error, "unset");
  EXPECT_EQ(fileText(target), "class Box__T_Int:\n");
  const auto record = findInMemorySourceRecord(target.native());
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->publishedToDisk);
  EXPECT_FALSE(record->threadScoped);
  EXPECT_EQ(record->contents->text, "class Box__T_Int:\n");
  EXPECT_EQ(SourceDirectoryIndex::instance().contains(target), SourceDirectoryIndex::kPresent);
  // Exactly one entry in the directory shows that the temporary file used for writing is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

  ASSERT_TRUE(publishGeneratedSource(target.native(), "v2", nullptr));  // replaces
  EXPECT_EQ(fileText(target), "v2");
  EXPECT_EQ(SourceManager::instance().readContents(target.native())->text, "v2");
  removeInMemorySource(target.native());
}

TEST(InMemorySourceRegistryTest, PublishInsideAScopeWritesNothing) {
  ScratchDirectory scratch;
  const fs::path target = scratch / "new-dir" / "Box__T_Str.zv";
  GeneratedSourceScope scope;
  ASSERT_TRUE(publishGeneratedSource(target.native(), "scoped text"));
  // Inside a scope not even the parent directory is created.
  EXPECT_FALSE(fs::exists(target.parent_path()));
  const auto record = findInMemorySourceRecord(target.native());
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->threadScoped);
  removeInMemorySource(target.native());
}

TEST(InMemorySourceRegistryTest, PublishFailures) {
  ScratchDirectory scratch;
  std::string error;
  EXPECT_FALSE(publishGeneratedSource("", "x", &error));
  EXPECT_EQ(error, source_messages::kGeneratedSourcePathEmpty);
  // The error argument may be omitted, also when the call fails.
  EXPECT_FALSE(publishGeneratedSource("", "x"));

  // A file stands where the directory would have to be created.
  writeFile(scratch / "blocker", "a file");
  const fs::path target = scratch / "blocker" / "sub" / "A.zv";
  EXPECT_FALSE(publishGeneratedSource(target.native(), "x", &error));
  const std::string prefix(source_messages::kCouldNotOpenTemporary);
  ASSERT_TRUE(error.starts_with(prefix)) << error;
  // The message ends with the temporary's path, so cutting off the prefix yields it. It must lie
  // in the target's directory, since a rename can't cross file systems.
  const fs::path temporary(error.substr(prefix.size()));
  EXPECT_EQ(temporary.parent_path(), target.parent_path());
  EXPECT_TRUE(temporary.filename().native().starts_with(".zolv-"));
  // A failed publish must not leave a text in memory that has no file behind it.
  EXPECT_EQ(findInMemorySource(target.native()), nullptr);

  // The move fails: a directory stands at the target; nothing is left behind.
  fs::create_directories(scratch / "taken" / "A.zv" / "inside");
  EXPECT_FALSE(publishGeneratedSource((scratch / "taken" / "A.zv").native(), "x", &error));
  EXPECT_TRUE(error.starts_with("Could not publish generated source '" + (scratch / "taken" / "A.zv").native() +
                                "': rename failed with code "))
      << error;
  // The one remaining entry is the directory A.zv itself, so the temporary was deleted after the
  // failed rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "taken"), fs::directory_iterator()), 1);
}

} // namespace
} // namespace zolv::compiler
