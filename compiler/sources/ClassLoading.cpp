#include "compiler/sources/ClassLoading.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/FileLoading.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/LoadingSessions.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/Settings.h"

#include <unordered_set>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace class_loading {
std::string rootTypeKey(const Context *context, const std::string &typeName);
bool hasKnownDeclarations(const Context *context, const std::string &typeName);
bool loadSourceCandidate(const fs::path &path, const std::shared_ptr<Context> &context);
fs::path tokenSourceDirectory(const std::shared_ptr<Token> &token);
} // namespace class_loading

namespace class_loading_detail {

using namespace class_loading;

std::string afterLastDot(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Whether any key "owner.member" of the table has the owner.
template <class Table>
bool hasMemberOf(const Table &table, const std::string &owner) {
  for (const auto &[key, value] : table) {
    const std::size_t dot = key.rfind('.');
    if (dot != std::string::npos && std::string_view(key).substr(0, dot) == owner) return true;
  }
  return false;
}

// Whether a class of the file at sourcePath may carry the name: a plain
// name, a nested name (its qualifier a known type), or a name qualified by
// the file's own package.
bool qualifierAllowsThisFile(const std::string &name, const Context &context, const std::string &sourcePath) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return true;
  const std::string qualifier = name.substr(0, dot);
  if (context.isKnownType(qualifier)) return true;
  return qualifier == sourceMetadataFor(sourcePath)->packageName;
}

// hasKnownDeclarations, whose questions load the class again (its
// superclass question loads the name it is asked about): asked again for
// the same class on this thread before it answers, the class has none.
bool hasKnownDeclarationsOnce(const Context *context, const std::string &typeName, const std::string &key) {
  thread_local std::unordered_set<std::string> asking;
  if (!asking.insert(key).second) return false;
  struct Done {
    const std::string &key;
    ~Done() { asking.erase(key); }
  } done{key};
  return hasKnownDeclarations(context, typeName);
}

// Steps 4 to 15 of ensureClassLoaded: everything after the name test.
bool loadClass(const std::string &name, const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token) {
  // The concrete name; a generic application or an array is answered for its class.
  std::string instance = ClassLoader::instantiateTypeName(name, context, token);
  while (instance.size() >= 3 && instance.ends_with("[]")) instance.resize(instance.size() - 2);
  if (instance != name) return ClassLoader::ensureClassLoaded(instance, context, token);
  // A generated instance source names its own generic class without loading it.
  ClassLoaderThreadState &state = classLoaderState();
  const std::string key = rootTypeKey(context.get(), name);
  const std::string shortName = afterLastDot(name);
  const std::string &sourcePath = context->sourcePath();
  if (!sourcePath.empty()) {
    const std::string base = readGenericBaseHeader(sourcePath);
    if (!base.empty() && namesMatchBySimpleName(base, name)) {
      state.ensuredClassKeys.insert(key);
      return false;
    }
  }
  // Settled before in this root.
  if (state.ensuredClassKeys.contains(key)) return true;
  // A built-in type: its library file when there is one.
  if (builtinTypeNames().contains(name)) {
    const fs::path file = classFileFor(name, context);
    recordSourceUse(file);
    if (!file.empty()) parseFileIntoContext(file, context);
    state.ensuredClassKeys.insert(key);
    return true;
  }
  // A generic class template: its instances are generated from its file.
  if (context->isDeclaredClass(name)) {
    recordSourceUse(classFileFor(name, context));
    state.ensuredClassKeys.insert(key);
    return true;
  }
  // Declared in this very file. A name qualified by another package is
  // never a class of this file, whatever its simple name: a script's own
  // Logger does not stand for zolv.logging.Logger.
  const bool known = context->isKnownType(name) || (shortName != name && context->isKnownType(shortName));
  const bool here = !sourcePath.empty() && qualifierAllowsThisFile(name, *context, sourcePath) &&
                    (sourceDeclaresType(name, sourcePath) || sourceDeclaresType(shortName, sourcePath));
  if (known && here) {
    state.ensuredClassKeys.insert(key);
    return true;
  }
  // Its file on the class path, or declarations the Context holds already.
  const fs::path file = classFileFor(name, context);
  recordSourceUse(file);
  // A class nested in a script's class, under the outer class's file key
  // (_f_app$Holder.Wheel, as a generic instance's argument names it): the
  // outer class's file declares it.
  if (const std::size_t dot = name.find('.'); file.empty() && dot != std::string::npos && name.find('$') < dot) {
    if (const fs::path outerFile = classFileFor(name.substr(0, dot), context); !outerFile.empty()) {
      recordSourceUse(outerFile);
      parseFileIntoContext(outerFile, context);
      if (context->isKnownType(name)) {
        state.ensuredClassKeys.insert(key);
        return true;
      }
    }
  }
  // A second class of a file (Box$Shelf, declared in Box.zv) has no class
  // file of its own: a root that has not read that file yet (a generic
  // method bundle's) reads the file the source maps name for it.
  if (file.empty() && !context->isKnownType(name) && class_loading::isFilePrivateTypeName(name)) {
    if (const std::string declaring = ClassLoader::sourceFileForClass(name, context, token); !declaring.empty()) {
      recordSourceUse(declaring);
      parseFileIntoContext(declaring, context);
      if (context->isKnownType(name)) {
        state.ensuredClassKeys.insert(key);
        return true;
      }
    }
  }
  if (file.empty() && hasKnownDeclarationsOnce(context.get(), name, key)) {
    state.ensuredClassKeys.insert(key);
    return true;
  }
  if (!file.empty()) {
    parseFileIntoContext(file, context);
    state.ensuredClassKeys.insert(key);
    return true;
  }
  // A file beside the requesting source. (Never one of the current directory:
  // a file planted there would join the program.)
  const fs::path directory = tokenSourceDirectory(token);
  if (!directory.empty() && loadSourceCandidate(directory / shortName, context)) {
    state.ensuredClassKeys.insert(key);
    return true;
  }
  // Not found; the next request looks again.
  return false;
}

} // namespace class_loading_detail

