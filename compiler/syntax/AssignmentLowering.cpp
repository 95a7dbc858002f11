// Assignment statement lowering: member assignments through a temporary, the
// "@=" expansion, temporaries and the indexed-target expressions.
#include "compiler/syntax/AssignmentLowering.h"

#include "compiler/base/AssignmentOperators.h"
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

namespace zolv::compiler {

namespace {

// A token at the reference token's position that shares its source name.
TokenPtr tokenAt(TokenOrigin *tokenizer, const TokenPtr &reference, TokenTypes type, std::string text) {
  TokenPtr token =
      makeToken(tokenizer, type, std::move(text), reference ? reference->column : 0, reference ? reference->line : 0);
  if (reference) token->shareSourceName(*reference);
  return token;
}

// The block's own scope wins over the generator's current one, so names are looked up where the
// new statements are placed.
std::shared_ptr<Context> blockContext(const TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block) {
  return block ? block->context : generator.currentScope;
}

} // namespace

bool isAssignmentOperator(const TokenPtr &token) {
  // The type is tested as well as the text, so a token of another type whose text happens to be
  // "=" does not count.
  if (!token || token->type != TokenTypes::OPERATOR) return false;
  return isAssignmentOperatorText(token->text);
}

// The first test also rejects null, so the text is read only from a real token.
bool isCompoundAssignmentOperator(const TokenPtr &token) { return isAssignmentOperator(token) && token->text != "="; }

std::string freshTemporaryName(TreeGenerator &generator, std::string_view prefix,
                               const std::shared_ptr<Context> &context) {
  for (;;) {
    // The counter moves on even when the name is rejected: starting at 4 with the name ending in 4
    // already declared, the loop returns the one ending in 5 and leaves the counter at 6. Two
    // calls therefore give different numbers even if the first name has not been declared yet.
    std::string name = std::string(prefix) + std::to_string(generator.temporaryCounter++);
    if (!context || !context->isVariableDeclared(name)) return name;
  }
}

std::string declareParserTemporary(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                                   const std::shared_ptr<Context> &context, std::string_view prefix,
                                   std::shared_ptr<AbstractNode> value, const TokenPtr &position) {
  std::string name = freshTemporaryName(generator, prefix, context);
  auto declaration = std::make_shared<DeclarationNode>(name, std::string(autoTypedVariableMarker), context, position);
  if (context) context->markAutoTypedVariable(name);
  declaration->addChild(std::move(value));
  // Without a block the declaration is appended nowhere, yet the name is still marked and
  // returned.
  if (block) block->addChild(declaration);
  return name;
}

// Every shape test comes before the first change, so a false answer leaves the block and the
// counter as they were. With the counter at 0, x.m++ appends a declaration of
// __zolv_member_assign_tmp_0 holding x, then a "+=" of 1 to that temporary's m.
bool lowerMemberAssignment(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                           const std::shared_ptr<ExpressionNode> &statement, const TokenPtr &statementToken) {
  // An operator expression.
  if (dynamic_cast<const OperatorExpressionNode *>(statement.get()) == nullptr || !statement->token) return false;
  // This and the references below point into the statement's tree. The tree stays intact while
  // they are used, because the object and value are passed on as copied pointers that the old tree
  // and the new statements share.
  const TokenPtr &operatorToken = statement->token;
  // The operator and where the target and the value are.
  const bool isStep = operatorToken->text == "++" || operatorToken->text == "--";
  if (isAssignmentOperator(operatorToken)) {
    // Assignments need a target and a value, while "++" and "--" have the target as their only
    // child.
    if (statement->children.size() != 2) return false;
  } else if (!isStep || statement->children.size() != 1) {
    return false;
  }
  // The target: an object expression "." a member name.
  const std::shared_ptr<AbstractNode> &target = statement->children.front();
  // Only the outermost operator counts: where the tree nests as (a.b).c, the temporary holds a.b
  // and the assignment goes to its member c. A target with another operator on top is turned down.
  if (dynamic_cast<const OperatorExpressionNode *>(target.get()) == nullptr || target->text != "." ||
      target->children.size() != 2) {
    return false;
  }
  const std::shared_ptr<AbstractNode> &member = target->children[1];
  if (dynamic_cast<const ValueExpressionNode *>(member.get()) == nullptr || !member->token ||
      member->token->type != TokenTypes::IDENTIFIER) {
    return false;
  }
  const std::shared_ptr<Context> context = blockContext(generator, block);
  // A copy, since a step replaces it below: "++" becomes "+=" and "--" becomes "-=", each with the
  // value 1.
  std::string operatorText = operatorToken->text;
  std::shared_ptr<ExpressionNode> value;
  if (isStep) {
    value = std::make_shared<ValueExpressionNode>(
        context, tokenAt(generator.tokenizer.get(), operatorToken, TokenTypes::INT_VALUE, "1"));
    operatorText = operatorToken->text == "++" ? "+=" : "-=";
  } else {
    value = std::dynamic_pointer_cast<ExpressionNode>(statement->children[1]);
  }
  // The value is moved out here, so this may run only once per statement; each of the two paths
  // below calls it once.
  const auto appendMemberAssignment = [&](const std::string &targetText) {
    // The expansion comes before the node is built because "@=" changes both operator and value.
    // It names the target twice, which does not evaluate the object again once the target starts
    // with a temporary.
    auto [finalOperator, finalValue] =
        expandMatrixMultiplyAssignment(targetText, operatorText, operatorToken, std::move(value), context);
    auto assignment = std::make_shared<AssignmentNode>(targetText, finalOperator, context, statementToken);
    assignment->addChild(std::move(finalValue));
    if (block) block->addChild(assignment);
  };
  // A generic class written with its arguments (Box<Int>.count += 1) is
  // no object: its static member is the target, named through the class.
  const std::shared_ptr<AbstractNode> &object = target->children.front();
  if (dynamic_cast<const ValueExpressionNode *>(object.get()) != nullptr && object->token &&
      object->token->type == TokenTypes::IDENTIFIER && object->token->text.find('<') != std::string::npos) {
    // The target text is simply "Box<Int>.count"; no temporary is declared on this path.
    appendMemberAssignment(object->token->text + "." + member->token->text);
    return true;
  }
  // The object into a fresh temporary, declared first.
  const std::string temporary = declareParserTemporary(generator, block, context, memberAssignTemporaryPrefix,
                                                       target->children.front(), statementToken);
  // The assignment to the temporary's member.
  appendMemberAssignment(temporary + "." + member->token->text);
  return true;
}

std::pair<std::string, std::shared_ptr<ExpressionNode>>
expandMatrixMultiplyAssignment(const std::string &targetText, const std::string &operatorText,
                               const TokenPtr &referenceToken, std::shared_ptr<ExpressionNode> value,
                               const std::shared_ptr<Context> &context) {
  if (operatorText != "@=") return {operatorText, std::move(value)};
  // t @= v becomes t = t @ v.
  TokenOrigin *tokenizer = referenceToken ? referenceToken->tokenizer : nullptr;
  auto product =
      std::make_shared<OperatorExpressionNode>(context, tokenAt(tokenizer, referenceToken, TokenTypes::OPERATOR, "@"));
  // The target goes in as one identifier holding its whole text, dots included, and as the left
  // operand, because matrix multiplication depends on the order of its operands.
  product->addChild(
      std::make_shared<ValueExpressionNode>(context, tokenAt(tokenizer, referenceToken, TokenTypes::IDENTIFIER,
                                                             targetText)));
  product->addChild(std::move(value));
  return {"=", std::move(product)};
}

std::string receiverClassName(const std::shared_ptr<Context> &context) {
  if (!context || !context->isVariableDeclared("this")) return {};
  std::string type = context->variableType("this");
  // A type still marked as auto-typed says nothing about the class, so it is treated like an empty
  // one. The result can still be empty if there is no current class name.
  if (type.empty() || type == autoTypedVariableMarker) type = context->currentClassName();
  return type;
}

bool refersToSelf(const std::string &name, const std::shared_ptr<Context> &context) {
  if (!context) return false;
  // The dot is part of the test, so "self.count" matches but "selfish" does not.
  if (name != "self" && !name.starts_with("self.")) return false;
  return context->isVariableDeclared("this") || !context->currentClassName().empty();
}

void recordLambdaVariableSignature(const std::shared_ptr<Context> &context, const TokenPtr &nameToken,
                                   const std::shared_ptr<ExpressionNode> &initializer) {
  if (!context || !initializer || !nameToken) return;
  FunctionTypeParts signature;
  // A signature is recorded only when one is found, unlike the untyped lambda below, which is
  // passed on even when null.
  if (lambdaParameterTypes(initializer, signature)) context->setVariableFunctionSignature(nameToken->text, signature);
  // (a variable given another that holds such a lambda holds it too)
  std::shared_ptr<ExpressionNode> lambda = untypedLambdaOf(initializer);
  // Tried only when the initializer is not such a lambda itself: for g = f, the lambda recorded
  // for f is passed on to g.
  if (!lambda && initializer->token && initializer->token->type == TokenTypes::IDENTIFIER &&
      dynamic_cast<const ValueExpressionNode *>(initializer.get()) != nullptr) {
    lambda = context->variableUntypedLambda(initializer->token->text);
  }
  context->setVariableUntypedLambda(nameToken->text, lambda);
}

std::shared_ptr<ExpressionNode> untypedLambdaOf(const std::shared_ptr<ExpressionNode> &value) {
  const auto *token = value ? dynamic_cast<const LambdaExpressionToken *>(value->token.get()) : nullptr;
  // Both the token's class and its marker text must match, and a written result type is enough to
  // rule the lambda out.
  if (token == nullptr || token->text != "__zolv_lambda_expr__" || !token->returnType.empty()) return nullptr;
  // (one parameter per child but the body)
  const std::size_t parameters = value->children.empty() ? 0 : value->children.size() - 1;
  for (std::size_t i = 0; i < parameters; ++i) {
    // A missing type entry counts as untyped, and the size is tested first so the list is not read
    // past its end. One untyped parameter is enough: with two parameters and only the first typed,
    // the value is returned at index 1. A lambda without parameters gives null.
    if (i >= token->parameterTypes.size() || token->parameterTypes[i].empty()) return value;
  }
  return nullptr;
}

// The reference returned is to the caller's token, not to the list's element, so growth of the
// list does not affect it, but it must not outlive the argument.
const TokenPtr &appendTokenCopy(TokenRun &tokens, const TokenPtr &token) {
  if (token) tokens.push_back(token);
  return token;
}

// ---- Indexed targets ------------------------------------------------------------------------

IndexedTarget::IndexedTarget(TreeGenerator &generator, TokenPtr baseToken, std::vector<TokenRun> indexRuns,
                             std::shared_ptr<Context> context)
    : generator_(generator), baseToken_(std::move(baseToken)), indexRuns_(std::move(indexRuns)),
      context_(std::move(context)) {}

// An index past the last run throws std::out_of_range.
std::shared_ptr<ExpressionNode> IndexedTarget::parseIndexRun(std::size_t r) const {
  TokenRun run = indexRuns_.at(r);
  return generator_.parseExpression(context_, run);
}

std::shared_ptr<ExpressionNode> IndexedTarget::indexed(std::shared_ptr<ExpressionNode> object,
                                                       std::shared_ptr<ExpressionNode> index) const {
  TokenPtr token = tokenAt(generator_.tokenizer.get(), baseToken_, TokenTypes::OPERATOR, "[]");
  // Only the index counts as an argument, not the object. The token is newly made, so the base
  // token keeps its own count.
  token->argumentCount = 1;
  auto node = std::make_shared<OperatorExpressionNode>(context_, std::move(token));
  node->addChild(std::move(object));
  node->addChild(std::move(index));
  return node;
}

std::shared_ptr<ExpressionNode> IndexedTarget::buildIndexChain(std::size_t n) const {
  std::shared_ptr<ExpressionNode> chain = std::make_shared<ValueExpressionNode>(context_, baseToken_);
  // Builds from the inside out: for a[i][j] and n = 2 the chain is a, then a[i], then a[i] indexed
  // by j. n may not exceed the number of runs.
  for (std::size_t r = 0; r < n; ++r) chain = indexed(std::move(chain), parseIndexRun(r));
  return chain;
}

std::shared_ptr<ExpressionNode> IndexedTarget::buildFullIndexChain() const { return buildIndexChain(runCount()); }

std::shared_ptr<ExpressionNode> IndexedTarget::makeNameReference(const std::string &name) const {
  return std::make_shared<ValueExpressionNode>(
      context_, tokenAt(generator_.tokenizer.get(), baseToken_, TokenTypes::IDENTIFIER, name));
}

std::shared_ptr<ExpressionNode> IndexedTarget::indexTargetBase() const {
  if (!baseTemporary.empty()) return makeNameReference(baseTemporary);
  // For a[i][j] this is a[i]. The test for zero keeps the unsigned subtraction from wrapping round
  // to a huge count.
  return buildIndexChain(runCount() == 0 ? 0 : runCount() - 1);
}

std::shared_ptr<ExpressionNode> IndexedTarget::indexTargetIndex() const {
  if (!indexTemporary.empty()) return makeNameReference(indexTemporary);
  // Without runs there is no last index, so the result is null.
  if (runCount() == 0) return nullptr;
  return parseIndexRun(runCount() - 1);
}

// For a[i][j] with both temporaries named, the element is the base temporary indexed by the index
// temporary. With neither named, a, i and j are all built again at each call, so code that both
// reads and writes the element has to name the temporaries first to evaluate them once.
std::shared_ptr<ExpressionNode> IndexedTarget::buildIndexedElement() const {
  return indexed(indexTargetBase(), indexTargetIndex());
}

} // namespace zolv::compiler
