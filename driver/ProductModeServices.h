// The mode services of this build. The collector starts; every mode whose
// subsystem is not part of this build fails with one clear error.
#pragma once

#include "driver/ModeServices.h"

namespace zolv {

class ProductModeServices final : public ModeServices {
public:
  void gcInitialize() override;
  int runLanguageServer(std::uint16_t port) override;
  void prepareStandardLibraryAfterFirstLaunch(bool enabled) override;
  void runReplLoop() override;
  int runScriptList(const std::vector<std::string> &paths, bool rebuild, int argc, char **argv) override;
  void buildExecutable(const std::string &sourcePath, const std::string &outputPath, bool force,
                       bool keepSymbols) override;
  std::string buildObjectFile(const std::string &sourcePath, const std::string &outputPath, bool force) override;
  std::string buildSourceArchive(const std::string &sourceDirectory, const std::string &outputPath) override;
  std::string buildBinaryArchive(const std::string &sourceDirectory, const std::string &outputPath,
                                 bool force) override;
  std::unique_ptr<ScriptCompilation> compileAndRunScript(const std::string &scriptPath, bool force) override;
};

} // namespace zolv
