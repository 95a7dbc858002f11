// The statement parsers of TreeGenerator: if/elif/else, while, return, throw,
// package, assignments to names, variable declarations and bindings.
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/syntax/ApplicationMembers.h"
#include "compiler/syntax/AssignmentLowering.h"
#include "compiler/syntax/CollectionRefinement.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/MatchPatterns.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"
#include "compiler/syntax/TypeNameText.h"

#include <array>
#include <optional>

namespace zolv::compiler {

namespace {

// Whether the next token is the word query and a query head follows it; the
// stream is restored.
bool startsQueryValue(Tokenizer &tokenizer) {
  TokenPtr query = tokenizer.peekToken();
  if (!isKeywordToken(query, "query")) return false;
  tokenizer.nextToken();
  const bool answer = isQueryHeaderAhead(tokenizer);
  tokenizer.pushBackToken(std::move(query));
  return answer;
}

struct MisusedCall {
  std::string_view name;
  const char *message;
};
constexpr std::array<MisusedCall, 5> misusedCalls = {{
    {"raise", StatementMessages::raiseCall},
    {"del", StatementMessages::delCall},
    {"global", StatementMessages::globalCall},
    {"nonlocal", StatementMessages::nonlocalCall},
    {"exec", StatementMessages::execCall},
}};

std::string variableMessage(const std::string &name, const char *suffix) {
  return std::string(StatementMessages::variablePrefix) + name + suffix;
}

// Redefinition checks of a new variable in the scope.
void checkRedefinition(const std::shared_ptr<Context> &scope, const TokenPtr &nameToken) {
  if (!scope) return;
  const std::string &name = nameToken->text;
  if (scope->isDeclaredInThisScope(name)) raiseSyntax(nameToken, variableMessage(name, StatementMessages::alreadyExistSuffix));
  if (scope->isDeclaredInOuterBlock(name)) raiseType(nameToken, variableMessage(name, StatementMessages::enclosingScopeSuffix));
}

// Whether the tree reads the variable name (as a value or the head of a dotted value).
bool readsName(const std::shared_ptr<AbstractNode> &node, const std::string &name) {
  if (!node) return false;
  if (node->token && node->token->type == TokenTypes::IDENTIFIER) {
    // The name as a value, or a dotted name (a member or method of it).
    const std::string &text = node->token->text;
    const bool isValue = dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr;
    if (isValue && text == name) return true;
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '.') return true;
  }
  // The member named after the "." of a value (xs[0].size, f().name) is no
  // read of a variable; the arguments of a method called there may be.
  const bool memberOperator = dynamic_cast<const OperatorExpressionNode *>(node.get()) != nullptr && node->token &&
                              node->token->text == "." && node->children.size() == 2;
  for (std::size_t i = 0; i < node->children.size(); ++i) {
    const std::shared_ptr<AbstractNode> &child = node->children[i];
    if (memberOperator && i == 1 && child) {
      if (dynamic_cast<const ValueExpressionNode *>(child.get()) != nullptr) continue;
      for (const auto &argument : child->children) {
        if (readsName(argument, name)) return true;
      }
      continue;
    }
    if (readsName(child, name)) return true;
  }
  return false;
}

// Whether a comprehension or a lambda inside the tree binds the name itself.
bool bindsName(const std::shared_ptr<AbstractNode> &node, const std::string &name) {
  if (!node) return false;
  if (const auto *binding = dynamic_cast<const ComprehensionBindingToken *>(node->token.get())) {
    for (const TokenPtr &bound : binding->bindings) {
      if (bound && bound->text == name) return true;
    }
  }
  const bool isLambda = dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr &&
                        node->text == "__zolv_lambda_expr__";
  for (const auto &child : node->children) {
    // A lambda names its parameters in string values, quoted or not.
    if (isLambda && child && child->token && child->token->type == TokenTypes::STRING) {
      const std::string &text = child->token->text;
      if (text == name || text == "\"" + name + "\"") return true;
    }
    if (bindsName(child, name)) return true;
  }
  return false;
}

// Whether a collection literal holds an item that has no type while the file
// is read (a construction of another file's class not loaded yet, a variable
// typed only when the code is generated): its element type is known only then.
bool holdsItemTypedLater(const std::shared_ptr<ExpressionNode> &value) {
  const auto *literal = dynamic_cast<const CallableExpressionNode *>(value.get());
  if (literal == nullptr || !literal->token) return false;
  const std::string &marker = literal->token->text;
  if (!marker.starts_with("__zolv_") || !marker.ends_with("_literal__")) return false;
  for (const auto &child : literal->children) {
    const auto item = std::dynamic_pointer_cast<ExpressionNode>(child);
    if (!item) continue;
    const std::string type = inferExpressionType(item);
    if (type.empty() || type == autoTypedVariableMarker || holdsItemTypedLater(item)) return true;
  }
  return false;
}

// Whether an item of a collection literal or the projection of a
// comprehension inside the value (outside lambdas) is a call, by a plain name,
// of a function or class that is neither typed nor known while the file is
// read: one defined further down the file. The collection ([f(x)][0],
// [f(e) for e in xs]) would otherwise be recorded as one of Objects, and the
// variable then refused the value its initializer really has.
bool itemCallsNameDefinedLater(const std::shared_ptr<AbstractNode> &item, const Context &scope) {
  const auto *call = dynamic_cast<const CallableExpressionNode *>(item.get());
  if (call == nullptr || !call->token) return false;
  const std::string &name = call->token->text;
  const auto expression = std::dynamic_pointer_cast<ExpressionNode>(item);
  return expression && !name.empty() && !name.starts_with("__zolv_") && name.find('.') == std::string::npos &&
         !scope.isFunction(name) && !scope.hasFunctionInfo(name) && !scope.isVariableDeclared(name) &&
         inferExpressionType(expression).empty();
}

bool collectsCallsDefinedLater(const std::shared_ptr<AbstractNode> &node, const Context &scope) {
  if (!node) return false;
  const auto *call = dynamic_cast<const CallableExpressionNode *>(node.get());
  if (call != nullptr && call->token) {
    const std::string &marker = call->token->text;
    if (marker == "__zolv_lambda_expr__") return false;
    if (marker.starts_with("__zolv_") && marker.ends_with("_literal__")) {
      for (const auto &child : node->children) {
        if (itemCallsNameDefinedLater(child, scope)) return true;
      }
    } else if (marker.starts_with("__zolv_") && marker.ends_with("_comprehension__") && node->children.size() > 2 &&
               itemCallsNameDefinedLater(node->children[2], scope)) {
      return true;
    }
  }
  for (const auto &child : node->children) {
    if (collectsCallsDefinedLater(child, scope)) return true;
  }
  return false;
}

// What a first assignment tells the scope about the new variable: an empty
// list literal, the initializer's static type (the declared type unless it is
// a primitive) and a function signature.
void recordInitializerFacts(DeclarationNode &declaration, Context &scope, const TokenPtr &nameToken,
                            const std::shared_ptr<ExpressionNode> &value) {
  const std::string &name = nameToken->text;
  if (isEmptyListLiteral(value)) scope.markEmptyListLiteralVariable(name);
  // (arithmetic on Object values has the number type it is computed in)
  std::string type = objectArithmeticResultType(value);
  if (type.empty() && !holdsItemTypedLater(value) && !collectsCallsDefinedLater(value, scope)) {
    type = inferExpressionType(value);
  }
  if (!type.empty() && type != "Void" && type != autoTypedVariableMarker) {
    scope.setVariableInitializerType(name, type);
    if (!isPrimitiveTypeName(type)) {
      // Setting the type also empties the thread's type-query memos.
      declaration.declaredType = type;
      scope.setVariableType(name, type);
    }
  }
  recordLambdaVariableSignature(declaration.context, nameToken, value);
}

// The rest of the line as one expression in the scope; empty without tokens.
std::shared_ptr<ExpressionNode> readLineValue(TreeGenerator &generator, const std::shared_ptr<Context> &scope) {
  TokenRun run = readLineExpressionTokens(generator, nullptr);
  if (run.empty()) return nullptr;
  return generator.parseExpression(scope, run);
}

// A clause body: a BlockNode in a new child scope, parsed one level deeper.
std::shared_ptr<BlockNode> parseClauseBody(TreeGenerator &generator, const std::shared_ptr<Context> &context,
                                           const char *label, const TokenPtr &token, std::uint32_t level) {
  auto block = std::make_shared<BlockNode>(label, std::make_shared<Context>(context), token);
  generator.parseBlock(block, level + 1);
  return block;
}

std::string withoutGenericArguments(std::string type) {
  const std::size_t open = type.find('<');
  if (open != std::string::npos) type.resize(open);
  return type;
}

// Declared in a scope of the chain below the root.
bool isDeclaredBelowRoot(const std::shared_ptr<Context> &scope, const std::string &name) {
  for (const Context *c = scope.get(); c != nullptr && !c->isRoot(); c = c->parent().get()) {
    if (c->isDeclaredInThisScope(name)) return true;
  }
  return false;
}

// A field declared without a type takes the type of its first assigned value.
void recordFieldTypeFromValue(Context &scope, const std::string &owner, const std::string &name,
                              const std::shared_ptr<ExpressionNode> &value) {
  if (!scope.findField(owner, name).type.empty()) return;
  std::string type = inferExpressionType(value);
  if ((type.empty() || type == "Object") && dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr) {
    if (std::string literal = literalValueType(*value); literal != "Object") type = std::move(literal);
  }
  if (type.empty() || type == "Void") return;
  scope.setMemberType(owner, name, type);
}

bool isRootVariableOutsideMembers(const std::shared_ptr<Context> &scope, const std::string &name) {
  if (!scope || !scope->currentClassName().empty() || scope->isInsideMember()) return false;
  return scope->root().isDeclaredInThisScope(name);
}

// The member an undotted name writes inside a class when no local or global
// variable has it: "this." + name for a field of the receiver, Class + "." +
// name for a static field in a static method. Empty target otherwise.
struct ImplicitField {
  std::string target;
  std::string owner;
  bool isInstance = false;
};

ImplicitField implicitFieldOf(const std::shared_ptr<Context> &scope, const std::string &name) {
  if (!scope || name.find('.') != std::string::npos) return {};
  if (isDeclaredBelowRoot(scope, name) || isRootVariableOutsideMembers(scope, name)) return {};
  const std::string owner = withoutGenericArguments(receiverClassName(scope));
  if (!owner.empty() && scope->hasField(owner, name)) return {"this." + name, owner, true};
  const std::string current = withoutGenericArguments(scope->currentClassName());
  if (owner.empty() && !current.empty() && scope->hasField(current, name) &&
      scope->findField(current, name).flag(FieldInfo::Static)) {
    return {current + "." + name, current, false};
  }
  return {};
}

// A copy of the name token that carries another target text.
TokenPtr retargetedToken(const TokenPtr &nameToken, const std::string &target) {
  auto copy = std::make_shared<Token>(*nameToken);
  copy->text = target;
  return copy;
}

} // namespace

