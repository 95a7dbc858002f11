// The try statement: resources (declarations or bare expressions bound to
// "__zolv_try_resource_" N), the guarded block, catch clauses checked for
// exception types and reachability, and a finally block.
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/AssignmentLowering.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"
#include "compiler/syntax/TypeNameText.h"

#include <exception>

namespace zolv::compiler {

namespace try_statement_detail {

constexpr std::string_view resourcePrefix = "__zolv_try_resource_";

// The scopes of one try statement.
struct TryScopes {
  std::shared_ptr<Context> statement;  // resources and the clauses' parent
  std::shared_ptr<Context> block;      // the guarded block
};

// Whether a type is an exception type: named Exception, or assignable to it.
bool isExceptionType(const Context &scope, const std::string &type) {
  return simpleTypeName(type) == "Exception" || scope.isAssignable("Exception", type) ||
         scope.isAssignable("zolv.Exception", type);
}

// A known type, or one the class loader can load.
bool isKnownOrLoadable(const std::shared_ptr<Context> &scope, const std::string &type, const TokenPtr &token) {
  if (!scope || type.empty()) return false;
  if (scope->isKnownType(type) || scope->isKnownType(simpleTypeName(type))) return true;
  return ClassLoader::ensureClassLoaded(type, scope, token);
}

// A resource name that neither scope of the statement declares.
std::string freshResourceName(TreeGenerator &generator, const TryScopes &scopes) {
  for (;;) {
    std::string name = std::string(resourcePrefix) + std::to_string(generator.temporaryCounter++);
    if (!scopes.statement->isVariableDeclared(name) && !scopes.block->isVariableDeclared(name)) return name;
  }
}

// A resource value up to a top-level ',' or ':'.
TokenRun readResourceValue(TreeGenerator &generator) {
  static const TerminatorSet resourceTerminators = {",", ":"};
  TokenRun run;
  generator.readExpressionTokensUntil(run, resourceTerminators, noTerminators());
  return run;
}

// The ',' or ':' after a resource; true when it was the ':'.
bool readResourceEnd(TreeGenerator &generator, const char *message) {
  const TokenPtr end = nextSignificantToken(*generator.tokenizer);
  if (isOperatorToken(end, ":")) return true;
  if (isOperatorToken(end, ",")) return false;
  raiseSyntax(tokenOrLastRead(generator.tokenizer, end), message);
}

} // namespace try_statement_detail

// ---- Resource types --------------------------------------------------------------------------

bool needsResourceTypeRefinement(std::string_view type) {
  if (type.empty() || type == "Void" || type == autoTypedVariableMarker) return true;
  return simpleTypeName(type) == "AutoClosable";
}

bool resolveResourceTypeName(TreeGenerator &generator, const std::shared_ptr<Context> &scope, const std::string &name,
                             const TokenPtr &token, const TokenPtr &tryToken, std::string &out) {
  if (name.empty()) return false;
  try {
    const TokenPtr &position = token ? token : tryToken;
    std::string resolved = generator.resolveTypeName(name, position);
    if (!scope || (!scope->isKnownType(resolved) && !ClassLoader::ensureClassLoaded(resolved, scope, position))) {
      return false;
    }
    out = std::move(resolved);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

std::string inferResourceType(TreeGenerator &generator, const std::shared_ptr<Context> &scope,
                              const std::shared_ptr<ExpressionNode> &initializer, const TokenRun &tokens,
                              const TokenPtr &tryToken) {
  // The static type of the value.
  std::string type = inferExpressionType(initializer);
  const auto *call = dynamic_cast<const CallableExpressionNode *>(initializer.get());
  const bool namedCall = call != nullptr && call->token && call->token->type == TokenTypes::IDENTIFIER;
  // A construction call names its class; else the last name written; else the interface.
  if (type.empty()) {
    if (namedCall) resolveResourceTypeName(generator, scope, call->token->text, call->token, tryToken, type);
    if (type.empty()) {
      for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) {
        if (!*token || (*token)->type != TokenTypes::IDENTIFIER) continue;
        resolveResourceTypeName(generator, scope, (*token)->text, *token, tryToken, type);
        break;
      }
    }
    if (type.empty()) type = "AutoClosable";
  }
  // An uninformative type gives way to the callee's class.
  if (needsResourceTypeRefinement(type) && namedCall) {
    resolveResourceTypeName(generator, scope, call->token->text, call->token, tryToken, type);
  }
  return type;
}

void declareTryResource(TreeGenerator &generator, TryCatchNode &node, const std::shared_ptr<Context> &statementScope,
                        const std::shared_ptr<Context> &blockScope, const std::string &name,
                        const std::shared_ptr<ExpressionNode> &initializer, const TokenRun &tokens,
                        const TokenPtr &position, const std::string &declaredType) {
  // The declared type, else the inferred one, refined by the first constructed class.
  std::string type = declaredType.empty()
                         ? inferResourceType(generator, statementScope, initializer, tokens, node.token)
                         : declaredType;
  if (declaredType.empty() && !tokens.empty() && needsResourceTypeRefinement(type)) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const TokenPtr &token = tokens[i];
      if (!token || token->type != TokenTypes::IDENTIFIER) continue;
      // A called name: the call marker of the postfix run, or a "(" after it.
      const bool called = token->isCall || (i + 1 < tokens.size() && isOperatorToken(tokens[i + 1], "("));
      if (called && resolveResourceTypeName(generator, statementScope, token->text, token, node.token, type)) break;
    }
  }
  // A value of no type cannot be closed.
  if (type == "Void") raiseType(position, StatementMessages::tryResourceTypeUnknown);
  // An existing variable is reused; a new one is declared in both scopes.
  std::shared_ptr<AbstractNode> binding;
  if (statementScope->isVariableDeclared(name)) {
    const std::string existing = statementScope->variableType(name);
    if (!existing.empty() && existing != autoTypedVariableMarker) type = existing;
    binding = std::make_shared<AssignmentNode>(name, "=", blockScope, position);
  } else {
    statementScope->declareParameter(name, type);
    blockScope->declareParameter(name, type);
    binding = std::make_shared<DeclarationNode>(name, type, statementScope, position);
  }
  binding->addChild(initializer);
  // Recorded on the statement.
  node.addResource(std::move(binding), name, type, statementScope, blockScope);
}

