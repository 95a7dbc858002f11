// Default argument values and zero values of IR types.
#include "compiler/codegen/expressions/DefaultArguments.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"

#include <atomic>
#include <stdexcept>

namespace zolv::compiler {

namespace default_arguments_detail {

constexpr std::string_view kDefaultValueSourceName = "<DefaultValue>.zv";
constexpr std::string_view kAutoTypedMarker = "### auto typed var ###";

bool isOperator(const TokenPtr &token, std::string_view text) {
  return token && token->type == TokenTypes::OPERATOR && token->text == text;
}

// The module variables of the file that declares the default, under their
// own names: a default naming a constant of its file reads that file's
// variable wherever the function is called.
void declareDeclaringFileGlobals(ILGenContext &generation, const Context &scope) {
  OrderedNameMap<std::string> variables;
  Context::fileScopeVariables(scope, variables);
  for (const auto &[name, recorded] : variables) {
    const std::string type = recorded == kAutoTypedMarker ? std::string("Int") : recorded;
    const std::string irType = irTypeOf(type);
    generation.declareGlobal(name, irType, globalSymbolName(name, scope.sourcePathOfVariable(name)),
                             primitiveStorageType(type, irType), isUnsignedPrimitiveName(type));
  }
}

[[noreturn]] void raiseInvalidDefault(const DefaultArgumentSite &site, const std::string &cause) {
  throw CompilerException(site.callToken,
                          "default value of parameter '" + site.parameterName + "' of " + site.callee +
                              " is invalid: " + cause,
                          CompilerException::TypeErrorKind);
}

std::atomic<DefaultValueParser> &installedDefaultValueParser() {
  static std::atomic<DefaultValueParser> parser{nullptr};
  return parser;
}

// The tokens' texts one blank apart as one line, parsed under the first
// token's source name; null when the line holds no expression.
std::shared_ptr<ExpressionNode> reparseDefault(DefaultValueParser parse, const std::shared_ptr<Context> &context,
                                               const std::vector<TokenPtr> &tokens) {
  std::string text;
  for (const TokenPtr &token : tokens) {
    if (!token) continue;
    if (!text.empty()) text += ' ';
    text += token->text;
  }
  const TokenPtr &first = tokens.front();
  const std::string sourceName = first && first->sourceName && !first->sourceName->empty()
                                     ? *first->sourceName
                                     : std::string(kDefaultValueSourceName);
  return parse(text + "\n", sourceName, context);
}

// Steps 4.1-4.4: the re-parsed default, lowered; false when the line holds
// no expression.
bool lowerReparsedDefault(DefaultValueParser parse, const std::shared_ptr<Context> &context,
                          const std::vector<TokenPtr> &tokens, ILValue &value) {
  const std::shared_ptr<ExpressionNode> expression = reparseDefault(parse, context, tokens);
  if (!expression) return false;
  value = expression->generateILValue();
  return true;
}

DefaultValueParser requireDefaultValueParser() {
  const DefaultValueParser parse = installedDefaultValueParser().load(std::memory_order_acquire);
  if (parse == nullptr) {
    throw std::logic_error("internal error: the seam 'default value parser' is used before anything installed it");
  }
  return parse;
}

} // namespace default_arguments_detail

namespace dad = default_arguments_detail;

DefaultValueParser installDefaultValueParser(DefaultValueParser parser) {
  return dad::installedDefaultValueParser().exchange(parser, std::memory_order_acq_rel);
}

ILValue zeroValueOfIrType(const std::string &irType) {
  if (irType == "i8*") return makeILValue("i8*", "null");
  if (irType == "double") return makeILValue("double", "0.0");
  return makeILValue(irType, "0");
}

ILValue generateDefaultArgument(const std::shared_ptr<Context> &context, const std::vector<TokenPtr> &tokens,
                                const std::string &irType, const DefaultArgumentSite &site) {
  // No default.
  if (tokens.empty()) return zeroValueOfIrType(irType);
  ILGenContext &generation = currentILGenContext();
  ILGenContext::ForeignNameScope names(generation);
  if (context) dad::declareDeclaringFileGlobals(generation, *context);
  // One token: a value.
  if (tokens.size() == 1) return makeValueNode(context, tokens.front())->generateILValue();
  // A call without arguments.
  if (tokens.size() == 3 && tokens[0] && tokens[0]->type == TokenTypes::IDENTIFIER && dad::isOperator(tokens[1], "(") &&
      dad::isOperator(tokens[2], ")")) {
    // The name token as the parser marks a callee (the declaration's own
    // token stays as it is).
    auto callee = std::make_shared<Token>(*tokens[0]);
    callee->isCall = true;
    callee->argumentCount = 0;
    return std::make_shared<CallableExpressionNode>(context, std::move(callee))->generateILValue();
  }
  // Anything else is re-parsed. A default that fails here is reported at
  //    the call: taking a zero value instead would run the call with a
  //    value nobody wrote.
  const DefaultValueParser parse = dad::requireDefaultValueParser();
  ILValue value;
  try {
    if (dad::lowerReparsedDefault(parse, context, tokens, value)) return value;
  } catch (const CompilerException &error) {
    dad::raiseInvalidDefault(site, error.message());
  } catch (const std::exception &error) {
    dad::raiseInvalidDefault(site, error.what());
  }
  dad::raiseInvalidDefault(site, "it is not an expression");
}

std::shared_ptr<ExpressionNode> parseDefaultArgument(const std::shared_ptr<Context> &context,
                                                     const std::vector<TokenPtr> &tokens,
                                                     const DefaultArgumentSite &site) {
  if (tokens.empty()) return nullptr;
  if (tokens.size() == 1) return makeValueNode(context, tokens.front());
  const DefaultValueParser parse = dad::requireDefaultValueParser();
  try {
    if (auto expression = dad::reparseDefault(parse, context, tokens)) return expression;
  } catch (const CompilerException &error) {
    dad::raiseInvalidDefault(site, error.message());
  } catch (const std::exception &error) {
    dad::raiseInvalidDefault(site, error.what());
  }
  dad::raiseInvalidDefault(site, "it is not an expression");
}

} // namespace zolv::compiler
