/*
 * Answers class-loader questions from in-memory maps and logs them in order, so a test can check
 * both what was answered and what was asked. The tables and the log are function-local statics
 * shared by the free functions and the loader object, and setting new tables also empties the log.
 * A namespace-scope object installs itself while static objects are initialised, so a test just
 * sets its tables, runs the code and then reads the log.
 */
#include "tests/unit/compiler/codegen/ir/ClassLoaderTableDouble.h"

#include "compiler/sources/ClassLoader.h"
#include "tests/support/ClassLoaderDoubleLayer.h"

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

// A missing key and a key mapped to empty text look the same to the caller: both give "".
std::string lookup(const std::map<std::string, std::string> &table, const std::string &key) {
  auto it = table.find(key);
  return it == table.end() ? std::string() : it->second;
}

// [[noreturn]] lets the overrides below that return a value consist of this call alone.
[[noreturn]] void unavailable() { throw std::runtime_error("class loading is not available in this build"); }

}  // namespace irtestdouble

namespace testing {

void setClassLoaderTables(ClassLoaderTables tables) {
  irtestdouble::tables() = std::move(tables);
  irtestdouble::questions().clear();
}

// The reference is to the live log: later questions show up in it, and setting new tables empties
// it.
const std::vector<std::string> &classLoaderQuestions() { return irtestdouble::questions(); }

}  // namespace testing

class TableLoaderDouble final : public testing::ClassLoaderDoubleLayer {
public:
  std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                  const std::shared_ptr<Token> &) override {
    // Logged before the failure check, so a question that throws is still in the log.
    irtestdouble::questions().push_back("instantiate " + typeText);
    const auto &failures = irtestdouble::tables().instantiationFailures;
    // A type text listed as a failure throws even when it also has an instance.
    if (std::find(failures.begin(), failures.end(), typeText) != failures.end())
      throw std::runtime_error("cannot instantiate " + typeText);
    return irtestdouble::lookup(irtestdouble::tables().instances, typeText);
  }
  std::string sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &,
                                 const std::shared_ptr<Token> &) override {
    irtestdouble::questions().push_back("class " + typeName);
    return irtestdouble::lookup(irtestdouble::tables().classSources, typeName);
  }
  std::string sourceFileForSymbol(const std::string &symbol) override {
    irtestdouble::questions().push_back("symbol " + symbol);
    return irtestdouble::lookup(irtestdouble::tables().symbolSources, symbol);
  }
  std::string resolveTypeName(const std::string &, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {
    irtestdouble::unavailable();
  }
  std::string packageOfClassSource(const std::string &) override { irtestdouble::unavailable(); }
  bool genericInstanceBaseName(const std::string &, std::string &) override { irtestdouble::unavailable(); }
  bool genericInstanceArguments(const std::string &, std::vector<std::string> &) override {
    irtestdouble::unavailable();
  }
  bool ensureClassLoaded(const std::string &, const std::shared_ptr<Context> &,
                         const std::shared_ptr<Token> &) override {
    irtestdouble::unavailable();
  }
  bool ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                         const std::shared_ptr<Token> &) override {
    irtestdouble::unavailable();
  }
  void preloadForParse(const std::string &, const std::shared_ptr<Context> &) override { irtestdouble::unavailable(); }
};

TableLoaderDouble tableLoaderDouble;
// Must stay below tableLoaderDouble: objects of one file are initialised in the order of their
// definitions, and this initialiser calls into that one.
const bool tableLoaderDoubleInstalled = tableLoaderDouble.installOverBelow();

}  // namespace zolv::compiler
