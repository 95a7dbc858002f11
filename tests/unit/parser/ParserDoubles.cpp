#include "tests/unit/parser/ParserDoubles.h"

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/semantic/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/CompilerException.h"
#include "compiler/syntax/TreeGenerator.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

// The parser tests run on one thread; no lock is needed.
testing::ParserDoubles &tables() {
  static testing::ParserDoubles state;
  return state;
}

std::vector<std::string> &events() {
  static std::vector<std::string> log;
  return log;
}

[[noreturn]] void unavailable() { throw std::runtime_error("class loading is not available in this build"); }

// Records the event; throws the configured failure of the check word at the token.
void recordCheck(const std::string &word, const std::string &detail, const std::shared_ptr<Token> &token) {
  events().push_back(detail.empty() ? word : word + " " + detail);
  auto failure = tables().checkFailures.find(word);
  if (failure != tables().checkFailures.end()) {
    throw CompilerException(token, failure->second, CompilerException::SyntaxErrorKind);
  }
}

std::string joinNames(const std::vector<FunctionParam> &parameters) {
  std::string names;
  for (const FunctionParam &parameter : parameters) names += (names.empty() ? "" : ",") + parameter.name;
  return names;
}

std::vector<std::string> splitList(const std::string &text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == ',') {
      parts.push_back(current);
      current.clear();
    } else if (c != ' ') {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

}  // namespace

namespace testing {

void setParserDoubles(const ParserDoubles &doubles) {
  tables() = doubles;
  events().clear();
}

const std::vector<std::string> &doubleEvents() { return events(); }

void clearDoubleEvents() { events().clear(); }

}  // namespace testing

// ---- Class loader ----------------------------------------------------------------------

std::string ClassLoader::instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                             const std::shared_ptr<Token> &) {
  events().push_back("instantiate " + typeText);
  auto found = tables().instances.find(typeText);
  return found == tables().instances.end() ? typeText : found->second;
}

std::string ClassLoader::resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  auto found = tables().canonicalNames.find(typeName);
  return found == tables().canonicalNames.end() ? typeName : found->second;
}

std::string ClassLoader::sourceFileForClass(const std::string &, const std::shared_ptr<Context> &,
                                            const std::shared_ptr<Token> &) {
  unavailable();
}

std::string ClassLoader::packageOfClassSource(const std::string &sourcePath) {
  auto found = tables().sourcePackages.find(sourcePath);
  return found == tables().sourcePackages.end() ? std::string() : found->second;
}

bool ClassLoader::genericInstanceBaseName(const std::string &, std::string &) { return false; }

bool ClassLoader::genericInstanceArguments(const std::string &, std::vector<std::string> &) { return false; }

bool ClassLoader::ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  events().push_back("ensure " + typeName);
  return tables().loadableClasses.count(typeName) != 0;
}

void ClassLoader::ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &token) {
  recordCheck("nominal", typeName, token);
}

bool ClassLoader::genericSignatureOf(const std::string &, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &, std::vector<std::string> &,
                                     std::vector<std::string> &) {
  return false;
}
bool ClassLoader::isPackageVisible(const std::string &, const std::shared_ptr<Context> &,
                                   const std::shared_ptr<Token> &) {
  return true;
}
std::string ClassLoader::sourceFileForSymbol(const std::string &) { return {}; }

void ClassLoader::preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &) {
  events().push_back("preload " + pathText);
  if (tables().preloadFailure) {
    throw CompilerException(nullptr, *tables().preloadFailure, CompilerException::SyntaxErrorKind);
  }
}

// ---- Semantic checks -------------------------------------------------------------------

// Asked by the code generators of the node classes; the parser tests never reach them.
std::string inferExpressionTypeWithExpected(const std::shared_ptr<ExpressionNode> &, const std::string &,
                                            const std::string &given) {
  return given;
}
void validateDottedReference(const std::shared_ptr<ExpressionNode> &, const std::shared_ptr<Context> &) {}

