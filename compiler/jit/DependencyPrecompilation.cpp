/*
 * Compiles the dependencies of a unit ahead of loading, as far as they can be compiled on their
 * own. A quick scan of file times first decides whether there is any work; if so, or if the caller
 * wants notifications, the functions here are bound as callbacks to the graph walk, which orders
 * and compiles the units. Names the walk did not compile are returned to the caller, and the
 * source precompilation at the end compiles those itself. While a unit compiles, a state kept per
 * thread marks it as a dependency and carries its import observer.
 */
#include "compiler/jit/DependencyPrecompilation.h"

#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/DependencySources.h"
#include "compiler/jit/GenericMethodBundleObjects.h"
#include "compiler/jit/GenericUnits.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/context/Context.h"
#include "compiler/sources/GenericInstanceErrors.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace zolv::compiler {

namespace fs = std::filesystem;

// Units may compile on several threads at once, so each thread has its own state; the reference
// must not be handed to another thread.
DependencyCompilationState &dependencyCompilationState() {
  thread_local DependencyCompilationState state;
  return state;
}

namespace dependency_precompilation_detail {

std::string canonical(const std::string &name) {
  return name.empty() ? std::string() : SourceManager::instance().canonicalPath(name);
}

std::vector<std::string> toVector(const std::shared_ptr<const std::unordered_set<std::string>> &set) {
  return std::vector<std::string>(set->begin(), set->end());
}

// Hook 4.
bool acceptIndependentDependency(const std::shared_ptr<Context> &context, const std::string &path) {
  // A false answer is no error: the walk returns the name, and the caller has to compile it.
  if (isTransientInMemorySource(path)) return false;
  // A bundle is compiled into the Context of a unit that needs it, never on its own.
  if (isGenericMethodBundleFile(path)) return isGenericMethodBundleObjectComplete(path, false);
  // The refresh is done here because this callback runs on the calling thread, ahead of the
  // compile that may run on a worker. The caller's Context is passed just for an instance that
  // needs it.
  const bool needsCaller = genericInstanceNeedsCallerContext(path, context);
  refreshGeneratedGenericSourceIfNeeded(path, needsCaller ? context : nullptr);
  return true;
}

// Hook 5.
std::string canonicalObjectPathOf(const std::string &path) { return canonical(objectPathForSourcePath(path).string()); }

// Hook 7.
void compileDependencyUnit(const std::shared_ptr<Context> &context, const std::string &path,
                           const ImportObserver &importObserver) {
  // The state stores a pointer to this copy. It is declared before restore, so it is destroyed
  // after the old state is back and the pointer does not dangle.
  const ImportObserver observer = importObserver;
  DependencyCompilationState &state = dependencyCompilationState();
  // Puts the saved state back on return and on a throw alike. This lets a nested compile return to
  // the outer unit's state and keeps a reused thread from carrying it into other work.
  struct Restore {
    DependencyCompilationState &state;
    DependencyCompilationState saved;
    ~Restore() { state = saved; }
  } restore{state, state};
  state.compilingDependency = true;
  state.importObserver = observer ? &observer : nullptr;
  try {
    ClassLoader::resetAllThreadCaches();
    std::shared_ptr<Context> chosen;
    // The unit does not get the caller's Context itself but what flattenDeclarations puts into
    // chosen; other units compile with a null context.
    if (context && genericInstanceNeedsCallerContext(path, context)) Context::flattenDeclarations(*context, chosen);
    const Compiler compiler(path, chosen, false, false, false);
  } catch (CompilerException &error) {
    // The error either is relocated as a generic instance error or gets a frame naming this
    // dependency, not both. Other exceptions keep just their text, as a runtime_error.
    CompilerException framed(error);
    if (relocateGenericInstanceError(error, path, framed)) throw framed;
    framed.addFrame("<compile dependency>", path, 0, 0);
    throw framed;
  } catch (const std::exception &error) {
    throw std::runtime_error("Failed to compile dependency: " + path + " (" + error.what() + ")");
  }
}

// Hook 8.
std::vector<std::string> dependencySourcesOf(const std::string &path) {
  // An existing object tells what it needs. Before the first compile there is none, so the
  // supertypes read from the source header serve as the known dependencies.
  const fs::path object = objectPathForSourcePath(path);
  if (isExistingRegularFile(object)) return toVector(requiredSourcesOfObject(canonical(object.string())));
  return sameDirectorySupertypeSources(path);
}

// Pre-scan step 8: the dependency's object is missing or older than its source.
bool isStaleByTimes(const std::string &name) {
  // A missing object or an unreadable time counts as stale, a missing source does not. Equal times
  // are current: source 100 and object 100 give false, source 101 gives true. Nothing but
  // existence and times is looked at here.
  const fs::path object = objectPathForSourcePath(name);
  if (object.empty() || !isExistingRegularFile(object)) return true;
  if (!isExistingRegularFile(name)) return false;
  SourceManager &sources = SourceManager::instance();
  std::int64_t sourceTime = 0;
  std::int64_t objectTime = 0;
  if (!sources.lastWriteTimeOf(name, sourceTime) || !sources.lastWriteTimeOf(object, objectTime)) return true;
  return sourceTime > objectTime;
}

bool needsPrecompilation(const std::string &root, const std::vector<std::string> &dependencies,
                         const std::shared_ptr<Context> &context, DependencyLoadMode mode,
                         const std::function<bool(const std::string &)> &isLoaded) {
  // Requirements of objects are followed just for a transient root in a mode beyond GivenOnly;
  // otherwise the scan covers the given names alone.
  const bool followObjects = isTransientUnitPath(root) && mode != DependencyLoadMode::GivenOnly;
  std::deque<std::string> queue(dependencies.begin(), dependencies.end());
  std::unordered_set<std::string> visited;
  while (!queue.empty()) {
    std::string name = canonical(queue.front());
    queue.pop_front();
    if (isReplChunkPath(name)) continue;
    name = resolveDependencySourcePath(name, context);
    if (name.empty()) continue;
    // A loaded name is passed over together with its requirements, which are not queued from here.
    if (isLoaded && isLoaded(name)) continue;
    if (!visited.insert(name).second) continue;
    // One stale name settles the answer, so the scan stops; the walk itself finds the rest.
    if (isStaleByTimes(name)) return true;
    if (!followObjects) continue;
    for (const std::string &required : *requiredSourcesOfObject(canonical(objectPathForSourcePath(name).string()))) {
      if (!visited.contains(canonical(required))) queue.push_back(required);
    }
  }
  return false;
}

// One counter of precompileSources: each name advances it once.
struct PrecompileProgressTally {
  std::unordered_set<std::string> names;
  std::uint64_t *counter;
  const std::function<void(const std::string &)> *report;

