// The interactive engine chunk by chunk, beside a yardstick:
//   bench_repl_phases engine CHUNKS IRDIR   runs each line of CHUNKS as one
//       chunk in one engine; prints the mean time per chunk of each phase on
//       standard error and writes each chunk's finished IR to IRDIR/N.ll
//   bench_repl_phases loop < CHUNKS         the interactive loop itself over
//       standard input, as zolvw runs it; the mean time per chunk of each
//       phase on standard error ("repl-parse" includes the loop's reading)
//   bench_repl_phases yardstick IRDIR       parses the same modules and links
//       them, in order, into one LLJIT with the host symbols; prints the
//       mean time per chunk
#include "compiler/base/LogCompileOptions.h"
#include "compiler/jit/CompilePhases.h"
#include "compiler/jit/ObjectSectionsInstall.h"
#include "compiler/semantic/SemanticStage.h"
#include "compiler/sources/SourceClassLoader.h"
#include "compiler/sources/SourceKeysInstall.h"
#include "compiler/syntax/SourceParsingInstall.h"
#include "runtime/lib/LibraryServicesInstall.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/symbols/HostSymbolsJit.h"
#include "driver/ReplLoop.h"
#include "driver/Runtime.h"
#include "repl/ReplEngine.h"
#include "runtime/core/objects/GcFront.h"

#include <llvm/ExecutionEngine/Orc/ExecutionUtils.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;

