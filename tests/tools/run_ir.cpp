// zolv-run-ir [--entry NAME] [--via-object DIR] FILE.ll
//
// Runs the entry of a hand-written IR module (the one defined function whose
// name ends in "_main", or NAME) in a JIT session bound to the host runtime
// symbols, after the native bool bridge, and reports as a script run does: a
// non-zero result is the pending runtime error (or "Script execution
// failed"), printed by the driver's uncaught-error report, exit code 1.
// --via-object takes the road of a compiled unit: optimisation, emission into
// DIR/<stem>.o with its artifact manifest, atomic publication, and loading
// through the object artifact store.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/ScriptFailure.h"
#include "compiler/jit/symbols/HostSymbolTable.h"
#include "compiler/jit/symbols/HostSymbolsJit.h"
#include "compiler/base/CompilerException.h"
#include "driver/TopLevelErrorReport.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/MemoryBuffer.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

struct Options {
  std::string file;
  std::string entry;
  std::string objectDirectory;
};

Options parseOptions(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--entry" || argument == "--via-object") && i + 1 < argc) {
      (argument == "--entry" ? options.entry : options.objectDirectory) = argv[++i];
    } else if (options.file.empty() && !argument.starts_with("--")) {
      options.file = argument;
    } else {
      throw std::runtime_error("usage: zolv-run-ir [--entry NAME] [--via-object DIR] FILE.ll");
    }
  }
  if (options.file.empty()) throw std::runtime_error("usage: zolv-run-ir [--entry NAME] [--via-object DIR] FILE.ll");
  return options;
}

std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Could not open IR file: " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The one defined function whose name ends in "_main".
std::string findEntry(const llvm::Module &module) {
  std::string entry;
  for (const llvm::Function &function : module) {
    if (function.isDeclaration() || !function.getName().ends_with("_main")) continue;
    if (!entry.empty()) throw std::runtime_error("More than one entry function: " + entry + ", " + function.getName().str());
    entry = function.getName().str();
  }
  if (entry.empty()) throw std::runtime_error("No entry function ending in _main");
  return entry;
}

// The collector starts as zolvw starts it (Zolv_gcInitialize), when built.
void startCollector() {
  using zolv::compiler::HostSymbolBinding;
  for (const auto &entry : zolv::compiler::hostRuntimeSymbols()) {
    if (std::string_view(entry.name) != "Zolv_gcInitialize") continue;
    if (entry.binding == HostSymbolBinding::native) reinterpret_cast<void (*)()>(entry.address)();
  }
}

int run(const Options &options) {
  using namespace zolv::compiler;
  startCollector();
  initializeNativeTargetOnce();
  auto context = std::make_unique<llvm::LLVMContext>();
  std::unique_ptr<llvm::Module> module = parseGeneratedIr(readText(options.file), *context);
  bridgeNativeBoolAbi(*module);
  const std::string entry = options.entry.empty() ? findEntry(*module) : options.entry;

  ScriptExecutionSession session;
  llvm::orc::JITDylib &unit = session.createUnitDylib();
  if (options.objectDirectory.empty()) {
    if (llvm::Error error = session.jit().addIRModule(
            unit, llvm::orc::ThreadSafeModule(std::move(module), std::move(context)))) {
      throw std::runtime_error("Failed to add IR module: " + llvm::toString(std::move(error)));
    }
  } else {
    const std::string stem = std::filesystem::path(options.file).stem().string();
    const std::string objectPath = (std::filesystem::path(options.objectDirectory) / (stem + ".o")).string();
    LlvmCodegenState &state = threadTargetMachine();
    applyTargetToModule(state, *module);
    addArtifactManifestGlobal(*module, "__zolv_artifact_" + stem, "ZOLV-ARTIFACT-1\nX\t2\n");
    runOptimizationPipeline(state, *module, true);
    emitAndPublishObject(state, *module, options.file, objectPath);
    module.reset();
    std::unique_ptr<llvm::MemoryBuffer> buffer = ObjectArtifactStore::createJitObjectBuffer(objectPath);
    if (!buffer) throw std::runtime_error("Failed to read object file: " + objectPath);
    if (llvm::Error error = addObjectFileToJitDylib(session.jit(), unit, std::move(buffer))) {
      throw std::runtime_error("Failed to add object file: " + llvm::toString(std::move(error)));
    }
  }
  const int result = session.callEntry(unit, entry, nullptr);
  if (result != 0) throw makeScriptFailureException("Script execution failed");
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  zolv::TopLevelReportState report;
  try {
    const int code = run(parseOptions(argc, argv));
    std::fflush(stdout);
    return code;
  } catch (const zolv::compiler::CompilerException &error) {
    std::fflush(stdout);
    return zolv::reportUncaughtError(error, report, std::cerr);
  } catch (const std::exception &error) {
    std::fflush(stdout);
    return zolv::reportUncaughtError(error, report, std::cerr);
  }
}
