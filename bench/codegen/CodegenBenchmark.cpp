// IR lines per second of code generation on two generated programs: one of
// functions with locals, loops, branches and calls, and one of arithmetic,
// bitwise, comparison and conditional expressions over every numeric type.
// Each iteration parses the text (timing paused), generates the module into a
// module stream or a plain text stream, and counts the lines written. The
// parse of the same text is measured as the yardstick; the expression typing
// that the generators ask and the metadata record are timed on their own, so
// their share of a generation can be read off. The class loader is a later
// stage here: the parse-only stand-ins take its place.
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/module/ModuleMetadata.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ParseOnlyStandIns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace zolv::compiler {

bool standInLoadsClass(const std::string &typeName) {
  return typeName == "Int" || typeName == "Double" || typeName == "String" || typeName == "Boolean" ||
         typeName == "Object";
}

} // namespace zolv::compiler

namespace {

using namespace zolv::compiler;

struct Program {
  std::shared_ptr<const std::string> text;
  std::int64_t lines = 0;
};

Program makeProgram(std::string text) {
  Program program;
  program.lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  program.text = std::make_shared<const std::string>(std::move(text));
  return program;
}

// About 20 lines per pair of functions: locals, while, if/elif/else, break,
// compound assignment, a call, a frameless helper.
const Program &statementProgram() {
  static const Program program = [] {
    std::string text;
    for (int i = 0; i < 2500; ++i) {
      const std::string n = std::to_string(i);
      text += "def helper" + n + "(x as Int) as Int:\n"
              "    return x * x - 3 * x + " + n + "\n\n"
              "def step" + n + "(n as Int, limit as Long) as Long:\n"
              "    total as Long = 0\n"
              "    i = 0\n"
              "    while i < n:\n"
              "        if i % 3 == 0:\n"
              "            total += i * 2\n"
              "        elif i % 5 == 1:\n"
              "            total -= i // 2\n"
              "        else:\n"
              "            total += helper" + n + "(i)\n"
              "        i += 1\n"
              "        if total > limit:\n"
              "            break\n"
              "    return total\n\n";
    }
    text += "print(step0(10, 100))\n";
    return makeProgram(std::move(text));
  }();
  return program;
}

// About 12 lines per function, nearly all of them expressions.
const Program &expressionProgram() {
  static const Program program = [] {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
      const std::string n = std::to_string(i);
      text += "def mix" + n + "(a as Int, b as Long, c as Double, u as UInt, s as Short) as Double:\n"
              "    x = (a + b * 3 - (a // 7) % 5) << 2\n"
              "    y = c * 1.5 + a / 3 - c ** 2\n"
              "    z = (u & 255) | (u ^ 3) >> 1\n"
              "    w = -s + ~a + (b if a > b else b * 2)\n"
              "    ok = a < b and c >= 0.5 or not (u == 3)\n"
              "    if ok:\n"
              "        y += x - " + n + "\n"
              "    v as Byte = 200\n"
              "    v += 100\n"
              "    return y + z + w + v\n\n";
    }
    return makeProgram(std::move(text));
  }();
  return program;
}

std::shared_ptr<FileNode> parse(const Program &program) {
  const std::string fileName = "bench/generated/Bench.zv";
  TreeGenerator parser(fileName, makeTokenizerFromText(program.text, fileName));
  try {
    parser.generateTree();
  } catch (const CompilerException &error) {
    std::fprintf(stderr, "bench_codegen: %s at %d:%d\n", error.message().c_str(), error.line(), error.column());
    std::abort();
  }
  auto file = std::dynamic_pointer_cast<FileNode>(parser.root);
  if (!file) std::abort();
  file->foldConstants();
  return file;
}

