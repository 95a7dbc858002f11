// Typing and specialising a generated file of many generic calls. "Parse"
// is the file's parse alone; "cold" parses it and types every call, each
// call specialising its generic function (template re-parsed, substituted,
// return type inferred from the body, copy registered); "warm" types the
// same calls again (typing memo current); "re-parse" is the template loads
// alone, one per call site, to give their share of the cold time. "Repeated
// method call" specialises one generic method call again and again (the
// thread's cache answers). The class loader is the parse-only stand-in.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/sources/InMemorySourceRegistry.h"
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
         typeName == "Boolean" || typeName == "Object" || typeName == "Box";
}

} // namespace zolv::compiler

namespace {

using namespace zolv::compiler;

constexpr const char *benchUnit = "/bench/generic-calls/Calls.zv";
constexpr int genericFunctions = 50;
constexpr int callers = 200;

// Generic functions without a declared return type (inferred from the body)
// and callers of three calls each, with Int, String and Double arguments.
std::string generateProgram() {
  std::string text = "final package class Box:\n"
                     "    static pick<T>(a as T, b as T) as T:\n"
                     "        return a\n\n";
  for (int i = 0; i < genericFunctions; ++i) {
    const std::string n = std::to_string(i);
    text += "def choose" + n + "<T>(a as T, b as T):\n"
            "    kept = a\n"
            "    if a == b:\n"
            "        return kept\n"
            "    while kept != b:\n"
            "        kept = b\n"
            "    return b\n\n";
  }
  for (int j = 0; j < callers; ++j) {
    const std::string n = std::to_string(j);
    text += "def use" + n + "(n as Int, s as String):\n"
            "    choose" + std::to_string(j % genericFunctions) + "(n, n + 1)\n"
            "    choose" + std::to_string((j + 1) % genericFunctions) + "(s, s)\n"
            "    choose" + std::to_string((j + 2) % genericFunctions) + "(1.5, 2.5)\n\n";
  }
  return text + "def probe():\n    Box.pick(1, 2)\n";
}

const std::string &programText() {
  static const std::string text = [] {
    std::string generated = generateProgram();
    registerInMemorySourceText(benchUnit, generated);
    return generated;
  }();
  return text;
}

struct ParsedCalls {
  std::unique_ptr<TreeGenerator> parser;
  std::vector<std::shared_ptr<CallableExpressionNode>> calls;  // the generic calls, in order
  std::shared_ptr<CallableExpressionNode> methodCall;
};

void collectCalls(const std::shared_ptr<AbstractNode> &node, ParsedCalls &out) {
  if (!node) return;
  if (auto call = std::dynamic_pointer_cast<CallableExpressionNode>(node); call && call->token) {
    if (call->token->text.starts_with("choose")) out.calls.push_back(call);
    if (call->token->text == "Box.pick") out.methodCall = call;
  }
  for (const auto &child : node->children) collectCalls(child, out);
}

ParsedCalls parseCalls() {
  ParsedCalls parsed;
  const auto text = std::make_shared<const std::string>(programText());
  parsed.parser = std::make_unique<TreeGenerator>(benchUnit, makeTokenizerFromText(text, benchUnit));
  try {
    parsed.parser->generateTree();
  } catch (const CompilerException &error) {
    std::fprintf(stderr, "bench_generic_specialization: %s\n", error.what());
    std::abort();
  }
  collectCalls(parsed.parser->root, parsed);
  if (parsed.calls.size() != static_cast<std::size_t>(3 * callers) || !parsed.methodCall) {
    std::fprintf(stderr, "bench_generic_specialization: %zu generic calls found\n", parsed.calls.size());
    std::abort();
  }
  return parsed;
}

std::size_t typeCalls(const std::vector<std::shared_ptr<CallableExpressionNode>> &calls) {
  std::size_t known = 0;
  for (const auto &call : calls) {
    try {
      known += inferExpressionType(call).empty() ? 0 : 1;
    } catch (const CompilerException &error) {
      std::fprintf(stderr, "bench_generic_specialization: %s\n", error.what());
      std::abort();
    }
  }
  return known;
}

void BM_Parse(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseCalls().calls.size());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_ParseAndSpecialiseCold(benchmark::State &state) {
  std::size_t calls = 0;
  for (auto _ : state) {
    clearThreadTypeQueryCaches();
    resetGenericMethodCaches();
    ParsedCalls parsed = parseCalls();
    calls = parsed.calls.size();
    if (typeCalls(parsed.calls) != calls) std::abort();
  }
  state.counters["calls"] = static_cast<double>(calls);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(calls));
}
BENCHMARK(BM_ParseAndSpecialiseCold)->Unit(benchmark::kMillisecond);

void BM_TypeWarm(benchmark::State &state) {
  ParsedCalls parsed = parseCalls();
  typeCalls(parsed.calls);
  for (auto _ : state) benchmark::DoNotOptimize(typeCalls(parsed.calls));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(parsed.calls.size()));
}
BENCHMARK(BM_TypeWarm)->Unit(benchmark::kMicrosecond);

// The template loads of the cold pass alone: one per call site.
void BM_TemplateReparse(benchmark::State &state) {
  ParsedCalls parsed = parseCalls();
  for (auto _ : state) {
    for (const auto &call : parsed.calls) {
      benchmark::DoNotOptimize(loadGenericFunctionTemplate(benchUnit, call->token->text, 0, call->context));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(parsed.calls.size()));
}
BENCHMARK(BM_TemplateReparse)->Unit(benchmark::kMillisecond);

void BM_RepeatedMethodCall(benchmark::State &state) {
  ParsedCalls parsed = parseCalls();
  resetGenericMethodCaches();
  const auto &call = parsed.methodCall;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        specializeGenericMethodCall(call->context, "Box", "pick", call->children, call->token, true, {}).symbolName);
  }
}
BENCHMARK(BM_RepeatedMethodCall)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
