#include "compiler/sources/FileLoading.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/sources/SourceClassLoader.h"
#include "compiler/sources/GenericInstanceErrors.h"

#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/ClassSourceMaps.h"
#include "compiler/sources/DeclarationReader.h"
#include "compiler/sources/FileTypeResolver.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/KeyedSingleFlight.h"
#include "compiler/sources/LoadedClassChecks.h"
#include "compiler/sources/LoadingSessions.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/MetadataImport.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceParsing.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/SourceUnits.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/sources/UnitQualification.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace file_loading_detail {

// The declarations of shared declaration sources, read once per process.
struct SharedDeclarations {
  std::shared_mutex lock;
  std::unordered_map<std::string, std::shared_ptr<const Context>> contexts;  // canonical path -> context
  KeyedSingleFlight<std::shared_ptr<const Context>> flight;
  std::atomic<std::uint64_t> parses{0};
};

SharedDeclarations &sharedDeclarations() {
  static SharedDeclarations shared;
  return shared;
}

std::shared_ptr<const Context> cachedSharedDeclarations(const std::string &key) {
  SharedDeclarations &shared = sharedDeclarations();
  std::shared_lock lock(shared.lock);
  const auto found = shared.contexts.find(key);
  return found == shared.contexts.end() ? nullptr : found->second;
}

// Erases a set entry when the scope ends.
class SetEntryGuard {
public:
  SetEntryGuard(LoaderSet &set, std::string key) : set_(set), key_(std::move(key)) { set_.insert(key_); }
  ~SetEntryGuard() { set_.erase(key_); }
  SetEntryGuard(const SetEntryGuard &) = delete;
  SetEntryGuard &operator=(const SetEntryGuard &) = delete;

private:
  LoaderSet &set_;
  std::string key_;
};

// The header of a file: its package, imports and "# @zolv-generic-" directives.
struct FileHeader {
  std::string package;
  std::vector<std::string> imports;
  std::string baseName;                   // simple name of the generic base
  std::vector<std::string> sourceUnits;  // caller and source units, in order, once each
  std::vector<std::string> genericArguments;
};

FileHeader scanHeader(const SourceContents &contents) {
  FileHeader header;
  bool inComment = false;
  std::string scratch;
  for (const std::string_view raw : contents.lines) {
    const std::string_view line = trimScanWhitespace(stripBlockComments(raw, inComment, scratch));
    if (line.empty()) continue;
    auto restAfter = [&](std::string_view prefix) { return std::string(trimScanWhitespace(line.substr(prefix.size()))); };
    if (line.starts_with("package ")) {
      header.package = restAfter("package ");
    } else if (line.starts_with("import ")) {
      header.imports.push_back(restAfter("import "));
    } else if (line.starts_with("# @zolv-generic-base ")) {
      header.baseName = restAfter("# @zolv-generic-base ");
      if (const std::size_t dot = header.baseName.rfind('.'); dot != std::string::npos) header.baseName.erase(0, dot + 1);
    } else if (line.starts_with("# @zolv-generic-caller-source-unit ") || line.starts_with("# @zolv-generic-source-unit ")) {
      std::string unit = restAfter(line.starts_with("# @zolv-generic-caller-source-unit ")
                                       ? "# @zolv-generic-caller-source-unit "
                                       : "# @zolv-generic-source-unit ");
      if (!unit.empty() && std::find(header.sourceUnits.begin(), header.sourceUnits.end(), unit) == header.sourceUnits.end()) {
        header.sourceUnits.push_back(std::move(unit));
      }
    } else if (line.starts_with("# @zolv-generic-arg ")) {
      std::string argument = restAfter("# @zolv-generic-arg ");
      if (!argument.empty()) header.genericArguments.push_back(std::move(argument));
    } else if (line.front() != '#') {
      break;
    }
  }
  return header;
}

