// Threads specialising generic functions and methods at the same time, each
// in a root of its own, all reading one shared declaring file: every thread
// gets what a lone thread gets for its unit, and no unit sees another's
// copies. Run under ThreadSanitizer by the "tsan" stage.
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "tests/unit/compiler/semantic/generics/GenericsTestSupport.h"

#include <thread>

namespace zolv::compiler::test {
namespace {

constexpr const char *sharedUnit = "/zvtest/threads/app/tools/tools.zv";

const char *const sharedSource = R"(package app.tools

def pick<T>(a as T, b as T) as T:
    return b

def twice<T>(x as T):
    return pick(x, x)
)";

// The caller's probes, and a generic method its own unit declares; the same
// text in every unit.
const char *const callerSource = R"(final package class Box:
    static first<T>(a as T, b as T) as T:
        return a

def probe():
    pick(1, 2)
    pick("a", "b")
    twice(2.5)
    twice("s")
    Box.first(1, 2)
)";

struct Outcome {
  std::vector<std::string> results;  // "symbol|return type" per probe
  std::size_t functionCopies = 0;    // registered for the caller's unit
  std::size_t foreignCopies = 0;     // registered for any other unit of the root
  std::string failure;
};

// One unit's run: its own roots (the shared file parsed again, the caller
// below it) and its own thread state.
Outcome specialiseUnit(const std::string &callerUnit, const std::vector<std::string> &otherUnits) {
  Outcome outcome;
  try {
    resetGenericMethodCaches();
    ParsedProgram tools = parseProgram(sharedSource, sharedUnit);
    const UnitBelow caller = parseUnitBelow(callerUnit, callerSource, tools.context());
    const auto &probes = caller.probes;
    for (std::size_t i = 0; i < probes.size(); ++i) {
      const auto &call = probes[i];
      const GenericFunctionSpec spec =
          i + 1 < probes.size()
              ? specializeGenericFunctionCall(call->context, call->token->text, call->children, call->token, {})
              : specializeGenericMethodCall(call->context, "Box", "first", call->children, call->token, true, {});
      outcome.results.push_back(spec.symbolName + "|" + spec.returnType + "|" + typeOrError(call));
    }
    const Context *root = caller.parser->root->context.get();
    outcome.functionCopies = Context::genericFunctionTemplatesOfFile(root, callerUnit).size();
    for (const std::string &other : otherUnits) {
      if (other != callerUnit) outcome.foreignCopies += Context::genericFunctionTemplatesOfFile(root, other).size();
    }
  } catch (const std::exception &error) {
    outcome.failure = error.what();
  }
  return outcome;
}

TEST(GenericSpecializationConcurrency, ThreadsInSeparateRootsAgreeWithALoneThread) {
  testing::ParserDoubles doubles = typingDoubles();
  doubles.loadableClasses.insert("Box");
  testing::setParserDoubles(doubles);
  registerInMemorySourceText(sharedUnit, sharedSource);
  constexpr std::size_t threadCount = 4;
  constexpr int rounds = 8;
  std::vector<std::string> units;
  for (std::size_t t = 0; t < threadCount; ++t) units.push_back("/zvtest/threads/app/unit" + std::to_string(t) + ".zv");
  // What a lone thread gets for each unit.
  std::vector<Outcome> alone;
  for (const std::string &unit : units) alone.push_back(specialiseUnit(unit, units));
  for (std::size_t t = 0; t < threadCount; ++t) {
    ASSERT_EQ(alone[t].failure, "") << units[t];
    ASSERT_EQ(alone[t].results.size(), 5u);
    // pick for Int and String, twice for Double and String, and pick for
    // Double from a twice body (its String pick is the caller's own).
    EXPECT_EQ(alone[t].functionCopies, 5u) << units[t];
    EXPECT_EQ(alone[t].foreignCopies, 0u) << units[t];
  }
  // Function symbols differ per unit.
  EXPECT_NE(alone[0].results[0], alone[1].results[0]);
  // The same units, all at once, several rounds.
  std::vector<std::vector<Outcome>> together(threadCount);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) together[t].push_back(specialiseUnit(units[t], units));
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (std::size_t t = 0; t < threadCount; ++t) {
    for (const Outcome &outcome : together[t]) {
      EXPECT_EQ(outcome.failure, "") << units[t];
      EXPECT_EQ(outcome.results, alone[t].results) << units[t];
      EXPECT_EQ(outcome.functionCopies, alone[t].functionCopies) << units[t];
      EXPECT_EQ(outcome.foreignCopies, 0u) << units[t];
    }
  }
  for (const std::string &unit : units) removeInMemorySource(unit);
  removeInMemorySource(sharedUnit);
}

}  // namespace
}  // namespace zolv::compiler::test
