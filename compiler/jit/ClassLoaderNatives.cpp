/*
 * Runs the class loader calls of a running program: they find a type by name, load its source or
 * object bundle into the active JIT when the registry lacks it, and hand back the type's object.
 * The extern "C" functions at the end are the entry points; they turn C strings and runtime lists
 * into C++ values, lean on the helpers above them, and report failure by Zolv_raise followed by a
 * plain return of null or false where there is a result. Helpers signal failure mostly with C++
 * exceptions, which the entry points catch and convert. The state kept here is the single loader
 * object with its mutex and the flag telling that the loader's library sources are in.
 */
#include "compiler/jit/ClassLoaderNatives.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "compiler/base/Settings.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/CompilerCacheAbi.h"
#include "compiler/jit/JitSession.h"
#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/sources/SourcePathServices.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/LibraryServices.h"

namespace raised = zolv::runtime::raised;

namespace zolv::compiler {
namespace classloadernatives {

// The one SystemClassLoader object: a registered root, filled once.
void *systemClassLoader = nullptr;
// Held across the whole check, load and allocation in zolv_ClassLoader_getSystem, so two threads
// asking at once get the same object.
std::mutex systemClassLoaderMutex;

// Null and empty text become the same value, so callers need only test empty().
std::string textOf(const char *text) { return text != nullptr ? std::string(text) : std::string(); }

// For "a.b.C" the last dot is at 3 and the result is "C"; a name without a dot comes back whole.
std::string simpleFormOf(const std::string &fullName) {
  const std::size_t dot = fullName.rfind('.');
  return dot == std::string::npos ? fullName : fullName.substr(dot + 1);
}

// Whether the class loader's own library classes were loaded into the
// running program (set once both are in).
std::atomic<bool> classLoaderSourcesLoaded{false};

void ensureClassLoaderSourcesLoaded() {
  if (classLoaderSourcesLoaded.load()) return;
  const std::string root = settings().standardLibraryRoot();
  // Returns without setting the flag, so a later call tries again once a library root is set.
  if (root.empty()) return;
  const std::filesystem::path library = std::filesystem::path(root) / "zolv";
  Compiler::ensureSourceLoadedInActiveJit((library / "ClassLoader.zv").string(), nullptr);
  Compiler::ensureSourceLoadedInActiveJit((library / "SystemClassLoader.zv").string(), nullptr);
  // Stored only after both loads have returned: an exception from either leaves it false and the
  // next call repeats them.
  classLoaderSourcesLoaded.store(true);
}

// Lets "Map<A, B>" and "Map<A,B>" compare equal, since spacing in a written generic name carries
// no meaning here.
std::string withoutWhitespace(const std::string &text) {
  std::string kept;
  for (const char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) kept += c;
  return kept;
}

// A generic instance of that name (white space ignored) is registered.
bool isGenericInstanceRegistered(const std::string &name) {
  const std::string wanted = withoutWhitespace(name);
  // The loop holds references into the registry's records, so the lock must last until the
  // function returns.
  const runtime::RegistryLock lock;
  for (const runtime::RuntimeTypeRecord &record : runtime::reflectionRegistry().records) {
    if (record.genericDefinition.empty() || record.genericArguments.empty()) continue;
    for (const std::string *text : record.allNames())
      if (withoutWhitespace(*text) == wanted) return true;
  }
  return false;
}

// Handles names holding both '<' and '>'; others leave at once. A probe that finds nothing is no
// error here: the caller's later lookup decides the outcome.
void ensureGenericInstanceLoaded(const std::string &name) {
  if (name.find('<') == std::string::npos || name.find('>') == std::string::npos) return;
  if (isGenericInstanceRegistered(name)) return;
  std::shared_ptr<Context> context = currentThreadContext();
  std::string instance;
  std::string source;
  if (ClassLoader::probeTypeInDerivedContext(name, instance, source, context))
    Compiler::ensureSourceLoadedInActiveJit(source, context);
}

// The counterpart of ensureGenericInstanceLoaded for names without '<'. The registry check can
// throw when a simple name fits several types, which ends the caller's lookup before any source is
// loaded.
void ensureClassSourceLoaded(const std::string &name) {
  if (name.find('<') != std::string::npos || resolveRegisteredTypeName(name)) return;
  const std::shared_ptr<Context> context = currentThreadContext();
  const std::string source = ClassLoader::sourceFileForClass(name, context, nullptr);
  if (!source.empty()) Compiler::ensureSourceLoadedInActiveJit(source, context);
}

// The name under which the running script registered its own class of the
// name (a class private to the script's file), which its source means by
// that name before any other; the name itself when it registered none.
std::string ownClassKey(const std::string &name) {
  if (name.empty() || name.find('<') != std::string::npos || name.find('$') != std::string::npos) return name;
  const std::shared_ptr<Context> context = currentThreadContext();
  if (!context) return name;
  // The key depends on the running script's path, so the same written name can mean different
  // classes in different scripts.
  const std::string key = combineGeneratedTypeName(name, true, context->sourcePath());
  if (key == name) return name;
  const zolv::runtime::RegistryLock lock;
  return zolv::runtime::findRuntimeTypeByName(std::string_view(key)) != nullptr ? key : name;
}

// The entry type's Type object; ClassNotFoundException when it is not registered.
void *requireRegisteredPluginEntryType(const char *entryType) {
  const std::string name = textOf(entryType);
  const std::optional<std::string> resolved = resolveRegisteredTypeName(name);
  if (resolved) return Zolv_typeByName(resolved->c_str());
  Zolv_raise(raised::ClassNotFoundException, ("Plugin entry type is not registered: " + name).c_str());
  return nullptr;
}

// Turns a runtime list into C++ strings. A null list or a null element throws, with the label
// opening the message; an empty list gives an empty vector.
std::vector<std::string> stringListArgument(void *list, const std::string &label) {
  if (list == nullptr) throw std::runtime_error(label + " is required");
  runtime::LibraryServices &library = runtime::libraryServices();
  const std::int64_t size = library.listSize(list);
  std::vector<std::string> values;
  for (std::int64_t index = 0; index < size; ++index) {
    const auto *element = static_cast<const char *>(library.listElement(list, index));
    if (element == nullptr) throw std::runtime_error(label + " cannot contain null");
    // The characters are copied, so the result does not depend on the list staying alive or
    // unchanged.
    values.emplace_back(element);
  }
  return values;
}

// True (IllegalStateException raised) when the entry type resolves already.
bool rejectRegisteredPluginEntryType(const char *entryType) {
  const std::optional<std::string> resolved = resolveRegisteredTypeName(textOf(entryType));
  if (!resolved) return false;
  Zolv_raise(raised::IllegalStateException, ("Plugin entry type is already registered: " + *resolved).c_str());
  return true;
}

} // namespace classloadernatives

// Finds the one registered type a name stands for, or nothing. A dotted name must equal a full
// name; a name without dots may match a type name or the last part of a full name. With a.C and
// b.C registered, "C" throws while "a.C" resolves.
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
    // The walk goes on after a match so that a second, different type is noticed. Several entries
    // with the same full name count as one.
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

// Creates the loader on the first call and returns the same object afterwards. The library sources
// must be loaded before the allocation, which asks for SystemClassLoader by name.
void *zolv_ClassLoader_getSystem() noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  try {
    const std::lock_guard<std::mutex> lock(cln::systemClassLoaderMutex);
    if (cln::systemClassLoader != nullptr) return cln::systemClassLoader;
    cln::ensureClassLoaderSourcesLoaded();
    void *loader = Zolv_allocObject("SystemClassLoader");
    if (loader == nullptr) throw std::runtime_error("out of memory");
    // Reached once: later calls return above, as the pointer is then set. The slot lies outside
    // the managed heap, so the collector has to be told of it to keep the object. A failure before
    // this point leaves the pointer null, and the next call starts over.
    Zolv_gcRegisterRootSlot(&cln::systemClassLoader);
    cln::systemClassLoader = loader;
    return loader;
  } catch (const std::exception &error) {
    Zolv_raise(raised::Exception, error.what());
  } catch (...) {
    // The function is noexcept, so an exception of any other type getting past here would
    // terminate the process.
    Zolv_raise(raised::Exception, "Unknown native failure while initializing the system class loader");
  }
  return nullptr;
}

