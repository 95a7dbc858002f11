#include "compiler/semantic/generics/SpecializedMethodNode.h"

#include "compiler/base/SourcePaths.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/semantic/generics/TypeShapes.h"
#include "compiler/syntax/GeneratedSourceUnits.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

namespace zolv::compiler {

namespace specialized_method_detail {

// Reads every token and gives each identifier its substituted text, then
// pushes them back so that the parser reads them in the same order.
void substituteTokens(Tokenizer &tokenizer, const std::vector<std::string> &names,
                      const std::vector<std::string> &arguments) {
  std::vector<TokenPtr> tokens;
  while (TokenPtr token = tokenizer.nextToken()) {
    if (token->type == TokenTypes::IDENTIFIER) {
      token->text = hasGenericArgumentList(token->text) ? substituteInGenericHead(token->text, names, arguments)
                                                        : substituteGenericParameters(token->text, names, arguments);
    }
    tokens.push_back(std::move(token));
  }
  for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) tokenizer.pushBackToken(*token);
}

}  // namespace specialized_method_detail

std::shared_ptr<MethodNode> buildSpecializedMethodNode(const GenericMethodDeclaration &declaration,
                                                       const std::shared_ptr<Context> &callerContext,
                                                       const TokenPtr &token,
                                                       const std::vector<std::string> &genericNames,
                                                       const std::vector<std::string> &typeArguments) {
  // The scope: below the caller's file, with the declaring file's header.
  const std::shared_ptr<Context> callerFile = fileLevelScopeOf(callerContext);
  std::shared_ptr<Context> outer = callerFile;
  // A generic method of a class of another file reads and writes that
  // file's module variables.
  const bool instanceMethod = isGeneratedGenericSource(declaration.sourcePath);
  if (outer && !instanceMethod) outer = declaringModuleScope(declaration.sourcePath, outer);
  // The variables the copy sees, as the declaration sees them at its line.
  std::shared_ptr<Context> variables = outer;
  std::string visibilityPath = declaration.sourcePath;
  std::int32_t visibilityLine = declaration.line;
  // A method of a generic class's instance reads and writes the module
  // variables of the file that declares the class, as seen from the class's
  // header, and calls that file's top-level functions, as the instance's
  // other methods do: they are declared in a scope of that file between the
  // caller's file and the copy, so that calls of them name the file's own
  // symbols.
  if (outer && instanceMethod) {
    const std::string unit = ClassLoader::sourceUnitOf(declaration.sourcePath);
    if (!unit.empty() && unit != declaration.sourcePath && !isEvalUnitPath(std::filesystem::path(unit))) {
      outer = variables = declaringModuleScope(unit, outer, instanceTypingRoot(declaration.sourcePath));
      visibilityPath = unit;
      visibilityLine = readGenericSourceLineDirective(declaration.sourcePath);
    }
    if (!unit.empty() && unit != declaration.sourcePath && unit != callerFile->sourcePath()) {
      auto unitScope = std::make_shared<Context>(outer);
      unitScope->setSourcePath(unit);
      ClassLoader::declareSourceUnitFunctions(unit, *unitScope);
      outer = std::move(unitScope);
    }
  }
  auto scope = std::make_shared<Context>(outer);
  if (outer != callerFile) scope->setSourcePath(callerFile->sourcePath());
  readSourceHeaderDeclarations(declaration.sourcePath).applyTo(scope);
  scope->setCurrentClassName(declaration.owner);
  // The parameters, their types substituted.
  const TypeSubstitution substitution{genericNames, typeArguments};
  std::vector<FunctionParam> parameters = declarationParameters(declaration, token, &substitution);
  // Modifiers, line and name token.
  std::vector<std::string> modifiers;
  if (declaration.isStatic) modifiers.emplace_back("static");
  const std::int32_t line = declaration.line >= 1 ? declaration.line : (token ? token->line : 1);
  TokenPtr nameToken = makeToken(nullptr, TokenTypes::IDENTIFIER, declaration.name, 1, line);
  nameToken->setSourceName(!declaration.sourcePath.empty() ? declaration.sourcePath
                           : token && token->sourceName ? *token->sourceName
                                                        : std::string("<unknown>"));
  // The node with its substituted return type.
  const std::string returnType = substituteGenericParameters(declaration.returnType, genericNames, typeArguments);
  auto node = std::make_shared<MethodNode>(declaration.name, returnType, std::move(parameters), std::move(modifiers),
                                           std::vector<std::shared_ptr<AnnotationNode>>{}, false, scope, nameToken);
  // Generic parameters, overload number, no longer generic.
  applyDeclarationGenerics(declaration, *node, *scope);
  node->isGeneric = false;
  // The receiver of an instance method.
  if (!declaration.isStatic) {
    scope->declareParameter("self", declaration.owner);
    scope->declareParameter("this", declaration.owner);
  }
  // The body, parsed at its own line numbers.
  const std::string body = methodBodySourceText(declaration.sourcePath, declaration.line);
  if (body.empty()) return node;
  auto tokenizer = makeTokenizerFromText(std::make_shared<const std::string>(body), declaration.sourcePath);
  if (!genericNames.empty() && !typeArguments.empty()) {
    specialized_method_detail::substituteTokens(*tokenizer, genericNames, typeArguments);
  }
  TreeGenerator parser(declaration.sourcePath, tokenizer, scope, true);
  parser.typeResolutionDisabled = true;
  if (variables) hideVariablesUnseenAt(*scope, *variables, visibilityPath, visibilityLine);
  parser.parseBlock(node, 0);
  scope->setHiddenOuterVariables({});
  checkModuleVariableUses(*node, visibilityPath, *scope);
  return node;
}

}  // namespace zolv::compiler
