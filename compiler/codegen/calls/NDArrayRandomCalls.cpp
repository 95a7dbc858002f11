// NDArray.random(n) called on the class with one integer argument, for an
// array of Double: one runtime call that makes the array and fills it,
// instead of overload resolution on the generic class.
#include "compiler/codegen/calls/CallLowering.h"

#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

bool lowerStaticNDArrayRandom(CallSite &site, const std::string &methodName, const MemberCallReceiver &receiver,
                              ILValue &result) {
  CallableExpressionNode &node = site.node;
  const auto &scope = node.context;
  const TokenPtr &token = node.token;
  if (!receiver.isStatic || methodName != "random" || node.children.size() != 1 || !scope) return false;
  if (ClassLoader::resolveTypeName(receiver.type, scope, token) != "zolv.math.NDArray") return false;
  std::vector<std::string> elementTypes;
  ClassLoader::genericInstanceArguments(receiver.type, elementTypes);
  if (elementTypes.empty()) {
    std::vector<std::string> parameterNames;
    ClassLoader::genericSignatureOf(receiver.type, scope, token, parameterNames, elementTypes);
  }
  const std::string elementType = elementTypes.empty() ? std::string("Double") : simpleTypeName(elementTypes.front());
  if (elementType != "Double") return false;
  // The argument, a named one by its value.
  if (site.arguments.size() != 1 || !site.arguments.front().value) return false;
  const std::shared_ptr<ExpressionNode> argument = site.arguments.front().value;
  const std::string argumentType = inferExpressionType(argument);
  if (!argumentType.empty() && simpleTypeName(argumentType) != "Int") return false;

  std::string className = receiver.type;
  if (className.find("__T_") == std::string::npos) {
    try {
      const std::string instance = ClassLoader::instantiateTypeName("zolv.math.NDArray<Double>", scope, token);
      if (!instance.empty()) className = instance;
    } catch (...) {
      // The literal instance name still names the class at run time.
      className = "zolv.math.NDArray<Double>";
    }
  }
  if (className.find("__T_") != std::string::npos && className.find('.') == std::string::npos)
    className = "zolv.math." + className;
  ILGenContext &context = site.context;
  const ILValue count = coerceArgument(context, argument->generateILValue(), "i64", token, "Int", methodName, 0, "");
  const ILValue name = makeStringConstantValue(className);
  const std::string t = context.newTemporary();
  context.emit(t + " = call i8* @zolv_math_NDArray_random1DFastNative(i8* " + name.value + ", i64 " + count.value + ")");
  result = makeILValue("i8*", t);
  return true;
}

} // namespace zolv::compiler