// Loads what the name needs, then looks it up. At most one of the two loading helpers acts, as
// they split the names on '<'. An empty name loads nothing but still goes to the lookup.
void *zolv_ClassLoader_getTypeByName(const char *name) noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  const std::string text = cln::textOf(name);
  try {
    if (!text.empty()) {
      cln::ensureGenericInstanceLoaded(text);
      cln::ensureClassSourceLoaded(text);
    }
    return zolv::runtime::typeByWrittenName(cln::ownClassKey(text).c_str());
  } catch (const std::exception &error) {
    Zolv_raise(raised::ClassNotFoundException, error.what());
  }
  return nullptr;
}

// Returns true when the settings take the root, and false without an error when they do not but
// the directory exists. A path that is no directory raises IOException.
bool zolv_ClassLoader_addSourceRoot(const char *path) noexcept {
  const std::string root = zolv::compiler::classloadernatives::textOf(path);
  if (root.empty()) {
    Zolv_raise(raised::ValueException, "Class path root is required");
    return false;
  }
  try {
    if (zolv::compiler::settings().addClassPathRoot(root)) {
      // Answers cached under the old set of roots could hide classes the new root brings.
      zolv::compiler::ClassLoader::resetThreadCaches();
      return true;
    }
    std::error_code error;
    if (std::filesystem::is_directory(root, error)) return false;
    Zolv_raise(raised::IOException, ("Class path root does not exist: " + root).c_str());
  } catch (const std::exception &error) {
    Zolv_raise(raised::Exception, error.what());
  }
  return false;
}

