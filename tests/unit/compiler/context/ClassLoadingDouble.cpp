/*
 * Decides from a process-wide set of names whether a class loads, and counts the attempts. Tests
 * fill the set with setLoadableClasses, and the layer installed at start-up consults it under a
 * mutex. The counter is atomic, so it can be read without that mutex.
 */
#include "tests/unit/compiler/context/ClassLoadingDouble.h"

#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/sources/ClassLoader.h"
#include "tests/support/ClassLoaderDoubleLayer.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace zolv::compiler {

namespace {

std::mutex &loadableLock() {
  static std::mutex lock;
  return lock;
}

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

// Replaces the set, adding nothing to the old one, and restarts the count.
void setLoadableClasses(const std::set<std::string> &names) {
  std::lock_guard<std::mutex> guard(loadableLock());
  loadable() = names;
  callCount() = 0;
}

int ensureClassLoadedCalls() { return callCount().load(); }

}  // namespace testing

class LoadingTableLoaderDouble final : public testing::ClassLoaderDoubleLayer {
public:
  bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &,
                         const std::shared_ptr<Token> &) override {
    // Counted before the check, so failed loads are included.
    ++callCount();
    std::lock_guard<std::mutex> guard(loadableLock());
    if (loadable().count(typeName) == 0) throw std::runtime_error("class not found: " + typeName);
    return true;
  }
  // Asked by the code generators that the node classes bring along; the
  // context tests never reach it.
  bool ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                         const std::shared_ptr<Token> &) override {
    throw std::runtime_error("class loading is not available in this build");
  }
};

LoadingTableLoaderDouble loadingTableLoaderDouble;
// Initialization order between this file and ClassLoaderDouble.cpp is unspecified, but the two
// layers override different operations, so either may end up on top.
const bool loadingTableLoaderDoubleInstalled = loadingTableLoaderDouble.installOverBelow();

}  // namespace zolv::compiler