std::string inferExpressionType(const std::shared_ptr<ExpressionNode> &expression) {
  const std::string text = expression ? expression->text : std::string("<null>");
  events().push_back("infer " + text);
  if (!expression) return {};
  const auto &types = tables().expressionTypes;
  if (expression->token) {
    const std::string at =
        text + "@" + std::to_string(expression->token->line) + ":" + std::to_string(expression->token->column);
    if (auto found = types.find(at); found != types.end()) return found->second;
  }
  auto found = types.find(text);
  if (found != types.end()) return found->second;
  const std::string literal = literalValueType(*expression);
  return literal == "Object" ? std::string() : literal;
}

bool lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &value, FunctionTypeParts &signature) {
  const std::string text = value ? value->text : std::string("<null>");
  events().push_back("signature " + text);
  if (!value) return false;
  auto found = tables().functionSignatures.find(text);
  if (found != tables().functionSignatures.end()) {
    const std::size_t bar = found->second.find('|');
    signature.parameterTypes = splitList(found->second.substr(0, bar));
    signature.returnType = bar == std::string::npos ? "Void" : splitList(found->second.substr(bar + 1)).front();
    return true;
  }
  if (text != "__zolv_lambda_expr__") return false;
  // A lambda: its children are the parameters and, last, the body.
  signature.parameterTypes.assign(value->children.empty() ? 0 : value->children.size() - 1, "Object");
  signature.returnType = "Object";
  return true;
}

void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                           const std::shared_ptr<Context> &, const std::string &target) {
  recordCheck("annotations", target + " " + std::to_string(annotations.size()), nullptr);
}

void validateGenericConstraints(const std::vector<GenericTypeParam> &parameters, const std::shared_ptr<Context> &,
                                const std::shared_ptr<Token> &token) {
  std::string names;
  for (const GenericTypeParam &parameter : parameters) names += (names.empty() ? "" : ",") + parameter.name;
  recordCheck("generics", std::to_string(parameters.size()) + " " + names, token);
}

void validateParameterList(const std::vector<FunctionParam> &parameters) {
  recordCheck("parameters", joinNames(parameters), parameters.empty() ? nullptr : parameters.front().token);
}

void validateParameterDefaults(const std::vector<FunctionParam> &parameters, const std::shared_ptr<Context> &) {
  recordCheck("defaults", joinNames(parameters), parameters.empty() ? nullptr : parameters.front().token);
}

void validateOperatorDeclaration(const std::string &name, const std::vector<FunctionParam> &,
                                 const std::string &returnType, bool isStatic, const std::shared_ptr<Token> &token) {
  recordCheck("operator", name + " " + returnType + (isStatic ? " static" : " instance"), token);
}

void validateStaticIdentifiers(const std::string &name, const std::string &type,
                               const std::shared_ptr<ExpressionNode> &initializer, const std::shared_ptr<Context> &,
                               const std::shared_ptr<Token> &token, bool) {
  recordCheck("static-identifiers", name + " " + type + " " + (initializer ? initializer->text : std::string("-")),
              token);
}

void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &method) {
  recordCheck("placement", method ? method->text : std::string("<null>"), method ? method->token : nullptr);
}

void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &classNode) {
  recordCheck("delegation", classNode ? classNode->text : std::string("<null>"),
              classNode ? classNode->token : nullptr);
}

void TreeGenerator::validateClassSemantics(const std::shared_ptr<ClassNode> &classNode,
                                           const std::shared_ptr<Context> &, const TokenPtr &nameToken) {
  recordCheck("class-semantics", classNode ? classNode->text : std::string("<null>"), nameToken);
}

void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &,
                          std::vector<std::string> &) {
  events().push_back("binding " + (node ? node->text : std::string("<null>")));
}

void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode) {
  events().push_back(fileNode ? "inheritance" : "inheritance <null>");
  if (tables().inheritanceFailure) {
    throw CompilerException(nullptr, *tables().inheritanceFailure, CompilerException::SyntaxErrorKind);
  }
}

void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries) {
  events().push_back("throws " + std::to_string(entries.size()));
}

}  // namespace zolv::compiler