// ---- Shared helpers ----------------------------------------------------------------------------

void raiseSyntax(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

void raiseMissingValue(const TokenPtr &token) {
  if (token && token->type == TokenTypes::OPERATOR)
    raiseSyntax(token, ParserMessages::expressionAfterPrefix + token->text + "'");
  raiseSyntax(token, ParserMessages::operatorNeedsOperands);
}

void raiseType(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::TypeErrorKind);
}

void checkEnclosingRedefinition(const std::shared_ptr<Context> &scope, const TokenPtr &token, const std::string &name) {
  if (!scope) return;
  if (!scope->isDeclaredInThisScope(name) && !scope->isDeclaredInOuterBlock(name)) return;
  // The diagnostic names the variable.
  TokenPtr position = token ? std::make_shared<Token>(*token) : nullptr;
  if (position) position->text = name;
  raiseType(position, variableMessage(name, StatementMessages::enclosingScopeSuffix));
}

bool isDottedPath(std::string_view text, bool trailingDot) {
  if (trailingDot && text.ends_with('.')) text.remove_suffix(1);
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string_view segment = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (segment.empty() || (segment.front() >= '0' && segment.front() <= '9')) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string readImportPath(Tokenizer &tokenizer) {
  std::string path;
  bool nameExpected = true;
  for (;;) {
    const TokenPtr next = tokenizer.peekToken();
    if (!next || isLayoutToken(*next)) break;
    TokenPtr token = tokenizer.nextToken();
    if (nameExpected) {
      // The tokenizer reads a dotted name as one name token.
      if (token->type != TokenTypes::IDENTIFIER || !isDottedPath(token->text, true)) {
        raiseSyntax(token, StatementMessages::invalidImportPath);
      }
      if (!path.empty()) path += '.';
      path += token->text;
      if (path.ends_with('.')) {
        path.pop_back();
        continue;
      }
    } else if (!isOperatorToken(token, ".")) {
      raiseSyntax(token, StatementMessages::invalidImportPath);
    }
    nameExpected = !nameExpected;
  }
  return path;
}

namespace {

// How an expression statement is finished once it is built: member
// assignments of computed objects are lowered (except after name "["), and
// the collection refinement applies to all but the literal-first forms.
enum class StatementForm {
  Plain,    // begins with a literal, true, false, null or not
  Refined,  // begins with an operator or a name
  Indexed,  // begins with name "[": assignments to elements come later
};

void parseStatementExpression(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                              const TokenPtr &first, const TokenPtr &follower, StatementForm form) {
  // Read the expression from its start.
  if (follower) generator.tokenizer->pushBackToken(follower);
  generator.tokenizer->pushBackToken(first);
  // One expression up to the line end.
  TokenRun run = readLineExpressionTokens(generator, nullptr);
  if (run.empty()) raiseSyntax(first, ParserMessages::syntaxError);
  const std::shared_ptr<Context> scope = block ? block->context : generator.currentScope;
  std::shared_ptr<ExpressionNode> expression = generator.parseExpression(scope, run);
  const TokenPtr after = generator.tokenizer->peekToken();
  if (after && !isLayoutToken(*after)) raiseSyntax(after, ParserMessages::syntaxError);
  // A member assignment of a computed object appends its own statements.
  if (form != StatementForm::Indexed && lowerMemberAssignment(generator, block, expression, first)) return;
  // The collection refinement, then the statement itself.
  if (form != StatementForm::Plain) refineEmptyListElementType(expression, scope);
  if (block) block->addChild(expression);
}

} // namespace

void parseExpressionStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                              const TokenPtr &first, const TokenPtr &follower, bool refine) {
  parseStatementExpression(generator, block, first, follower, refine ? StatementForm::Refined : StatementForm::Plain);
}

void parseIndexedExpressionStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                                     const TokenPtr &first, const TokenPtr &follower) {
  parseStatementExpression(generator, block, first, follower, StatementForm::Indexed);
}

void parseNameStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block, const TokenPtr &name,
                        std::uint32_t level) {
  Tokenizer &tokenizer = *generator.tokenizer;
  const std::shared_ptr<Context> scope = block ? block->context : generator.currentScope;
  // A dotted name becomes one name token.
  TokenPtr follower = tokenizer.nextToken();
  while (isOperatorToken(follower, ".")) {
    TokenPtr part = tokenizer.nextToken();
    if (!isNameToken(part)) raiseSyntax(tokenOrLastRead(generator.tokenizer, part), ParserMessages::invalidMemberAccess);
    part->type = TokenTypes::IDENTIFIER;
    name->text += "." + part->text;
    follower = tokenizer.nextToken();
  }
  // "self" in a class.
  if (refersToSelf(name->text, scope)) raiseSyntax(name, StatementMessages::misusedSelf);
  // Dispatch on the follower.
  if (isOperatorToken(follower, ",")) {
    parseUnpackingAssignment(generator, block, name);
    return;
  }
  if (isOperatorToken(follower, "[")) {
    parseIndexedStatement(generator, block, name, follower);
    return;
  }
  if (isKeywordToken(follower, "as")) {
    auto declaration = generator.parseVariableDeclaration(block, name, static_cast<std::int32_t>(level), false);
    if (declaration && block) block->addChild(declaration);
    return;
  }
  if (isOperatorToken(follower, ":")) {
    // A collection-literal prefix ("s:{", "i:[") begins an expression.
    const TokenPtr bracket = tokenizer.peekToken();
    const bool literalPrefix = bracket && (isOperatorToken(bracket, "[") || isOperatorToken(bracket, "{")) &&
                               isAdjacentLiteralPrefix(*name, *follower, *bracket);
    if (!literalPrefix) raiseSyntax(follower, StatementMessages::typedWithColon);
    parseExpressionStatement(generator, block, name, follower, true);
    return;
  }
  if (isAssignmentOperator(follower)) {
    generator.parseAssignment(block, name, follower, level);
    return;
  }
  if (isOperatorToken(follower, "(")) {
    for (const MisusedCall &call : misusedCalls) {
      if (name->text == call.name) raiseSyntax(name, call.message);
    }
  }
  if (isOperatorToken(follower, "{") && name->text != "s") {
    parseBraceLiteralBinding(generator, block, name);
    return;
  }
  parseExpressionStatement(generator, block, name, follower, true);
}

