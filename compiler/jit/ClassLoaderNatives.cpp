#include "compiler/jit/ClassLoaderNatives.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "compiler/base/Settings.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/CompilerCacheAbi.h"
#include "compiler/jit/JitSession.h"
#include "compiler/sources/SourcePathServices.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/LibraryServices.h"

namespace zolv::compiler {
namespace classloadernatives {

// The one SystemClassLoader object: a registered root, filled once.
void *systemClassLoader = nullptr;
std::mutex systemClassLoaderMutex;

std::string textOf(const char *text) { return text != nullptr ? std::string(text) : std::string(); }

std::string simpleFormOf(const std::string &fullName) {
  const std::size_t dot = fullName.rfind('.');
  return dot == std::string::npos ? fullName : fullName.substr(dot + 1);
}

[[noreturn]] void refuseLoading() { throw std::runtime_error(runtimeLoadingUnavailableMessage); }

std::vector<std::string> stringListArgument(void *list, const std::string &label) {
  if (list == nullptr) throw std::runtime_error(label + " is required");
  runtime::LibraryServices &library = runtime::libraryServices();
  const std::int64_t size = library.listSize(list);
  std::vector<std::string> values;
  for (std::int64_t index = 0; index < size; ++index) {
    const auto *element = static_cast<const char *>(library.listElement(list, index));
    if (element == nullptr) throw std::runtime_error(label + " cannot contain null");
    values.emplace_back(element);
  }
  return values;
}

// True (IllegalStateException raised) when the entry type resolves already.
bool rejectRegisteredPluginEntryType(const char *entryType) {
  const std::optional<std::string> resolved = resolveRegisteredTypeName(textOf(entryType));
  if (!resolved) return false;
  Zolv_raise("IllegalStateException", ("Plugin entry type is already registered: " + *resolved).c_str());
  return true;
}

} // namespace classloadernatives

std::optional<std::string> resolveRegisteredTypeName(const std::string &name) {
  if (name.empty()) return std::nullopt;
  const bool dotted = name.find('.') != std::string::npos;
  std::optional<std::string> result;
  const std::int32_t count = Reflection_getTypeCount();
  for (std::int32_t index = 0; index < count; ++index) {
    const std::string typeName = classloadernatives::textOf(Reflection_getTypeName(index));
    const std::string fullName = classloadernatives::textOf(Reflection_getTypeFullName(index));
    const bool matches = dotted ? fullName == name
                                : typeName == name || classloadernatives::simpleFormOf(fullName) == name;
    if (!matches) continue;
    const std::string candidate = fullName.empty() ? typeName : fullName;
    if (!result) {
      result = candidate;
    } else if (*result != candidate) {
      throw std::runtime_error("Ambiguous plugin entry type '" + name + "'; use its fully qualified name");
    }
  }
  return result;
}

} // namespace zolv::compiler

extern "C" {

void *zolv_ClassLoader_getSystem() noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  try {
    const std::lock_guard<std::mutex> lock(cln::systemClassLoaderMutex);
    if (cln::systemClassLoader != nullptr) return cln::systemClassLoader;
    // The class loader's own classes come with the library; a program that
    // does not have them would need them loaded.
    if (!zolv::compiler::resolveRegisteredTypeName("zolv.SystemClassLoader")) cln::refuseLoading();
    void *loader = Zolv_allocObject("SystemClassLoader");
    if (loader == nullptr) throw std::runtime_error("out of memory");
    Zolv_gcRegisterRootSlot(&cln::systemClassLoader);
    cln::systemClassLoader = loader;
    return loader;
  } catch (const std::exception &error) {
    Zolv_raise("Exception", error.what());
  } catch (...) {
    Zolv_raise("Exception", "Unknown native failure while initializing the system class loader");
  }
  return nullptr;
}

void *zolv_ClassLoader_getTypeByName(const char *name) noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  const std::string text = cln::textOf(name);
  try {
    if (!text.empty() && text.find('<') == std::string::npos && !zolv::compiler::resolveRegisteredTypeName(text)) {
      const std::string source =
          zolv::compiler::ClassLoader::sourceFileForClass(text, zolv::compiler::currentThreadContext(), nullptr);
      if (!source.empty()) {
        Zolv_raise("Exception", zolv::compiler::runtimeLoadingUnavailableMessage);
        return nullptr;
      }
    }
    return Zolv_typeByName(text.c_str());
  } catch (const std::exception &error) {
    Zolv_raise("ClassNotFoundException", error.what());
  }
  return nullptr;
}

