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
  // ClassLoader::resolveTypeName: type name -> qualified name; others
  // unchanged. Not logged (the type queries of the Context ask it too).
  std::map<std::string, std::string> canonicalNames;
  // ClassLoader::packageOfClassSource: source path -> package; others empty.
  // Not logged.
  std::map<std::string, std::string> sourcePackages;
  // ClassLoader::preloadForParse throws a CompilerException with this message.
  std::optional<std::string> preloadFailure;
  // validateSourceInheritanceGraph throws a CompilerException with this message.
  std::optional<std::string> inheritanceFailure;
  // A declaration check (by its event word, see doubleEvents) throws a
  // SyntaxError CompilerException with this message at the token it was given
  // (or at no token when it takes none).
  std::map<std::string, std::string> checkFailures;
  // inferExpressionType: node text, or node text + "@" + line + ":" + column
  // of its token (the position wins), -> type. Others: a literal's type,
  // else empty (not inferable).
  std::map<std::string, std::string> expressionTypes;
  // lambdaParameterTypes: node text -> "parameter types | result type"
  // (types separated by ","); others have no signature unless they are lambdas,
  // which answer "Object" per parameter and result "Object".
  std::map<std::string, std::string> functionSignatures;
};

// Replaces the tables and empties the event log.
void setParserDoubles(const ParserDoubles &doubles);
// Calls in order: "preload <file>", "ensure <name>", "instantiate <name>",
// "nominal <name>", "inheritance", "throws <count>", "binding <call text>",
// "infer <node text>", "signature <node text>",
// "annotations <target> <count>", "generics <count> <names joined by ','>",
// "parameters <names joined by ','>", "defaults <names joined by ','>",
// "operator <name> <return type> <static|instance>",
// "static-identifiers <name> <type> <initializer text or '-'>",
// "placement <method name>", "delegation <class name>",
// "class-semantics <class name>".
const std::vector<std::string> &doubleEvents();
void clearDoubleEvents();

}  // namespace zolv::compiler::testing