// ---- if and while ------------------------------------------------------------------------------

std::shared_ptr<IfNode> TreeGenerator::parseIf(const std::shared_ptr<Context> &context, const TokenPtr &ifToken,
                                               std::uint32_t level) {
  // The chain is read in a loop, however many elif clauses it has; each elif
  // becomes the else branch of the clause before it.
  std::shared_ptr<IfNode> head;
  IfNode *previous = nullptr;
  TokenPtr clauseToken = ifToken;
  for (;;) {
    // The node and its condition.
    auto node = std::make_shared<IfNode>(context, clauseToken);
    TokenRun run = readLineExpressionTokens(*this, nullptr);
    if (run.empty()) raiseSyntax(clauseToken, StatementMessages::ifNeedsCondition);
    node->condition = parseExpression(context, run);
    // The colon.
    const TokenPtr colon = tokenizer->nextToken();
    if (!isOperatorToken(colon, ":")) raiseSyntax(colon, StatementMessages::ifNeedsColon);
    // The then block.
    auto thenBlock = parseClauseBody(*this, context, "then", clauseToken, level);
    if (thenBlock->children.empty()) raiseSyntax(clauseToken, StatementMessages::ifNeedsBody);
    node->addChild(thenBlock);
    IfNode *current = node.get();
    if (previous != nullptr) {
      previous->setElseBranch(std::move(node));
    } else {
      head = std::move(node);
    }
    previous = current;
    // Elif and else at the same level.
    const TokenPtr next = tokenizer->peekToken();
    if (!next || next->type != TokenTypes::KEYWORD || tokenIndentLevel(next) != level) return head;
    if (next->text == "elif") {
      clauseToken = tokenizer->nextToken();
      continue;
    }
    if (next->text == "else") {
      const TokenPtr elseToken = tokenizer->nextToken();
      const TokenPtr elseColon = tokenizer->nextToken();
      if (!isOperatorToken(elseColon, ":")) raiseSyntax(elseColon, StatementMessages::elseNeedsColon);
      auto elseBlock = std::make_shared<BlockNode>("else", std::make_shared<Context>(context), elseToken);
      previous->setElseBranch(std::shared_ptr<AbstractNode>(elseBlock));
      parseBlock(elseBlock, level + 1);
      if (elseBlock->children.empty()) raiseSyntax(elseToken, StatementMessages::elseNeedsBody);
    }
    return head;
  }
}

std::shared_ptr<WhileNode> TreeGenerator::parseWhile(const std::shared_ptr<Context> &context,
                                                     const TokenPtr &whileToken, std::uint32_t level) {
  auto node = std::make_shared<WhileNode>(context, whileToken);
  TokenRun run = readLineExpressionTokens(*this, nullptr);
  if (run.empty()) raiseSyntax(whileToken, StatementMessages::whileNeedsCondition);
  node->condition = parseExpression(context, run);
  const TokenPtr colon = tokenizer->nextToken();
  if (!isOperatorToken(colon, ":")) raiseSyntax(colon, StatementMessages::whileNeedsColon);
  auto body = parseClauseBody(*this, context, "while", whileToken, level);
  if (body->children.empty()) raiseSyntax(whileToken, StatementMessages::whileNeedsBody);
  node->addChild(body);
  return node;
}