namespace cld = class_loading_detail;

namespace class_loading {

std::string erasedElementName(std::string_view typeName) {
  std::string name(typeName);
  while (name.size() >= 3 && name.ends_with("[]")) name.resize(name.size() - 2);
  if (name.find('<') != std::string::npos) name = splitArraySuffixes(name).base;
  return name;
}

bool looksLikeClassName(std::string_view typeName) {
  const std::string element = erasedElementName(typeName);
  if (element.empty()) return false;
  if (!builtinTypeNames().contains(element) && isParameterLikeName(element)) return false;
  // The class's own name: after the last '.', and after the file key of a
  // script's class ("repo$Repo", "_f_my_2dapp$Box").
  std::string last = cld::afterLastDot(element);
  if (const std::size_t dollar = last.rfind('$'); dollar != std::string::npos) last.erase(0, dollar + 1);
  return !last.empty() && last.front() >= 'A' && last.front() <= 'Z';
}

bool namesClassDespiteParameterShape(std::string_view typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) {
  if (!context) return false;
  const std::string element = erasedElementName(typeName);
  if (element.empty() || builtinTypeNames().contains(element) || !isParameterLikeName(element)) return false;
  if (context->isGenericTypeParameter(element)) return false;
  if (context->isKnownType(element)) return true;
  const std::string &sourcePath = context->sourcePath();
  if (!sourcePath.empty() && sourceDeclaresType(element, sourcePath)) return true;
  const fs::path directory = tokenSourceDirectory(token);
  if (directory.empty()) return false;
  std::error_code error;
  return fs::is_regular_file(directory / (element + ".zv"), error);
}

bool isFilePrivateTypeName(std::string_view typeName) {
  const std::string element = erasedElementName(typeName);
  const std::string last = cld::afterLastDot(element);
  const std::size_t dollar = last.rfind('$');
  if (dollar == std::string::npos || dollar == 0 || dollar + 1 >= last.size()) return false;
  // One name: no bracket, blank or comma (a function type or a list is not).
  if (last.find_first_of("()<>[], \t") != std::string::npos) return false;
  return last[dollar + 1] >= 'A' && last[dollar + 1] <= 'Z';
}

bool hasKnownDeclarations(const Context *context, const std::string &typeName) {
  if (context == nullptr || !context->isKnownType(typeName)) return false;
  if (!context->superClassOf(typeName).empty() || context->isInterface(typeName)) return true;
  if (!context->interfacesOf(typeName).empty() || context->hasDeclaredConstructor(typeName)) return true;
  return cld::hasMemberOf(context->primaryMethodTable(), typeName) || cld::hasMemberOf(context->fieldTable(), typeName);
}

bool namesMatchBySimpleName(std::string_view expected, std::string_view candidate) {
  if (expected == candidate) return true;
  const auto simple = [](std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
  };
  return simple(expected) == simple(candidate);
}

bool hasSourceExtension(const fs::path &path) { return path.filename().extension() == ".zv"; }

bool loadSourceCandidate(const fs::path &path, const std::shared_ptr<Context> &context) {
  const fs::path candidate = hasSourceExtension(path) ? path : fs::path(path.string() + ".zv");
  if (!isExistingSourceFile(candidate)) return false;
  recordSourceUse(candidate);
  parseFileIntoContext(candidate, context);
  return true;
}

fs::path tokenSourceDirectory(const std::shared_ptr<Token> &token) {
  if (!token || !token->sourceName || token->sourceName->empty()) return {};
  return fs::path(canonicalSourcePathString(*token->sourceName)).parent_path();
}

std::string rootTypeKey(const Context *context, const std::string &typeName) {
  const std::uint64_t rootId = context != nullptr ? context->root().treeId() : 0;
  return "root:" + std::to_string(rootId) + "@" + typeName;
}

} // namespace class_loading

