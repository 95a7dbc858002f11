/*
 * Answers the parser's class-loader calls from tables that a test fills in, and logs some of those
 * calls so that the test can check them and their order. A test calls setParserDoubles, runs the
 * code under test, then reads doubleEvents on the same thread. The tables are shared by the whole
 * process and the event log belongs to one thread. Symbol sources and used sources are shared too,
 * each behind its own mutex, and setParserDoubles does not reset them. A name missing from a table
 * mostly comes back unchanged, or gives an empty string or false.
 */
#include "tests/unit/parser/ParserDoubles.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <mutex>
#include <stdexcept>

namespace zolv::compiler {

namespace {

testing::ParserDoubles &tables() { return testing::parserDoubleTables(); }

std::vector<std::string> &events() { return testing::parserDoubleEventLog(); }

// This is a plain runtime_error, so a helper that catches CompilerException lets it through and it
// is not taken for a syntax error.
[[noreturn]] void unavailable() { throw std::runtime_error("class loading is not available in this build"); }

}  // namespace

namespace testing {

// The tables are set before any thread starts and only read afterwards; each
// thread records its own events, so that concurrency tests can share the doubles.
ParserDoubles &parserDoubleTables() {
  static ParserDoubles state;
  return state;
}

// Each thread keeps its own event log: a test reads the calls made on its
// own thread, and threads of one test do not share it.
std::vector<std::string> &parserDoubleEventLog() {
  // A new thread starts with an empty log, and clearing the log affects the calling thread alone.
  thread_local std::vector<std::string> log;
  return log;
}

// The event is logged before the failure is looked up, so a check that throws still appears in the
// log. The lookup uses the word without the detail: "nominal" with "Foo" logs "nominal Foo", but
// an entry for "nominal" makes the check fail for every type name.
void recordDoubleCheck(const std::string &word, const std::string &detail, const std::shared_ptr<Token> &token) {
  events().push_back(detail.empty() ? word : word + " " + detail);
  auto failure = tables().checkFailures.find(word);
  if (failure != tables().checkFailures.end()) {
    throw CompilerException(token, failure->second, CompilerException::SyntaxErrorKind);
  }
}

void setParserDoubles(const ParserDoubles &doubles) {
  tables() = doubles;
  events().clear();
}

// The reference is to the live log: later calls on this thread add to it and clearDoubleEvents
// empties it. Copy it to compare two moments.
const std::vector<std::string> &doubleEvents() { return events(); }

void clearDoubleEvents() { events().clear(); }

}  // namespace testing

// ---- Class loader ----------------------------------------------------------------------

std::string ClassLoader::instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                             const std::shared_ptr<Token> &) {
  events().push_back("instantiate " + typeText);
  auto found = tables().instances.find(typeText);
  return found == tables().instances.end() ? typeText : found->second;
}

// The full text is looked up first, so an entry for "List<Int>" wins over one for "List". Without
// it, "List<Int>" is cut to "List" and looked up again, giving the qualified name or plain "List";
// the arguments are dropped either way.
std::string ClassLoader::resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  auto found = tables().canonicalNames.find(typeName);
  if (found != tables().canonicalNames.end()) return found->second;
  // A generic form resolves to its class.
  const std::size_t open = typeName.find('<');
  // A '<' at position 0 leaves no class name in front of it, so such text is returned whole, like
  // a name without arguments.
  if (open == std::string::npos || open == 0) return typeName;
  found = tables().canonicalNames.find(typeName.substr(0, open));
  return found == tables().canonicalNames.end() ? typeName.substr(0, open) : found->second;
}

std::string ClassLoader::sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &,
                                            const std::shared_ptr<Token> &) {
  auto found = tables().classSources.find(typeName);
  // A miss throws here instead of falling back, so a test has to list each class whose source file
  // is asked for.
  if (found == tables().classSources.end()) unavailable();
  return found->second;
}

std::string ClassLoader::packageOfClassSource(const std::string &sourcePath) {
  auto found = tables().sourcePackages.find(sourcePath);
  return found == tables().sourcePackages.end() ? std::string() : found->second;
}

// On a miss base keeps the value the caller gave it; genericInstanceArguments treats its vector
// the same way.
bool ClassLoader::genericInstanceBaseName(const std::string &name, std::string &base) {
  auto found = tables().instanceBases.find(name);
  if (found == tables().instanceBases.end()) return false;
  base = found->second;
  return true;
}

bool ClassLoader::genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments) {
  auto found = tables().instanceArguments.find(name);
  if (found == tables().instanceArguments.end()) return false;
  arguments = found->second;
  return true;
}

bool ClassLoader::genericSignatureOf(const std::string &typeName, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &, std::vector<std::string> &parameterNames,
                                     std::vector<std::string> &argumentTypes) {
  // Both vectors are emptied before the lookup, so a miss cannot leave names or types from an
  // earlier call in them.
  parameterNames.clear();
  argumentTypes.clear();
  auto found = tables().genericSignatures.find(typeName);
  if (found == tables().genericSignatures.end()) return false;
  parameterNames = found->second.first;
  argumentTypes = found->second.second;
  return true;
}

