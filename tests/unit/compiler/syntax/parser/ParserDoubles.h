// Test doubles installed in place of the product's class loader, semantic
// checks and expression typing (later stages), in three files: ParserDoubles.cpp
// (the class loader, the tables and the event log), ParserCheckDoubles.cpp
// (the declaration checks) and ParserTypingDoubles.cpp (typing). test_parser
// links all three; a binary that tests the real checks or typing leaves out
// their doubles. Each records its calls in one event log; the class loader
// answers from the tables below.
#pragma once

#include "compiler/base/Token.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zolv::compiler::testing {

struct ParserDoubles {
  // ClassLoader::ensureClassLoaded answers true for these names.
  std::set<std::string> loadableClasses;
  // ClassLoader::instantiateTypeName: type text -> instance; others unchanged.
  std::map<std::string, std::string> instances;
  // ClassLoader::resolveTypeName: type name -> qualified name; a generic form
  // Base<...> resolves as its base; others unchanged. Not logged (the type
  // queries of the Context ask it too).
  std::map<std::string, std::string> canonicalNames;
  // ClassLoader::packageOfClassSource: source path -> package; others empty.
  // Not logged.
  std::map<std::string, std::string> sourcePackages;
  // The class loader's generic queries, none logged:
  //   genericInstanceBaseName / genericInstanceArguments: instance name ->
  //   registered base / arguments; others are no registered instance.
  std::map<std::string, std::string> instanceBases;
  std::map<std::string, std::vector<std::string>> instanceArguments;
  //   genericSignatureOf: type name -> (parameter names, bound argument types);
  //   others have no generic signature.
  std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> genericSignatures;
  //   displayTypeName: type name -> display name; others unchanged.
  std::map<std::string, std::string> displayNames;
  //   instantiateGenericType: "Class|A,B" -> instance; others empty.
  std::map<std::string, std::string> variadicInstances;
  //   resolveTypeNameLenient: type name -> concrete name; others unchanged.
  std::map<std::string, std::string> lenientNames;
  //   isDeclaredInSourceUnit and hasVariadicGenericParameter: true for these.
  std::set<std::string> sourceUnitTypes;
  std::set<std::string> variadicGenericClasses;
  //   isPackageVisible: every package but these.
  std::set<std::string> invisiblePackages;
  // ClassLoader::sourceFileForClass: class name -> source path; others throw
  // "class loading is not available in this build".
  std::map<std::string, std::string> classSources;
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
// The paths ClassLoader::recordSourceUse was given while session recording
// was not suspended (suspendSessionRecording / resumeSessionRecording
// nest), in call order; not part of the event log and not emptied by
// setParserDoubles.
std::vector<std::string> &parserDoubleUsedSources();
// The current tables and the event log, for the files of the doubles.
ParserDoubles &parserDoubleTables();
std::vector<std::string> &parserDoubleEventLog();
// Records the event "word detail" and throws the failure configured for the
// word (a SyntaxError at the token).
void recordDoubleCheck(const std::string &word, const std::string &detail, const std::shared_ptr<Token> &token);
// Calls in order: "preload <file>", "ensure <name>", "instantiate <name>",
// "nominal <name>", "inheritance", "throws <count>", "binding <call text>",
// "infer <node text>", "signature <node text>",
// "annotations <target> <count>", "generics <count> <names joined by ','>",
// "parameters <names joined by ','>", "defaults <names joined by ','>",
// "operator <name> <return type> <static|instance>",
// "static-identifiers <name> <type> <initializer text or '-'>",
// "placement <method name>", "delegation <class name>",
// "class-semantics <class name>", "import <path>".
const std::vector<std::string> &doubleEvents();
void clearDoubleEvents();

}  // namespace zolv::compiler::testing
