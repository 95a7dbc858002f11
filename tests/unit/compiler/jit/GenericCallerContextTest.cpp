// Whether a generated generic instance source goes with the Context of the
// compilation that handles it: only for an instance asked for by another real
// unit, with a type argument that the Context knows or that its in-memory
// source declares at top level; the header directives it reads and the
// component names of a type text.
#include "compiler/context/Context.h"
#include "compiler/jit/GenericUnits.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

// Names come out in the order they are written, the outer type before its arguments, with array
// brackets and surrounding spaces removed. A qualified name such as p.Pair stays whole.
TEST(GenericCallerContext, ComponentsOfATypeText) {
  struct Case {
    const char *text;
    std::vector<std::string> components;
  };
  // In Map<Pair<A, B>, C> the comma between A and B belongs to the inner list, so Map has two
  // arguments, Pair<A, B> and C. An unclosed list, as in A<B, yields the outer name alone, and a
  // text without a name adds nothing.
  const Case cases[] = {
      {"Map<String, List<Foo>>[]", {"Map", "String", "List", "Foo"}},
      {"  Foo [] []  ", {"Foo"}},
      {"A<B<C>, D>", {"A", "B", "C", "D"}},
      {"Map<Pair<A, B>, C>", {"Map", "Pair", "A", "B", "C"}},
      {"A<B", {"A"}},
      {"p.Pair<q.K,V[]>", {"p.Pair", "q.K", "V"}},
      {"[]", {}},
      {"", {}},
  };
  for (const Case &c : cases) {
    // The entry already present shows that the function appends to the list and does not clear it.
    std::vector<std::string> out{"kept"};
    collectTypeNameComponents(c.text, out);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.components.begin(), c.components.end());
    EXPECT_EQ(out, expected) << c.text;
  }
}

class CallerContext : public PipelineTree {
protected:
  // A generated instance source with the given header lines.
  fs::path instance(const std::string &header) {
    // The counter gives each instance a path of its own, so nothing remembered for one path can
    // answer for a later case. The class in the text keeps the same name throughout.
    return source("app/gen/Cell__T_" + std::to_string(count++) + ".zv",
                  header + "package app.gen\n\nclass Cell__T_x:\n    pass\n");
  }
  int count = 0;
};

TEST_F(CallerContext, HeaderArguments) {
  // Package, import, blank and comment lines do not end the header. A directive may be indented,
  // its value is trimmed, and one without a value is skipped with or without a trailing space, so
  // four directives give two arguments.
  const fs::path file = instance("# @zolv-generic-version 72\n"
                                 "package app.gen\n"
                                 "\n"
                                 "import zolv.collections\n"
                                 "  # @zolv-generic-arg  Foo  \n"
                                 "# @zolv-generic-arg \n"
                                 "# @zolv-generic-arg\n"
                                 "# a comment\n"
                                 "# @zolv-generic-arg List<Bar>\n");
  EXPECT_EQ(readGenericArgumentDirectives(file), (std::vector<std::string>{"Foo", "List<Bar>"}));
  // The header ends at the first code line.
  const fs::path late = instance("class Early:\n    pass\n# @zolv-generic-arg Foo\n");
  EXPECT_TRUE(readGenericArgumentDirectives(late).empty());
  // A file that cannot be found gives an empty list, not an exception.
  EXPECT_TRUE(readGenericArgumentDirectives(app / "absent.zv").empty());
}

TEST_F(CallerContext, WhenTheCallersContextGoesWithTheInstance) {
  const fs::path caller = source("app/caller.zv", "x = 1\n");
  const fs::path script = source("app/script.zv", "y = 2\n");
  const fs::path memory = app / "editor.zv"; // a document that lives in memory only
  struct Case {
    const char *label;
    std::string callerLine;       // "" for no directive
    std::vector<std::string> arguments;
    std::string contextSource;    // "" for none; "-" for no Context at all
    const char *memoryText;       // the Context's in-memory source, when it is `memory`
    bool expected;
  };
  const std::string known = "Foo"; // the Context declares Foo
  // The first case meets every condition, and most of the others change one thing from it. One
  // known argument is enough, and it may be nested or qualified: pkg.Foo matches Foo by its last
  // part. The paths under /srv are judged by their names, as this test creates no such files. The
  // caller's own path is written with a "." folder in it, so it has to be normalised before it is
  // compared.
  const Case cases[] = {
      {"known argument", caller.string(), {known}, script.string(), nullptr, true},
      {"no Context", caller.string(), {known}, "-", nullptr, false},
      {"no caller unit", "", {known}, script.string(), nullptr, false},
      {"interactive unit", "/srv/<REPL-2>.zv", {known}, script.string(), nullptr, false},
      {"interactive chunk", "/srv/repl_chunk_5", {known}, script.string(), nullptr, false},
      {"evaluated snippet", "/srv/zolv_eval.zv", {known}, script.string(), nullptr, false},
      {"compiled snippet", "/srv/zolv_compile_3.zv", {known}, script.string(), nullptr, false},
      {"not a snippet: wrong extension", "/srv/zolv_eval_notes.txt", {known}, script.string(), nullptr, true},
      {"the caller itself", caller.string(), {known}, (app / "." / "caller.zv").string(), nullptr, false},
      {"Context without a source", caller.string(), {known}, "", nullptr, false},
      {"unknown and generated only", caller.string(), {"Cell__T_Int__ab12", "Nope"}, script.string(), nullptr,
       false},
      {"known by the last part", caller.string(), {"pkg.Foo"}, script.string(), nullptr, true},
      {"known inside", caller.string(), {"Map<String, List<Foo>>[]"}, script.string(), nullptr, true},
      {"declared in memory", caller.string(), {"Item"}, memory.string(), "x = 1\nclass Item<T>:\n    pass\n", true},
      {"declared in memory, by its last part", caller.string(), {"app.Item"}, memory.string(),
       "public class Item: Base\n", true},
      {"indented in memory", caller.string(), {"Item"}, memory.string(), "if x:\n    class Item<T>:\n", false},
      {"generated name declared in memory", caller.string(), {"Cell__T_x"}, memory.string(), "class Cell__T_x:\n",
       false},
      {"keyword last in memory", caller.string(), {"Item"}, memory.string(), "Item class\n", false},
  };
  for (const Case &c : cases) {
    std::string header = "# @zolv-generic-version 72\n";
    // An empty caller leaves the directive out altogether, which differs from writing it without a
    // value.
    if (!c.callerLine.empty()) header += "# @zolv-generic-caller-source-unit " + c.callerLine + "\n";
    for (const std::string &argument : c.arguments) header += "# @zolv-generic-arg " + argument + "\n";
    const fs::path file = instance(header);
    std::shared_ptr<Context> context;
    // "-" leaves the pointer null, while an empty source gives a Context that exists but has no
    // path; both must be refused.
    if (c.contextSource != "-") {
      context = std::make_shared<Context>(nullptr);
      context->setSourcePath(c.contextSource);
      // Every Context knows Foo and nothing else, so the cases with Item can only succeed through
      // the text held in memory.
      context->declareClass("Foo", "", false, false, false);
    }
    if (c.memoryText) registerInMemorySourceText(memory.string(), c.memoryText);
    EXPECT_EQ(genericInstanceNeedsCallerContext(file, context), c.expected) << c.label;
    // The registry is shared by all cases and keyed by the same path, so the text is removed at
    // once; a class Item left behind could answer for a later case.
    if (c.memoryText) removeInMemorySource(memory.string());
  }
}

} // namespace
} // namespace zolv::compiler