  // Canonical keys make two spellings of one source count once. The counter is advanced before the
  // report, which therefore already shows the new value: the third distinct name is reported with
  // 3.
  void recordOnce(const std::string &name) {
    const std::string key = canonical(name);
    if (key.empty() || !names.insert(key).second) return;
    ++*counter;
    (*report)(key);
  }
};

} // namespace dependency_precompilation_detail

namespace dpd = dependency_precompilation_detail;

// True for a source registered in memory and not yet published to disk. An empty path or an
// unregistered one gives false.
bool isTransientInMemorySource(const std::string &path) {
  if (path.empty()) return false;
  const std::optional<InMemorySource> record = findInMemorySourceRecord(dpd::canonical(path));
  return record.has_value() && !record->publishedToDisk;
}

// Holds for an ordinary source file on disk. Transient units, bundles, unpublished in-memory
// sources and generated cache sources are ruled out first, even when a file exists for them.
bool compilesWithoutCallerContext(const std::string &path) {
  if (path.empty() || isTransientUnitPath(path) || isGenericMethodBundleFile(path)) return false;
  if (isTransientInMemorySource(path) || isCacheGeneratedSource(path)) return false;
  return isExistingRegularFile(path);
}

std::unordered_set<std::string> precompileIndependentDependencyObjects(
    const std::string &root, const std::vector<std::string> &dependencies, const std::shared_ptr<Context> &context,
    DependencyLoadMode mode, const std::function<bool(const std::string &)> &isLoaded,
    const std::function<void(const std::string &)> &onDiscovered,
    const std::function<void(const std::string &)> &onStarted,
    const std::function<void(const std::string &, DependencyCompilationOutcome)> &onOutcome) {
  const bool notified = onDiscovered || onStarted || onOutcome;
  // The scan is a shortcut for callers without notifications. With any of the three callbacks set
  // the walk runs even if all is current, because they must still hear of the units. An empty
  // result means that nothing is left to compile.
  if (!notified && !dpd::needsPrecompilation(root, dependencies, context, mode, isLoaded)) return {};
  const bool transitive = mode != DependencyLoadMode::GivenOnly;
  DependencyCompilationCallbacks callbacks;
  callbacks.canonicalName = dpd::canonical;
  // The context is captured by value, so the callback shares its ownership instead of relying on
  // the caller's reference.
  callbacks.resolveName = [context](const std::string &name) { return resolveDependencySourcePath(name, context); };
  callbacks.isExcluded = [isLoaded](const std::string &name) {
    if (isReplChunkPath(name)) return true;
    return isLoaded ? isLoaded(name) : false;
  };
  callbacks.canCompileIndependently = [context](const std::string &name) {
    return dpd::acceptIndependentDependency(context, name);
  };
  callbacks.objectPathFor = dpd::canonicalObjectPathOf;
  callbacks.hasCurrentObject = hasCurrentCachedObject;
  callbacks.compileUnit = [context](const std::string &name, const ImportObserver &observer) {
    dpd::compileDependencyUnit(context, name, observer);
  };
  callbacks.knownDependencies = dpd::dependencySourcesOf;
  // Larger sources go first: one with 9000 characters is scheduled before one with 200. A source
  // that cannot be read gets 0 and goes last.
  callbacks.schedulingPriority = [](const std::string &name) -> std::uint64_t {
    const auto contents = SourceManager::instance().readContents(name);
    return contents ? contents->text.size() : 0;
  };
  callbacks.objectDependencies = [](const std::string &objectKey) {
    return dpd::toVector(requiredSourcesOfObject(objectKey));
  };
  callbacks.onScheduled = onDiscovered;
  callbacks.onStarted = onStarted;
  callbacks.onFinished = onOutcome;
  const std::vector<std::string> deferred = precompileDependencyGraph(root, dependencies, transitive, callbacks);
  return std::unordered_set<std::string>(deferred.begin(), deferred.end());
}