std::string ClassLoader::displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  auto found = tables().displayNames.find(typeName);
  return found == tables().displayNames.end() ? typeName : found->second;
}

std::string ClassLoader::instantiateGenericType(const std::string &className,
                                                const std::vector<std::string> &argumentTypes,
                                                const std::shared_ptr<Context> &, const std::shared_ptr<Token> &) {
  // The key is the class name, a bar and the arguments joined by commas: "Fn" with Int and String
  // gives "Fn|Int,String", and without arguments "Fn|". Table entries must be spelled exactly so,
  // with no spaces.
  std::string key = className + "|";
  for (std::size_t i = 0; i < argumentTypes.size(); ++i) key += (i ? "," : "") + argumentTypes[i];
  auto found = tables().variadicInstances.find(key);
  return found == tables().variadicInstances.end() ? std::string() : found->second;
}

// Uses its own table and does not cut generic arguments: an unlisted "List<Int>" comes back whole,
// unlike in resolveTypeName.
std::string ClassLoader::resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &,
                                                const std::shared_ptr<Token> &) {
  auto found = tables().lenientNames.find(typeName);
  return found == tables().lenientNames.end() ? typeName : found->second;
}

bool ClassLoader::isDeclaredInSourceUnit(const std::string &typeName, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  return tables().sourceUnitTypes.count(typeName) != 0;
}

bool ClassLoader::hasVariadicGenericParameter(const std::string &typeName, const std::shared_ptr<Context> &,
                                              const std::shared_ptr<Token> &) {
  return tables().variadicGenericClasses.count(typeName) != 0;
}

// Packages are visible unless listed, so a test names just the exceptions; the empty package is
// never visible.
bool ClassLoader::isPackageVisible(const std::string &package, const std::shared_ptr<Context> &,
                                   const std::shared_ptr<Token> &) {
  return !package.empty() && tables().invisiblePackages.count(package) == 0;
}

bool ClassLoader::ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  events().push_back("ensure " + typeName);
  return tables().loadableClasses.count(typeName) != 0;
}

// Accepts any name unless checkFailures has an entry for "nominal", in which case the exception
// points at the given token.
bool ClassLoader::ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &token) {
  testing::recordDoubleCheck("nominal", typeName, token);
  return true;
}

// The event is logged before the throw, and the exception carries no token because a preload has
// no place in the source text.
void ClassLoader::preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &) {
  events().push_back("preload " + pathText);
  if (tables().preloadFailure) {
    throw CompilerException(nullptr, *tables().preloadFailure, CompilerException::SyntaxErrorKind);
  }
}

// Records the import in the Context, as the class loader does for a package it finds.
void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                            const std::shared_ptr<Token> &) {
  // The import is logged even when there is no Context to record it in.
  events().push_back("import " + importText);
  if (context) context->addImportedPackage(importText);
}

// The symbol sources recorded by the code under test (generic specialisation
// registers the unit that defines each specialisation).
std::map<std::string, std::string> &doubleSymbolSources() {
  static std::map<std::string, std::string> sources;
  return sources;
}

// The accessor above does not lock by itself, so code that touches the map has to hold this mutex.
std::mutex &doubleSymbolSourcesMutex() {
  static std::mutex mutex;
  return mutex;
}

void ClassLoader::registerSymbolSource(const std::string &symbol, const std::string &sourcePath) {
  const std::lock_guard lock(doubleSymbolSourcesMutex());
  doubleSymbolSources()[symbol] = sourcePath;
}

// The path is returned as a copy, so the result stays valid after the lock is released and another
// thread changes the map.
std::string ClassLoader::sourceFileForSymbol(const std::string &symbol) {
  const std::lock_guard lock(doubleSymbolSourcesMutex());
  auto found = doubleSymbolSources().find(symbol);
  return found == doubleSymbolSources().end() ? std::string() : found->second;
}

// Source uses and the suspension of their recording. Generic specialisation
// may record from several threads of one test.
namespace {
std::mutex &usedSourcesMutex() {
  static std::mutex mutex;
  return mutex;
}
// A count rather than a flag, so suspensions can nest, and one per thread, so suspending on one
// thread leaves the others recording.
thread_local int sessionRecordingSuspended = 0;
}  // namespace

std::vector<std::string> &testing::parserDoubleUsedSources() {
  static std::vector<std::string> used;
  return used;
}

// The counter belongs to this thread and is read before the lock is taken. Paths are kept in the
// order of the calls, repeats included.
void ClassLoader::recordSourceUse(const std::string &pathText) {
  if (pathText.empty() || sessionRecordingSuspended > 0) return;
  const std::lock_guard lock(usedSourcesMutex());
  testing::parserDoubleUsedSources().push_back(pathText);
}

void ClassLoader::suspendSessionRecording() { ++sessionRecordingSuspended; }

// An extra resume must not take the count below zero: from -1 the next suspension would reach 0
// and recording would go on.
void ClassLoader::resumeSessionRecording() {
  if (sessionRecordingSuspended > 0) --sessionRecordingSuspended;
}

}  // namespace zolv::compiler