// ---- return and throw ----------------------------------------------------------------------------

std::shared_ptr<ReturnNode> TreeGenerator::parseReturn(const std::shared_ptr<AbstractNode> &block,
                                                       const TokenPtr &returnToken) {
  const std::shared_ptr<Context> scope = block ? block->context : currentScope;
  auto node = std::make_shared<ReturnNode>(scope, returnToken);
  const TokenPtr next = tokenizer->peekToken();
  if (!next || next->type == TokenTypes::LINE_RETURN) return node;
  if (isKeywordToken(next, "query") && startsQueryValue(*tokenizer)) {
    const TokenPtr queryToken = tokenizer->nextToken();
    node->addChild(parseQueryExpression(scope, queryToken, tokenIndentLevel(returnToken)));
    return node;
  }
  if (auto value = readLineValue(*this, scope)) node->addChild(value);
  return node;
}

std::shared_ptr<ThrowNode> TreeGenerator::parseThrow(const std::shared_ptr<AbstractNode> &block,
                                                     const TokenPtr &throwToken) {
  const std::shared_ptr<Context> scope = block ? block->context : currentScope;
  auto node = std::make_shared<ThrowNode>(scope, throwToken);
  auto value = readLineValue(*this, scope);
  if (!value) raiseSyntax(throwToken, StatementMessages::throwNeedsExpression);
  node->addChild(value);
  return node;
}

// ---- package ---------------------------------------------------------------------------------------

void TreeGenerator::parsePackage(const TokenPtr &) {
  // The dotted name, as one name token or as names and dots.
  TokenPtr first = tokenizer->nextToken();
  if (!first || first->type != TokenTypes::IDENTIFIER) {
    raiseSyntax(tokenOrLastRead(tokenizer, first), StatementMessages::packageNameRequired);
  }
  std::string name = first->text;
  while (isOperatorToken(tokenizer->peekToken(), ".")) {
    tokenizer->nextToken();
    TokenPtr part = tokenizer->nextToken();
    if (!part || part->type != TokenTypes::IDENTIFIER) {
      raiseSyntax(tokenOrLastRead(tokenizer, part), StatementMessages::packageNameInvalid);
    }
    name += "." + part->text;
  }
  if (!isDottedPath(name, false)) raiseSyntax(first, StatementMessages::packageNameInvalid);
  // The name ends the line.
  if (const TokenPtr after = tokenizer->peekToken(); after && !isLayoutToken(*after)) {
    raiseSyntax(after, StatementMessages::packageNameInvalid);
  }
  // The file must lie in the package's directory.
  if (!sourcePathMatchesPackage(fileName, name)) raiseSyntax(first, packageDirectoryMismatchMessage(fileName, name));
  // Stored once every check has passed.
  packageName = name;
  if (root && root->context) root->context->setPackageName(name);
}

// ---- Assignments ----------------------------------------------------------------------------------

void TreeGenerator::parseAssignment(const std::shared_ptr<AbstractNode> &block, const TokenPtr &nameToken,
                                    const TokenPtr &operatorToken, std::uint32_t level) {
  const std::shared_ptr<Context> scope = block ? block->context : currentScope;
  const std::string &name = nameToken->text;
  const bool dotted = name.find('.') != std::string::npos;
  const bool declared = scope && scope->isVariableDeclared(name) && !scope->isLocalOfEnclosingFunction(name);
  const ImplicitField field = implicitFieldOf(scope, name);
  // "@=" is spelled out for the target.
  auto appendAssignment = [&](const std::string &target, std::shared_ptr<ExpressionNode> value) {
    auto [operatorText, finalValue] =
        expandMatrixMultiplyAssignment(target, operatorToken->text, operatorToken, std::move(value), scope);
    auto assignment = std::make_shared<AssignmentNode>(target, operatorText, scope, nameToken);
    assignment->addChild(std::move(finalValue));
    if (block) block->addChild(assignment);
  };
  auto readValue = [&] {
    auto value = readLineValue(*this, scope);
    if (!value) raiseMissingValue(tokenOrLastRead(tokenizer, nullptr));
    return value;
  };
  // A match or query value.
  if (operatorToken->text == "=") {
    TokenPtr next = tokenizer->nextToken();
    while (next && next->type == TokenTypes::COMMENT) next = tokenizer->nextToken();
    if (isWordToken(next, "match")) {
      // A field written without "this" is assigned, never shadowed by a new local.
      if (!field.target.empty()) {
        lowerMatchValue(block, retargetedToken(nameToken, field.target), next, level, false);
        return;
      }
      lowerMatchValue(block, nameToken, next, level, !declared && !dotted);
      return;
    }
    const bool query = isKeywordToken(next, "query");
    if (next) tokenizer->pushBackToken(next);
    if (query && declared && startsQueryValue(*tokenizer)) {
      const TokenPtr queryToken = tokenizer->nextToken();
      auto assignment = std::make_shared<AssignmentNode>(name, "=", scope, nameToken);
      assignment->addChild(parseQueryExpression(scope, queryToken, level));
      if (block) block->addChild(assignment);
      return;
    }
  }
  // An implicit field: of the instance through "this.", or in a static
  // method a static field of the class, never shadowed by a new local.
  if (!field.target.empty()) {
    auto value = readValue();
    if (field.isInstance) recordFieldTypeFromValue(*scope, field.owner, name, value);
    appendAssignment(field.target, std::move(value));
    return;
  }
  // A name not yet declared.
  if (!declared && !dotted) {
    if (operatorToken->text != "=") {
      throw CompilerException(nameToken, StatementMessages::compoundNeedsVariable, CompilerException::GeneralErrorKind);
    }
    auto declaration = parseVariableDeclaration(block, nameToken, static_cast<std::int32_t>(level), true);
    if (declaration && block) block->addChild(declaration);
    return;
  }
  // Any other assignment; "=" keeps the variable's function signature current.
  auto value = readValue();
  appendAssignment(name, value);
  if (operatorToken->text != "=" || !scope) return;
  FunctionTypeParts signature;
  if (lambdaParameterTypes(value, signature)) {
    scope->setVariableFunctionSignature(name, signature);
  } else {
    scope->clearVariableFunctionSignature(name);
  }
}