// An unordered set has no dependable order, so sorting gives callers the same sequence for the
// same set.
std::vector<std::string> sortedRequiredSourcesOfObject(const std::string &objectPath) {
  std::vector<std::string> sources = dpd::toVector(requiredSourcesOfObject(objectPath));
  std::sort(sources.begin(), sources.end());
  return sources;
}

// Works on text alone, without compiling. An unreadable source, or one whose header line does not
// parse, gives an empty list.
std::vector<std::string> sameDirectorySupertypeSources(const std::string &path) {
  const auto contents = SourceManager::instance().readContentsAtPath(path);
  if (!contents) return {};
  // The header line: the first that is not blank, indented, a comment, an
  //    annotation, a package or import line.
  std::string_view headerLine;
  // The search stops at the first line that qualifies, and that single line is all the parser
  // sees; supertypes written on a following line are not found.
  for (const std::string_view line : contents->lines) {
    if (line.empty() || line.front() == ' ' || line.front() == '\t') continue;
    const std::string_view trimmed = trimScanWhitespace(line);
    if (trimmed.empty()) continue;
    bool skipped = false;
    for (const std::string_view prefix : {"#", "@", "package ", "import ", "/*", "*", "*/"}) {
      if (trimmed.starts_with(prefix)) skipped = true;
    }
    if (skipped) continue;
    headerLine = trimmed;
    break;
  }
  if (headerLine.empty()) return {};
  TypeDeclarationHeader header;
  if (!parseTypeDeclarationHeaderLine(headerLine, header)) return {};
  // The extended type, then the implemented ones (commas outside <>).
  std::vector<std::string> candidates;
  if (!header.extendsText.empty()) candidates.push_back(header.extendsText);
  std::string piece;
  int depth = 0;
  const auto endPiece = [&] {
    const std::string_view trimmed = trimScanWhitespace(piece);
    if (!trimmed.empty()) candidates.emplace_back(trimmed);
    piece.clear();
  };
  // Commas inside angle brackets do not separate: "A<B, C>, D" gives "A<B, C>" and "D". The depth
  // guard keeps a stray closing bracket from making the depth negative, which would stop later
  // commas from splitting.
  for (const char c : header.implementsText) {
    if (c == '<') ++depth;
    if (c == '>' && depth > 0) --depth;
    if (c == ',' && depth == 0) {
      endPiece();
      continue;
    }
    piece.push_back(c);
  }
  // The last type has no comma after it and is added here; an empty piece is ignored.
  endPiece();
  // Each plain candidate's file beside the source.
  std::vector<std::string> sources;
  const fs::path directory = fs::path(path).parent_path();
  for (const std::string &candidate : candidates) {
    std::string name(trimScanWhitespace(candidate));
    // Types with arguments are left out, so of the two above just D is looked up. A qualified name
    // loses its qualifier: p.q.Base is sought as Base.zv beside the source.
    if (name.empty() || name.find_first_of("<>") != std::string::npos) continue;
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
    const fs::path file = directory / (name + ".zv");
    if (!isExistingRegularFile(file)) continue;
    const std::string key = SourceManager::instance().canonicalPathOf(file);
    // A type named twice is listed once, and the order of the header is kept.
    if (std::find(sources.begin(), sources.end(), key) == sources.end()) sources.push_back(key);
  }
  return sources;
}

