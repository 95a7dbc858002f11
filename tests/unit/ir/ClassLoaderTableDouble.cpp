/*
 * Answers the class loader's queries from tables that a test fills, so code that calls the loader
 * runs without loading any class. Three queries log their question and then look up their key; the
 * other members defined here throw. Tables and log are statics shared by the whole process and
 * have no lock, so a test sets the tables before it runs the code and reads the log afterwards.
 */
#include "tests/unit/ir/ClassLoaderTableDouble.h"

#include "compiler/sources/ClassLoader.h"

#include <algorithm>
#include <stdexcept>

namespace zolv::compiler {

namespace irtestdouble {

testing::ClassLoaderTables &tables() {
  static testing::ClassLoaderTables state;
  return state;
}

std::vector<std::string> &questions() {
  static std::vector<std::string> log;
  return log;
}

// A missing key and a key stored with an empty value give the same answer, an empty string.
std::string lookup(const std::map<std::string, std::string> &table, const std::string &key) {
  auto it = table.find(key);
  return it == table.end() ? std::string() : it->second;
}

// As control never comes back from here, the members below that return a value need no return
// statement after the call.
[[noreturn]] void unavailable() { throw std::runtime_error("class loading is not available in this build"); }

}  // namespace irtestdouble

namespace testing {

// Replaces the tables whole and empties the log, so nothing set or asked by an earlier test
// carries over.
void setClassLoaderTables(ClassLoaderTables tables) {
  irtestdouble::tables() = std::move(tables);
  irtestdouble::questions().clear();
}

// Refers to the live log: later queries extend it and the next setClassLoaderTables empties it, so
// copy it to keep it.
const std::vector<std::string> &classLoaderQuestions() { return irtestdouble::questions(); }

}  // namespace testing

std::string ClassLoader::instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                             const std::shared_ptr<Token> &) {
  // Logged before the failure check, so a refused instantiation is recorded too. A type listed as
  // failing throws even when it also has an instance.
  irtestdouble::questions().push_back("instantiate " + typeText);
  const auto &failures = irtestdouble::tables().instantiationFailures;
  if (std::find(failures.begin(), failures.end(), typeText) != failures.end())
    throw std::runtime_error("cannot instantiate " + typeText);
  return irtestdouble::lookup(irtestdouble::tables().instances, typeText);
}

std::string ClassLoader::sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &,
                                            const std::shared_ptr<Token> &) {
  irtestdouble::questions().push_back("class " + typeName);
  return irtestdouble::lookup(irtestdouble::tables().classSources, typeName);
}

std::string ClassLoader::sourceFileForSymbol(const std::string &symbol) {
  irtestdouble::questions().push_back("symbol " + symbol);
  return irtestdouble::lookup(irtestdouble::tables().symbolSources, symbol);
}

std::string ClassLoader::resolveTypeName(const std::string &, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  irtestdouble::unavailable();
}
std::string ClassLoader::packageOfClassSource(const std::string &) { irtestdouble::unavailable(); }
bool ClassLoader::genericInstanceBaseName(const std::string &, std::string &) { irtestdouble::unavailable(); }
bool ClassLoader::genericInstanceArguments(const std::string &, std::vector<std::string> &) {
  irtestdouble::unavailable();
}
bool ClassLoader::ensureClassLoaded(const std::string &, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  irtestdouble::unavailable();
}
bool ClassLoader::ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  irtestdouble::unavailable();
}
void ClassLoader::preloadForParse(const std::string &, const std::shared_ptr<Context> &) {
  irtestdouble::unavailable();
}

}  // namespace zolv::compiler
