// String() is the empty text; String(x) the text of x, by the runtime's
// conversion for its IR and static type, or by its class's own toString.
#include "compiler/codegen/calls/CallLowering.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/StringConversion.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace string_construction_detail {

ILValue emitConversionCall(ILGenContext &context, const char *function, const std::string &operand) {
  const std::string text = context.newTemporary();
  context.emit(text + " = call i8* @" + function + "(" + operand + ")");
  return makeILValue("i8*", text);
}

} // namespace string_construction_detail

namespace scn = string_construction_detail;

bool lowerStringConstruction(CallSite &site, ILValue &result) {
  ILGenContext &context = site.context;
  CallableExpressionNode &node = site.node;
  if (node.children.empty()) {
    result = makeStringConstantValue("");
    return true;
  }
  // The argument, the call site, its static type.
  auto argument = std::dynamic_pointer_cast<ExpressionNode>(node.children.front());
  if (!argument) throw CompilerException(node.token, "Invalid constructor argument", CompilerException::TypeErrorKind);
  const ILValue value = argument->generateILValue();
  emitUpdateCurrentCallSite(context, node.token);
  const std::string type = inferExpressionType(argument);
  // Objects.
  if (value.type == "i8*") {
    const std::string operand = "i8* " + value.value;
    if (isArrayOfElementType(node.context, node.token, type, "CodeUnit")) {
      result = scn::emitConversionCall(context, "Zolv_stringFromCodeUnitArray", operand);
    } else if (isArrayOfElementType(node.context, node.token, type, "Char")) {
      result = scn::emitConversionCall(context, "Zolv_stringFromCharArray", operand);
    } else if (type == "String") {
      result = scn::emitConversionCall(context, "Zolv_objectToString", operand);
    } else if (type == "CodeUnit") {
      result = value;
    } else if (ILValue text; emitClassToStringCall(context, node.context, node.token, value, type, text)) {
      // The class's own text is copied: the new String is not the object's.
      result = scn::emitConversionCall(context, "Zolv_stringDuplicate", "i8* " + text.value);
    } else {
      result = scn::emitConversionCall(context, "Zolv_objectToString", operand);
    }
    return true;
  }
  // Primitives.
  if (value.type == "i64" || value.type == "double" || value.type == "i1") {
    result = emitValueToString(context, node.context, node.token, value, type);
    return true;
  }
  // A value-less argument: an ordinary construction.
  return false;
}

} // namespace zolv::compiler