void Compiler::precompileSources(const std::vector<std::string> &sources, std::shared_ptr<Context> context,
                                 const std::function<void(const CompilationProgress &)> &progress) {
  if (sources.empty()) return;
  std::uint64_t completed = 0;
  std::uint64_t total = 0;
  // Reads both counters by reference at the time of the call, so a report shows the current
  // numbers. total grows while units are discovered and is not final at the start.
  const std::function<void(const std::string &)> report = [&](const std::string &name) {
    if (progress) progress({completed, total, name});
  };
  dpd::PrecompileProgressTally discovered{{}, &total, &report};
  dpd::PrecompileProgressTally finished{{}, &completed, &report};
  const std::unordered_set<std::string> deferred = precompileIndependentDependencyObjects(
      std::string(), sources, context, DependencyLoadMode::Transitive, {},
      [&discovered](const std::string &name) { discovered.recordOnce(name); },
      [&report](const std::string &name) { report(dpd::canonical(name)); },
      [&finished](const std::string &name, DependencyCompilationOutcome outcome) {
        // Names that were not compiled are left uncounted here, because the loop below counts them
        // when they are done.
        if (outcome != DependencyCompilationOutcome::NotCompiled) finished.recordOnce(name);
      });
  for (const std::string &name : deferred) {
    report(dpd::canonical(name));
    // Asked again because an earlier compile in this loop may have brought this object up to date.
    // The name is counted as finished either way, and an exception from the compile ends the loop.
    if (!hasCurrentCachedObject(name)) {
      const Compiler compiler(name, context, false, false, false);
    }
    finished.recordOnce(name);
  }
}

} // namespace zolv::compiler