// ---- Unpacking and brace-literal bindings -----------------------------------------------------------

namespace {

// Whether the number of values of an expression is known while parsing.
std::optional<std::size_t> literalElementCount(const std::shared_ptr<ExpressionNode> &value) {
  if (!value || !value->token) return std::nullopt;
  if (dynamic_cast<const OperatorExpressionNode *>(value.get()) != nullptr && value->token->text == ",") {
    std::vector<std::shared_ptr<ExpressionNode>> elements;
    if (value->children.size() == 2) {
      flattenTupleElements(value, elements);
      return elements.size();
    }
    return 1;
  }
  if (dynamic_cast<const CallableExpressionNode *>(value.get()) != nullptr &&
      (value->token->text == "__zolv_tuple_literal__" || value->token->text == "__zolv_list_literal__")) {
    return value->children.size();
  }
  return std::nullopt;
}

// The type a value is known to have now, kept as the initializer type of an
// auto-typed name; the declaration itself stays auto-typed.
void recordInitializerType(Context &scope, const std::string &name, const std::shared_ptr<ExpressionNode> &value) {
  const std::string type = inferExpressionType(value);
  if (!type.empty() && type != "Void" && type != autoTypedVariableMarker) scope.setVariableInitializerType(name, type);
}

// Whether every value of a comma list or tuple literal has a type now; any
// other value has one when its own type is known.
bool allElementsTyped(const std::shared_ptr<ExpressionNode> &value) {
  std::vector<std::shared_ptr<ExpressionNode>> elements;
  if (value && value->token && value->children.size() == 2 && value->token->text == "," &&
      dynamic_cast<const OperatorExpressionNode *>(value.get()) != nullptr) {
    flattenTupleElements(value, elements);
  } else if (value && value->token && value->token->text == "__zolv_tuple_literal__" &&
             dynamic_cast<const CallableExpressionNode *>(value.get()) != nullptr) {
    for (const auto &child : value->children)
      if (auto element = std::dynamic_pointer_cast<ExpressionNode>(child)) elements.push_back(std::move(element));
  } else {
    elements.push_back(value);
  }
  for (const auto &element : elements) {
    const std::string type = inferExpressionType(element);
    if (type.empty() || type == "Void" || type == autoTypedVariableMarker) return false;
  }
  return true;
}

// Binds a value to a name of the block: an implicit field is assigned, a
// declared variable is assigned, any other name is declared auto-typed (and,
// with recordFacts, keeps what its value's type is known to be now, as a
// declaration by assignment does).
void bindValueToName(const std::shared_ptr<AbstractNode> &block, const std::shared_ptr<Context> &scope,
                     const TokenPtr &nameToken, std::shared_ptr<ExpressionNode> value, bool recordFacts = false) {
  const std::string &name = nameToken->text;
  const ImplicitField field = implicitFieldOf(scope, name);
  std::shared_ptr<AbstractNode> statement;
  if (!field.target.empty()) {
    if (field.isInstance) recordFieldTypeFromValue(*scope, field.owner, name, value);
    statement = std::make_shared<AssignmentNode>(field.target, "=", scope, nameToken);
  } else if (scope && scope->isVariableDeclared(name) && !scope->isLocalOfEnclosingFunction(name)) {
    statement = std::make_shared<AssignmentNode>(name, "=", scope, nameToken);
  } else {
    auto declaration = std::make_shared<DeclarationNode>(name, std::string(autoTypedVariableMarker), scope, nameToken);
    if (scope) scope->markAutoTypedVariable(name);
    if (scope && recordFacts) recordInitializerType(*scope, name, value);
    statement = std::move(declaration);
  }
  statement->addChild(std::move(value));
  if (block) block->addChild(std::move(statement));
}

} // namespace

