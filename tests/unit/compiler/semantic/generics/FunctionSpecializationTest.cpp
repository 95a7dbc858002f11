// Generic function calls specialised through the real parser and typing:
// results, keys and symbols (hashes computed with python3's FNV-1a), the
// messages of the failing calls, the specialised trees, and the interactive
// loop's cache.
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/syntax/TreeDump.h"
#include "tests/unit/compiler/semantic/generics/GenericsTestSupport.h"

namespace zolv::compiler::test {
namespace {

// The owning unit goes into the symbol hashes: pick(1, 2) gets one hash under this path and
// another under /zvtest/other.zv. Changing the path means computing the expected hashes again.
constexpr const char *mainUnit = "/zvtest/main.zv";

// The statements of probe are matched to the test table by position, so a call added, removed or
// moved here needs the same change there. The first one, pick(1, 2), is also the call that the
// other tests take as probes.front().
const char *const functionsSource = R"(def pick<T>(a as T, b as T):
    if a == b:
        return a
    return b

def pair(a, b):
    return b

def looped<T>(a as T):
    while true:
        return a

def tried<T>(a as T):
    try:
        return a
    catch e as Exception:
        return a

def silent<T>(a as T):
    b = a

def mixed<T>(a as T, flag as Bool):
    if flag:
        return 1
    else:
        return "s"

def chained<T>(a as T, n as Int):
    if n == 1:
        return 1
    elif n == 2:
        return 2
    else:
        return "s"

def listed<T>(items as List<T>) as T:
    return items[0]

def many<T>(items... as T):
    return 1

def defaulted<T, U = T>(a as T) as U:
    return a

def twice<T>(x as T):
    return pick(x, x)

class Ca extends Cb:
    n as Int = 0

class Cb extends Ca:
    n as Int = 0

def probe(x as Long, names as List<String>, ca as Ca):
    pick(1, 2)
    pick(1, x)
    pick<Int, String>(1, 2)
    pick(1, 2, 3)
    pick(1, c = 2)
    pair(1, "s")
    looped(1)
    tried(1)
    silent(1)
    mixed(1, true)
    chained(1, 2)
    listed(names)
    many(1, 2, 3)
    many(1, x)
    many()
    defaulted(1)
    listed(ca)
    twice(1)
)";

struct CallCase {
  const char *name;
  // The type arguments written at the call, repeated here because the specialiser takes them as a
  // parameter of its own. Empty means that they are inferred from the arguments.
  std::vector<std::string> typeArguments;
  // "return type|parameter types joined by ','|symbol hash" (a part "*" is
  // not checked), or "!" + message.
  const char *expected;
};

// Puts a result into the form of CallCase::expected, for example "Int|Int,Int|" and then the
// symbol for pick(1, 2). It always writes two bars, so splitting it gives at least three parts.
std::string describeSpec(const GenericFunctionSpec &spec) {
  std::string parameters;
  for (std::size_t i = 0; i < spec.parameterTypes.size(); ++i) parameters += (i ? "," : "") + spec.parameterTypes[i];
  return spec.returnType + "|" + parameters + "|" + spec.symbolName;
}

// Cuts at each bar and keeps empty parts: "Int|Int|*" gives "Int", "Int" and "*", and a text
// without a bar gives itself as the one part.
std::vector<std::string> splitBars(const std::string &text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  // The rest after the last bar has no bar to end it, so the loop leaves it out and it is added
  // here.
  parts.push_back(text.substr(start));
  return parts;
}

class GenericFunctionTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles = typingDoubles();
    doubles.loadableClasses.insert({"Ca", "Cb"});
    // Ca looks generic to inference, so that its supertypes are searched.
    doubles.genericSignatures["Ca"] = {{}, {}};
    doubles.genericSignatures["Cb"] = {{}, {}};
    testing::setParserDoubles(doubles);
    // The caches are kept per thread and outlive a test, so an entry left by an earlier test could
    // answer a call that this one expects to specialise afresh.
    resetGenericMethodCaches();
  }
};

