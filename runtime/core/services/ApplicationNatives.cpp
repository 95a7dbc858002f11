#include "runtime/core/services/ApplicationNatives.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "compiler/base/Settings.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/services/StaticFields.h"
#include "runtime/core/values/ValueDisplay.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {
namespace {

// The three application values. Written once under applicationValuesOnce,
// registered as collector roots before anything is stored in them; read
// without a lock after the once-guard.
struct ApplicationValues {
  void *environment = nullptr;
  void *arguments = nullptr;
  void *properties = nullptr;
};
ApplicationValues applicationValues;
std::once_flag applicationValuesOnce;

// The path itself when absolute, else made absolute (unchanged when that fails).
std::string absolutePortablePath(const std::string &path) {
  const std::filesystem::path given(path);
  if (given.is_absolute()) return given.generic_string();
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  return error ? given.generic_string() : absolute.generic_string();
}

// The first non-empty of the named environment variables; empty when none.
std::string firstSetVariable(std::initializer_list<const char *> names) {
  for (const char *name : names) {
    const char *value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

unsigned logicalProcessorCount() { return platform::usableProcessorCount(); }

// "zolv.home": ZOLV_HOME, else the parent of the first class-path root whose
// last component is exactly "lib", else the launch directory.
std::string installationHome(const std::vector<std::string> &roots, const std::string &launchDirectoryText) {
  const std::string fromEnvironment = firstSetVariable({"ZOLV_HOME"});
  if (!fromEnvironment.empty()) return absolutePortablePath(fromEnvironment);
  for (const std::string &root : roots) {
    const std::filesystem::path path(root);
    if (path.filename() == "lib") return absolutePortablePath(path.parent_path().string());
  }
  return launchDirectoryText;
}

void *buildEnvironmentMap() {
  void *map = Zolv_allocObject("SortedMap");
  applicationValues.environment = map;
  for (const auto &[name, value] : platform::environmentEntries())
    libraryServices().putMapEntry(map, newRuntimeString(textOfSystemBytes(name)),
                                  newRuntimeString(textOfSystemBytes(value)));
  return map;
}

void *buildArgumentList(const std::vector<std::string> &arguments) {
  void *list = Zolv_allocObject("ArrayList");
  applicationValues.arguments = list;
  for (const std::string &argument : arguments)
    libraryServices().appendListElement(list, newRuntimeString(textOfSystemBytes(argument)));
  return list;
}

void *buildPropertiesMap(const compiler::Settings &settings) {
  void *map = Zolv_allocObject("SortedMap");
  applicationValues.properties = map;
  const std::string launchDirectoryText = absolutePortablePath(settings.launchDirectory());
  putStringProperty(map, "zolv.version", "0.1.6");
  putStringProperty(map, "zolv.home", installationHome(settings.classPathRoots(), launchDirectoryText));
  putStringProperty(map, "zolv.launchDirectory", launchDirectoryText);
  auto &mutableSettings = const_cast<compiler::Settings &>(settings);
  std::string cacheRoot;
  std::string libraryCache;
  try {
    cacheRoot = mutableSettings.versionCacheRoot();
    libraryCache = mutableSettings.copyStandardLibraryCacheDirectory();
  } catch (const std::exception &) {
    // A cache home that is not private leaves the two keys empty: the run
    // got this far, so the program only reads them.
  }
  putStringProperty(map, "zolv.cacheDirectory", cacheRoot);
  putStringProperty(map, "zolv.standardLibraryCacheDirectory", libraryCache);
  putStringProperty(map, "zolv.executable", settings.executablePath());
  const std::string script = settings.scriptPath();
  if (!script.empty()) {
    const std::filesystem::path scriptPath(script);
    putStringProperty(map, "zolv.mainSource", scriptPath.generic_string());
    putStringProperty(map, "zolv.sourceDirectory", scriptPath.parent_path().generic_string());
  }
  putStringProperty(map, "os.name", "Linux");
  putStringProperty(map, "os.arch", "x86_64");
  putIntegerProperty(map, "os.logicalProcessors", logicalProcessorCount());
  std::string home = firstSetVariable({"HOME"});
  if (home.empty()) home = platform::passwordDatabaseHome();
  if (!home.empty()) putStringProperty(map, "user.home", home);
  const std::string temporary = firstSetVariable({"TMPDIR", "TEMP", "TMP"});
  if (!temporary.empty()) putStringProperty(map, "os.tempfolder", temporary);
  return map;
}

void buildApplicationValues() {
  Zolv_gcRegisterRootSlot(&applicationValues.environment);
  Zolv_gcRegisterRootSlot(&applicationValues.arguments);
  Zolv_gcRegisterRootSlot(&applicationValues.properties);
  compiler::Settings &settings = compiler::settings();
  Zolv_setStaticField_ptr("Application", "environmentVariables", buildEnvironmentMap());
  Zolv_setStaticField_ptr("Application", "arguments", buildArgumentList(settings.applicationArguments()));
  Zolv_setStaticField_ptr("Application", "properties", buildPropertiesMap(settings));
}

} // namespace

void putStringProperty(void *map, const char *key, const std::string &value) {
  char *valueText = newRuntimeString(std::string(value.c_str()));
  char *keyText = newRuntimeString(std::string(key));
  libraryServices().putMapEntry(map, keyText, valueText);
}

void putIntegerProperty(void *map, const char *key, std::int64_t value) {
  putStringProperty(map, key, std::to_string(value));
}

void ensureApplicationValues() { std::call_once(applicationValuesOnce, buildApplicationValues); }

} // namespace zolv::runtime

namespace {

// Runs a getter's build; an internal failure becomes the language's error.
template <typename Read> void *readApplicationValue(Read read) noexcept {
  try {
    zolv::runtime::ensureApplicationValues();
    return read();
  } catch (const std::bad_alloc &) {
    Zolv_raise(raised::OutOfMemoryError, "out of memory building the application values");
  } catch (const std::exception &error) {
    Zolv_raise(raised::Exception, error.what());
  }
  return nullptr;
}

} // namespace

extern "C" {

void zolv_Application_exit(std::int64_t code) noexcept {
  // What an error left of this thread's print goes out before the end.
  zolv::runtime::flushPendingPrint();
  zolv::platform::endProcessNow(static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(code))));
}

double zolv_Application_time() noexcept {
  return static_cast<double>(zolv::platform::wallClockNanoseconds()) / 1'000'000'000.0;
}

double zolv_Application_timeMs() noexcept {
  return static_cast<double>(zolv::platform::wallClockNanoseconds()) / 1'000'000.0;
}

std::int64_t zolv_Application_timeNs() noexcept { return zolv::platform::wallClockNanoseconds(); }

double zolv_Application_monotonicMs() noexcept {
  return static_cast<double>(zolv::platform::monotonicNanoseconds()) / 1'000'000.0;
}

std::int64_t zolv_process_Process__osPid() noexcept { return zolv::platform::processId(); }

std::int64_t __zolv_propget_zolv_Application_pid() noexcept { return zolv_process_Process__osPid(); }

void *__zolv_propget_zolv_Application_arguments() noexcept {
  return readApplicationValue([] { return zolv::runtime::applicationValues.arguments; });
}

void *__zolv_propget_zolv_Application_environmentVariables() noexcept {
  return readApplicationValue([] { return zolv::runtime::applicationValues.environment; });
}

void *__zolv_propget_zolv_Application_properties() noexcept {
  return readApplicationValue([] { return zolv::runtime::applicationValues.properties; });
}

} // extern "C"