// The preparation of one file's reading: its scope, its imports and the
// types its generic source units make known.
class FilePreparation {
public:
  FilePreparation(const std::shared_ptr<Context> &context, const std::shared_ptr<Context> &fileScope,
                  FileTypeResolver &resolver)
      : context_(context), fileScope_(fileScope), resolver_(resolver) {}

  void addImport(const std::string &package, bool toContext) {
    if (package.empty()) return;
    if (toContext) context_->addImportedPackage(package);
    fileScope_->addImportedPackage(package);
    resolver_.addImportedPackage(package);
  }

  // A generic source unit's imports and types, in the context and in the
  // file scope; its functions too when the context is the generated file's
  // own (its parse), not one that reads its class.
  void addSourceUnit(const std::string &unit, const std::string &baseName, bool ownContext) {
    const auto metadata = sourceMetadataFor(unit);
    lastUnitPackage_ = metadata->packageName;
    const std::string unitKey = canonicalSourcePathString(unit);
    for (const std::string &imported : metadata->imports) {
      if (!imported.empty()) context_->addImportedPackage(imported);
    }
    declareUnitTypes(*metadata, unitKey, baseName, context_);
    for (const std::string &imported : metadata->imports) addImport(imported, false);
    declareUnitTypes(*metadata, unitKey, baseName, fileScope_);
    if (ownContext) declareUnitFunctions(unit);
  }

  void declareUnitFunctions(const std::string &unit) { declareSourceUnitFunctions(unit, *context_); }

  // The packages a generic argument names become visible.
  void importGenericArgumentPackages(const std::string &argumentText) {
    std::string text = normalizeGenericInstanceName(argumentText);
    while (text.size() >= 2 && text.ends_with("[]")) text.resize(text.size() - 2);
    if (text.find('<') != std::string::npos) {
      const TypeNameParts parts = splitArraySuffixes(text);
      importGenericArgumentPackages(parts.base);
      for (const std::string &argument : parts.arguments) importGenericArgumentPackages(argument);
      return;
    }
    // A qualified argument is written qualified in the generated text: its
    // package is the file's import alone. Imported into the context as well,
    // it would make every class of that package visible by its simple name
    // to the code that asked for the instance (List<shop.stock.Price> would
    // make its Price clash with the Price that code imports).
    if (const std::size_t dot = text.rfind('.'); dot != std::string::npos) {
      const std::string package = text.substr(0, dot);
      if (!package.empty() && package != "zolv") addImport(package, false);
      return;
    }
    if (text.empty() || builtinTypeNames().contains(text) || text.front() < 'A' || text.front() > 'Z') return;
    std::string package = context_->packageOfType(text);
    if (package.empty()) package = packageHoldingClass(text);
    if (package.empty()) {
      const std::string used = usedSourceQualifiedName(text);
      if (const std::size_t dot = used.rfind('.'); dot != std::string::npos) package = used.substr(0, dot);
    }
    if (!package.empty() && package != "zolv") addImport(package, true);
  }

private:
  void declareUnitTypes(const SourceDeclarationMetadata &metadata, const std::string &unitKey,
                        const std::string &baseName, const std::shared_ptr<Context> &scope) {
    ClassLoaderThreadState &state = classLoaderState();
    // The interactive loop's classes have no file that a lookup could load
    // them from: an instance names its own class's other instances
    // (Pair<B, A> in Pair<A, B>) through the name declared here.
    const bool interactive = isReplUnitPath(unitKey);
    for (const DeclaredTypeEntry &entry : metadata.topLevelTypes) {
      const std::string &name = entry.typeName;
      if (name.empty()) continue;
      const std::size_t dollar = name.rfind('$');
      if (!interactive && !baseName.empty() && (dollar == std::string::npos ? name : name.substr(dollar + 1)) == baseName)
        continue;
      scope->declareTypeName(name);
      if (!metadata.packageName.empty()) scope->setRegisteredPackageOfType(name, metadata.packageName);
      state.classFileByKeyCache[classLookupKey(name, scope)] = unitKey;
      if (!metadata.packageName.empty()) {
        state.classFileByKeyCache[classLookupKey(metadata.packageName + "." + name, scope)] = unitKey;
      }
    }
  }

