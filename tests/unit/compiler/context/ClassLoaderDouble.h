// A test double of the class loader, installed in the context tests in place
// of the product's (with ClassLoadingDouble.cpp and the shared stand-ins of
// tests/support/ClassLoaderStandIns.h, as layers of ClassLoaderDoubleLayer.h). Each operation answers from the tables below;
// a name without an entry behaves like a failing class loader (the operation
// throws std::runtime_error). The tables are process-wide and guarded, so
// tests set them up before they start threads.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zolv::compiler::testing {

struct ClassLoaderDouble {
  std::map<std::string, std::string> instantiate;          // type text -> instance name
  std::map<std::string, std::string> resolve;              // type text -> qualified name
  std::map<std::string, std::string> sourceFiles;          // type name -> source path
  std::map<std::string, std::string> sourcePackages;       // source path -> package
  std::map<std::string, std::string> instanceBases;        // instance -> registered base
  std::map<std::string, std::vector<std::string>> instanceArguments;
  // Counts of calls, by operation.
  int instantiateCalls = 0;
};

// Replaces the double's tables (and resets the counts).
void setClassLoaderDouble(const ClassLoaderDouble &tables);
// A copy of the current tables with the counts.
ClassLoaderDouble classLoaderDoubleState();
// Empties every table: the double then fails like a missing class loader.
void resetClassLoaderDouble();

}  // namespace zolv::compiler::testing