// The entry type must be unknown before the load and registered after it; the first check comes
// before loading so that a refused call adds nothing to the program.
void *zolv_ClassLoader_loadSourceClass(const char *sourceFile, const char *entryType) noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  if (cln::textOf(sourceFile).empty() || cln::textOf(entryType).empty()) {
    Zolv_raise(raised::ValueException, "Plugin source filename and entry type are required");
    return nullptr;
  }
  try {
    if (cln::rejectRegisteredPluginEntryType(entryType)) return nullptr;
    zolv::compiler::Compiler::ensureSourceLoadedInActiveJit(cln::textOf(sourceFile), nullptr);
    return cln::requireRegisteredPluginEntryType(entryType);
  } catch (const std::exception &error) {
    Zolv_raise(raised::Exception, error.what());
  }
  return nullptr;
}

void *zolv_ClassLoader_loadObjectBundle(void *objectPaths, void *sourceIdentities, const char *entryType) noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  if (objectPaths == nullptr || sourceIdentities == nullptr || cln::textOf(entryType).empty()) {
    Zolv_raise(raised::ValueException, "Plugin object bundle, source identities and entry type are required");
    return nullptr;
  }
  try {
    if (cln::rejectRegisteredPluginEntryType(entryType)) return nullptr;
    const std::vector<std::string> paths = cln::stringListArgument(objectPaths, "Plugin object path list");
    const std::vector<std::string> identities =
        cln::stringListArgument(sourceIdentities, "Plugin source identity list");
    // Checked before anything is loaded: two paths with one identity end as an Exception.
    if (paths.size() != identities.size())
      throw std::runtime_error("Plugin object and source identity lists must have the same size");
    zolv::compiler::Compiler::ensureObjectBundleLoadedInActiveJit(paths, identities);
    return cln::requireRegisteredPluginEntryType(entryType);
  } catch (const std::exception &error) {
    Zolv_raise(raised::Exception, error.what());
  }
  return nullptr;
}