  // The first candidate package (last unit's, the import set's, the context's
  // imports, "zolv"; sets in byte order) that holds a class file of the name.
  std::string packageHoldingClass(const std::string &name) const {
    std::vector<std::string> candidates;
    if (!lastUnitPackage_.empty()) candidates.push_back(lastUnitPackage_);
    std::vector<std::string> imports(resolver_.importSet().begin(), resolver_.importSet().end());
    std::sort(imports.begin(), imports.end());
    candidates.insert(candidates.end(), imports.begin(), imports.end());
    NameSet contextImports;
    context_->importedPackages(contextImports);
    std::vector<std::string> sortedContextImports(contextImports.begin(), contextImports.end());
    std::sort(sortedContextImports.begin(), sortedContextImports.end());
    candidates.insert(candidates.end(), sortedContextImports.begin(), sortedContextImports.end());
    candidates.emplace_back("zolv");
    for (const std::string &candidate : candidates) {
      if (!candidate.empty() && classFileExistsInPackage(candidate, name)) return candidate;
    }
    return {};
  }

  std::shared_ptr<Context> context_;
  std::shared_ptr<Context> fileScope_;
  FileTypeResolver &resolver_;
  std::string lastUnitPackage_;
};

std::shared_ptr<Context> rootOf(const std::shared_ptr<Context> &context) {
  std::shared_ptr<Context> root = context;
  while (root && root->parent()) root = root->parent();
  return root;
}

// The full parse; the context's package and imports are restored on every way out.
void parseWholeFile(const fs::path &path, const std::shared_ptr<const SourceContents> &contents,
                    const std::shared_ptr<Context> &context) {
  const std::string savedPackage = context->packageName();
  NameSet savedImports;
  context->importedPackages(savedImports);
  struct Restore {
    Context &context;
    const std::string &package;
    const NameSet &imports;
    ~Restore() {
      context.setImportedPackages(imports);
      context.setPackageName(package);
    }
  } restore{*context, savedPackage, savedImports};
  sourceParsingSeam().get().parseFile(path.string(), std::shared_ptr<const std::string>(contents, &contents->text),
                                      context, isGeneratedSourcePath(path));
}

// A fresh root with the file read into it, pruned to the file's own types
// (what its full parse loaded besides stays out).
std::shared_ptr<Context> readPrunedDeclarations(const fs::path &path) {
  auto fresh = std::make_shared<Context>(nullptr);
  parseFileIntoContextUncached(path, fresh, false, true);
  std::shared_ptr<Context> snapshot;
  fresh->snapshotInto(snapshot);
  const auto metadata = sourceMetadataForPath(path);
  NameSet keep;
  for (const DeclaredTypeEntry &entry : metadata->topLevelTypes) {
    if (entry.typeName.empty()) continue;
    keep.insert(entry.typeName);
    if (!metadata->packageName.empty()) keep.insert(metadata->packageName + "." + entry.typeName);
  }
  if (!keep.empty()) snapshot->retainOnlyTypes(keep);
  return snapshot;
}

// The shared parse (the single flight's work): the pruned declarations read
// once and published (the first publisher wins).
std::shared_ptr<const Context> buildSharedDeclarationContext(const std::string &key, const fs::path &path) {
  if (auto cached = cachedSharedDeclarations(key)) return cached;
  SetEntryGuard inProgress(classLoaderState().sharedParsesInProgress, key);
  sharedDeclarations().parses.fetch_add(1, std::memory_order_relaxed);
  std::shared_ptr<Context> snapshot = readPrunedDeclarations(path);
  SharedDeclarations &shared = sharedDeclarations();
  std::unique_lock lock(shared.lock);
  return shared.contexts.emplace(key, std::move(snapshot)).first->second;
}

