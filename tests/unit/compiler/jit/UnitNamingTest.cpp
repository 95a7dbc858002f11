// Unit and entry naming, script failure reports and the current-directory
// stripping of error texts.
#include "compiler/jit/ScriptFailure.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

// The entry is the generator's module identifier of the canonical key + "_main".
TEST(UnitNaming, EntrySymbolFollowsTheModuleIdentifier) {
  struct Case {
    const char *path;
    const char *entry;
  };
  // The path is normalised, ".zv" is taken out and each byte other than a letter or digit becomes
  // an underscore before "_main" is added. The two bytes of the accented letter thus give two
  // underscores, three with that of "_main". Different paths can share a name: "a.b" and "a_b"
  // come out the same.
  const Case cases[] = {
      {"/srv/app/main.zv", "_srv_app_main_main"},
      {"/srv/app/2d-shapes.zv", "_srv_app_2d_shapes_main"},
      {"/srv/app/a.b.zv", "_srv_app_a_b_main"},
      {"/srv/app/../app/./main.zv", "_srv_app_main_main"},
      {"/srv/x.zvb", "_srv_xb_main"},
      {"/srv/caf\xc3\xa9.zv", "_srv_caf___main"},
  };
  for (const Case &c : cases) EXPECT_EQ(entrySymbolName(c.path), c.entry) << c.path;
}

// The transient units of the interactive loop and of run-time evaluation.
TEST(UnitNaming, TransientUnitsByName) {
  struct Case {
    const char *path;
    bool replChunk, snippet, transient;
  };
  // A chunk name needs digits up to its end, after either kind of slash. The snippet test looks at
  // the start of the file name only, while a transient snippet must also end in ".zv"; this is why
  // the .txt and .zvx names are snippets but not transient. The bracketed names are transient
  // without being either of the other two.
  const Case cases[] = {
      {"/w/repl_chunk_12", true, false, true},
      {"C:\\w\\repl_chunk_7", true, false, true},
      {"/w/repl_chunk_", false, false, false},
      {"/w/repl_chunk_1a", false, false, false},
      {"/w/repl_chunk_12/x.zv", false, false, false},
      {"/w/<REPL>.zv", false, false, true},
      {"/w/<REPL-2>.zv", false, false, true},
      {"/w/zolv_eval.zv", false, true, true},
      {"/w/zolv_eval_3.zv", false, true, true},
      {"/w/zolv_eval_notes.txt", false, true, false},
      {"/w/zolv_compile_3.zv", false, true, true},
      {"/w/zolv_compile_3.zvx", false, true, false},
      {"/w/zolv_evaluate.zv", false, false, false},
      {"/w/main.zv", false, false, false},
      {"", false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isReplChunkPath(c.path), c.replChunk) << c.path;
    EXPECT_EQ(isSnippetUnitPath(c.path), c.snippet) << c.path;
    EXPECT_EQ(isTransientUnitPath(c.path), c.transient) << c.path;
  }
}

// With no pending error the given text becomes the message and the type name stays empty. The
// reported name is still "Exception", because errorTypeNameOf derives it from the kind.
TEST(ScriptFailure, NothingPendingGivesTheFallback) {
  const CompilerException failure = makeScriptFailureException("Script execution failed");
  EXPECT_EQ(failure.kind(), CompilerException::GeneralErrorKind);
  EXPECT_EQ(failure.message(), "Script execution failed");
  EXPECT_EQ(failure.errorTypeName(), "");
  EXPECT_EQ(failure.extraText(), "");
  EXPECT_EQ(errorTypeNameOf(failure), "Exception");
}

TEST(ScriptFailure, ErrorTypeNames) {
  struct Case {
    std::int32_t kind;
    const char *explicitName;
    const char *reported;
  };
  // An explicit name wins over the kind, even over a syntax error; the kind decides only when the
  // name is empty.
  const Case cases[] = {
      {CompilerException::SyntaxErrorKind, "", "SyntaxError"},
      {CompilerException::TypeErrorKind, "", "TypeError"},
      {CompilerException::GeneralErrorKind, "", "Exception"},
      {CompilerException::GeneralErrorKind, "ValueException", "ValueException"},
      {CompilerException::SyntaxErrorKind, "KeyException", "KeyException"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(errorTypeNameOf(CompilerException(nullptr, "m", c.kind, c.explicitName)), c.reported) << c.reported;
  }
}

// The directory goes only where it begins a path; "/" is never removed.
TEST(ScriptFailure, DirectoryPrefixIsStrippedWhereAPathBegins) {
  struct Case {
    const char *directory;
    const char *text;
    const char *expected;
  };
  // A match must begin the text or follow a blank, quote or parenthesis, and a slash must come
  // next. So "/a" stays in "/b/a/c", and "/home/u/p" stays in "/home/u/px/a.zv" and before a
  // backslash. Each match in a text is removed along with its slash, as in "/a/b /a/c", which
  // gives "b c". A directory given with a final slash works the same, and an empty one changes
  // nothing.
  const Case cases[] = {
      {"/home/u/p", "/home/u/p/a.zv", "a.zv"},
      {"/home/u/p", "Error in /home/u/p/a.zv [column 1, line 2]", "Error in a.zv [column 1, line 2]"},
      {"/home/u/p", "    at f(/home/u/p/a.zv [column 1, line 2])\n    at g(/home/u/p/b/c.zv)",
       "    at f(a.zv [column 1, line 2])\n    at g(b/c.zv)"},
      {"/home/u/p", "'/home/u/p/x' and \"/home/u/p/y\"", "'x' and \"y\""},
      {"/home/u/p", "/home/u/p\\a.zv", "/home/u/p\\a.zv"},
      {"/home/u/p", "/home/u/px/a.zv", "/home/u/px/a.zv"},
      {"/a", "/b/a/c", "/b/a/c"},
      {"/a", "/a/b /a/c", "b c"},
      {"/", "/b/c and /d", "/b/c and /d"},
      {"/home/u/p/", "(/home/u/p/q.zv)", "(q.zv)"},
      {"", "/x/y", "/x/y"},
  };
  for (const Case &c : cases) EXPECT_EQ(stripDirectoryPrefix(c.text, c.directory), c.expected) << c.text;
}

} // namespace
} // namespace zolv::compiler