// ---- The statement ---------------------------------------------------------------------------

std::shared_ptr<TryCatchNode> TreeGenerator::parseTry(const std::shared_ptr<Context> &context, const TokenPtr &tryToken,
                                                      std::uint32_t level) {
  using try_statement_detail::readResourceEnd;
  using try_statement_detail::readResourceValue;
  // The node, its scopes and the try block.
  auto node = std::make_shared<TryCatchNode>(context, tryToken);
  try_statement_detail::TryScopes scopes;
  scopes.statement = std::make_shared<Context>(context);
  scopes.block = std::make_shared<Context>(scopes.statement);
  auto tryBlock = std::make_shared<BlockNode>("try", scopes.block, tryToken);
  node->setTryBlock(tryBlock);
  // ':' at once, or resources.
  TokenPtr token = nextSignificantToken(*tokenizer);
  if (!token) raiseSyntax(tryToken, StatementMessages::tryNeedsColon);
  bool headerEnded = isOperatorToken(token, ":");
  if (!headerEnded) tokenizer->pushBackToken(std::move(token));
  // Resources up to the one that ends with ':'.
  while (!headerEnded) {
    const TokenPtr first = nextSignificantToken(*tokenizer);
    if (!first) raiseSyntax(tryToken, StatementMessages::tryResourceNeedsColon);
    TokenRun record{first};
    const TokenPtr follower =
        first->type == TokenTypes::IDENTIFIER ? readRecordingToken(*tokenizer, record) : nullptr;
    std::string declaredType;
    bool declaration = false;
    if (isOperatorToken(follower, "=")) {
      declaration = true;
    } else if (isKeywordToken(follower, "as")) {
      // A typed declaration.
      declaredType = resolveTypeName(normalizeTypeText(parseTypeExpression()), first);
      resolveConstructorCallType(*this, declaredType, scopes.statement, first);
      const TokenPtr equals = nextSignificantToken(*tokenizer);
      if (!isOperatorToken(equals, "=")) {
        raiseSyntax(tokenOrLastRead(tokenizer, equals), StatementMessages::tryResourceNeedsEquals);
      }
      declaration = true;
    } else {
      // A resource expression: read again from its first token.
      pushBackRecorded(*tokenizer, record);
    }
    TokenRun tokens = readResourceValue(*this);
    headerEnded = readResourceEnd(*this, declaration ? StatementMessages::tryResourceDeclarationEnd
                                                     : StatementMessages::tryResourceExpressionEnd);
    if (tokens.empty()) raiseSyntax(first, StatementMessages::tryResourceNeedsInitializer);
    const TokenRun recorded = tokens;
    std::shared_ptr<ExpressionNode> value = parseExpression(scopes.block, tokens);
    const std::string name =
        declaration ? first->text : try_statement_detail::freshResourceName(*this, scopes);
    declareTryResource(*this, *node, scopes.statement, scopes.block, name, value, recorded, first, declaredType);
  }
  // The guarded block.
  parseBlock(tryBlock, level + 1);
  if (tryBlock->children.empty()) raiseSyntax(tryToken, StatementMessages::tryNeedsBody);
  // The clauses at the statement's level.
  std::vector<std::string> caughtTypes;
  for (;;) {
    TokenPtr next = tokenizer->peekToken();
    while (next && next->type == TokenTypes::LINE_RETURN) {
      tokenizer->nextToken();
      next = tokenizer->peekToken();
    }
    if (!next || next->type != TokenTypes::KEYWORD || tokenIndentLevel(next) != level) break;
    if (next->text == "finally") {
      const TokenPtr finallyToken = tokenizer->nextToken();
      const TokenPtr colon = tokenizer->nextToken();
      if (!isOperatorToken(colon, ":")) {
        raiseSyntax(tokenOrLastRead(tokenizer, colon), StatementMessages::finallyNeedsColon);
      }
      auto finallyBlock =
          std::make_shared<BlockNode>("finally", std::make_shared<Context>(scopes.statement), finallyToken);
      parseBlock(finallyBlock, level + 1);
      if (finallyBlock->children.empty()) raiseSyntax(finallyToken, StatementMessages::finallyNeedsBody);
      node->setFinallyBlock(std::move(finallyBlock));
      break;
    }
    if (next->text != "catch") break;
    tokenizer->nextToken();
    parseCatchClause(*node, scopes.statement, caughtTypes, level);
  }
  // Something must handle, finish or close.
  if (node->catches.empty() && !node->finallyBlock && node->resources.empty()) {
    raiseSyntax(tryToken, StatementMessages::tryNeedsClause);
  }
  return node;
}

