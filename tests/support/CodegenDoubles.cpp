/*
 * Lets code generation be tested on hand-built nodes instead of parsed source. The builder
 * functions make nodes whose lowering is a lambda that emits fixed IR, while doubles installed at
 * the typing, checking and class-loader seams answer from one shared table or pass the question to
 * the real implementation. setCodegenDoubles fills that table and empties the event log, so it
 * comes before the code under test, and codegenDoubleEvents is read afterwards.
 */
#include "tests/support/CodegenDoubles.h"

#include "compiler/context/Context.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "tests/support/ClassLoaderDoubleLayer.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/semantic/checks/DeclarationChecks.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "tests/support/ParseTimeChecksForwarder.h"
#include "tests/support/SeamDoubles.h"

namespace zolv::compiler {

namespace codegendoubles {

// The doubles read this state anew on each call, so a table set later takes effect without
// installing them again.
testing::CodegenDoubleTables &tables() {
  static testing::CodegenDoubleTables state;
  return state;
}

std::vector<std::string> &events() {
  static std::vector<std::string> log;
  return log;
}

// A literal typed as the parser types it; "null" for null, "" for anything else.
std::string literalType(const ExpressionNode &expression) {
  // Handled ahead of literalValueType so that the null keyword yields the type name "null"
  // whatever that helper says of it.
  if (expression.token && expression.token->type == TokenTypes::KEYWORD && expression.token->text == "null") {
    return "null";
  }
  const std::string type = literalValueType(expression);
  // "Object" is taken to mean that no literal type was found, and becomes the empty string.
  return type == "Object" ? std::string() : type;
}

}  // namespace codegendoubles

namespace testing {

void setCodegenDoubles(CodegenDoubleTables tables) {
  // Replaces the whole table: entries of the previous test are dropped, not merged with the new
  // ones.
  codegendoubles::tables() = std::move(tables);
  codegendoubles::events().clear();
}

// Refers to the live log, which grows with later events and is emptied by setCodegenDoubles; copy
// it to keep a snapshot.
const std::vector<std::string> &codegenDoubleEvents() { return codegendoubles::events(); }

TokenPtr codegenToken(TokenTypes type, std::string text, std::int32_t line, std::int32_t column) {
  // makeToken takes the column before the line, the reverse of this function's own parameters.
  // Both are integers, so a swap would compile and only show up as wrong positions.
  TokenPtr token = makeToken(nullptr, type, std::move(text), column, line);
  token->setSourceName("unit.zv");
  return token;
}

std::shared_ptr<ValueExpressionNode> valueDouble(TokenTypes kind, const std::string &text, const std::string &irType,
                                                 const std::string &irValue, std::shared_ptr<Context> context) {
  // The strings are captured by value because the lambda runs at lowering time, after this call
  // has returned. Lowering emits no instruction: with "i32" and "7" it just yields the value 7 of
  // type i32.
  return std::make_shared<LoweredDouble<ValueExpressionNode>>(
      std::move(context), codegenToken(kind, text), [irType, irValue](ILGenContext &, const AbstractNode &) {
        return makeILValue(irType, irValue);
      });
}

std::shared_ptr<ValueExpressionNode> localRead(const std::string &name) {
  return std::make_shared<LoweredDouble<ValueExpressionNode>>(
      nullptr, codegenToken(TokenTypes::IDENTIFIER, name), [name](ILGenContext &generation, const AbstractNode &) {
        // The name is looked up when the node is lowered, not when it is built, so the local may
        // be declared in between. Its atomic flag is passed on to the load.
        return generation.emitLocalLoad(generation.lookupLocal(name), generation.isAtomic(name));
      });
}

std::shared_ptr<CallableExpressionNode> callDouble(const std::string &callee, const std::string &irType,
                                                   std::shared_ptr<Context> context) {
  TokenPtr token = codegenToken(TokenTypes::IDENTIFIER, callee);
  token->isCall = true;
  return std::make_shared<LoweredDouble<CallableExpressionNode>>(
      std::move(context), token, [callee, irType](ILGenContext &generation, const AbstractNode &) {
        // IR cannot assign the result of a void call, so no temporary is taken and the value text
        // is empty. For callee "f" and "i32" the other path emits "call i32 @f()" into a new
        // temporary. Arguments are not lowered in either case.
        if (irType == "void") {
          generation.emit("call void @" + callee + "()");
          return makeILValue("void", "");
        }
        const std::string result = generation.newTemporary();
        generation.emit(result + " = call " + irType + " @" + callee + "()");
        return makeILValue(irType, result);
      });
}

std::shared_ptr<OperatorExpressionNode> operatorDouble(const std::string &op, const std::string &irOpcode,
                                                       const std::string &irType,
                                                       std::vector<std::shared_ptr<ExpressionNode>> operands,
                                                       std::shared_ptr<Context> context) {
  // The lambda receives its node as self instead of capturing it; a captured shared_ptr would make
  // the node own itself and never be freed.
  auto node = std::make_shared<LoweredDouble<OperatorExpressionNode>>(
      std::move(context), codegenToken(TokenTypes::OPERATOR, op),
      [irOpcode, irType](ILGenContext &generation, const AbstractNode &self) {
        std::string operandsText;
        for (const auto &child : self.children) {
          // Lowering a child emits its instructions before the operator's own. The cast is
          // unchecked, so children must be expressions, as the operands added below are.
          const ILValue value = std::static_pointer_cast<ExpressionNode>(child)->generateILValue();
          // Only the value text is used, so irOpcode has to carry the operand type: "icmp slt i32"
          // with %a and %b gives "icmp slt i32 %a, %b", while irType "i1" merely labels the
          // result.
          operandsText += (operandsText.empty() ? " " : ", ") + value.value;
        }
        const std::string result = generation.newTemporary();
        generation.emit(result + " = " + irOpcode + operandsText);
        return makeILValue(irType, result);
      });
  // Operands are lowered in the order they are added, which fixes their order in the emitted text.
  for (auto &operand : operands) node->addChild(operand);
  return node;
}

}  // namespace testing

// ---- Expression typing and the dotted-reference check ----------------------------------------

namespace codegendoubles {

// Types from the table, literal types for literals; function signatures from
// the real typing.
class TypingDouble final : public ExpressionTyping {
public:
  std::string inferExpressionType(const std::shared_ptr<ExpressionNode> &expression) override {
    if (!expression) return {};
    const auto &types = tables().expressionTypes;
    // The table is keyed by the expression's text and comes first, so an entry can also override
    // the type of a literal. Expressions with equal text cannot be given different types.
    if (auto found = types.find(expression->text); found != types.end()) return found->second;
    return literalType(*expression);
  }
  // The expected type is ignored and the type passed in is returned, so no conversion towards an
  // expectation happens here.
  std::string inferExpressionTypeWithExpected(const std::shared_ptr<ExpressionNode> &, const std::string &,
                                              const std::string &given) override {
    return given;
  }
  bool lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &value, FunctionTypeParts &signature) override {
    return realTyping.lambdaParameterTypes(value, signature);
  }
  std::string lambdaBodyExpressionType(const std::shared_ptr<ExpressionNode> &body,
                                       const std::map<std::string, std::string> &parameterTypes) override {
    return realTyping.lambdaBodyExpressionType(body, parameterTypes);
  }
  bool lambdaFitsFunctionType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                              const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                              std::string *result) override {
    return realTyping.lambdaFitsFunctionType(context, token, name, arguments, result);
  }
  // The typing helpers are the real ones.
  std::string resolveTypeReference(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &name) override {
    return realTyping.resolveTypeReference(context, token, name);
  }
  bool dottedHeadIsType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                        const std::string &name) override {
    return realTyping.dottedHeadIsType(context, token, name);
  }
  bool refineArgumentTypesForOverload(const std::vector<CallArgument> &arguments, const FunctionOverload &overload,
                                      const std::vector<std::string> &argumentTypes,
                                      std::vector<std::string> &refinedTypes) override {
    return realTyping.refineArgumentTypesForOverload(arguments, overload, argumentTypes, refinedTypes);
  }
  std::string commonOperandType(const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &first,
                                const std::shared_ptr<ExpressionNode> &second) override {
    return realTyping.commonOperandType(context, first, second);
  }
  bool genericInstanceRefines(const std::string &declared, const std::string &value,
                              const std::shared_ptr<Context> &context, const TokenPtr &token) override {
    return realTyping.genericInstanceRefines(declared, value, context, token);
  }