TEST_F(GenericFunctionTest, CallsSpecialiseToTheirResultsOrFailWithTheirMessages) {
  const std::vector<CallCase> cases = {
      {"pick", {}, "Int|Int,Int|__zolv_f_pick__T_7685ea37f9a76a3d"},
      {"pick", {}, "!Inconsistent generic argument for T"},
      {"pick", {"Int", "String"}, "!generic specialization expects 1 type arguments (got 2)"},
      {"pick", {}, "!function pick expects 2 arguments (got 3)"},
      {"pick", {}, "!function pick expects 2 arguments (got 2)"},
      // No generic clause: the argument types are the parameter types.
      {"pair", {}, "String|Int,String|__zolv_f_pair__T_cc7899dace5fe8c5"},
      // Returns inside loops and try statements count.
      {"looped", {}, "Int|Int|*"},
      {"tried", {}, "Int|Int|*"},
      {"silent", {}, "Void|Int|*"},
      {"mixed", {}, "!Inconsistent return types in generic function"},
      {"chained", {}, "!Inconsistent return types in generic function"},
      {"listed", {}, "String|*|*"},
      {"many", {}, "Int|zolv.collections.ArrayList<Int>|*"},
      {"many", {}, "!Variadic generic call expects homogeneous positional argument types"},
      {"many", {}, "Int|zolv.collections.ArrayList<Object>|*"},
      {"defaulted", {}, "Int|Int|*"},
      // A supertype cycle ends the climb instead of the stack.
      {"listed", {}, "!Cannot infer generic type parameter T"},
      // The returned value is itself a generic call, typed in the copy.
      {"twice", {}, "Int|Int|*"},
  };
  ParsedProgram program = parseUnit(mainUnit, functionsSource);
  // Fatal, because the loop below indexes both lists with the same number; unequal lengths would
  // compare calls with the wrong rows or read past the end.
  ASSERT_EQ(program.probes.size(), cases.size());
  // A cross-file inheritance cycle that the declaration checks did not see.
  program.context()->declareClass("Ca", "Cb", false, false, false);
  program.context()->declareClass("Cb", "Ca", false, false, false);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const CallCase &c = cases[i];
    const auto &call = program.probes[i];
    GenericFunctionSpec spec;
    // Only a CompilerException becomes a string here; another exception leaves the test body and
    // fails it. After a failure spec still has its default values.
    const std::string failure = failureOf([&] {
      spec = specializeGenericFunctionCall(call->context, c.name, call->children, call->token, c.typeArguments);
    });
    const std::string expected = c.expected;
    if (expected.starts_with("!")) {
      EXPECT_EQ(failure, expected) << "probe " << i;
      // A failed call has no result to compare, and typing is not asked about it.
      continue;
    }
    // Stops at the first unexpected failure, since the parts compared next would come from a spec
    // that was never filled.
    ASSERT_EQ(failure, "") << "probe " << i;
    const std::vector<std::string> want = splitBars(expected);
    const std::vector<std::string> got = splitBars(describeSpec(spec));
    // Runs over the expected parts, of which each succeeding row has three, so the index also
    // stays within what describeSpec produced.
    for (std::size_t part = 0; part < want.size(); ++part) {
      if (want[part] != "*") EXPECT_EQ(got[part], want[part]) << "probe " << i << " part " << part;
    }
    // Typing asks with the same inputs and gets the same result type.
    if (c.typeArguments.empty()) EXPECT_EQ(typeOrError(call), spec.returnType) << "probe " << i;
  }
}

TEST_F(GenericFunctionTest, UnknownNamesAndMissingContextsAreReported) {
  ParsedProgram program = parseUnit(mainUnit, functionsSource);
  const auto &call = program.probes.front();
  EXPECT_EQ(failureOf([&] { specializeGenericFunctionCall(call->context, "nope", call->children, call->token, {}); }),
            "!Unknown generic function 'nope'");
  // Without a Context there is no scope to search, and the call has to end in the ordinary message
  // for an unknown name.
  EXPECT_EQ(failureOf([&] { specializeGenericFunctionCall(nullptr, "pick", call->children, call->token, {}); }),
            "!Unknown generic function 'pick'");
}

TEST_F(GenericFunctionTest, OneUnitRegistersOneCopyPerSymbolAndAnotherUnitGetsItsOwn) {
  ParsedProgram program = parseUnit(mainUnit, functionsSource);
  const auto &call = program.probes.front();
  const Context *root = program.context().get();
  const auto first = specializeGenericFunctionCall(call->context, "pick", call->children, call->token, {});
  // Typing the call is one more request for the same specialisation, so the single copy counted
  // below stands for three requests.
  EXPECT_EQ(typeOrError(call), "Int");
  const auto second = specializeGenericFunctionCall(call->context, "pick", call->children, call->token, {});
  EXPECT_EQ(second.symbolName, first.symbolName);
  EXPECT_EQ(Context::genericFunctionTemplatesOfFile(root, mainUnit).size(), 1u);
  std::string otherSymbol;
  {
    // Makes the other unit the owner for this thread until the block ends. The call node and its
    // arguments stay the same, so a different symbol can come only from the owner.
    ThreadGenericOwnerScope other("/zvtest/other.zv");
    otherSymbol = specializeGenericFunctionCall(call->context, "pick", call->children, call->token, {}).symbolName;
  }
  // The hash has 15 digits: no leading zero is written.
  EXPECT_EQ(otherSymbol, "__zolv_f_pick__T_b0c3085c6fba050");
  EXPECT_EQ(Context::genericFunctionTemplatesOfFile(root, "/zvtest/other.zv").size(), 1u);
  // The copy made for the other unit is stored beside this one under the same root and must not
  // replace it.
  EXPECT_TRUE(Context::hasGenericFunctionTemplate(root, mainUnit, first.symbolName));
}

