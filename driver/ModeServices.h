// The services of later subsystems that the main routine hands a run to.
// Each operation mirrors the routine of the subsystem that specifies it; the
// product binds them in ProductModeServices, tests bind doubles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv {

// A compilation object whose construction compiled and ran a script; main
// releases it after the test report is written.
class ScriptCompilation {
public:
  virtual ~ScriptCompilation();
};

class ModeServices {
public:
  virtual ~ModeServices();

  // Zolv_gcInitialize: starts the collector once per process.
  virtual void gcInitialize() = 0;
  // runLanguageServer: serves LSP on stdin/stdout (port 0) or on 127.0.0.1:port.
  virtual int runLanguageServer(std::uint16_t port) = 0;
  // prepareStandardLibraryAfterFirstLaunch: builds the standard-library cache
  // when it still needs preparing; does nothing when disabled.
  virtual void prepareStandardLibraryAfterFirstLaunch(bool enabled) = 0;
  // runReplLoop: the interactive loop.
  virtual void runReplLoop() = 0;
  // runScriptList: runs the scripts one after the other; 1 when any failed.
  virtual int runScriptList(const std::vector<std::string> &paths, bool rebuild, int argc, char **argv) = 0;
  // Compiler::buildExecutable; keepSymbols (--debug) leaves the executable unstripped.
  virtual void buildExecutable(const std::string &sourcePath, const std::string &outputPath, bool force,
                               bool keepSymbols) = 0;
  // Compiler::buildObjectFile: the path of the written object.
  virtual std::string buildObjectFile(const std::string &sourcePath, const std::string &outputPath, bool force) = 0;
  // buildSourceArchive: the path of the written ZAR archive.
  virtual std::string buildSourceArchive(const std::string &sourceDirectory, const std::string &outputPath) = 0;
  // buildBinaryArchive: the path of the written ZAB archive.
  virtual std::string buildBinaryArchive(const std::string &sourceDirectory, const std::string &outputPath,
                                         bool force) = 0;
  // Compiler::Compiler (script, force, run = true, reset class-loader caches =
  // true): compiles and runs the script; throws CompilerException on failure.
  virtual std::unique_ptr<ScriptCompilation> compileAndRunScript(const std::string &scriptPath, bool force) = 0;
};

} // namespace zolv