std::int64_t countLines(const std::string &text) {
  return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

// One generation into a module stream, finished as the pipeline does; the
// lines of the finished text.
std::int64_t generateIntoModule(FileNode &file) {
  currentStringConstantPool().clear();
  zir::Module module;
  try {
    zir::ModuleOutputStream stream(module);
    file.generateILCode(stream);
    stream.finish();
  } catch (const CompilerException &error) {
    std::fprintf(stderr, "bench_codegen: %s at %d:%d\n", error.message().c_str(), error.line(), error.column());
    std::abort();
  }
  return countLines(finishModuleTextForCompile(module));
}

// The module stream alone, without the finishing pass: the lines it holds.
std::int64_t generateIntoUnfinishedModule(FileNode &file) {
  currentStringConstantPool().clear();
  zir::Module module;
  zir::ModuleOutputStream stream(module);
  file.generateILCode(stream);
  stream.finish();
  return static_cast<std::int64_t>(module.instructions.size());
}

std::int64_t generateIntoText(FileNode &file) {
  currentStringConstantPool().clear();
  std::ostringstream out;
  file.generateILCode(out);
  return countLines(out.str());
}

template <typename Generate>
void runGeneration(benchmark::State &state, const Program &program, Generate generate) {
  std::int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<FileNode> file = parse(program);
    state.ResumeTiming();
    lines = generate(*file);
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
  state.counters["IR lines"] = static_cast<double>(lines);
  state.counters["IR lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["source lines/s"] =
      benchmark::Counter(static_cast<double>(program.lines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ParseStatements(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse(statementProgram()));
  state.counters["source lines/s"] = benchmark::Counter(static_cast<double>(statementProgram().lines),
                                                        benchmark::Counter::kIsIterationInvariantRate);
}
void BM_GenerateStatementsModuleStream(benchmark::State &state) {
  runGeneration(state, statementProgram(), generateIntoModule);
}
void BM_GenerateStatementsUnfinishedModule(benchmark::State &state) {
  runGeneration(state, statementProgram(), generateIntoUnfinishedModule);
}
void BM_GenerateStatementsPlainStream(benchmark::State &state) {
  runGeneration(state, statementProgram(), generateIntoText);
}

void BM_ParseExpressions(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse(expressionProgram()));
  state.counters["source lines/s"] = benchmark::Counter(static_cast<double>(expressionProgram().lines),
                                                        benchmark::Counter::kIsIterationInvariantRate);
}
void BM_GenerateExpressionsModuleStream(benchmark::State &state) {
  runGeneration(state, expressionProgram(), generateIntoModule);
}
void BM_GenerateExpressionsPlainStream(benchmark::State &state) {
  runGeneration(state, expressionProgram(), generateIntoText);
}

// Every expression of the tree typed once, as the generators ask, on a fresh
// tree: compare with the generation of the same program.
std::int64_t typeEveryExpression(const std::shared_ptr<AbstractNode> &node) {
  std::int64_t typed = 0;
  if (const auto expression = std::dynamic_pointer_cast<ExpressionNode>(node)) {
    benchmark::DoNotOptimize(inferExpressionType(expression));
    ++typed;
  }
  for (const auto &child : node->children)
    if (child) typed += typeEveryExpression(child);
  return typed;
}

void runTyping(benchmark::State &state, const Program &program) {
  std::int64_t typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<FileNode> file = parse(program);
    state.ResumeTiming();
    typed = typeEveryExpression(file);
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
  state.counters["expressions"] = static_cast<double>(typed);
}
void BM_TypeStatements(benchmark::State &state) { runTyping(state, statementProgram()); }
void BM_TypeExpressions(benchmark::State &state) { runTyping(state, expressionProgram()); }

// The metadata record of the statement program (it lists every function).
void BM_MetadataStatements(benchmark::State &state) {
  const std::shared_ptr<FileNode> file = parse(statementProgram());
  for (auto _ : state) benchmark::DoNotOptimize(writeModuleMetadata(file->moduleIdentifier, file->children, file->context));
}

BENCHMARK(BM_ParseStatements)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateStatementsModuleStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateStatementsUnfinishedModule)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateStatementsPlainStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeStatements)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MetadataStatements)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseExpressions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateExpressionsModuleStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateExpressionsPlainStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeExpressions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
