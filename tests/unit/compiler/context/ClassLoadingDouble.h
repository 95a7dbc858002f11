// Test double of ClassLoader::ensureClassLoaded for the type-relation tests:
// a name in the loadable set loads (answers true); any other name fails like
// a class loader that cannot find the class. Guarded for use from threads.
#pragma once

#include <set>
#include <string>

namespace zolv::compiler::testing {

void setLoadableClasses(const std::set<std::string> &names);
// Number of ensureClassLoaded calls since the last setLoadableClasses.
int ensureClassLoadedCalls();

}  // namespace zolv::compiler::testing
