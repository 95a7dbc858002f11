// Test doubles linked into test_parser in place of the product's class
// loader and semantic checks (both are later stages). Each records its calls
// in one event log; the class loader answers from the tables below.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zolv::compiler::testing {

struct ParserDoubles {
  // ClassLoader::ensureClassLoaded answers true for these names.
  std::set<std::string> loadableClasses;
  // ClassLoader::instantiateTypeName: type text -> instance; others unchanged.
  std::map<std::string, std::string> instances;
  // ClassLoader::preloadForParse throws a CompilerException with this message.
  std::optional<std::string> preloadFailure;
  // validateSourceInheritanceGraph throws a CompilerException with this message.
  std::optional<std::string> inheritanceFailure;
};

// Replaces the tables and empties the event log.
void setParserDoubles(const ParserDoubles &doubles);
// Calls in order: "preload <file>", "ensure <name>", "instantiate <name>",
// "inheritance", "throws <count>", "binding <call text>".
const std::vector<std::string> &doubleEvents();
void clearDoubleEvents();

}  // namespace zolv::compiler::testing