void zolv_ClassLoader_precompileSources(void *sourceFiles) noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  try {
    const std::vector<std::string> sources = cln::stringListArgument(sourceFiles, "Source filename list");
    zolv::compiler::Compiler::precompileSources(sources, zolv::compiler::currentThreadContext(), {});
  } catch (const std::exception &error) {
    Zolv_raise(raised::Exception, error.what());
  } catch (...) {
    Zolv_raise(raised::Exception, "Unknown native failure while precompiling sources");
  }
}

std::int64_t zolv_ClassLoader_objectAbiVersion() noexcept { return zolv::compiler::compilerAbiVersion(); }

// Looks up registered types only; unlike zolv_ClassLoader_getTypeByName it does not load sources
// first.
void *zolv_SystemClassLoader_loadClass(void *, const char *name) noexcept {
  namespace cln = zolv::compiler::classloadernatives;
  try {
    return zolv::runtime::typeByWrittenName(cln::ownClassKey(cln::textOf(name)).c_str());
  } catch (const std::exception &error) {
    Zolv_raise(raised::ClassNotFoundException, error.what());
  }
  return nullptr;
}

void zolv_SystemClassLoader_loadPackageTypes(void *, const char *packageName) noexcept {
  namespace fs = std::filesystem;
  const std::string package = zolv::compiler::classloadernatives::textOf(packageName);
  if (!zolv::compiler::isValidPackageName(package)) {
    Zolv_raise(raised::ValueException, "A valid package name is required");
    return;
  }
  try {
    fs::path relative;
    std::size_t start = 0;
    // Turns the dots into directory levels. For "a.b" the first round appends "a" and sets start
    // to 2, the second finds no more dots, appends "b" and sets start to 4, past the size of 3,
    // which ends the loop.
    while (start <= package.size()) {
      const std::size_t dot = std::min(package.find('.', start), package.size());
      relative /= package.substr(start, dot - start);
      start = dot + 1;
    }
    // The first root holding the package's directory settles the call: later roots are not
    // searched, even when that directory has no .zv file.
    for (const std::string &root : zolv::compiler::settings().classPathRoots()) {
      const fs::path directory = fs::path(root) / relative;
      std::error_code error;
      if (!fs::is_directory(directory, error)) continue;
      std::vector<std::string> sources;
      fs::directory_iterator entries(directory, fs::directory_options::skip_permission_denied, error);
      for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        // Kept apart from the iteration's error, so one entry whose status cannot be read is
        // skipped without ending the walk.
        std::error_code statusError;
        if (fs::is_regular_file(entries->path(), statusError) && entries->path().extension() == ".zv")
          sources.push_back(entries->path().string());
      }
      // Denied permission is tolerated, and the sources gathered until then are still loaded;
      // another error raises before any of them is.
      if (error && error != std::errc::permission_denied) {
        Zolv_raise(raised::IOException, ("Cannot enumerate package '" + package + "': " + error.message()).c_str());
        return;
      }
      // Directory iteration has no specified order; sorting makes the load order the same on each
      // run.
      std::sort(sources.begin(), sources.end());
      const std::shared_ptr<zolv::compiler::Context> context = zolv::compiler::currentThreadContext();
      for (const std::string &source : sources) zolv::compiler::Compiler::ensureSourceLoadedInActiveJit(source, context);
      return;
    }
    // Reached only when none of the roots has the package's directory.
    Zolv_raise(raised::ClassNotFoundException, ("Package not found: " + package).c_str());
  } catch (const std::exception &error) {
    Zolv_raise(raised::Exception, error.what());
  } catch (...) {
    Zolv_raise(raised::Exception, "Unknown native failure while loading package");
  }
}

} // extern "C"