double millisecondsSince(BenchClock::time_point start) {
  return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// Blank lines are left out, so they neither run as chunks nor lower the means. A file that can't
// be opened gives an empty list.
std::vector<std::string> readLines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

int runEngine(int argc, char **argv) {
  using namespace zolv::compiler;
  const std::vector<std::string> chunks = readLines(argv[2]);
  const std::filesystem::path irDirectory = argv[3];
  std::filesystem::create_directories(irDirectory);
  Zolv_gcInitialize();
  Runtime &runtime = Runtime::getInstance();
  // /proc/self/exe is Linux's link to the running program; canonical resolves it to the real path.
  runtime.setExecutablePath(std::filesystem::canonical("/proc/self/exe").string());
  // The count of 1 passes on only the program's name, so the runtime doesn't take the bench's own
  // arguments for a program's.
  runtime.initialize(1, argv, nullptr);
  ReplEngine engine;
  std::size_t written = 0;
  engine.setChunkTextObserver([&](const std::string &chunkName, const std::string &irText) {
    // The padded number makes the order by name the order of the chunks, for up to 10,000 of them:
    // 0009- comes before 0010-. runYardstick relies on this and on the dash, after which it reads
    // the chunk's name.
    char number[16];
    std::snprintf(number, sizeof number, "%04zu-", written++);
    std::ofstream(irDirectory / (number + chunkName + ".ll")) << irText;
  });
  std::map<std::string, double> phases;
  // The map sorts by name, so this list keeps the phases in the order they were first reported.
  std::vector<std::string> order;
  BenchClock::time_point phaseStart = BenchClock::now();
  // A phase is reported when it ends: the time since the last mark is charged to it and the mark
  // moves on. Reports at 2 ms and 5 ms charge 2 ms to the first phase and 3 ms to the second.
  setCompilePhaseObserver([&](const char *phase) {
    if (!phases.contains(phase)) order.push_back(phase);
    phases[phase] += millisecondsSince(phaseStart);
    phaseStart = BenchClock::now();
  });
  std::ostringstream discarded;
  // What the chunks print through std::cout is collected here instead of reaching the console. The
  // old buffer has to be put back before discarded goes out of scope, or std::cout would point at
  // a destroyed buffer.
  std::streambuf *console = std::cout.rdbuf(discarded.rdbuf());
  const BenchClock::time_point start = BenchClock::now();
  std::size_t failed = 0;
  for (const std::string &chunk : chunks) {
    // Restarts the mark, so that time spent between chunks isn't charged to the next chunk's first
    // phase.
    phaseStart = BenchClock::now();
    try {
      // A false result and an exception both count as a failure, and the remaining chunks still
      // run.
      if (!engine.executeLines({chunk}, true)) ++failed;
    } catch (const std::exception &error) {
      ++failed;
      std::cerr << "chunk failed: " << chunk << ": " << error.what() << "\n";
    }
  }
  const double total = millisecondsSince(start);
  std::cout.rdbuf(console);
  // The means are over all chunks, failed ones included. A phase that ran in only some chunks is
  // still divided by the full count.
  const double count = static_cast<double>(chunks.size());
  for (const std::string &phase : order) std::fprintf(stderr, "%-20s %8.3f ms per chunk\n", phase.c_str(), phases[phase] / count);
  std::fprintf(stderr, "%-20s %8.3f ms per chunk (%zu chunks, %zu failed)\n", "engine total", total / count,
               chunks.size(), failed);
  return failed == 0 ? 0 : 1;
}

// The real loop over standard input, timed by phase.
int runLoop(char **argv) {
  using namespace zolv::compiler;
  Zolv_gcInitialize();
  Runtime &runtime = Runtime::getInstance();
  runtime.setExecutablePath(std::filesystem::canonical("/proc/self/exe").string());
  runtime.initialize(1, argv, nullptr);
  std::map<std::string, double> phases;
  std::vector<std::string> order;
  std::size_t chunks = 0;
  BenchClock::time_point phaseStart = BenchClock::now();
  setCompilePhaseObserver([&](const char *phase) {
    if (!phases.contains(phase)) order.push_back(phase);
    // The loop reads its own input, so the number of chunks isn't known beforehand; each report of
    // this phase counts as one.
    if (std::string_view(phase) == "repl-parse") ++chunks;
    phases[phase] += millisecondsSince(phaseStart);
    phaseStart = BenchClock::now();
  });
  const BenchClock::time_point start = BenchClock::now();
  zolv::runReplLoop();
  const double total = millisecondsSince(start);
  // With no chunk at all the divisor becomes 1, which avoids a division by zero.
  const double count = static_cast<double>(chunks == 0 ? 1 : chunks);
  for (const std::string &phase : order) {
    std::fprintf(stderr, "%-20s %8.3f ms per chunk\n", phase.c_str(), phases[phase] / count);
  }
  std::fprintf(stderr, "%-20s %8.3f ms per chunk (%zu chunks)\n", "loop total", total / count, chunks);
  return 0;
}

int runYardstick(char **argv) {
  using namespace zolv::compiler;
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(argv[2])) files.push_back(entry.path());
  // A directory is listed in no fixed order. Sorting by the number prefix brings back the order in
  // which the engine made the modules, so a module comes after those it may refer to.
  std::sort(files.begin(), files.end());
  std::vector<std::string> texts;
  for (const auto &file : files) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    // All texts are read before any timing, so the disk isn't part of the parse figure.
    texts.push_back(text.str());
  }
  initializeNativeTargetOnce();
  auto machine = llvm::orc::JITTargetMachineBuilder::detectHost();
  if (!machine) return 1;
  // Makes LLVM emit a trap for unreachable code, so that execution can't run on into whatever
  // bytes follow.
  machine->getOptions().TrapUnreachable = true;
  llvm::orc::LLJITBuilder builder;
  builder.setJITTargetMachineBuilder(std::move(*machine));
  auto jit = builder.create();
  if (!jit) return 1;
  defineHostSymbolsInJitDylib(**jit);
  // Names not defined in the JIT's main library are looked up among the symbols of this process.
  auto generator = llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(
      (*jit)->getDataLayout().getGlobalPrefix());
  if (!generator) return 1;
  (*jit)->getMainJITDylib().addGenerator(std::move(*generator));
  double parse = 0;
  double link = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const BenchClock::time_point start = BenchClock::now();
    // Each module has a context of its own, because both are handed over together to the JIT
    // below.
    auto context = std::make_unique<llvm::LLVMContext>();
    std::unique_ptr<llvm::Module> module = parseGeneratedIr(texts[i], *context);
    parse += millisecondsSince(start);
    const BenchClock::time_point linkStart = BenchClock::now();
    if (llvm::Error error = (*jit)->addIRModule(llvm::orc::ThreadSafeModule(std::move(module), std::move(context)))) {
      std::cerr << llvm::toString(std::move(error)) << "\n";
      return 1;
    }
    const std::string stem = files[i].stem().string();
    // Only the first dash separates, so 0003-a-b gives a-b. Without a dash, npos + 1 wraps to 0
    // and the whole stem is used.
    const std::string entry = stem.substr(stem.find('-') + 1);
    // addIRModule only hands the module over. The lookup forces it to be compiled and linked, so
    // the link figure includes code generation.
    auto address = (*jit)->lookup(entry);
    if (!address) {
      std::cerr << llvm::toString(address.takeError()) << "\n";
      // A module that can't be added or found ends the run at once, with no means printed.
      return 1;
    }
    link += millisecondsSince(linkStart);
  }
  const double count = static_cast<double>(texts.size());
  std::fprintf(stderr, "%-20s %8.3f ms per chunk\n%-20s %8.3f ms per chunk\n%-20s %8.3f ms per chunk\n",
               "yardstick parse", parse / count, "yardstick link", link / count, "yardstick total",
               (parse + link) / count);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  // The stages installed as zolvw's main installs them.
  zolv::compiler::installSourceClassLoader();
  // The stages are installed before any mode is chosen, so that all three modes run with the same
  // set.
  zolv::compiler::installSourceParsing();
  zolv::compiler::installSourceKeys();
  zolv::compiler::installObjectSections();
  zolv::compiler::installSemanticStage();
  zolv::runtime::installLibraryServices();
  // No log threshold, as zolvw runs without a log option.
  zolv::compiler::LogCompileOptions::setMinimumLevel(zolv::compiler::unsetLogLevel);
  // Each mode checks its exact argument count here, so the run functions can read argv without
  // checks of their own.
  if (argc == 4 && std::string(argv[1]) == "engine") return runEngine(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "yardstick") return runYardstick(argv);
  if (argc == 2 && std::string(argv[1]) == "loop") return runLoop(argv);
  std::fprintf(stderr, "usage: bench_repl_phases engine CHUNKS IRDIR | yardstick IRDIR\n");
  return 2;
}
