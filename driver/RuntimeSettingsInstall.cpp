// Installs the driver's Runtime as the settings of every stage
// (compiler/base/Settings.h) while the program starts, for the executables
// other than zolvw (whose main installs the Runtime itself): the tools, the
// test binaries that run the compiler's stages and the benchmarks link this
// object. What it installs asks Runtime::getInstance() at each call, so the
// Runtime is still made on first use (it records the current directory then).
#include "driver/Runtime.h"

namespace zolv::compiler {
namespace {

class RuntimeOnFirstUse final : public Settings {
public:
  std::vector<std::string> classPathRoots() const override { return Runtime::getInstance().classPathRoots(); }
  std::uint64_t classPathVersion() const override { return Runtime::getInstance().classPathVersion(); }
  std::string standardLibraryRoot() override { return Runtime::getInstance().standardLibraryRoot(); }
  bool isStandardLibrarySource(const std::string &path) override {
    return Runtime::getInstance().isStandardLibrarySource(path);
  }
  const std::string &versionCacheRoot() override { return Runtime::getInstance().versionCacheRoot(); }
  const std::string &applicationCacheDirectory() override { return Runtime::getInstance().applicationCacheDirectory(); }
  const std::string &genericsCacheDirectory() override { return Runtime::getInstance().genericsCacheDirectory(); }
  const std::string &standardLibraryCacheDirectory() override {
    return Runtime::getInstance().standardLibraryCacheDirectory();
  }
  std::string copyStandardLibraryCacheDirectory() override {
    return Runtime::getInstance().copyStandardLibraryCacheDirectory();
  }
  std::string objectPathForSource(const std::string &sourcePath) override {
    return Runtime::getInstance().objectPathForSource(sourcePath);
  }
  void createCacheDirectory(const std::filesystem::path &directory) override {
    Runtime::getInstance().createCacheDirectory(directory);
  }
  void checkCacheDirectoryIsPrivate(const std::filesystem::path &directory) override {
    Runtime::getInstance().checkCacheDirectoryIsPrivate(directory);
  }
  void checkCacheFileIsPrivate(const std::filesystem::path &file) override {
    Runtime::getInstance().checkCacheFileIsPrivate(file);
  }
  std::vector<std::string> applicationArguments() const override {
    return Runtime::getInstance().applicationArguments();
  }
  std::string launchDirectory() const override { return Runtime::getInstance().launchDirectory(); }
  std::string executablePath() const override { return Runtime::getInstance().executablePath(); }
  std::string scriptPath() const override { return Runtime::getInstance().scriptPath(); }
  bool addClassPathRoot(const std::string &path) override { return Runtime::getInstance().addClassPathRoot(path); }
  bool setPrivateGenericsDirectory(const std::string &directory) override {
    return Runtime::getInstance().setPrivateGenericsDirectory(directory);
  }
};

RuntimeOnFirstUse runtimeOnFirstUse;
const bool runtimeSettingsInstalledAtStartUp = (settingsSeam().install(&runtimeOnFirstUse), true);

} // namespace
} // namespace zolv::compiler
