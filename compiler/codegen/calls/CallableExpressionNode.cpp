// CallableExpressionNode and its lowering: one chain of call families tried
// in a fixed order, the first that claims the call lowering it. The forms
// whose lowering comes with later stages report that at the call's token.
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/expressions/ConstantFolding.h"
#include "compiler/codegen/expressions/MathConstantCalls.h"
#include "compiler/codegen/expressions/SumFastPaths.h"
#include "compiler/base/CompilerException.h"

#include "compiler/codegen/calls/CallLowering.h"
#include "compiler/codegen/calls/CollectionLiterals.h"
#include "compiler/codegen/expressions/ArgumentPacking.h"
#include "compiler/codegen/expressions/PrimitiveConstructorCalls.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"

#include <string_view>

namespace zolv::compiler {

namespace call_dispatch_detail {

// The built-ins lowered by later stages, as written.
constexpr std::string_view laterBuiltins[] = {"sum", "Application.sum", "zolv.Application.sum"};

bool isLaterBuiltin(std::string_view text) {
  for (std::string_view name : laterBuiltins) {
    if (text == name) return true;
  }
  return false;
}

bool isAssertion(const CallSite &site) {
  static constexpr std::string_view assertions[] = {"assertTrue", "assertFalse", "assertThrows", "assertFails",
                                                    "assertEquals"};
  for (std::string_view name : assertions) {
    if (site.calleeName == "Assert." + std::string(name)) return true;
    if (site.calleeSegments.size() == 2 && site.calleeSegments[0] == "Assert" && site.calleeSegments[1] == name) {
      return true;
    }
  }
  return false;
}

bool hasNoDot(const std::string &name) { return name.find('.') == std::string::npos; }

bool isPrimitiveClassName(const std::string &simple) {
  static constexpr std::string_view names[] = {"Boolean", "Byte", "SByte", "Short", "UShort", "Int", "UInt",
                                               "Long", "ULong", "Float", "Double", "Char", "CodeUnit"};
  for (std::string_view name : names)
    if (simple == name) return true;
  return false;
}

ConstructorOverload primitiveConstructorOverloadFor(const std::vector<CallArgument> &arguments) {
  ConstructorOverload overload;
  if (arguments.size() != 1) return overload;
  const std::string type = callArgumentTypeName(arguments.front().value);
  overload.parameterNames.push_back(arguments.front().name.empty() ? "value" : arguments.front().name);
  overload.parameterTypes.push_back(type.empty() || type == "null" ? "Object" : type);
  return overload;
}

} // namespace call_dispatch_detail

namespace cdd = call_dispatch_detail;

CallableExpressionNode::CallableExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : ExpressionNode(std::move(context), std::move(token)) {}

CallableExpressionNode::~CallableExpressionNode() = default;

std::shared_ptr<AbstractNode> CallableExpressionNode::foldConstants() { return foldCallExpression(*this); }

// The statement form: xs.sort() on a local kept as a primitive buffer sorts
// the buffer in place; anything else is evaluated and its value dropped.
void CallableExpressionNode::generateILCode(std::ostream &) {
  if (token && token->isCall && children.empty()) {
    const std::string &text = token->text;
    const std::size_t dot = text.rfind('.');
    if (dot != std::string::npos && text.compare(dot + 1, std::string::npos, "sort") == 0 &&
        tryEmitInlinePrimitiveSort(text.substr(0, dot), token)) {
      return;
    }
  }
  (void)generateILValue();
}

ILValue CallableExpressionNode::generateILValueImpl() {
  const std::string &text = token->text;
  // 1.-3., 6.-19. The compiler-internal forms.
  // The operands packed into a new Object array (the arguments of an
  // invocable operator's dispatch).
  if (text == "__zolv_packed_object_array__") return emitPackedObjectArray(context, token, children, "invoke");
  if (text == "__zolv_lambda_expr__") return lowerLambdaExpression(*this);
  ILValue collection;
  if (lowerCollectionMarkerCall(*this, collection)) return collection;
  if (isCastCall(*this)) return lowerCastCall(*this, currentILGenContext());
  // Maths calls on constants: a constant, or the compile-time form of
  // the ValueException the call would raise.
  const ConstantMathCall math = evaluateConstantMathCall(*this);
  if (math.outcome == ConstantMathCall::Outcome::Value) return math.value;
  if (math.outcome == ConstantMathCall::Outcome::DomainError) {
    throw CompilerException(token, math.message, CompilerException::TypeErrorKind, math.errorType);
  }
  if (std::optional<ILValue> inlined = emitInlineMathCall(*this)) return *inlined;
  // The common preamble.
  CallSite site(*this, currentILGenContext(), normalizeNamedArguments(children));
  // The receiver methods: array-list and NDArray sort, the map methods.
  ILValue value;
  if (lowerReceiverMethodFamily(site, value)) return value;
  // Print and input.
  if (text == "print" || text == "Application.print") return lowerPrintCall(site);
  if (text == "input" || text == "Application.input") return lowerInputCall(site);
  // The other built-ins.
  if (isInlineBuiltinCall(text)) return lowerInlineBuiltinCall(*this, site.context);
  // The sum family: its fast paths, by the argument's static type; any other
  // call of the name goes on to the later families.
  if (cdd::isLaterBuiltin(text)) {
    if (std::optional<ILValue> sum = emitSumFastPath(*this, true, "sum", "zolv.Application")) return *sum;
  }
  // Callee-name resolution.
  if (resolveCalleeName(site, value)) return value;
  // Assertions, type(), constructor delegation.
  if (cdd::isAssertion(site)) return lowerAssertionCall(site);
  if (text == "type" || text == "Application.type") return lowerTypeCall(*this, site.context);
  if (context && cdd::hasNoDot(site.calleeName) && !site.isTypeForm) qualifyApplicationMember(site, false);
  if (site.calleeName == "super" || site.calleeName == "this") return lowerConstructorDelegation(site);
  // A variable holding a function value.
  if (lowerFunctionValueCall(site, value)) return value;
  // Construction: the conversions that name a primitive type, then
  // every other class (String() and String(x) among them).
  if (site.isTypeForm && context && cdd::isPrimitiveClassName(simpleTypeName(site.calleeTypeName))) {
    // The class's own overload when its declarations are loaded; else the
    // one the argument's type names (every primitive class takes each
    // primitive type and String).
    ConstructorOverload overload;
    if (!selectConstructorOverloadForArguments(context, site.calleeTypeName, site.arguments, overload)) {
      overload = cdd::primitiveConstructorOverloadFor(site.arguments);
    }
    if (std::optional<ILValue> converted =
            emitPrimitiveConstructorCall(site.context, token, site.calleeTypeName, overload, site.arguments)) {
      return *converted;
    }
  }
  const ConstructionRoute route = lowerObjectConstruction(site, value);
  if (route == ConstructionRoute::Constructed) return value;
  // A method of this called by its bare name.
  if (route == ConstructionRoute::ImplicitThis && lowerImplicitThisCall(site, value)) return value;
  // Functions.
  if (cdd::hasNoDot(site.calleeName)) return lowerUnqualifiedFunctionCall(site);
  // Member calls.
  if (lowerMemberCall(site, value)) return value;
  // A member call that nothing could lower (no Context to resolve it in).
  throw CompilerException(token, "Unknown method " + site.calleeName, CompilerException::TypeErrorKind);
}

} // namespace zolv::compiler
