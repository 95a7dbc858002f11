/*
 * Stands in for the class loader during parser tests by answering its questions from tables that a
 * test fills in beforehand. A test calls setParserDoubles first, then runs the parser, then reads
 * the event log to see which loader calls and checks were made. Lookups that find nothing mostly
 * fall back to the name asked for, an empty string or false, so a test configures only what it
 * cares about. The tables are shared by all threads and the event log belongs to one thread, while
 * symbol sources and used sources are shared and written under a mutex.
 */
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "tests/support/ClassLoaderDoubleLayer.h"
#include "compiler/base/CompilerException.h"

#include <mutex>
#include <stdexcept>

namespace zolv::compiler {

namespace {

testing::ParserDoubles &tables() { return testing::parserDoubleTables(); }

std::vector<std::string> &events() { return testing::parserDoubleEventLog(); }

// Throws a plain runtime_error, not a CompilerException, so it is distinct from the errors a test
// configures.
[[noreturn]] void unavailable() { throw std::runtime_error("class loading is not available in this build"); }

}  // namespace

namespace testing {

// The tables are set before any thread starts and only read afterwards; each
// thread records its own events, so that concurrency tests can share the doubles.
ParserDoubles &parserDoubleTables() {
  // A local static is built on first use, so code that runs while other files are still being
  // initialised can already reach it.
  static ParserDoubles state;
  return state;
}

// Each thread keeps its own event log: a test reads the calls made on its
// own thread, and threads of one test do not share it.
std::vector<std::string> &parserDoubleEventLog() {
  thread_local std::vector<std::string> log;
  return log;
}

// Common path of the checks that can be made to fail. The word alone selects the failure while the
// detail only goes to the log: word "nominal" with detail "Point" logs "nominal Point" and looks
// up "nominal".
void recordDoubleCheck(const std::string &word, const std::string &detail, const std::shared_ptr<Token> &token) {
  // Logged before the lookup, so a check that throws still appears in the log.
  events().push_back(detail.empty() ? word : word + " " + detail);
  auto failure = tables().checkFailures.find(word);
  if (failure != tables().checkFailures.end()) {
    throw CompilerException(token, failure->second, CompilerException::SyntaxErrorKind);
  }
}

// Replaces all tables at once; fields the caller left unset return to their defaults. Only the
// calling thread's events are cleared, and the symbol sources and used sources are not touched.
void setParserDoubles(const ParserDoubles &doubles) {
  tables() = doubles;
  events().clear();
}

const std::vector<std::string> &doubleEvents() { return events(); }

void clearDoubleEvents() { events().clear(); }

}  // namespace testing

// ---- Class loader ----------------------------------------------------------------------

// The symbol sources recorded by the code under test (generic specialisation
// registers the unit that defines each specialisation).
std::map<std::string, std::string> &doubleSymbolSources() {
  static std::map<std::string, std::string> sources;
  return sources;
}

std::mutex &doubleSymbolSourcesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Source uses and the suspension of their recording. Generic specialisation
// may record from several threads of one test.
namespace {
std::mutex &usedSourcesMutex() {
  static std::mutex mutex;
  return mutex;
}
// Counts nested suspensions per thread, so suspending on one thread does not silence recording on
// another.
thread_local int sessionRecordingSuspended = 0;
}  // namespace

std::vector<std::string> &testing::parserDoubleUsedSources() {
  static std::vector<std::string> used;
  return used;
}

// Answers from the tables and ignores the Context in nearly every call; resolveImportStatement is
// the exception. Only some methods log an event, so the lack of one does not prove that a lookup
// was not made.
class ParserLoaderDouble final : public testing::ClassLoaderDoubleLayer {
public:
  std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                  const std::shared_ptr<Token> &) override {
    events().push_back("instantiate " + typeText);
    auto found = tables().instances.find(typeText);
    return found == tables().instances.end() ? typeText : found->second;
  }
  // The type and where it is asked from, as the real loader's memo keys read them.
  std::string instanceCacheKey(const std::string &typeText, const std::shared_ptr<Token> &token) override {
    return positionCacheKey(typeText, token);
  }
  // An entry for the full text wins. Otherwise List<Int> is cut at the '<' and List is looked up,
  // giving its canonical name if there is one and List if not. A name that has no '<', or starts
  // with it, comes back unchanged.
  std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {
    auto found = tables().canonicalNames.find(typeName);
    if (found != tables().canonicalNames.end()) return found->second;
    // A generic form resolves to its class.
    const std::size_t open = typeName.find('<');
    if (open == std::string::npos || open == 0) return typeName;
    found = tables().canonicalNames.find(typeName.substr(0, open));
    return found == tables().canonicalNames.end() ? typeName.substr(0, open) : found->second;
  }
  std::string sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &,
                                 const std::shared_ptr<Token> &) override {
    auto found = tables().classSources.find(typeName);
    // The one lookup here that throws on a miss, so a test that reaches it must configure the
    // class source.
    if (found == tables().classSources.end()) unavailable();
    return found->second;
  }
  std::string packageOfClassSource(const std::string &sourcePath) override {
    auto found = tables().sourcePackages.find(sourcePath);
    return found == tables().sourcePackages.end() ? std::string() : found->second;
  }
  bool genericInstanceBaseName(const std::string &name, std::string &base) override {
    auto found = tables().instanceBases.find(name);
    // On a miss the caller's base keeps its old value; only the return value tells the two
    // outcomes apart.
    if (found == tables().instanceBases.end()) return false;
    base = found->second;
    return true;
  }
  bool genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments) override {
    auto found = tables().instanceArguments.find(name);
    if (found == tables().instanceArguments.end()) return false;
    arguments = found->second;
    return true;
  }
  bool genericSignatureOf(const std::string &typeName, const std::shared_ptr<Context> &, const std::shared_ptr<Token> &,
                          std::vector<std::string> &parameterNames, std::vector<std::string> &argumentTypes) override {
    // Both outputs are emptied before the lookup, so a miss leaves no results from an earlier call
    // in them.
    parameterNames.clear();
    argumentTypes.clear();
    auto found = tables().genericSignatures.find(typeName);
    if (found == tables().genericSignatures.end()) return false;
    parameterNames = found->second.first;
    argumentTypes = found->second.second;
    return true;
  }
  std::string displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {
    auto found = tables().displayNames.find(typeName);
    return found == tables().displayNames.end() ? typeName : found->second;
  }
  std::string instantiateGenericType(const std::string &className, const std::vector<std::string> &argumentTypes,
                                     const std::shared_ptr<Context> &, const std::shared_ptr<Token> &) override {
    // The key joins class and arguments: Pair with Int and String is looked up as
    // "Pair|Int,String", and a class without arguments as "Pair|". Table entries must use this
    // form without spaces. A miss returns an empty string.
    std::string key = className + "|";
    for (std::size_t i = 0; i < argumentTypes.size(); ++i) key += (i ? "," : "") + argumentTypes[i];
    auto found = tables().variadicInstances.find(key);
    return found == tables().variadicInstances.end() ? std::string() : found->second;
  }
  std::string resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &) override {
    auto found = tables().lenientNames.find(typeName);
    return found == tables().lenientNames.end() ? typeName : found->second;
  }
  bool isDeclaredInSourceUnit(const std::string &typeName, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {
    return tables().sourceUnitTypes.count(typeName) != 0;
  }
  bool hasVariadicGenericParameter(const std::string &typeName, const std::shared_ptr<Context> &,
                                   const std::shared_ptr<Token> &) override {
    return tables().variadicGenericClasses.count(typeName) != 0;
  }
  bool isPackageVisible(const std::string &package, const std::shared_ptr<Context> &,
                        const std::shared_ptr<Token> &) override {
    // Packages are visible unless listed as invisible; the empty name is not visible.
    return !package.empty() && tables().invisiblePackages.count(package) == 0;
  }
  bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &,
                         const std::shared_ptr<Token> &) override {
    // Logged whether or not the class is loadable, so failed attempts can be counted too.
    events().push_back("ensure " + typeName);
    return tables().loadableClasses.count(typeName) != 0;
  }
  bool ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &,
                         const std::shared_ptr<Token> &token) override {
    // Either throws the failure set for "nominal" or succeeds; unlike ensureClassLoaded it does
    // not report a problem by returning false.
    testing::recordDoubleCheck("nominal", typeName, token);
    return true;
  }
  void preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &) override {
    events().push_back("preload " + pathText);
    if (tables().preloadFailure) {
      throw CompilerException(nullptr, *tables().preloadFailure, CompilerException::SyntaxErrorKind);
    }
  }
  // Records the import in the Context, as the class loader does for a package it finds.
  void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &) override {
    events().push_back("import " + importText);
    if (context) context->addImportedPackage(importText);
  }
  void registerSymbolSource(const std::string &symbol, const std::string &sourcePath) override {
    const std::lock_guard lock(doubleSymbolSourcesMutex());
    // A second registration of the same symbol replaces the first path.
    doubleSymbolSources()[symbol] = sourcePath;
  }
  std::string sourceFileForSymbol(const std::string &symbol) override {
    const std::lock_guard lock(doubleSymbolSourcesMutex());
    auto found = doubleSymbolSources().find(symbol);
    return found == doubleSymbolSources().end() ? std::string() : found->second;
  }
  void recordSourceUse(const std::string &pathText) override {
    // An empty path and a path seen while this thread is suspended are dropped, not kept for
    // later. Repeated paths are all kept, in the order they arrive.
    if (pathText.empty() || sessionRecordingSuspended > 0) return;
    const std::lock_guard lock(usedSourcesMutex());
    testing::parserDoubleUsedSources().push_back(pathText);
  }
  void suspendSessionRecording() override { ++sessionRecordingSuspended; }
  void resumeSessionRecording() override {
    // Each suspend needs its own resume: after two suspends, one resume still leaves recording
    // off. Stopping at zero keeps an extra resume from cancelling a later suspend.
    if (sessionRecordingSuspended > 0) --sessionRecordingSuspended;
  }
};

ParserLoaderDouble parserLoaderDouble;
// Installs the double while the program starts, after the object above has been initialised, so
// the two definitions must keep this order.
const bool parserLoaderDoubleInstalled = parserLoaderDouble.installOverBelow();

}  // namespace zolv::compiler