// The sources of a shared file's top-level classes, registered as a parse
// registers them: the process-wide maps may have been emptied since the
// shared declarations were read, and the symbols of these classes are
// traced back to their file through the maps.
void registerSharedClassSources(const fs::path &path, const std::string &key) {
  const auto metadata = sourceMetadataForPath(path);
  for (const DeclaredTypeEntry &entry : metadata->topLevelTypes) {
    if (entry.typeName.empty()) continue;
    if (registeredClassSourcePath(classSourceKey(metadata->packageName, entry.typeName)).empty())
      registerClassSourcePath(metadata->packageName, entry.typeName, key);
  }
}

// A token at a class's name in its header, named as the parser names it.
TokenPtr typeHeaderToken(const std::string &className, std::int32_t line, std::int32_t column,
                         const fs::path &path) {
  std::string_view name = className;
  if (const std::size_t cut = name.find_last_of(".$"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, std::string(name), column, line);
  token->setSourceName(path.string());
  return token;
}

// The supertype check of classes read without a parse, when the checks are
// installed.
void rejectInheritanceCycles(const std::vector<DeclaredTypeSite> &sites, const std::shared_ptr<Context> &context) {
  Seam<LoadedClassChecks> &checks = loadedClassChecksSeam();
  if (checks.isInstalled()) checks.get().rejectInheritanceCycles(sites, context);
}

// Cycles through the classes a reading declared (positions from the reading).
void rejectReadInheritanceCycles(const DeclarationReading &reading, const std::string &package, const fs::path &path,
                                 const std::shared_ptr<Context> &context) {
  std::vector<DeclaredTypeSite> sites;
  sites.reserve(reading.classNames.size());
  for (std::size_t i = 0; i < reading.classNames.size(); ++i) {
    const auto [line, column] = reading.classPositions[i];
    sites.push_back({reading.classNames[i], package, typeHeaderToken(reading.classNames[i], line, column, path), {}});
  }
  rejectInheritanceCycles(sites, context);
}

// Cycles through the top-level classes of a file imported from object
// metadata; a declaration's place is looked up in the text only to report it.
void rejectImportedInheritanceCycles(const fs::path &path, const std::shared_ptr<Context> &context) {
  const auto metadata = sourceMetadataForPath(path);
  if (!metadata) return;
  std::vector<DeclaredTypeSite> sites;
  for (const DeclaredTypeEntry &entry : metadata->topLevelTypes) {
    if (entry.typeName.empty()) continue;
    auto locate = [path, typeName = entry.typeName, simpleName = entry.simpleName]() -> TokenPtr {
      const std::shared_ptr<const SourceContents> contents = sourceContentsOf(path);
      if (!contents) return typeHeaderToken(typeName, 0, 0, path);
      const auto [line, column] = findTypeHeaderPosition(*contents, simpleName);
      return typeHeaderToken(typeName, line, column, path);
    };
    sites.push_back({entry.typeName, metadata->packageName, nullptr, std::move(locate)});
  }
  rejectInheritanceCycles(sites, context);
}

bool hasCompileDependencyFrame(const CompilerException &error) {
  for (const CompilerException::Frame &frame : error.frames()) {
    if (frame.description == "<compile dependency>") return true;
    if (frame.description.starts_with(instantiationFrameDescription)) return true;
  }
  return false;
}

} // namespace file_loading_detail

namespace fld = file_loading_detail;

