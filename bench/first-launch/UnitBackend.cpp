// The back end alone over units' IR texts (as bench_first_launch_phases
// writes them), each as the compile pipeline takes it:
//   bench_unit_backend [--optimise] [--dump DIRECTORY] FILE.ll... [-- LLVM-OPTIONS]
// Prints the processor time of each step summed over the files (parse with
// the bool bridge, optimisation, object emission; the process's own time, so
// other processes on a loaded machine do not count) and the object bytes; with --dump,
// each optimised module's text goes to DIRECTORY under the file's name.
// LLVM options after "--" (-time-passes, for one) reach LLVM's parser.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectEmission.h"

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/CommandLine.h>
#include <llvm/Support/Timer.h>
#include <llvm/Support/raw_ostream.h>

#include <ctime>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct StepClock {
  using time_point = double;
  static time_point now() {
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
  }
};

double secondsSince(StepClock::time_point from) { return StepClock::now() - from; }

} // namespace

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  bool optimise = false;
  std::string dumpDirectory;
  std::vector<std::string> files;
  std::vector<const char *> llvmArguments{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") {
      for (++i; i < argc; ++i) llvmArguments.push_back(argv[i]);
      break;
    }
    if (argument == "--optimise") {
      optimise = true;
    } else if (argument == "--dump" && i + 1 < argc) {
      dumpDirectory = argv[++i];
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_unit_backend [--optimise] [--dump DIRECTORY] FILE.ll... [-- LLVM-OPTIONS]\n");
    return 2;
  }
  llvm::cl::ParseCommandLineOptions(static_cast<int>(llvmArguments.size()), llvmArguments.data());
  initializeNativeTargetOnce();
  double parsing = 0, optimising = 0, emitting = 0;
  std::size_t bytes = 0;
  try {
    for (const std::string &file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      llvm::LLVMContext context;
      StepClock::time_point start = StepClock::now();
      std::unique_ptr<llvm::Module> module = parseGeneratedIr(text.str(), context);
      bridgeNativeBoolAbi(*module);
      LlvmCodegenState &state = threadTargetMachine();
      applyTargetToModule(state, *module);
      parsing += secondsSince(start);
      start = StepClock::now();
      runOptimizationPipeline(state, *module, optimise);
      optimising += secondsSince(start);
      if (!dumpDirectory.empty()) {
        std::error_code error;
        llvm::raw_fd_ostream out(
            (std::filesystem::path(dumpDirectory) / std::filesystem::path(file).filename()).string(), error);
        module->print(out, nullptr);
      }
      start = StepClock::now();
      llvm::SmallVector<char, 0> object;
      llvm::raw_svector_ostream stream(object);
      emitObjectFile(state, *module, stream, optimise ? RunOnceHalfThread::own : RunOnceHalfThread::calling);
      emitting += secondsSince(start);
      bytes += object.size();
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "back end failed: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "%-14s %9.3f s\n%-14s %9.3f s\n%-14s %9.3f s\n%-14s %9.3f s\n%-14s %9zu\n", "parse", parsing,
               "optimise", optimising, "emit", emitting, "total", parsing + optimising + emitting, "object bytes",
               bytes);
  llvm::TimerGroup::printAll(llvm::errs());
  return 0;
}
