// Call-argument binding and its helpers: the full binder and the simple
// mapping side by side, the notnull checks with their messages and
// positions, exact overload matching, synthetic tokens, slice markers and the
// count of parameters a call leaves open.
#include "compiler/codegen/expressions/CallArgumentChecks.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ThisTreesLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zolv::compiler;

// Arguments by name only ("" positional); the binders read no values.
std::vector<CallArgument> namedOnly(const std::vector<std::string> &names) {
  std::vector<CallArgument> arguments;
  for (const std::string &name : names) arguments.push_back(CallArgument{name, nullptr, nullptr});
  return arguments;
}

// One call run through both functions, each with its own expected verdict, because they disagree
// on purpose: a row can bind without mapping, or map without binding. Lists that belong to a
// refused verdict stay empty and are not compared.
struct BindingCase {
  const char *what;
  std::vector<std::string> parameters;
  // An index into parameters. The test derives the "has a variadic" flag from it as variadic >= 0,
  // so a row needs only this one number.
  std::int32_t variadic;       // -1 none
  std::int32_t namedVariadic;  // -1 none
  std::vector<std::string> arguments;
  bool binds;
  // Indexed by parameter, holding an argument index or -1. A variadic parameter stays at -1 even
  // when it receives arguments, since those are listed in gathered instead.
  std::vector<std::int32_t> parameterArguments;  // when it binds
  // The inverse view, indexed by argument and holding a parameter index. Several arguments may
  // share one variadic parameter: four positional arguments for (a, b, xs) give {0, 1, 2, 2}.
  std::vector<std::int32_t> argumentParameters;
  // Argument indexes, not parameter indexes, in call order: {2, 3} means that the third and fourth
  // arguments went to the variadic parameter.
  std::vector<std::size_t> gathered;
  std::vector<std::size_t> namedGathered;
  bool maps;
  // Indexed by parameter like parameterArguments, but here a variadic parameter holds one argument
  // like any other. For four positional arguments and (a, b, xs) the result is {0, 1, 2}, and
  // argument 3 appears nowhere.
  std::vector<std::int32_t> mapped;  // when it maps
};

