// Expressions typed per second over a generated program of classes with
// fields, methods and operators, and functions whose bodies hold arithmetic,
// calls, member chains, literals, comprehensions and lambdas. "Cold" types
// every expression with an empty memo (after clearThreadTypeQueryCaches),
// "warm" with a current memo (one hash lookup each), "after mutation" once
// the Context's revision moved (every entry stale, recomputed). The class
// loader is the parse-only stand-in that knows the built-in types.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ParseOnlyStandIns.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

bool standInLoadsClass(const std::string &typeName) {
  return typeName == "Int" || typeName == "Long" || typeName == "Double" || typeName == "String" ||
         typeName == "Boolean" || typeName == "Object";
}

} // namespace zolv::compiler

namespace {

using namespace zolv::compiler;

// About 60 lines and 250 expressions per class.
std::string generateProgram(int classes) {
  std::string text = "package bench.typing\n\n";
  for (int i = 0; i < classes; ++i) {
    const std::string name = "Vector" + std::to_string(i);
    text += "final package class " + name + ":\n"
            "    x as Double = 0.0\n"
            "    y as Double = 0.0\n"
            "    label as String = \"v\"\n"
            "    static made as Int = 0\n\n"
            "    " + name + "(x as Double, y as Double):\n"
            "        this.x = x\n"
            "        this.y = y\n"
            "        made += 1\n\n"
            "    operator+(other as " + name + ") as " + name + ":\n"
            "        return " + name + "(x + other.x, y + other.y)\n\n"
            "    scaled(factor as Double) as " + name + ":\n"
            "        return " + name + "(x * factor, y * factor)\n\n"
            "    length() as Double:\n"
            "        return sqrt(x * x + y * y)\n\n"
            "    describe() as String:\n"
            "        return label + \"(\" + str(x) + \", \" + str(y) + \")\"\n\n"
            "def work" + std::to_string(i) + "(v as " + name + ", n as Int, names as ArrayList<String>) as Double:\n"
            "    total = 0.0\n"
            "    count = n * 2 + 1\n"
            "    w = v + v\n"
            "    w.scaled(2.0).length()\n"
            "    ratio = count / 3\n"
            "    mask = (count & 255) << 2 | 1\n"
            "    squares = [k * k for k in [1, 2, 3, 4, 5]]\n"
            "    table = {\"a\": 1, \"b\": 2, \"c\": count}\n"
            "    pairs = (count, v.label, ratio)\n"
            "    square = lambda (a as Int) as Int: a * a\n"
            "    picked = count if count > 10 else -count\n"
            "    while count > 0 and total < 1000.0:\n"
            "        total += v.x * ratio + v.y / (count + 1) - mask % 7\n"
            "        count -= 1\n"
            "    if names[0] == v.label or not (total >= 0.5):\n"
            "        print(v.describe() + \": \" + str(total))\n"
            "    return total + square(picked) + squares[0] + table[\"a\"]\n\n";
  }
  return text;
}

struct TypedProgram {
  std::unique_ptr<TreeGenerator> parser;
  std::vector<std::shared_ptr<ExpressionNode>> expressions;
};

void collectExpressions(const std::shared_ptr<AbstractNode> &node, std::vector<std::shared_ptr<ExpressionNode>> &out) {
  if (!node) return;
  if (auto expression = std::dynamic_pointer_cast<ExpressionNode>(node)) out.push_back(expression);
  for (const auto &child : node->children) collectExpressions(child, out);
}

TypedProgram &program() {
  static TypedProgram parsed = [] {
    TypedProgram p;
    const auto text = std::make_shared<const std::string>(generateProgram(200));
    p.parser = std::make_unique<TreeGenerator>("bench/typing/Bench.zv", makeTokenizerFromText(text, "bench/typing/Bench.zv"));
    try {
      p.parser->generateTree();
    } catch (const CompilerException &error) {
      std::fprintf(stderr, "bench_typing: %s\n", error.what());
      std::abort();
    }
    collectExpressions(p.parser->root, p.expressions);
    return p;
  }();
  return parsed;
}

std::size_t typeAll(const std::vector<std::shared_ptr<ExpressionNode>> &expressions) {
  std::size_t known = 0;
  for (const auto &expression : expressions) known += inferExpressionType(expression).empty() ? 0 : 1;
  return known;
}

void reportMemo(benchmark::State &state, std::size_t expressions) {
  const TypingMemoStatistics statistics = typingMemoStatistics();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["expressions"] = static_cast<double>(expressions);
  state.counters["hit ratio"] =
      statistics.queries == 0 ? 0.0 : static_cast<double>(statistics.hits) / static_cast<double>(statistics.queries);
  // Computations per pass: misses, stale entries included.
  state.counters["computed/pass"] = static_cast<double>(statistics.queries - statistics.hits) / iterations;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(expressions));
}

void BM_TypeCold(benchmark::State &state) {
  const auto &expressions = program().expressions;
  resetTypingMemoStatistics();
  for (auto _ : state) {
    clearThreadTypeQueryCaches();
    benchmark::DoNotOptimize(typeAll(expressions));
  }
  reportMemo(state, expressions.size());
}
BENCHMARK(BM_TypeCold)->Unit(benchmark::kMillisecond);

void BM_TypeWarm(benchmark::State &state) {
  const auto &expressions = program().expressions;
  typeAll(expressions);
  resetTypingMemoStatistics();
  for (auto _ : state) benchmark::DoNotOptimize(typeAll(expressions));
  reportMemo(state, expressions.size());
}
BENCHMARK(BM_TypeWarm)->Unit(benchmark::kMicrosecond);

void BM_TypeAfterMutation(benchmark::State &state) {
  const auto &expressions = program().expressions;
  const std::shared_ptr<Context> &root = program().parser->root->context;
  typeAll(expressions);
  resetTypingMemoStatistics();
  for (auto _ : state) {
    // One recorded change of the tree: every memo entry is stale.
    root->markMutated();
    benchmark::DoNotOptimize(typeAll(expressions));
  }
  reportMemo(state, expressions.size());
}
BENCHMARK(BM_TypeAfterMutation)->Unit(benchmark::kMillisecond);

// The memo's own cost: the expressions whose type the memo keeps (known
// types, outside comprehensions), each answered by one hash lookup.
void BM_TypeWarmHits(benchmark::State &state) {
  const auto &all = program().expressions;
  typeAll(all);
  // Keep the expressions that are answered from the memo pass after pass
  // (typing a comprehension binds its variables, which empties the memo).
  std::vector<std::shared_ptr<ExpressionNode>> kept = all;
  for (bool dropped = true; dropped;) {
    std::vector<std::shared_ptr<ExpressionNode>> hits;
    for (const auto &expression : kept) {
      const TypingMemoStatistics before = typingMemoStatistics();
      inferExpressionType(expression);
      const TypingMemoStatistics after = typingMemoStatistics();
      // One query answered by the memo, nothing computed below it.
      if (after.queries == before.queries + 1 && after.hits == before.hits + 1) hits.push_back(expression);
    }
    dropped = hits.size() != kept.size();
    kept = std::move(hits);
  }
  resetTypingMemoStatistics();
  for (auto _ : state) benchmark::DoNotOptimize(typeAll(kept));
  reportMemo(state, kept.size());
}
BENCHMARK(BM_TypeWarmHits)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
