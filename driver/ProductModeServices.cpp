#include "driver/ProductModeServices.h"

#include "compiler/jit/Compiler.h"
#include "runtime/core/objects/GcFront.h"

#include <stdexcept>
#include <string>

namespace zolv {

namespace {

[[noreturn]] void unavailable(std::string_view message) { throw std::runtime_error(std::string(message)); }

// The script run's compilation, released by main after the test report.
class CompiledScript final : public ScriptCompilation {
public:
  explicit CompiledScript(std::unique_ptr<compiler::Compiler> compiler) : compiler_(std::move(compiler)) {}

private:
  std::unique_ptr<compiler::Compiler> compiler_;
};

} // namespace

void ProductModeServices::gcInitialize() { Zolv_gcInitialize(); }

int ProductModeServices::runLanguageServer(std::uint16_t) { unavailable(messages::languageServerUnavailable); }

// The standard-library bootstrap is not part of this build, and nothing here
// compiles: there is no cache to prepare.
void ProductModeServices::prepareStandardLibraryAfterFirstLaunch(bool) {}

void ProductModeServices::runReplLoop() { unavailable(messages::interactiveModeUnavailable); }

int ProductModeServices::runScriptList(const std::vector<std::string> &, bool, int, char **) {
  unavailable(messages::runListUnavailable);
}

void ProductModeServices::buildExecutable(const std::string &sourcePath, const std::string &outputPath, bool force) {
  compiler::Compiler::buildExecutable(sourcePath, outputPath, force);
}

std::string ProductModeServices::buildObjectFile(const std::string &sourcePath, const std::string &outputPath,
                                                 bool force) {
  return compiler::Compiler::buildObjectFile(sourcePath, outputPath, force);
}

std::string ProductModeServices::buildSourceArchive(const std::string &, const std::string &) {
  unavailable(messages::sourceArchiveUnavailable);
}

std::string ProductModeServices::buildBinaryArchive(const std::string &, const std::string &, bool) {
  unavailable(messages::binaryArchiveUnavailable);
}

std::unique_ptr<ScriptCompilation> ProductModeServices::compileAndRunScript(const std::string &scriptPath,
                                                                           bool force) {
  return std::make_unique<CompiledScript>(std::make_unique<compiler::Compiler>(scriptPath, force, true, true));
}

} // namespace zolv