TEST(CallBinding, TheBinderAndTheSimpleMappingSideBySide) {
  // The rows pin where the two part ways. With (a, xs, c), xs variadic, and three positional
  // arguments, the binder gathers arguments 1 and 2 into xs and leaves c at -1, so c can be
  // reached only by name; the mapping gives argument 2 to c. With b named before a positional
  // argument, the binder refuses, while the mapping puts argument 0 on b and argument 1 on the
  // free a, giving {1, 0}.
  const std::vector<BindingCase> cases = {
      {"no arguments", {"a", "b"}, -1, -1, {}, true, {-1, -1}, {}, {}, {}, true, {-1, -1}},
      {"four positional, the last parameter variadic", {"a", "b", "xs"}, 2, -1, {"", "", "", ""}, true,
       {0, 1, -1}, {0, 1, 2, 2}, {2, 3}, {}, true, {0, 1, 2}},
      {"three positional, the middle parameter variadic", {"a", "xs", "c"}, 1, -1, {"", "", ""}, true,
       {0, -1, -1}, {0, 1, 1}, {1, 2}, {}, true, {0, 1, 2}},
      {"a parameter after the variadic one given by name", {"a", "xs", "c"}, 1, -1, {"", "", "c"}, true,
       {0, -1, 2}, {0, 1, 2}, {1}, {}, true, {0, 1, 2}},
      {"the variadic parameter's own name goes to the named-variadic one", {"a", "xs", "kw"}, 1, 2, {"", "xs"}, true,
       {0, -1, -1}, {0, 2}, {}, {1}, true, {0, 1, -1}},
      {"the variadic parameter's own name without a named-variadic one", {"a", "xs"}, 1, -1, {"", "xs"}, false,
       {}, {}, {}, {}, true, {0, 1}},
      {"a named argument before a positional one", {"a", "b"}, -1, -1, {"b", ""}, false, {}, {}, {}, {}, true,
       {1, 0}},
      {"the same name twice", {"a", "b"}, -1, -1, {"a", "a"}, false, {}, {}, {}, {}, false, {}},
      {"an unknown name", {"a", "b"}, -1, -1, {"c"}, false, {}, {}, {}, {}, false, {}},
      {"an unknown name gathered by the named-variadic parameter", {"a", "kw"}, -1, 1, {"", "z"}, true, {0, -1},
       {0, 1}, {}, {0 + 1}, false, {}},
      {"more positional arguments than parameters", {"a"}, -1, -1, {"", ""}, false, {}, {}, {}, {}, false, {}},
      {"named arguments in any order", {"a", "b", "c"}, -1, -1, {"c", "a"}, true, {1, -1, 0}, {2, 0}, {}, {}, true,
       {1, -1, 0}},
  };
  for (const BindingCase &c : cases) {
    const std::vector<CallArgument> arguments = namedOnly(c.arguments);
    ArgumentBinding binding;
    const bool binds = bindArgumentsToParameters(arguments, c.parameters, c.parameters.size(), c.variadic >= 0,
                                                 c.variadic, c.namedVariadic >= 0, c.namedVariadic, binding);
    EXPECT_EQ(binds, c.binds) << c.what;
    // The lists are compared only when both the result and the row say the call binds. A wrong
    // verdict is already reported above, and what a refused call leaves in the binding is not part
    // of the expectation.
    if (binds && c.binds) {
      EXPECT_EQ(binding.parameterArguments, c.parameterArguments) << c.what;
      EXPECT_EQ(binding.argumentParameters, c.argumentParameters) << c.what;
      // Copied into a plain vector through iterators, so the comparison does not depend on which
      // container the binding uses.
      EXPECT_EQ(std::vector<std::size_t>(binding.variadicArguments.begin(), binding.variadicArguments.end()),
                c.gathered)
          << c.what;
      EXPECT_EQ(std::vector<std::size_t>(binding.namedVariadicArguments.begin(),
                                         binding.namedVariadicArguments.end()),
                c.namedGathered)
          << c.what;
    }
    std::vector<std::int32_t> mapped;
    // The mapping is told only whether a variadic parameter exists, not where. That flag is what
    // lets surplus positional arguments through: four for (a, b, xs) map, while two for a lone
    // non-variadic a are refused.
    const bool maps = mapNamedArgumentsToParameters(arguments, c.parameters, c.parameters.size(), c.variadic >= 0,
                                                    mapped);
    EXPECT_EQ(maps, c.maps) << c.what;
    if (maps && c.maps) EXPECT_EQ(mapped, c.mapped) << c.what;
  }
}

// A function body's generation context, current while it lives: variables'
// nullness facts are read from it.
struct CurrentGeneration {
  // Publishes the context through a global pointer that the checks read, so an instance must
  // outlive each check that needs its facts.
  CurrentGeneration() : generation(&out) { setCurrentILGenContext(&generation); }
  // Resets the pointer to null instead of restoring an earlier one, so two instances must not
  // overlap.
  ~CurrentGeneration() { setCurrentILGenContext(nullptr); }
  // Must stay declared before generation: members are built in declaration order and destroyed in
  // reverse, so the stream exists for as long as the context holds its address.
  std::ostringstream out;
  ILGenContext generation;
};

TokenPtr tokenAt(TokenTypes type, const std::string &text, std::int32_t column, std::int32_t line = 3) {
  return makeToken(nullptr, type, text, column, line);
}