void declareSourceUnitFunctions(const std::string &unit, Context &context) {
  if (isGeneratedSourcePath(fs::path(unit))) return;
  const std::shared_ptr<const SourceContents> contents = sourceContentsOf(fs::path(unit));
  if (!contents) return;
  const auto declare = [&] {
    return declareTopLevelFunctionHeaders(
        *contents, context,
        [&unit](std::string_view text) {
          const std::string written(trimScanWhitespace(text));
          std::string qualified = qualifyThroughUnitImports(written, unit);
          return qualified.empty() ? written : qualified;
        },
        unit);
  };
  if (!declare()) return;
  // A function whose result type its body gives needs the unit read once
  // (its object's metadata or its parse record that type): the unit is
  // read into a root of its own, unless it is being read on this thread.
  const std::vector<std::string> &stack = classLoaderState().parseStack;
  if (std::find(stack.begin(), stack.end(), canonicalSourcePath(fs::path(unit))) != stack.end()) return;
  parseFileIntoContextUncached(fs::path(unit), std::make_shared<Context>(nullptr), false, false);
  declare();
}

void SourceClassLoader::declareSourceUnitFunctions(const std::string &unit, Context &context) {
  zolv::compiler::declareSourceUnitFunctions(unit, context);
}

std::uint64_t sharedDeclarationParseCount() {
  return fld::sharedDeclarations().parses.load(std::memory_order_relaxed);
}

std::string rootFileKey(const std::string &canonicalPath, const Context *context) {
  const std::uint64_t rootId = context != nullptr ? context->root().treeId() : 0;
  return canonicalPath + "@root:" + std::to_string(rootId);
}

void parseFileIntoContext(const fs::path &path, const std::shared_ptr<Context> &context) {
  try {
    parseFileIntoContextCached(path, context);
  } catch (const CompilerException &error) {
    // The failing file, then the files still being loaded on this thread,
    // innermost first; added once, where the failure first leaves a load.
    if (fld::hasCompileDependencyFrame(error)) throw;
    if (CompilerException relocated = error; relocateGenericInstanceError(error, canonicalSourcePath(path), relocated)) {
      throw relocated;
    }
    CompilerException framed = error;
    framed.addFrame("<compile dependency>", canonicalSourcePath(path), 0, 0);
    const std::vector<std::string> &stack = classLoaderState().parseStack;
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry) {
      if (!entry->empty()) framed.addFrame("<compile dependency>", *entry, 0, 0);
    }
    throw framed;
  }
}

void parseFileIntoContext(const std::string &pathText, const std::shared_ptr<Context> &context) {
  if (pathText.empty() || !context) return;
  parseFileIntoContext(fs::path(pathText), context);
}

void parseFileIntoContextCached(const fs::path &path, const std::shared_ptr<Context> &context) {
  if (!context || path.empty()) return;
  // Ordinary sources are read directly.
  if (!isSharedDeclarationSource(path)) {
    parseFileIntoContextUncached(path, context, false, true);
    return;
  }
  // Loaded into this root already, or being read for sharing on this thread.
  ClassLoaderThreadState &state = classLoaderState();
  const std::string key = canonicalSourcePath(path);
  const std::string rootKey = rootFileKey(key, context.get());
  if (state.loadedFileRootKeys.contains(rootKey)) return;
  if (state.sharedParsesInProgress.contains(key)) {
    parseFileIntoContextUncached(path, context, false, true);
    return;
  }
  // The shared declarations, read once per process. A thread whose wait
  // for them would close a cycle (its own shared parse is awaited by the
  // parse it would wait for) reads the same pruned declarations for itself,
  // unpublished, so that its root ends as every other one.
  std::shared_ptr<const Context> shared = fld::cachedSharedDeclarations(key);
  if (!shared) {
    shared = fld::sharedDeclarations().flight.run(
        key, [&] { return fld::buildSharedDeclarationContext(key, path); },
        [&]() -> std::shared_ptr<const Context> {
          fld::SetEntryGuard inProgress(state.sharedParsesInProgress, key);
          return fld::readPrunedDeclarations(path);
        });
  }
  // Imported into this root.
  recordSourceUse(path);
  context->importDeclarations(*shared);
  fld::registerSharedClassSources(path, key);
  state.loadedFileRootKeys.insert(rootKey);
}

