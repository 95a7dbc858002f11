// text =~ regex: the call of the regular expression's "matches" with the
// text. The regular expression is lowered first; a native "matches" is called
// through its native symbol, a compiled one through its member symbol.
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace regex_match_detail {

[[noreturn]] void raiseMatchError(const OperatorExpressionNode &node, const std::string &message) {
  throw CompilerException(node.token, message, CompilerException::TypeErrorKind);
}

} // namespace regex_match_detail

// The checks up to the argument count come before either operand is lowered, so a node they refuse
// gets no instructions from here. What they settle, the class of the regular expression and one
// overload of its "matches", then fixes the parameter type, the symbol and the result type of the
// call.
ILValue lowerRegexMatch(OperatorExpressionNode &node) {
  namespace rmd = regex_match_detail;
  const std::shared_ptr<Context> &scope = node.context;
  const TokenPtr &token = node.token;
  ILGenContext &generation = currentILGenContext();
  // The operands and the regular expression's type.
  const auto text = std::dynamic_pointer_cast<ExpressionNode>(node.children[0]);
  const auto regex = std::dynamic_pointer_cast<ExpressionNode>(node.children[1]);
  if (!text || !regex) rmd::raiseMatchError(node, "Invalid regex match operands");
  const std::string type = inferExpressionType(regex);
  if (type.empty()) rmd::raiseMatchError(node, "Unknown regex type");
  // Its "matches", taking one argument.
  const std::string method = "matches";
  // A type that is not yet known is loaded here on demand. When that fails, this check is passed
  // over, and the overload lookup below decides whether the node is refused.
  if (scope && (scope->isKnownType(type) || ClassLoader::ensureClassLoaded(type, scope, token)) &&
      !scope->hasMethod(type, method)) {
    rmd::raiseMatchError(node, "Unknown method " + shownTypeName(type) + "." + method);
  }
  MethodOverload overload;
  bool found = false;
  if (scope) {
    std::string owner = scope->resolveMethodOwnerByName(type, method);
    // With no owner found for the method, the overloads are looked up on the type itself.
    if (owner.empty()) owner = type;
    const std::vector<MethodOverload> overloads = scope->methodOverloads(owner, method);
    if (!overloads.empty()) {
      overload = overloads.front();
      found = true;
    }
  }
  // A null scope, an empty overload list and a first overload with a parameter count other than 1
  // all end in this one message.
  if (!found || overload.parameterTypes.size() != 1) {
    rmd::raiseMatchError(node, "Method " + type + "." + method + " expects 1 argument");
  }
  // The regular expression, then the text converted to the parameter.
  const ILValue receiver = regex->generateILValue();
  // The call below writes its first argument as i8*, so a receiver lowered to any other IR type,
  // such as a double, cannot be passed.
  if (receiver.type != "i8*") rmd::raiseMatchError(node, "Invalid regex instance");
  const ILValue value = text->generateILValue();
  const std::string &parameter = overload.parameterTypes[0];
  const std::string parameterIr = irTypeOf(parameter);
  // The text's own type is not checked in this function; the conversion gets its static type. The
  // converted value has to be of type parameterIr, because the call spells that type in front of
  // it.
  const ILValue argument = coerceArgument(generation, value, parameterIr, token, parameter, method, 0,
                                          inferExpressionType(text));
  // The call.
  const std::string tail = classSymbolPrefix(scope, type) + simpleTypeName(type) + "_" + method;
  // With an empty class prefix and the simple name Regex, the tail is Regex_matches: a native
  // method is called by exactly that name, a compiled one as __zolv_m_Regex_matches.
  const std::string symbol = overload.isNative ? tail : "__zolv_m_" + tail;
  const std::string result = irTypeOf(overload.returnType);
  const std::string matched = generation.newTemporary();
  generation.emit(matched + " = call " + result + " @" + symbol + "(i8* " + receiver.value + ", " + parameterIr + " " +
                  argument.value + ")");
  return makeILValue(result, matched);
}

} // namespace zolv::compiler