TEST(CallBinding, NotnullParametersRefuseNullWithTheirMessageAndPosition) {
  CurrentGeneration current;
  // The only variable given a fact. The names other and unknownFact are never registered, and the
  // rows using them expect the call to pass: a missing fact is not treated as null.
  current.generation.setVariableKind("known", 1);
  auto context = std::make_shared<Context>(nullptr);
  const auto value = [&](TokenTypes type, const std::string &text, std::int32_t column) -> std::shared_ptr<ExpressionNode> {
    return makeValueNode(context, tokenAt(type, text, column));
  };
  // Sits at 9:1. An omitted argument has no token of its own, so a refused default is reported
  // here.
  const TokenPtr call = tokenAt(TokenTypes::IDENTIFIER, "f", 1, 9);
  // f(a, b = null, arg3): a and arg3 notnull, b's default null.
  MethodOverload overload;
  // The third name is empty on purpose: the message then falls back to arg plus the one-based
  // position, here arg3.
  overload.parameterNames = {"a", "b", ""};
  overload.parameterTypes = {"String", "String", "String"};
  // b is marked notnull as well, which is why omitting it is an error once its null default is
  // considered.
  overload.notnullBits = {true, true, true};
  // One token list per parameter. An empty list means no default, and these checks let the
  // omission of such a parameter pass.
  overload.defaultValues = {{}, {tokenAt(TokenTypes::KEYWORD, "null", 1)}, {}};
  struct Case {
    const char *what;
    std::vector<CallArgument> arguments;
    std::string error;  // "" when the call passes
  };
  // The number in a message depends on how the parameter was reached. In the last row b = null
  // comes first in the call, so it is argument 1 although b is the second parameter; when b is
  // omitted there is no place in the call, and its parameter position gives argument 2.
  const std::vector<Case> cases = {
      {"strings everywhere",
       {{"", value(TokenTypes::STRING, "x", 3)}, {"", value(TokenTypes::STRING, "y", 6)},
        {"", value(TokenTypes::STRING, "z", 9)}},
       ""},
      {"a literal null for the first parameter",
       {{"", value(TokenTypes::KEYWORD, "null", 3)}, {"", value(TokenTypes::STRING, "y", 9)},
        {"", value(TokenTypes::STRING, "z", 12)}},
       "3:3 argument 1 of Holder.f cannot be null: parameter 'a' is notnull"},
      {"a variable without a fact, and an omitted argument without a default",
       {{"", value(TokenTypes::STRING, "x", 3)}, {"", value(TokenTypes::IDENTIFIER, "unknownFact", 6)}},
       ""},
      {"an omitted argument whose default is null",
       {{"", value(TokenTypes::STRING, "x", 3)}},
       "9:1 argument 2 of Holder.f cannot be null: parameter 'b' is notnull"},
      {"a variable known to hold null for a parameter without a name",
       {{"", value(TokenTypes::STRING, "x", 3)}, {"", value(TokenTypes::STRING, "y", 6)},
        {"", value(TokenTypes::IDENTIFIER, "known", 11)}},
       "3:11 argument 3 of Holder.f cannot be null: parameter 'arg3' is notnull"},
      {"a variable with no nullness fact",
       {{"", value(TokenTypes::IDENTIFIER, "other", 3)}, {"", value(TokenTypes::STRING, "y", 9)},
        {"", value(TokenTypes::STRING, "z", 12)}},
       ""},
      {"a named null argument numbered by its place in the call",
       {{"b", value(TokenTypes::KEYWORD, "null", 5)}, {"a", value(TokenTypes::STRING, "x", 12)}},
       "3:5 argument 1 of Holder.f cannot be null: parameter 'b' is notnull"},
  };
  for (const Case &c : cases) {
    // Stays empty when nothing is thrown, which is how a passing row is written.
    std::string error;
    try {
      checkNotnullArguments(c.arguments, overload, "Holder.f", call);
    } catch (const CompilerException &thrown) {
      EXPECT_EQ(thrown.kind(), CompilerException::TypeErrorKind) << c.what;
      error = std::to_string(thrown.line()) + ":" + std::to_string(thrown.column()) + " " + thrown.message();
    }
    EXPECT_EQ(error, c.error) << c.what;
  }
  // One parameter alone: unbound with a null default, bound to a string.
  EXPECT_THROW(checkNotnullArgument(1, -1, nullptr, overload, "Holder.f", call), CompilerException);
  // A bound argument hides the default: b's default is null, yet the string given for it is what
  // counts.
  EXPECT_NO_THROW(checkNotnullArgument(1, 4, value(TokenTypes::STRING, "s", 1), overload, "Holder.f", call));
  EXPECT_NO_THROW(checkNotnullArgument(0, -1, nullptr, overload, "Holder.f", call));  // no default at all
  // Index 7 lies beyond the three parameters. There is no notnull mark to consult, so even a
  // literal null passes.
  EXPECT_NO_THROW(checkNotnullArgument(7, 0, value(TokenTypes::KEYWORD, "null", 1), overload, "Holder.f", call));
}