void parseUnpackingAssignment(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                              const TokenPtr &first) {
  Tokenizer &tokenizer = *generator.tokenizer;
  const std::shared_ptr<Context> scope = block ? block->context : generator.currentScope;
  // The targets, up to the "=".
  if (first->text.find('.') != std::string::npos) raiseSyntax(first, StatementMessages::unpackTargetsSimple);
  std::vector<TokenPtr> targets{first};
  TokenPtr next;
  do {
    const TokenPtr target = tokenizer.nextToken();
    if (!target || target->type != TokenTypes::IDENTIFIER) {
      raiseSyntax(tokenOrLastRead(generator.tokenizer, target), StatementMessages::invalidUnpackTarget);
    }
    for (const TokenPtr &earlier : targets) {
      if (earlier->text == target->text) {
        raiseSyntax(target, StatementMessages::duplicateUnpackTargetPrefix + target->text + "'");
      }
    }
    targets.push_back(target);
    next = tokenizer.nextToken();
  } while (isOperatorToken(next, ","));
  if (!isOperatorToken(next, "=")) raiseSyntax(tokenOrLastRead(generator.tokenizer, next), StatementMessages::unpackNeedsEquals);
  // The value; a known count must match.
  auto value = readLineValue(generator, scope);
  if (!value) raiseMissingValue(tokenOrLastRead(generator.tokenizer, nullptr));
  if (const auto count = literalElementCount(value); count && *count != targets.size()) {
    throw CompilerException(value->token ? value->token : first,
                            StatementMessages::cannotUnpackPrefix + std::to_string(*count) +
                                StatementMessages::cannotUnpackMiddle + std::to_string(targets.size()) +
                                StatementMessages::cannotUnpackSuffix,
                            CompilerException::GeneralErrorKind, StatementMessages::valueExceptionTypeName);
  }
  // The value into a temporary.
  auto at = [&](TokenTypes type, std::string text) {
    TokenPtr token = makeToken(generator.tokenizer.get(), type, std::move(text), first->column, first->line);
    token->shareSourceName(*first);
    return token;
  };
  const std::shared_ptr<ExpressionNode> tuple = value;
  const std::string temporary = declareParserTemporary(generator, block, scope, "__zolv_unpack_tmp_", value, first);
  // The temporary and the new targets keep the value's types when all are
  // known now, so that a target read later (in a literal, say) is typed by
  // its element; a value of an element not typed yet (a call of a function
  // declared further down) is typed when the code is generated.
  if (scope && allElementsTyped(tuple)) {
    recordInitializerType(*scope, temporary, tuple);
  }
  // Each target from its element.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    TokenPtr indexToken = at(TokenTypes::OPERATOR, "[]");
    indexToken->argumentCount = 1;
    auto element = std::make_shared<OperatorExpressionNode>(scope, indexToken);
    element->addChild(std::make_shared<ValueExpressionNode>(scope, at(TokenTypes::IDENTIFIER, temporary)));
    element->addChild(std::make_shared<ValueExpressionNode>(scope, at(TokenTypes::INT_VALUE, std::to_string(i))));
    bindValueToName(block, scope, targets[i], std::move(element), true);
  }
}

void parseBraceLiteralBinding(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                              const TokenPtr &nameToken) {
  const std::shared_ptr<Context> scope = block ? block->context : generator.currentScope;
  TokenRun run;
  generator.parseBracedLiteral(run, "__zolv_set_literal__", "__zolv_map_literal__", "__zolv_map_comprehension__",
                               "__zolv_set_comprehension__");
  bindValueToName(block, scope, nameToken, generator.parseExpression(scope, run));
}

// ---- Variable declarations and bindings -------------------------------------------------------------