void TreeGenerator::parseCatchClause(TryCatchNode &node, const std::shared_ptr<Context> &statementScope,
                                     std::vector<std::string> &caughtTypes, std::uint32_t level) {
  // The signature: "variable as Type:" or "Type:".
  const TokenPtr first = tokenizer->nextToken();
  if (!first || first->type != TokenTypes::IDENTIFIER) {
    if (isKeywordToken(tokenizer->peekToken(), "as")) {
      if (std::string reserved = reservedWordAsName(first, "variable"); !reserved.empty()) raiseSyntax(first, reserved);
    }
    raiseSyntax(tokenOrLastRead(tokenizer, first), StatementMessages::catchNeedsType);
  }
  TokenPtr typeToken = first;
  std::string variable;
  TokenPtr next = tokenizer->nextToken();
  if (isKeywordToken(next, "as")) {
    typeToken = tokenizer->nextToken();
    if (!typeToken || typeToken->type != TokenTypes::IDENTIFIER) {
      raiseSyntax(tokenOrLastRead(tokenizer, typeToken), StatementMessages::catchNeedsIdentifierAfterAs);
    }
    variable = first->text;
    next = tokenizer->nextToken();
  }
  if (!isOperatorToken(next, ":")) raiseSyntax(tokenOrLastRead(tokenizer, next), StatementMessages::catchNeedsColon);
  // A variable that names an exception type: the clause was written type first.
  if (!variable.empty()) {
    const std::string swapped = ClassLoader::instantiateTypeName(variable, statementScope, first);
    if (try_statement_detail::isKnownOrLoadable(statementScope, swapped, first) &&
        try_statement_detail::isExceptionType(*statementScope, swapped)) {
      raiseSyntax(first, StatementMessages::catchSyntax);
    }
  }
  // The caught type.
  const std::string &written = typeToken->text;
  const std::string resolved = ClassLoader::instantiateTypeName(written, statementScope, first);
  resolveConstructorCallType(*this, resolved, statementScope, first);
  ClassLoader::ensureNominalType(resolved, statementScope, first);
  if (!try_statement_detail::isExceptionType(*statementScope, resolved)) {
    raiseSyntax(first, StatementMessages::catchTypeNotException + written);
  }
  // Every clause must be reachable.
  for (const std::string &earlier : caughtTypes) {
    if (!statementScope->isAssignable(earlier, resolved)) continue;
    if (earlier == resolved) raiseSyntax(first, StatementMessages::duplicateCatchType + written);
    raiseSyntax(first, StatementMessages::unreachableCatchPrefix + written + StatementMessages::unreachableCatchMiddle +
                           earlier);
  }
  caughtTypes.push_back(resolved);
  // The variable and the block.
  auto catchScope = std::make_shared<Context>(statementScope);
  if (!variable.empty()) {
    checkEnclosingRedefinition(statementScope, first, variable);
    catchScope->declareParameter(variable, resolved);
  }
  auto block = std::make_shared<BlockNode>("catch", catchScope, first);
  parseBlock(block, level + 1);
  if (block->children.empty()) raiseSyntax(first, StatementMessages::catchNeedsBody);
  node.addCatchClause(resolved, variable, std::move(block), first);
}

} // namespace zolv::compiler