// The file Context of a parsed program.
std::shared_ptr<Context> parsedContext(const std::string &source, zolv::testing::TempTree &directory) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  // The same text goes to the directory and to the tokenizer under one path. The directory belongs
  // to the caller, so it outlives this function.
  const std::string path = directory.file("main.zv", source).string();
  TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(source), path));
  parser.generateTree();
  // The root is read only after generateTree has run. The parser dies on return, and the shared
  // pointer keeps the context alive for the caller.
  return parser.root->context;
}

TEST(OverloadMatching, ExactOverloadsSplitFromTheRest) {
  zolv::testing::TempTree directory;
  const auto context = parsedContext("def exact(n as Int, s as String) as Int:\n"
                                     "    return n\n"
                                     "def loose(o as Object) as Int:\n"
                                     "    return 1\n"
                                     "def gather(first as Int, rest... as Int) as Int:\n"
                                     "    return first\n"
                                     "def none() as Int:\n"
                                     "    return 0\n",
                                     directory);
  ASSERT_TRUE(context);
  const auto literal = [&](TokenTypes type, const std::string &text) -> std::shared_ptr<ExpressionNode> {
    return makeValueNode(context, makeToken(nullptr, type, text, 1, 1));
  };
  const auto integer = literal(TokenTypes::INT_VALUE, "1");
  const auto text = literal(TokenTypes::STRING, "s");
  const auto null = literal(TokenTypes::KEYWORD, "null");
  struct Case {
    const char *function;
    std::vector<CallArgument> arguments;
    bool exact;
  };
  // Exact means more than callable. A null for a String and a String for an Object both give
  // false, and so does a second integer that would land in rest, while gather with its first
  // parameter alone is exact. Names may reorder arguments: s before n still matches.
  const std::vector<Case> cases = {
      {"exact", {{"", integer}, {"", text}}, true},
      {"exact", {{"s", text}, {"n", integer}}, true},
      {"exact", {{"", integer}, {"", null}}, false},
      {"loose", {{"", null}}, false},
      {"loose", {{"", text}}, false},
      {"gather", {{"", integer}}, true},
      {"gather", {{"", integer}, {"", integer}}, false},
      {"none", {}, true},
      {"nosuch", {}, false},
  };
  for (const Case &c : cases) {
    // Fresh for each row, so a match found for one call cannot leak into the next. Only the
    // verdict is checked, not what is written here.
    FunctionOverload overload;
    EXPECT_EQ(hasExactlyMatchingOverload(context, c.function, c.arguments, overload), c.exact)
        << c.function << " with " << c.arguments.size() << " arguments";
  }
  FunctionOverload overload;
  // Without a context there is nothing to search, and the answer is false.
  EXPECT_FALSE(hasExactlyMatchingOverload(nullptr, "exact", {}, overload));
}

