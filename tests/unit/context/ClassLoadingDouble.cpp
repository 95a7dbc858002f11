/*
 * Answers requests to load a class from a set of names the test supplies, so that the context
 * tests need no sources and no real loader. setLoadableClasses installs the names and restarts the
 * call count; ensureClassLoaded then accepts or refuses each name and counts the request. The
 * other loader functions either return a fixed answer or throw, which turns a call the tests
 * should not make into a visible failure. A mutex guards the set and the counter is atomic, so
 * tests may ask from several threads.
 */
#include "tests/unit/context/ClassLoadingDouble.h"

#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/sources/ClassLoader.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace zolv::compiler {

namespace {

// Function-local statics are built on first use, and thread-safely, so no order of static
// initialisation matters.
std::mutex &loadableLock() {
  static std::mutex lock;
  return lock;
}

// Returns a reference to the shared set, so a caller must hold loadableLock for as long as it uses
// the result.
std::set<std::string> &loadable() {
  static std::set<std::string> names;
  return names;
}

std::atomic<int> &callCount() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

namespace testing {

void setLoadableClasses(const std::set<std::string> &names) {
  std::lock_guard<std::mutex> guard(loadableLock());
  // Replaces the earlier names rather than adding to them.
  loadable() = names;
  callCount() = 0;
}

int ensureClassLoadedCalls() { return callCount().load(); }

}  // namespace testing

bool ClassLoader::ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  // Counted before the lookup, so a refused name counts too: with "A" loadable, asking for "A" and
  // then "B" leaves the count at 2.
  ++callCount();
  std::lock_guard<std::mutex> guard(loadableLock());
  // There is no false result: a name outside the set ends in the exception, which also releases
  // the lock.
  if (loadable().count(typeName) == 0) throw std::runtime_error("class not found: " + typeName);
  return true;
}

// Asked by the code generators that the node classes bring along; the
// context tests never reach them.
bool ClassLoader::ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  throw std::runtime_error("class loading is not available in this build");
}

// Reached only when a file is parsed or a JIT dependency is looked up, which
// these tests never do.
void ClassLoader::preloadForParse(const std::string &, const std::shared_ptr<Context> &) {
  throw std::logic_error("the context tests parse no file");
}
std::string ClassLoader::sourceFileForSymbol(const std::string &) {
  throw std::logic_error("the context tests look up no symbol's source");
}
void ClassLoader::registerSymbolSource(const std::string &, const std::string &) {
  throw std::logic_error("the context tests specialise no generic method");
}
void ClassLoader::recordSourceUse(const std::string &) {
  throw std::logic_error("the context tests record no source use");
}
void resolveImportStatement(const std::string &, const std::shared_ptr<Context> &, const std::shared_ptr<Token> &) {
  throw std::logic_error("the context tests import no package");
}

bool ClassLoader::genericSignatureOf(const std::string &, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &, std::vector<std::string> &,
                                     std::vector<std::string> &) {
  // Both output vectors are left as the caller passed them.
  return false;
}
bool ClassLoader::isPackageVisible(const std::string &, const std::shared_ptr<Context> &,
                                   const std::shared_ptr<Token> &) {
  return true;
}
std::string ClassLoader::instantiateGenericType(const std::string &, const std::vector<std::string> &,
                                                const std::shared_ptr<Context> &, const std::shared_ptr<Token> &) {
  return {};
}
std::string ClassLoader::resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &,
                                                const std::shared_ptr<Token> &) {
  // Hands the name back unchanged, so callers go on with the type as written.
  return typeName;
}
bool ClassLoader::isDeclaredInSourceUnit(const std::string &, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  return false;
}
bool ClassLoader::hasVariadicGenericParameter(const std::string &, const std::shared_ptr<Context> &,
                                              const std::shared_ptr<Token> &) {
  return false;
}

}  // namespace zolv::compiler
