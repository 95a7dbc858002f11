// A class-loader double for the IR tests, installed in place of the product's:
// the three operations the JIT dependency scan asks answer from tables; the
// others fail as the unbuilt loader does.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zolv::compiler::testing {

struct ClassLoaderTables {
  // instantiateTypeName: type text -> concrete name; others empty; names in
  // `instantiationFailures` throw.
  std::map<std::string, std::string> instances;
  std::vector<std::string> instantiationFailures;
  // sourceFileForClass: class name -> path; others empty.
  std::map<std::string, std::string> classSources;
  // sourceFileForSymbol: symbol -> path; others empty.
  std::map<std::string, std::string> symbolSources;
};

void setClassLoaderTables(ClassLoaderTables tables);
// Every question asked, in order: "instantiate X", "class X", "symbol X".
const std::vector<std::string> &classLoaderQuestions();

}  // namespace zolv::compiler::testing