TEST(CallBinding, SyntheticTokensAndSliceMarkers) {
  auto position = makeToken(nullptr, TokenTypes::IDENTIFIER, "f", 7, 4);
  position->setSourceName("a.zv");
  position->isCall = true;
  position->isPostfix = true;
  position->argumentCount = 2;
  const TokenPtr made = makeSyntheticToken(position, TokenTypes::OPERATOR, "+");
  EXPECT_EQ(made->type, TokenTypes::OPERATOR);
  EXPECT_EQ(made->text, "+");
  EXPECT_EQ(made->column, 7);
  EXPECT_EQ(made->line, 4);
  // Compares pointers, not text: the synthetic token shares the source name object of its
  // position.
  EXPECT_EQ(made->sourceName.get(), position->sourceName.get());
  EXPECT_TRUE(made->isCall && made->isPostfix);
  EXPECT_EQ(made->argumentCount, 2);
  EXPECT_EQ(made->tokenizer, nullptr);
  const TokenPtr alone = makeSyntheticToken(nullptr, TokenTypes::KEYWORD, "null");
  EXPECT_EQ(alone->line, 1);
  EXPECT_EQ(alone->column, 1);
  EXPECT_EQ(alone->sourceName.get(), unknownSourceName().get());
  EXPECT_FALSE(alone->isCall || alone->isPostfix);
  const TokenPtr copy = cloneToken(position);
  EXPECT_NE(copy.get(), position.get());
  EXPECT_EQ(copy->text, "f");
  EXPECT_EQ(copy->type, TokenTypes::IDENTIFIER);
  EXPECT_EQ(copy->argumentCount, 2);
  EXPECT_EQ(cloneToken(nullptr), nullptr);

  auto context = std::make_shared<Context>(nullptr);
  struct Case {
    TokenTypes type;
    const char *text;
    const char *marker;
  };
  // Both the token type and the exact spelling count. A string literal with a marker's text gives
  // an empty result, so program text cannot pass for an omitted slice bound.
  const std::vector<Case> cases = {
      {TokenTypes::IDENTIFIER, "__zolv_slice_missing_start__", "__zolv_slice_missing_start__"},
      {TokenTypes::IDENTIFIER, "__zolv_slice_missing_stop__", "__zolv_slice_missing_stop__"},
      {TokenTypes::IDENTIFIER, "__zolv_slice_missing_step__", "__zolv_slice_missing_step__"},
      {TokenTypes::STRING, "__zolv_slice_missing_stop__", ""},
      {TokenTypes::IDENTIFIER, "__zolv_slice_missing_end__", ""},
      {TokenTypes::IDENTIFIER, "x", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(sliceMissingMarkerOf(makeValueNode(context, makeToken(nullptr, c.type, c.text, 1, 1))), c.marker)
        << c.text;
  }
  EXPECT_EQ(sliceMissingMarkerOf(nullptr), "");
}

// A slot is open when its list is empty or when the call has no list at that index. For (a, b, c)
// and one filled list, b and c are open, giving 2; excluding index 1 leaves 1, and excluding index
// 2 as well leaves 0.
TEST(CallBinding, EmptyArgumentSlotsLeftOpenByACall) {
  const TokenPtr one = makeToken(nullptr, TokenTypes::INT_VALUE, "1", 1, 1);
  struct Case {
    std::vector<std::vector<TokenPtr>> lists;
    bool excludeFirst;
    // Counts only when excludeFirst is set. In the fourth row it is 0 with the flag off, and the
    // empty slot 0 is still counted.
    std::size_t first;
    bool excludeSecond;
    std::size_t second;
    std::size_t empty;
  };
  const std::vector<Case> cases = {
      {{{one}}, false, 0, false, 0, 2},
      {{{one}}, true, 1, false, 0, 1},
      {{{one}}, true, 1, true, 2, 0},
      {{{}, {one}, {}}, false, 0, false, 0, 2},
      {{{one}, {one}, {one}}, false, 0, false, 0, 0},
      {{}, false, 0, true, 0, 2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(countEmptyArgumentSlots({"a", "b", "c"}, c.lists, c.excludeFirst, c.first, c.excludeSecond, c.second),
              c.empty);
  }
}

} // namespace