TEST_F(GenericFunctionTest, SpecialisedCopiesHaveTheirTypeArgumentsSubstituted) {
  // The body uses T in three different places, as a type argument, in a type test and as an
  // operand of type(), each of which the substitution has to reach.
  const char *source = R"(def shown<T>(a as T):
    local as List<T> = null
    same = a is T
    kind = type(T)
    return a

def probe():
    shown(1)
)";
  ParsedProgram program = parseUnit(mainUnit, source);
  const auto &call = program.probes.front();
  const auto spec = specializeGenericFunctionCall(call->context, "shown", call->children, call->token, {});
  const auto &copies = Context::genericFunctionTemplatesOfFile(program.context().get(), mainUnit);
  // Fatal, because the lines below dereference begin().
  ASSERT_EQ(copies.size(), 1u);
  const std::shared_ptr<FunctionNode> copy = copies.begin()->second;
  EXPECT_EQ(copies.begin()->first, spec.symbolName);
  // The copy is no longer generic although the dump below still prints its <T> clause; the flag
  // and the parameter types show the substitution, not the printed header.
  EXPECT_FALSE(copy->isGeneric);
  EXPECT_EQ(copy->returnType, "Int");
  EXPECT_EQ(spec.symbolName, "__zolv_f_shown__T_228304851bf6c78e");
  EXPECT_EQ(describeStatements(copy),
            "def __zolv_f_shown__T_228304851bf6c78e<T>(a as Int) -> Int\n"
            "    var local as List<Int> = null\n"
            "    var same as Boolean = (is a Int)\n"
            "    var kind as Type = type(Int)\n"
            "    return a\n");
}

TEST_F(GenericFunctionTest, InteractiveChunksReuseTheFirstChunksSpecialisation) {
  // The digits after "repl_chunk_" make this unit a chunk of the interactive loop, whose
  // specialisations are cached for later chunks.
  ParsedProgram first = parseUnit("/zvtest/repl_chunk_12", functionsSource);
  const auto &call = first.probes.front();
  const auto spec = specializeGenericFunctionCall(call->context, "pick", call->children, call->token, {});
  // A later chunk is parsed below the session's scope, which knows pick.
  const std::string later = "/zvtest/repl_chunk_13";
  const std::string text = "def probe():\n    pick(1, 2)\n";
  // The chunk's own text does not define pick, so the call resolves only through the first chunk's
  // Context given as the enclosing scope.
  const UnitBelow chunk = parseUnitBelow(later, text, first.context());
  ASSERT_EQ(chunk.probes.size(), 1u);
  const auto &again = chunk.probes.front();
  const auto reused = specializeGenericFunctionCall(again->context, "pick", again->children, again->token, {});
  EXPECT_EQ(reused.symbolName, spec.symbolName);
  // No new copy: the later chunk registers the first chunk's copy under the
  // same symbol, so that its module declares what the first one defined;
  // its Context knows the symbol.
  const auto &laterCopies = Context::genericFunctionTemplatesOfFile(chunk.parser->root->context.get(), later);
  ASSERT_EQ(laterCopies.size(), 1u);
  EXPECT_EQ(laterCopies.begin()->first, spec.symbolName);
  const auto &firstCopies = Context::genericFunctionTemplatesOfFile(first.context().get(), "/zvtest/repl_chunk_12");
  ASSERT_EQ(firstCopies.size(), 1u);
  // Compares the pointers: both units must hold the same FunctionNode, not two equal copies.
  EXPECT_EQ(laterCopies.begin()->second, firstCopies.begin()->second);
  EXPECT_EQ(again->context->scopeStringLookup(spec.symbolName), "Int");
  // A unit named "repl_chunk_" without digits is no chunk: nothing is cached.
  resetGenericMethodCaches();
  // The caches were emptied just before, so an entry found at the end could come only from this
  // unit and not from chunk 12.
  ParsedProgram plain = parseUnit("/zvtest/repl_chunk_", functionsSource);
  const auto &plainCall = plain.probes.front();
  specializeGenericFunctionCall(plainCall->context, "pick", plainCall->children, plainCall->token, {});
  EXPECT_TRUE(genericThreadState().replFunctionSpecializationCache.empty());
}

}  // namespace
}  // namespace zolv::compiler::test