bool zolv_ClassLoader_addSourceRoot(const char *path) noexcept {
  const std::string root = zolv::compiler::classloadernatives::textOf(path);
  if (root.empty()) {
    Zolv_raise("ValueException", "Class path root is required");
    return false;
  }
  try {
    if (zolv::compiler::settings().addClassPathRoot(root)) {
      zolv::compiler::ClassLoader::resetThreadCaches();
      return true;
    }
    std::error_code error;
    if (std::filesystem::is_directory(root, error)) return false;
    Zolv_raise("IOException", ("Class path root does not exist: " + root).c_str());
  } catch (const std::exception &error) {
    Zolv_raise("Exception", error.what());
  }
  return false;
}

void *zolv_ClassLoader_loadSourceClass(const char *sourceFile, const char *entryType) noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  if (cln::textOf(sourceFile).empty() || cln::textOf(entryType).empty()) {
    Zolv_raise("ValueException", "Plugin source filename and entry type are required");
    return nullptr;
  }
  try {
    if (cln::rejectRegisteredPluginEntryType(entryType)) return nullptr;
    cln::refuseLoading();
  } catch (const std::exception &error) {
    Zolv_raise("Exception", error.what());
  }
  return nullptr;
}

void *zolv_ClassLoader_loadObjectBundle(void *objectPaths, void *sourceIdentities, const char *entryType) noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  if (objectPaths == nullptr || sourceIdentities == nullptr || cln::textOf(entryType).empty()) {
    Zolv_raise("ValueException", "Plugin object bundle, source identities and entry type are required");
    return nullptr;
  }
  try {
    if (cln::rejectRegisteredPluginEntryType(entryType)) return nullptr;
    const std::vector<std::string> paths = cln::stringListArgument(objectPaths, "Plugin object path list");
    const std::vector<std::string> identities =
        cln::stringListArgument(sourceIdentities, "Plugin source identity list");
    if (paths.size() != identities.size())
      throw std::runtime_error("Plugin object and source identity lists must have the same size");
    cln::refuseLoading();
  } catch (const std::exception &error) {
    Zolv_raise("Exception", error.what());
  }
  return nullptr;
}

void zolv_ClassLoader_precompileSources(void *sourceFiles) noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  try {
    const std::vector<std::string> sources = cln::stringListArgument(sourceFiles, "Source filename list");
    zolv::compiler::Compiler::precompileSources(sources, zolv::compiler::currentThreadContext(), {});
  } catch (const std::exception &error) {
    Zolv_raise("Exception", error.what());
  } catch (...) {
    Zolv_raise("Exception", "Unknown native failure while precompiling sources");
  }
}

std::int64_t zolv_ClassLoader_objectAbiVersion() noexcept { return zolv::compiler::compilerAbiVersion(); }

void *zolv_SystemClassLoader_loadClass(void *, const char *name) noexcept {
  return Zolv_typeByName(zolv::compiler::classloadernatives::textOf(name).c_str());
}

void zolv_SystemClassLoader_loadPackageTypes(void *, const char *packageName) noexcept {
  namespace fs = std::filesystem;
  const std::string package = zolv::compiler::classloadernatives::textOf(packageName);
  if (!zolv::compiler::isValidPackageName(package)) {
    Zolv_raise("ValueException", "A valid package name is required");
    return;
  }
  try {
    fs::path relative;
    std::size_t start = 0;
    while (start <= package.size()) {
      const std::size_t dot = std::min(package.find('.', start), package.size());
      relative /= package.substr(start, dot - start);
      start = dot + 1;
    }
    for (const std::string &root : zolv::compiler::settings().classPathRoots()) {
      const fs::path directory = fs::path(root) / relative;
      std::error_code error;
      if (!fs::is_directory(directory, error)) continue;
      std::vector<std::string> sources;
      fs::directory_iterator entries(directory, fs::directory_options::skip_permission_denied, error);
      for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code statusError;
        if (fs::is_regular_file(entries->path(), statusError) && entries->path().extension() == ".zv")
          sources.push_back(entries->path().string());
      }
      if (error && error != std::errc::permission_denied) {
        Zolv_raise("IOException", ("Cannot enumerate package '" + package + "': " + error.message()).c_str());
        return;
      }
      std::sort(sources.begin(), sources.end());
      if (!sources.empty()) zolv::compiler::classloadernatives::refuseLoading();
      return;
    }
    Zolv_raise("ClassNotFoundException", ("Package not found: " + package).c_str());
  } catch (const std::exception &error) {
    Zolv_raise("Exception", error.what());
  } catch (...) {
    Zolv_raise("Exception", "Unknown native failure while loading package");
  }
}

} // extern "C"
