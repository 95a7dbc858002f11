/*
 * Answers six class loader operations from one process-wide set of tables that tests replace as a
 * whole. A layer object installs itself during static initialization and looks names up under a
 * single mutex. The four operations that return a name, path or package throw when there is no
 * entry, while the two questions about generic instances return false. Operations it does not
 * override are left to ClassLoaderDoubleLayer.
 */
#include "tests/unit/compiler/context/ClassLoaderDouble.h"

#include "compiler/sources/ClassLoader.h"
#include "tests/support/ClassLoaderDoubleLayer.h"

#include <mutex>
#include <stdexcept>

namespace zolv::compiler {

namespace {

// A function-local static is built on first use, so the lock exists even when static
// initialization elsewhere needs it. The mutex is not recursive: code that holds it must not call
// the setters.
std::mutex &doubleLock() {
  static std::mutex lock;
  return lock;
}

// Takes no lock itself, so callers hold doubleLock() for as long as they use the reference.
testing::ClassLoaderDouble &tables() {
  static testing::ClassLoaderDouble state;
  return state;
}

[[noreturn]] void unavailable() { throw std::runtime_error("class loading is not available in this build"); }

// The caller holds the lock, and a throw releases it through the caller's guard. An entry with an
// empty value is a real answer: a source path mapped to "" reports the empty package and does not
// fail.
template <class Map>
typename Map::mapped_type answer(const Map &map, const std::string &key) {
  auto found = map.find(key);
  if (found == map.end()) unavailable();
  return found->second;
}

}  // namespace

namespace testing {

void setClassLoaderDouble(const ClassLoaderDouble &replacement) {
  std::lock_guard<std::mutex> guard(doubleLock());
  tables() = replacement;
  // The replacement may be a copy of an earlier state with its count, so the count is cleared
  // after the assignment.
  tables().instantiateCalls = 0;
}

ClassLoaderDouble classLoaderDoubleState() {
  std::lock_guard<std::mutex> guard(doubleLock());
  return tables();
}

void resetClassLoaderDouble() { setClassLoaderDouble(ClassLoaderDouble{}); }

}  // namespace testing

class NameTableLoaderDouble final : public testing::ClassLoaderDoubleLayer {
public:
  std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                  const std::shared_ptr<Token> &) override {
    std::lock_guard<std::mutex> guard(doubleLock());
    // Counted before the lookup, so a call that ends in an exception is included.
    ++tables().instantiateCalls;
    return answer(tables().instantiate, typeText);
  }
  std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {
    std::lock_guard<std::mutex> guard(doubleLock());
    return answer(tables().resolve, typeName);
  }
  std::string sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &,
                                 const std::shared_ptr<Token> &) override {
    std::lock_guard<std::mutex> guard(doubleLock());
    return answer(tables().sourceFiles, typeName);
  }
  std::string packageOfClassSource(const std::string &sourcePath) override {
    std::lock_guard<std::mutex> guard(doubleLock());
    return answer(tables().sourcePackages, sourcePath);
  }
  bool genericInstanceBaseName(const std::string &name, std::string &base) override {
    std::lock_guard<std::mutex> guard(doubleLock());
    auto found = tables().instanceBases.find(name);
    // On a miss the output argument keeps its old value.
    if (found == tables().instanceBases.end()) return false;
    base = found->second;
    return true;
  }
  bool genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments) override {
    std::lock_guard<std::mutex> guard(doubleLock());
    auto found = tables().instanceArguments.find(name);
    if (found == tables().instanceArguments.end()) return false;
    arguments = found->second;
    return true;
  }
};

NameTableLoaderDouble nameTableLoaderDouble;
// The initializer does the installing and must stay below the object, since variables of one file
// are initialized from top to bottom.
const bool nameTableLoaderDoubleInstalled = nameTableLoaderDouble.installOverBelow();

}  // namespace zolv::compiler