std::shared_ptr<DeclarationNode> TreeGenerator::parseVariableDeclaration(const std::shared_ptr<AbstractNode> &parent,
                                                                         const TokenPtr &nameToken, std::int32_t level,
                                                                         bool autoTyped) {
  const std::shared_ptr<Context> scope = parent ? parent->context : nullptr;
  const std::string &name = nameToken->text;
  // Redefinitions, and no name of a static member of Application.
  checkRedefinition(scope, nameToken);
  checkApplicationMemberRedefinition(scope, nameToken, StatementMessages::variableKindWord);
  // The first assignment. The value is built before the name exists, so a
  // value that reads the name is an error about the name, never a read of the
  // variable being declared.
  if (autoTyped) {
    std::shared_ptr<ExpressionNode> value;
    if (startsQueryValue(*tokenizer)) {
      const TokenPtr queryToken = tokenizer->nextToken();
      value = parseQueryExpression(scope, queryToken, tokenIndentLevel(nameToken));
    } else {
      value = readLineValue(*this, scope);
    }
    if (!value) raiseMissingValue(tokenOrLastRead(tokenizer, nullptr));
    if (scope && (!scope->isVariableDeclared(name) || scope->isLocalOfEnclosingFunction(name)) &&
        readsName(value, name) && !bindsName(value, name)) {
      raiseType(nameToken, variableMessage(name, StatementMessages::notDeclaredSuffix));
    }
    auto declaration = std::make_shared<DeclarationNode>(name, std::string(autoTypedVariableMarker), scope, nameToken);
    if (scope) scope->markAutoTypedVariable(name);
    declaration->addChild(value);
    if (scope) recordInitializerFacts(*declaration, *scope, nameToken, value);
    return declaration;
  }
  // The typed form; "atomic" may come first.
  bool atomic = false;
  if (const TokenPtr next = tokenizer->peekToken(); next && next->type == TokenTypes::IDENTIFIER && next->text == "atomic") {
    tokenizer->nextToken();
    atomic = true;
    if (isOperatorToken(tokenizer->peekToken(), "=")) {
      tokenizer->nextToken();
      auto declaration =
          std::make_shared<DeclarationNode>(name, std::string(autoTypedVariableMarker), scope, nameToken);
      if (scope) {
        scope->markAutoTypedVariable(name);
        scope->markAtomicVariable(name);
      }
      auto value = readLineValue(*this, scope);
      if (!value) raiseMissingValue(tokenOrLastRead(tokenizer, nullptr));
      declaration->addChild(value);
      recordLambdaVariableSignature(scope, nameToken, value);
      return declaration;
    }
  }
  const std::string written = parseTypeExpression();
  resolveTypeComponents(*this, written, scope, nameToken);
  const std::string type = resolveTypeName(written, nameToken);
  resolveConstructorCallType(*this, type, scope, nameToken);
  if (atomic && !isNumericSimpleTypeName(type)) raiseType(nameToken, StatementMessages::atomicNeedsNumeric);
  auto declaration = std::make_shared<DeclarationNode>(name, type, scope, nameToken);
  if (atomic && scope) scope->markAtomicVariable(name);
  // No initializer: the line ends here (a comment ends it too).
  const TokenPtr next = tokenizer->peekToken();
  if (!next || isLayoutToken(*next)) return declaration;
  tokenizer->nextToken();
  if (!isOperatorToken(next, "=")) raiseSyntax(next, StatementMessages::invalidTokenAfterDeclaration);
  // A match: the zero value first, then the match assigns the variable.
  if (isWordToken(tokenizer->peekToken(), "match")) {
    const TokenPtr matchToken = tokenizer->nextToken();
    declaration->addChild(defaultValueForType(*this, scope, type, nameToken));
    if (parent) parent->addChild(declaration);
    lowerMatchValue(parent, nameToken, matchToken, static_cast<std::uint32_t>(level), false);
    return nullptr;
  }
  // The value.
  std::shared_ptr<ExpressionNode> value;
  if (startsQueryValue(*tokenizer)) {
    const TokenPtr queryToken = tokenizer->nextToken();
    value = parseQueryExpression(scope, queryToken, tokenIndentLevel(nameToken));
  } else {
    value = readLineValue(*this, scope);
  }
  if (!value) raiseMissingValue(next);
  declaration->addChild(value);
  recordLambdaVariableSignature(scope, nameToken, value);
  return declaration;
}

std::shared_ptr<DeclarationNode> TreeGenerator::parseConstBinding(const std::shared_ptr<AbstractNode> &parent,
                                                                  bool isConst) {
  const std::string word = isConst ? "const" : "readonly";
  const std::shared_ptr<Context> scope = parent ? parent->context : nullptr;
  // The name.
  const TokenPtr nameToken = tokenizer->nextToken();
  if (!nameToken || nameToken->type != TokenTypes::IDENTIFIER) {
    raiseSyntax(tokenOrLastRead(tokenizer, nameToken), StatementMessages::expectedIdentifierAfter + word);
  }
  // Redefinitions, and no name of a static member of Application.
  checkRedefinition(scope, nameToken);
  checkApplicationMemberRedefinition(scope, nameToken,
                                     isConst ? StatementMessages::constantKindWord
                                             : StatementMessages::readonlyBindingKindWord);
  // An optional type.
  std::string type(autoTypedVariableMarker);
  TokenPtr next = tokenizer->nextToken();
  if (next && (next->type == TokenTypes::KEYWORD || next->type == TokenTypes::IDENTIFIER) && next->text == "as") {
    const std::string written = parseTypeExpression();
    resolveTypeComponents(*this, written, scope, nameToken);
    type = resolveTypeName(written, nameToken);
    resolveConstructorCallType(*this, type, scope, nameToken);
    next = tokenizer->nextToken();
  }
  // The "=".
  if (!isOperatorToken(next, "=")) {
    raiseSyntax(tokenOrLastRead(tokenizer, next),
                StatementMessages::expectedEqualsAfter + word + StatementMessages::identifierSuffix);
  }
  // The value, built before the name exists.
  TokenRun run = readLineExpressionTokens(*this, nullptr);
  if (run.empty()) {
    raiseSyntax(next, isConst ? StatementMessages::constantInitializerRequired
                              : StatementMessages::readonlyInitializerRequired);
  }
  std::shared_ptr<ExpressionNode> value = parseExpression(scope, run);
  // The declaration and its marks.
  auto declaration = std::make_shared<DeclarationNode>(nameToken->text, type, scope, nameToken);
  if (scope) {
    if (type == autoTypedVariableMarker) scope->markAutoTypedVariable(nameToken->text);
    if (!isConst) scope->markReadonlyVariable(nameToken->text);
    if (isConst) {
      scope->markConstant(nameToken->text);
      const auto *literal = dynamic_cast<const ValueExpressionNode *>(value.get());
      if (literal != nullptr && literal->isLiteral) scope->setConstantValue(nameToken->text, literal->token);
    }
  }
  // Appended here.
  declaration->addChild(value);
  if (parent) parent->addChild(declaration);
  return declaration;
}

} // namespace zolv::compiler