bool SourceClassLoader::ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                                          const std::shared_ptr<Token> &token) {
  // Nothing to load into.
  if (!context) return false;
  // A function type: the invocable class and every part, all of them.
  FunctionTypeParts function;
  if (parseFunctionType(typeName, function)) {
    bool loaded = ensureClassLoaded("zolv.reflection.Invocable", context, token);
    for (const std::string &parameter : function.parameterTypes) {
      loaded = ensureClassLoaded(parameter, context, token) && loaded;
    }
    return ensureClassLoaded(function.returnType, context, token) && loaded;
  }
  // Not a class name. A file-private type is registered as its file's stem,
  // '$' and its name: that is a class name too, so that it is found inside a
  // function type, a generic argument or an array as it is on its own.
  if (!class_loading::looksLikeClassName(typeName) && !class_loading::isFilePrivateTypeName(typeName) &&
      !class_loading::namesClassDespiteParameterShape(typeName, context, token)) {
    return false;
  }
  // A failure gains a frame naming the class.
  try {
    return cld::loadClass(typeName, context, token);
  } catch (const CompilerException &error) {
    CompilerException framed = error;
    if (token) {
      framed.addFrame("load class " + typeName, token->sourceName ? *token->sourceName : std::string(), token->line,
                      token->column);
    } else {
      framed.addFrame("load class " + typeName, context->sourcePath(), 0, 0);
    }
    throw framed;
  }
}

bool SourceClassLoader::probeTypeInDerivedContext(const std::string &typeName, std::string &instanceName,
                                                  std::string &sourcePath, std::shared_ptr<Context> &context) {
  // A generic application with arguments.
  const std::shared_ptr<Context> base = context;
  instanceName.clear();
  sourcePath.clear();
  context.reset();
  const std::string name = normalizeGenericInstanceName(typeName);
  if (name.find('<') == std::string::npos) return false;
  const TypeNameParts parts = splitArraySuffixes(name);
  if (parts.base.empty() || parts.arguments.empty()) return false;
  // A derived scope that sees "zolv".
  auto derived = std::make_shared<Context>(base);
  if (base) {
    derived->setSourcePath(base->sourcePath());
    derived->setPackageName(base->packageName());
  }
  derived->addImportedPackage("zolv");
  // The packages of the base and of every argument.
  auto element = [](const std::string &text) {
    std::string stripped = normalizeGenericInstanceName(text);
    while (stripped.size() >= 2 && stripped.ends_with("[]")) stripped.resize(stripped.size() - 2);
    return stripped.substr(0, stripped.find('<'));
  };
  auto importPackageOf = [&](const std::string &text) {
    const std::string stripped = element(text);
    if (const std::size_t dot = stripped.rfind('.'); dot != std::string::npos) {
      derived->addImportedPackage(stripped.substr(0, dot));
    }
  };
  importPackageOf(parts.base);
  for (const std::string &argument : parts.arguments) importPackageOf(argument);
  // An argument's user source lends its path, package and imports.
  for (const std::string &argument : parts.arguments) {
    const std::string stripped = element(argument);
    if (stripped.empty()) continue;
    const std::string source = sourceFileForClass(stripped, derived, nullptr);
    if (source.empty() || settings().isStandardLibrarySource(source)) continue;
    derived->setSourcePath(source);
    const auto metadata = sourceMetadataFor(source);
    if (!metadata->packageName.empty()) derived->setPackageName(metadata->packageName);
    for (const std::string &imported : metadata->imports) derived->addImportedPackage(imported);
  }
  // The instance and its source.
  instanceName = instantiateTypeName(name, derived, nullptr);
  if (!instanceName.empty() && instanceName.find('<') != std::string::npos) {
    instanceName.clear();
    return false;
  }
  sourcePath = sourceFileForClass(instanceName, derived, nullptr);
  if (sourcePath.empty()) {
    instanceName.clear();
    return false;
  }
  context = derived;
  return true;
}

} // namespace zolv::compiler
