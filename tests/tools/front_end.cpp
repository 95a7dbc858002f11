// zolv-front-end: zolvw's main routine with the product's services, except
// that a script is compiled without being run, and a last line on standard
// error says whether the compilation got past its parse:
//   zolv-front-end [zolvw options] FILE
//   ... zolvw's own output and error report ...
//   front end: accepted | front end: refused
// "refused" means the compilation failed before its parse phase ended (a
// syntax error or a declaration check of the parser, or an import the parse
// could not load); a failure after it (code generation, the back end) and a
// compilation that succeeds are "accepted". The parse agreement test compares
// this with zolv-parse-dump, which parses the same file alone.
//
// The parse phase is seen through the compile-phase marks of the calling
// thread. No compilation is nested inside a unit's parse today; one that were
// would mark its own parse first.
#include "compiler/jit/CompilePhases.h"
#include "compiler/jit/Compiler.h"
#include "driver/FatalHandlers.h"
#include "driver/MainRoutine.h"
#include "driver/ProductModeServices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool parseEnded = false;

class CompiledUnit final : public zolv::ScriptCompilation {
public:
  explicit CompiledUnit(std::unique_ptr<zolv::compiler::Compiler> compiler) : compiler_(std::move(compiler)) {}

private:
  std::unique_ptr<zolv::compiler::Compiler> compiler_;
};

// The product's services, but a script compiles without running.
class FrontEndServices final : public zolv::ModeServices {
public:
  void gcInitialize() override { product_.gcInitialize(); }
  int runLanguageServer(std::uint16_t port) override { return product_.runLanguageServer(port); }
  void prepareStandardLibraryAfterFirstLaunch(bool enabled) override {
    product_.prepareStandardLibraryAfterFirstLaunch(enabled);
  }
  void runReplLoop() override { product_.runReplLoop(); }
  int runScriptList(const std::vector<std::string> &paths, bool rebuild, int argc, char **argv) override {
    return product_.runScriptList(paths, rebuild, argc, argv);
  }
  void buildExecutable(const std::string &sourcePath, const std::string &outputPath, bool force,
                       bool keepSymbols) override {
    product_.buildExecutable(sourcePath, outputPath, force, keepSymbols);
  }
  std::string buildObjectFile(const std::string &sourcePath, const std::string &outputPath, bool force) override {
    return product_.buildObjectFile(sourcePath, outputPath, force);
  }
  std::string buildSourceArchive(const std::string &sourceDirectory, const std::string &outputPath) override {
    return product_.buildSourceArchive(sourceDirectory, outputPath);
  }
  std::string buildBinaryArchive(const std::string &sourceDirectory, const std::string &outputPath,
                                 bool force) override {
    return product_.buildBinaryArchive(sourceDirectory, outputPath, force);
  }
  std::unique_ptr<zolv::ScriptCompilation> compileAndRunScript(const std::string &scriptPath, bool force) override {
    // Once the parse has ended the verdict is known: what follows (code
    // generation, the back end) cannot change it, so the tool ends there.
    zolv::compiler::setCompilePhaseObserver([](const char *phase) {
      if (std::strcmp(phase, "parse") != 0) return;
      parseEnded = true;
      std::fflush(stdout);
      std::fputs("front end: accepted\n", stderr);
      std::fflush(stderr);
      std::_Exit(0);
    });
    return std::make_unique<CompiledUnit>(std::make_unique<zolv::compiler::Compiler>(scriptPath, force, false, true));
  }

private:
  zolv::ProductModeServices product_;
};

} // namespace

int main(int argc, char **argv) {
  zolv::installFatalHandlers();
  FrontEndServices services;
  const int status = zolv::runMain(argc, argv, services);
  std::fprintf(stderr, "front end: %s\n", status == 0 || parseEnded ? "accepted" : "refused");
  return status;
}
