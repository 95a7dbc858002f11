// Lines per second of tokenizing and parsing a large generated program:
// classes with fields, overloaded constructors, methods and operators, nested
// blocks, and free functions, with the real declaration checks. The class
// loader is a later stage; a small stand-in that knows the built-in types
// takes its place.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "tests/support/ParseOnlyStandIns.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zolv::compiler {

// Matches the exact name, with no package or type arguments. The built-in types that the generated
// programs below name are all in this list; their own classes, such as Account0 or Reader, get
// false here.
bool standInLoadsClass(const std::string &typeName) {
  return typeName == "Int" || typeName == "Double" || typeName == "String" || typeName == "Bool" ||
         typeName == "Object" || typeName == "Byte" || typeName == "Exception";
}

} // namespace zolv::compiler

namespace {

using namespace zolv::compiler;

// A generated source and its size. The text is const and held by a shared pointer, so repeated and
// parallel parses can read one copy; lines is the unit in which most of the rates below are given.
struct Program {
  std::shared_ptr<const std::string> text;
  std::int64_t lines = 0;
};

// A program of the given number of classes; about 45 lines per class.
Program generateProgram(int classes) {
  std::string text = "package bench.generated\n\n";
  for (int i = 0; i < classes; ++i) {
    const std::string name = "Account" + std::to_string(i);
    // The index goes into the class name and the name of the free function, so no two declarations
    // at the top level clash however many classes are asked for. Within a class the constructors
    // and deposit are overloaded on purpose: deposit(amounts[i]) in the second deposit has one
    // argument, as the first one takes.
    text += "class " + name + ":\n"
            "    owner as String = \"nobody\"\n"
            "    balance as Double = 0.0\n"
            "    static opened as Int = 0\n"
            "    const LIMIT = 1000\n\n"
            "    " + name + "(owner as String):\n"
            "        this.owner = owner\n"
            "        opened += 1\n\n"
            "    " + name + "(owner as String, balance as Double):\n"
            "        this.owner = owner\n"
            "        this.balance = balance\n"
            "        opened += 1\n\n"
            "    deposit(amount as Double) as Bool:\n"
            "        if amount <= 0.0:\n"
            "            return false\n"
            "        elif amount > LIMIT * 1.0:\n"
            "            throw Exception(\"too much: \" + str(amount))\n"
            "        balance += amount\n"
            "        return true\n\n"
            "    deposit(amounts as Object, count as Int) as Int:\n"
            "        accepted = 0\n"
            "        i = 0\n"
            "        while i < count:\n"
            "            if deposit(amounts[i]):\n"
            "                accepted += 1\n"
            "            else:\n"
            "                pass\n"
            "            i += 1\n"
            "        return accepted\n\n"
            "    operator+(other as " + name + ") as Double:\n"
            "        return balance + other.balance  # combined\n\n"
            "    static count() as Int:\n"
            "        return opened\n\n"
            "def audit" + std::to_string(i) + "(account as " + name + ", rounds as Int = 3) as Double:\n"
            "    total as Double = 0.0\n"
            "    round = 0\n"
            "    while round < rounds:\n"
            "        total += account.balance * (round + 1)\n"
            "        round += 1\n"
            "    return total\n\n";
  }
  Program program;
  // Counted before the move below, which leaves text without its contents. Counting the text
  // itself keeps the rate right when the template changes; as it stands, 500 classes give 2 + 500
  // * 48 = 24002 lines.
  program.lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  program.text = std::make_shared<const std::string>(std::move(text));
  return program;
}

// Built on the first call and then shared by the benchmarks that use it. They call it ahead of
// their timed loop, so generating the text is not measured.
const Program &largeProgram() {
  static const Program program = generateProgram(500);
  return program;
}

// Tokenizes and parses one file into its own root; the number of top-level nodes.
std::size_t parseProgram(const Program &program, const std::string &fileName) {
  // Tokenizer and parser are made anew for each call and only the text is shared, which is what
  // lets several threads call this at once. The file name labels the source, while the text comes
  // from memory.
  TreeGenerator parser(fileName, makeTokenizerFromText(program.text, fileName));
  try {
    parser.generateTree();
  } catch (const CompilerException &error) {
    // A parse that stops early would be timed as a very fast one, so an error ends the whole run
    // instead of giving a false figure.
    std::fprintf(stderr, "bench_parse: %s at %d:%d\n", error.message().c_str(), error.line(), error.column());
    std::abort();
  }
  // The caller hands this count to DoNotOptimize, which keeps the result, and so the parse behind
  // it, in use.
  return parser.root->children.size();
}

void BM_ParseOneFile(benchmark::State &state) {
  const Program &program = largeProgram();
  for (auto _ : state) benchmark::DoNotOptimize(parseProgram(program, "bench/generated/Bench.zv"));
  // The items are the total over all iterations, while the counter below takes the lines of a
  // single iteration: its flag makes the library multiply by the iteration count and divide by the
  // time.
  state.SetItemsProcessed(state.iterations() * program.lines);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(program.lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same program with 125 to 1,000 classes: with the class checks in,
// lines per second must not fall as classes are added.
void BM_ParseClasses(benchmark::State &state) {
  // Depends on the argument, so it cannot be a static as in largeProgram; it is still built before
  // the timed loop.
  const Program program = generateProgram(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parseProgram(program, "bench/generated/Bench.zv"));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(program.lines), benchmark::Counter::kIsIterationInvariantRate);
}
// Each step doubles the classes, from 6002 lines at 125 to 48002 at 1000. A steady rate means the
// time grows in line with the size; a check that searched all earlier classes would show as a
// falling one.
BENCHMARK(BM_ParseClasses)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseEightFilesInParallel(benchmark::State &state) {
  const Program &program = largeProgram();
  constexpr int files = 8;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    threads.reserve(files);
    for (int i = 0; i < files; ++i) {
      // i is copied because the loop changes it while the thread may still be running. The program
      // can be a reference, as it is a static and the threads are joined within the iteration.
      threads.emplace_back([&program, i] {
        benchmark::DoNotOptimize(parseProgram(program, "bench/generated/Bench" + std::to_string(i) + ".zv"));
      });
    }
    // Needed before the vector goes out of scope, since destroying a thread that is still joinable
    // terminates the process. Starting and joining the threads is part of the measured time.
    for (auto &thread : threads) thread.join();
  }
  state.SetItemsProcessed(state.iterations() * program.lines * files);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(program.lines * files),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
// Real time matters most here: the parsing happens on other threads, so the CPU time of the
// benchmark's own thread would leave most of the work out.
BENCHMARK(BM_ParseEightFilesInParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

// One match statement of the given number of cases, each pattern read by a
// nested parser: the time per case must not grow with the number of cases.
Program generateMatchProgram(int cases) {
  std::string text = "package bench.generated\n\ndef classify(n as Int) as Int:\n    match n:\n";
  for (int i = 0; i < cases; ++i) {
    const std::string value = std::to_string(i * 3);
    // Case i takes the values 3i and 3i + 1, so no pattern occurs twice: i = 2 writes "case 6 | 7"
    // and returns 6.
    text += "        case " + value + " | " + std::to_string(i * 3 + 1) + ":\n            return " + value + "\n";
  }
  text += "        default:\n            return -1\n";
  Program program;
  program.lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  program.text = std::make_shared<const std::string>(std::move(text));
  return program;
}

// Loops and try statements, a few thousand of each.
Program generateLoopProgram(int functions) {
  std::string text = "package bench.generated\n\nclass Reader:\n    close():\n        pass\n\n";
  for (int i = 0; i < functions; ++i) {
    const std::string index = std::to_string(i);
    // Each function holds three for loops, over a stepped range, over pairs and over typed bytes,
    // and one try with two resources, a catch and a finally. 2000 functions thus give 6000 loops
    // and 2000 tries in 6 + 2000 * 16 = 32006 lines.
    text += "def work" + index + "(items as Object) as Int:\n"
            "    total = 0\n"
            "    for i = 0 to 100 step 2:\n"
            "        total += i\n"
            "    for k, v in items:\n"
            "        try r = Reader(), open(k):\n"
            "            total += v\n"
            "        catch e as Exception:\n"
            "            total -= 1\n"
            "        finally:\n"
            "            total *= 2\n"
            "    for b as Byte in 0 to 255:\n"
            "        items[b] += 1\n"
            "    assert total >= 0, \"positive\"\n"
            "    return total\n\n";
  }
  Program program;
  program.lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  program.text = std::make_shared<const std::string>(std::move(text));
  return program;
}

void BM_ParseMatchCases(benchmark::State &state) {
  const Program program = generateMatchProgram(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parseProgram(program, "bench/generated/Match.zv"));
  // Counts cases, not lines, so the figures for 5000 and 40000 cases compare directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["cases/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseMatchCases)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseLoopsAndTries(benchmark::State &state) {
  // The size is fixed, so one static serves every call; the library may call this function several
  // times while it settles on an iteration count.
  static const Program program = generateLoopProgram(2000);
  for (auto _ : state) benchmark::DoNotOptimize(parseProgram(program, "bench/generated/Loops.zv"));
  state.SetItemsProcessed(state.iterations() * program.lines);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(program.lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseLoopsAndTries)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