private:
  // A separate object, so calls it makes on its own methods do not come back to the table lookup
  // above.
  SemanticExpressionTyping realTyping;
};

// The dotted-reference check records its expression; the others are the real checks.
class ChecksDouble final : public testing::ParseTimeChecksForwarder {
public:
  // The base is constructed before realChecks, so its constructor may only bind the reference and
  // not call through it.
  ChecksDouble() : ParseTimeChecksForwarder(realChecks) {}
  void validateDottedReference(const std::shared_ptr<ExpressionNode> &expression,
                               const std::shared_ptr<Context> &) override {
    // A reference with text "a.b" is logged as "validate a.b"; a null expression leaves "validate
    // " with its trailing space. Nothing is checked.
    events().push_back("validate " + (expression ? expression->text : std::string()));
  }

private:
  SemanticParseTimeChecks realChecks;
};

TypingDouble typingDouble;
ChecksDouble checksDouble;
// Both doubles are defined above their flags because installation needs them constructed, and
// initialisation follows the order in the file.
const bool typingDoubleInstalled = testing::installDoubleForEveryTest<ExpressionTyping>(expressionTypingSeam(), typingDouble);
const bool checksDoubleInstalled = testing::installDoubleForEveryTest<ParseTimeChecks>(parseTimeChecksSeam(), checksDouble);

} // namespace codegendoubles

// ---- Class loader ---------------------------------------------------------------------------

class CodegenLoaderDouble final : public testing::ClassLoaderDoubleLayer {
public:
  std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                  const std::shared_ptr<Token> &) override {
    const auto &instances = codegendoubles::tables().instances;
    const auto found = instances.find(typeText);
    // A type without an entry counts as its own instance: "List<int>" comes back unchanged unless
    // the table maps it.
    return found == instances.end() ? typeText : found->second;
  }
  bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &,
                         const std::shared_ptr<Token> &) override {
    // Loads nothing: a class counts as loaded exactly when the test listed its name.
    return codegendoubles::tables().loadableClasses.contains(typeName);
  }
};

CodegenLoaderDouble codegenLoaderDouble;
// Adds just the two answers above to the chain; other loader operations fall through to the layers
// linked into the same binary.
const bool codegenLoaderDoubleInstalled = codegenLoaderDouble.installOverBelow();

} // namespace zolv::compiler