void parseFileIntoContextUncached(const fs::path &path, const std::shared_ptr<Context> &context,
                                  bool declarationsOnly, bool recordUse) {
  // A stale generated source that cannot be refreshed is not loaded.
  if (!refreshGeneratedGenericSourceIfNeeded(path, context)) return;
  // On the parse stack while this file is read.
  ClassLoaderThreadState &state = classLoaderState();
  const std::string key = canonicalSourcePath(path);
  state.parseStack.push_back(key);
  struct PopParseStack {
    std::vector<std::string> &stack;
    ~PopParseStack() { stack.pop_back(); }
  } popParseStack{state.parseStack};
  const std::string rootKey = rootFileKey(key, context.get());
  // Once per root.
  if (recordUse) {
    recordSourceUse(path);
    if (!state.loadedFileRootKeys.insert(rootKey).second) return;
  }
  // Nested loads are not session uses; a failed load is tried again later.
  ++state.nestedLoadDepth;
  struct LoadScope {
    ClassLoaderThreadState &state;
    const std::string &rootKey;
    bool recordUse;
    int exceptions = std::uncaught_exceptions();
    ~LoadScope() {
      if (state.nestedLoadDepth > 0) --state.nestedLoadDepth;
      if (recordUse && std::uncaught_exceptions() > exceptions) state.loadedFileRootKeys.erase(rootKey);
    }
  } loadScope{state, rootKey, recordUse};
  // A current object's metadata.
  if (!declarationsOnly && importObjectMetadata(path, context)) {
    if (!isGeneratedSourcePath(path)) fld::rejectImportedInheritanceCycles(path, context);
    return;
  }
  // The text.
  const std::shared_ptr<const SourceContents> contents = sourceContentsOf(path);
  if (!contents) throw std::runtime_error("Cannot open import file: " + path.string());
  // Header, file scope, generic source units and arguments.
  const fld::FileHeader header = fld::scanHeader(*contents);
  auto fileScope = std::make_shared<Context>(context);
  fileScope->setSourcePath(key);
  fileScope->setPackageName(header.package);
  const bool generated = isGeneratedSourcePath(path);
  const std::shared_ptr<Context> &target = generated ? fileScope : context;
  FileTypeResolver resolver(fileScope, ClassLoader::sourceUnitOf(path.string()), classLoaderFileTypeLookups());
  fld::FilePreparation preparation(context, fileScope, resolver);
  for (const std::string &imported : header.imports) preparation.addImport(imported, false);
  const bool ownContext = generated && !context->sourcePath().empty() &&
                          canonicalSourcePath(fs::path(context->sourcePath())) == key;
  for (const std::string &unit : header.sourceUnits) preparation.addSourceUnit(unit, header.baseName, ownContext);
  if (generated) {
    for (const std::string &argument : header.genericArguments) preparation.importGenericArgumentPackages(argument);
  }
  // The declarations, and each class as a declared class.
  const DeclarationReading reading =
      readDeclarations(*contents, context, fileScope, target, resolver, header.package, key, path.string());
  for (const std::string &name : reading.classNames) target->registerDeclaredClass(name);
  // Top-level functions need the parser, whose checks include the
  // file's supertypes; classes only read are checked here.
  if (declarationsOnly) return;
  if (reading.needsFullParse) {
    // A file's top-level functions are the root's: they are read as the
    // file declares them, whichever scope (a method's body too) asked for
    // one of its classes.
    fld::parseWholeFile(path, contents, generated ? context : fld::rootOf(context));
  } else if (!generated) {
    fld::rejectReadInheritanceCycles(reading, header.package, path, context);
  }
}

void SourceClassLoader::preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &context) {
  if (pathText.empty() || !context) return;
  const fs::path path(pathText);
  if (!sourceContentsOf(path)) return;
  parseFileIntoContextUncached(path, context, true, false);
}

} // namespace zolv::compiler
