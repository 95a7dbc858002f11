// The methods of the test class Assert, lowered inline: assertTrue and
// assertFalse, assertThrows and assertFails, assertEquals. Each becomes a
// comparison and a branch to an assertion failure; none is called at run
// time. Arguments are the call node's children as written.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/calls/CallLowering.h"
#include "compiler/codegen/expressions/ApproximateEquality.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/expressions/MathConstantCalls.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <functional>

namespace zolv::compiler {

namespace assertlowering {

// A CallableExpressionNode whose token has this text is treated by lowerRaises as a lambda, and
// its body is what gets asserted.
constexpr std::string_view kLambdaMarker = "__zolv_lambda_expr__";

// Stops the lowering with a compile-time type error at the token. As it does not return, callers
// use it as a plain guard and go on with the checked value.
[[noreturn]] void fail(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// The callee may arrive as one dotted name or as exactly two segments; either form is enough. The
// comparison is exact and case-sensitive.
bool isMethod(const CallSite &site, std::string_view method) {
  if (site.calleeName == "Assert." + std::string(method)) return true;
  return site.calleeSegments.size() == 2 && site.calleeSegments[0] == "Assert" && site.calleeSegments[1] == method;
}

// Null when the child is not an expression. The index is not checked, so callers test the number
// of children first.
std::shared_ptr<ExpressionNode> argumentAt(const CallSite &site, std::size_t index) {
  return std::dynamic_pointer_cast<ExpressionNode>(site.node.children[index]);
}

// The tail of assertTrue, assertFalse and assertEquals: a failure block
// before the ok block, both joining at the end.
ILValue emitPassOrFail(ILGenContext &context, const TokenPtr &token, const std::string &condition,
                       std::string_view assertion, const std::function<std::string()> &emitMessage) {
  // The three labels are made up front because the branch names blocks that are emitted later.
  const std::string fail = context.newLabel("assert_fail");
  const std::string ok = context.newLabel("assert_ok");
  const std::string end = context.newLabel("assert_end");
  context.emit("br i1 " + condition + ", label %" + ok + ", label %" + fail);
  context.emitLabel(fail);
  // The message comes as a callback and is handed over after the fail label, so the instructions
  // that build it land in the failing block and cost nothing when the assertion holds.
  emitAssertionFailure(token, assertion, emitMessage);
  context.emit("br label %" + end);
  context.emitLabel(ok);
  context.emit("br label %" + end);
  context.emitLabel(end);
  return makeILValue("void", "");
}

// Wraps a fixed text in the callback that the other overload takes; the string constant is
// requested when the callback runs.
ILValue emitPassOrFail(ILGenContext &context, const TokenPtr &token, const std::string &condition,
                       std::string_view assertion, std::string_view message) {
  return emitPassOrFail(context, token, condition, assertion, [&] { return context.stringConstant(message).value; });
}

// Takes one argument whose IR type is exactly i1. There is no conversion to a truth value: an
// integer or an object is a compile error.
ILValue lowerTrueOrFalse(CallSite &site, bool expectTrue) {
  const TokenPtr &token = site.node.token;
  if (site.node.children.size() != 1) fail(token, "Assert.assertTrue/False expects one argument");
  const auto argument = argumentAt(site, 0);
  if (!argument) fail(token, "Assert.assertTrue/False expects an expression");
  const ILValue value = argument->generateILValue();
  if (value.type != "i1") fail(token, "Assert.assertTrue/False expects a boolean expression");
  std::string condition = value.value;
  if (!expectTrue) {
    // The shared tail passes on a true condition, so assertFalse negates first: false xor true is
    // true and branches to the ok block.
    condition = site.context.newTemporary();
    site.context.emit(condition + " = xor i1 " + value.value + ", true");
  }
  return emitPassOrFail(site.context, token, condition, expectTrue ? "assertTrue" : "assertFalse",
                        expectTrue ? "assertTrue failed" : "assertFalse failed");
}

// x = call i1 @Zolv_errorTypeMatches(typeName, the constant of expected)
std::string emitTypeMatch(ILGenContext &context, const std::string &typeName, const std::string &expected) {
  // The name to test is a run-time value while the expected name is fixed at compile time, so the
  // latter goes in as a string constant.
  const ILValue constant = makeStringConstantValue(expected);
  const std::string match = context.newTemporary();
  context.emit(match + " = call i1 @Zolv_errorTypeMatches(i8* " + typeName + ", i8* " + constant.value + ")");
  return match;
}

std::string emitOr(ILGenContext &context, const std::string &left, const std::string &right) {
  const std::string result = context.newTemporary();
  context.emit(result + " = or i1 " + left + ", " + right);
  return result;
}

// Lowers assertFails and assertThrows in three stages: choose the operand and the expected type,
// settle a proven maths error at compile time, else run the body under its own exception handler
// and examine the pending error in one inspect block. The expected type is kept in two forms,
// concrete and as written, and a match on either passes.
ILValue lowerRaises(CallSite &site, bool isFails) {
  ILGenContext &context = site.context;
  const TokenPtr &token = site.node.token;
  const std::string_view assertion = isFails ? "assertFails" : "assertThrows";
  // Used twice below: when the operand is no expression, and when the last child of a lambda is
  // none.
  const char *noBody = isFails ? "Assert.assertFails expects lambda: <expr>" : "Assert.assertThrows expects an expression";
  // Operand, expected type E and raw type R.
  std::shared_ptr<ExpressionNode> operand;
  std::string expected;
  if (isFails) {
    if (site.node.children.empty()) fail(token, "Assert.assertFails expects one argument");
    // The last child is the operand and earlier children are not looked at. Type arguments are not
    // read here either, so expected stays empty and any error will do.
    operand = argumentAt(site, site.node.children.size() - 1);
    if (!operand) fail(token, noBody);
  } else {
    if (site.node.children.size() != 1) fail(token, "Assert.assertThrows expects one argument");
    if (site.explicitTypeArguments.size() >= 2)
      fail(token, "Assert.assertThrows expects at most one generic exception type");
    // The type argument is optional; without it expected stays empty, which later means any error.
    if (site.explicitTypeArguments.size() == 1) {
      expected = site.explicitTypeArguments.front();
      if (expected.empty()) fail(token, "Assert.assertThrows expects a non-empty generic exception type");
    }
    operand = argumentAt(site, 0);
    if (!operand) fail(token, noBody);
  }
  // Copied before the name is made concrete, since the failure message and the extra type matches
  // need the name as written.
  const std::string raw = expected;
  // The expected type made concrete.
  if (!expected.empty() && site.node.context) {
    const std::string concrete = ClassLoader::instantiateTypeName(expected, site.node.context, token);
    // A misspelt type is reported here as a compile error instead of becoming an assertion that
    // fails at run time for an unclear reason. Without a context the check is skipped and the
    // written name is used as it stands.
    if (!typeNameResolves(site.node.context, token, expected, concrete)) fail(token, "Unknown type " + expected);
    expected = concrete;
  }
  // A lambda's body is its last child.
  std::shared_ptr<ExpressionNode> body = operand;
  // A lambda is not called: its body is generated in place. An operand that is no lambda, or a
  // lambda without children, stands as the body itself.
  if (const auto *lambda = dynamic_cast<const CallableExpressionNode *>(operand.get());
      lambda && lambda->token && lambda->token->text == kLambdaMarker && !lambda->children.empty())
    body = std::dynamic_pointer_cast<ExpressionNode>(lambda->children.back());
  if (!body) fail(token, noBody);

  // A maths call proven to leave its domain is settled now: no code for
  // the body, and a failure only when its error is not the one asserted.
  if (std::string raised; predictMathDomainError(body, raised)) {
    // The flags say which assertion is asking: for assertFails any predicted error fits, for
    // assertThrows the concrete and the written name are both compared. When it fits, the whole
    // assertion produces no instructions.
    if (!matchesExpectedErrorType(site.node.context, token, raised, isFails, !isFails, expected, raw))
      emitAssertionFailure(token, assertion,
                           isFails ? "assertFails failed" : "assertThrows failed: unexpected exception type");
    return makeILValue("void", "");
  }

  // At run time: the body's error arrives at the inspect block, still pending.
  context.emit("call void @Zolv_clearLastErrorState()");
  // The state was cleared just above because the inspect block cannot tell an error left by
  // earlier code from one raised by the body.
  const std::string inspect = context.newLabel("assert_raises_inspect");
  // From here until the pop, errors raised by the generated body go to the inspect block instead
  // of the enclosing handler.
  context.pushExceptionHandler(inspect);
  try {
    (void)body->generateILValue();
  } catch (...) {
    // Generating the body can throw a compile error. The handler must come off on that path too,
    // or the context would keep a handler that belongs to an abandoned assertion.
    context.popExceptionHandler();
    throw;
  }
  // Popped before the inspect block is filled, so that the assertion failures emitted there reach
  // the enclosing handler and do not loop back into this block.
  context.popExceptionHandler();
  // A body that ends normally comes here as well. Both paths meet, and the pending error's type
  // name tells them apart.
  context.emit("br label %" + inspect);
  context.emitLabel(inspect);
  const std::string typeName = context.newTemporary();
  context.emit(typeName + " = call i8* @Zolv_lastErrorTypeName()");
  // The type name "None" stands for no pending error.
  const ILValue noneText = makeStringConstantValue("None");
  const std::string none = context.newTemporary();
  context.emit(none + " = call i1 @Zolv_strEquals(i8* " + typeName + ", i8* " + noneText.value + ")");
  std::string kind;
  // Without a type to compare, the kind is right as soon as there is an error.
  if (isFails || expected.empty()) {
    kind = context.newTemporary();
    context.emit(kind + " = xor i1 " + none + ", true");
  } else {
    // Up to three names are tried and joined by or. If IOError was written and resolved to
    // app.IOError, the tests are for app.IOError, IOError and zolv.IOError. The last one is added
    // when the written name has no dot.
    kind = emitTypeMatch(context, typeName, expected);
    if (!raw.empty() && raw != expected) kind = emitOr(context, kind, emitTypeMatch(context, typeName, raw));
    if (!raw.empty() && raw.find('.') == std::string::npos)
      kind = emitOr(context, kind, emitTypeMatch(context, typeName, "zolv." + raw));
  }
  // Demanded in addition to the type match, so a match alone cannot pass when no error is pending.
  // For assertFails it repeats the value of kind.
  const std::string raised = context.newTemporary();
  context.emit(raised + " = xor i1 " + none + ", true");
  const std::string pass = context.newTemporary();
  context.emit(pass + " = and i1 " + kind + ", " + raised);
  const std::string failed = context.newLabel("assert_raises_fail");
  const std::string noError = context.newLabel("assert_raises_no_error");
  const std::string wrongKind = context.newLabel("assert_raises_kind_error");
  const std::string ok = context.newLabel("assert_raises_ok");
  const std::string end = context.newLabel("assert_raises_end");
  context.emit("br i1 " + pass + ", label %" + ok + ", label %" + failed);
  context.emitLabel(failed);
  // Separates the two reasons for failing, no error at all and an error of another type, so that
  // each gets its own message.
  context.emit("br i1 " + none + ", label %" + noError + ", label %" + wrongKind);
  context.emitLabel(noError);
  // Names the type as the programmer wrote it, not its concrete form: "assertThrows failed:
  // expected IOError".
  emitAssertionFailure(token, assertion,
                       isFails ? std::string("assertFails failed: expected error")
                               : "assertThrows failed: expected " + (raw.empty() ? std::string("error") : raw));
  context.emitLabel(wrongKind);
  // The body's error gives way to the assertion's own.
  context.emit("call void @Zolv_clearLastErrorState()");
  emitAssertionFailure(token, assertion,
                       isFails ? "assertFails failed" : "assertThrows failed: unexpected exception type");
  context.emitLabel(ok);
  // The expected error has done its work; left pending, it would be seen by the code after the
  // assertion.
  context.emit("call void @Zolv_clearLastErrorState()");
  context.emit("br label %" + end);
  context.emitLabel(end);
  return makeILValue("void", "");
}

// One operand of assertEquals as it was written, before any conversion.
struct ComparedValue {
  // The generated value with its IR type, such as i1, double or i8*.
  ILValue value;
  // The inferred type name in the language. Boxing needs it next to the IR type, because Float and
  // other types can share the IR type double.
  std::string type;
};

// The text of a value as print shows it: an object's own, a primitive's
// through its box.
std::string emitDisplayText(ILGenContext &context, const TokenPtr &token, const ComparedValue &operand) {
  // An i8* is already an object and goes to the runtime unchanged.
  const ILValue object =
      operand.value.type == "i8*" ? operand.value : boxCollectionLiteralValue(context, operand.value, operand.type, token);
  const std::string text = context.newTemporary();
  context.emit(text + " = call i8* @Zolv_objectToString(i8* " + object.value + ")");
  return text;
}

std::string emitConcat(ILGenContext &context, const std::string &left, const std::string &right) {
  const std::string joined = context.newTemporary();
  context.emit(joined + " = call i8* @Zolv_stringConcat(i8* " + left + ", i8* " + right + ")");
  return joined;
}

// "assertEquals failed: expected E but was A", made where the assertion fails.
std::function<std::string()> equalsFailureMessage(ILGenContext &context, const TokenPtr &token,
                                                  const ComparedValue &expected, const ComparedValue &actual) {
  // The operands are captured by copy because lowerEquals overwrites its own with converted values
  // before the failure is emitted. The context is captured by reference and must outlive the
  // callback. Each call emits new code at the current position, so it can be used both for a class
  // mismatch and for unequal values.
  return [&context, token, expected, actual] {
    const std::string expectedText = emitDisplayText(context, token, expected);
    const std::string actualText = emitDisplayText(context, token, actual);
    std::string text = emitConcat(context, context.stringConstant("assertEquals failed: expected ").value, expectedText);
    text = emitConcat(context, text, context.stringConstant(" but was ").value);
    return emitConcat(context, text, actualText);
  };
}

// Two objects: of one run-time class, then equal as Type values by name, as
// texts by content, as other objects by deep equality. Collections (lists,
// arrays, maps, sets and tuples) of different classes compare by their
// elements, as "==" compares them.
std::string emitObjectEquality(ILGenContext &context, const TokenPtr &token, const ILValue &a, const ILValue &b,
                               const std::function<std::string()> &emitMessage) {
  // Classes are compared by their run-time names, so two operands with different static types
  // still count as alike when the objects are of one class.
  const std::string typeA = context.newTemporary();
  const std::string typeB = context.newTemporary();
  context.emit(typeA + " = call i8* @Zolv_objectTypeName(i8* " + a.value + ")");
  context.emit(typeB + " = call i8* @Zolv_objectTypeName(i8* " + b.value + ")");
  const std::string sameClass = context.newTemporary();
  context.emit(sameClass + " = call i1 @Zolv_strEquals(i8* " + typeA + ", i8* " + typeB + ")");
  const std::string typeOk = context.newLabel("type_ok");
  const std::string typeFail = context.newLabel("type_fail");
  context.emit("br i1 " + sameClass + ", label %" + typeOk + ", label %" + typeFail);
  context.emitLabel(typeFail);
  const std::string collectionA = context.newTemporary();
  const std::string collectionB = context.newTemporary();
  context.emit(collectionA + " = call i1 @Zolv_isCollectionValue(i8* " + a.value + ")");
  context.emit(collectionB + " = call i1 @Zolv_isCollectionValue(i8* " + b.value + ")");
  const std::string collections = context.newTemporary();
  // Both sides must be collections. A list and an array go on to compare elements, while a list
  // and a String end in the class failure.
  context.emit(collections + " = and i1 " + collectionA + ", " + collectionB);
  const std::string collectionCompare = context.newLabel("collection_cmp");
  const std::string classFail = context.newLabel("class_fail");
  context.emit("br i1 " + collections + ", label %" + collectionCompare + ", label %" + classFail);
  context.emitLabel(classFail);
  emitAssertionFailure(token, "assertEquals", emitMessage);
  context.emit("br label %" + typeOk);
  context.emitLabel(collectionCompare);
  const std::string collectionsEqual = context.newTemporary();
  context.emit(collectionsEqual + " = call i1 @Zolv_deepEquals(i8* " + a.value + ", i8* " + b.value + ")");
  // Made here because the first of the four arms already jumps to it; the block itself is emitted
  // after the last arm.
  const std::string join = context.newLabel("cmp_join");
  context.emit("br label %" + join);
  context.emitLabel(typeOk);
  // When the classes are the same, the name of the first operand's class describes both, so one
  // test chooses the comparison.
  const std::string isType = context.newTemporary();
  const ILValue typeClass = makeStringConstantValue("Type");
  context.emit(isType + " = call i1 @Zolv_strEquals(i8* " + typeA + ", i8* " + typeClass.value + ")");
  const std::string typeCompare = context.newLabel("type_cmp");
  const std::string valueCompare = context.newLabel("str_cmp");
  const std::string textCompare = context.newLabel("text_cmp");
  const std::string deepCompare = context.newLabel("deep_cmp");
  context.emit("br i1 " + isType + ", label %" + typeCompare + ", label %" + valueCompare);
  // Two values of the class Type compare by their full name, else their name.
  context.emitLabel(typeCompare);
  const ILValue fullNameField = makeStringConstantValue("_fullName");
  const ILValue nameField = makeStringConstantValue("_name");
  const std::string fullA = context.newTemporary();
  const std::string fullB = context.newTemporary();
  context.emit(fullA + " = call i8* @Zolv_getField_ptr(i8* " + a.value + ", i8* " + fullNameField.value + ")");
  context.emit(fullB + " = call i8* @Zolv_getField_ptr(i8* " + b.value + ", i8* " + fullNameField.value + ")");
  const std::string pickA = context.newTemporary();
  const std::string pickB = context.newTemporary();
  const std::string hasFullA = context.newTemporary();
  const std::string hasFullB = context.newTemporary();
  // A missing full name shows as null and sends that side to _name.
  context.emit(hasFullA + " = icmp ne i8* " + fullA + ", null");
  context.emit(hasFullB + " = icmp ne i8* " + fullB + ", null");
  const std::string nameA = context.newTemporary();
  const std::string nameB = context.newTemporary();
  // Read whether or not a full name exists, because select chooses between two finished values and
  // spares a further branch.
  context.emit(nameA + " = call i8* @Zolv_getField_ptr(i8* " + a.value + ", i8* " + nameField.value + ")");
  context.emit(nameB + " = call i8* @Zolv_getField_ptr(i8* " + b.value + ", i8* " + nameField.value + ")");
  // Each side picks for itself: if a has a full name and b has none, a's _fullName is compared
  // with b's _name.
  context.emit(pickA + " = select i1 " + hasFullA + ", i8* " + fullA + ", i8* " + nameA);
  context.emit(pickB + " = select i1 " + hasFullB + ", i8* " + fullB + ", i8* " + nameB);
  const std::string typesEqual = context.newTemporary();
  context.emit(typesEqual + " = call i1 @Zolv_strEquals(i8* " + pickA + ", i8* " + pickB + ")");
  context.emit("br label %" + join);
  // Texts compare by content; any other object by deep equality, never as
  // the bytes of its record.
  context.emitLabel(valueCompare);
  const std::string isText = context.newTemporary();
  const ILValue stringClass = makeStringConstantValue("String");
  // The class was read as a name above, so telling texts from other objects is again a comparison
  // of strings.
  context.emit(isText + " = call i1 @Zolv_strEquals(i8* " + typeA + ", i8* " + stringClass.value + ")");
  context.emit("br i1 " + isText + ", label %" + textCompare + ", label %" + deepCompare);
  context.emitLabel(textCompare);
  const std::string textsEqual = context.newTemporary();
  context.emit(textsEqual + " = call i1 @Zolv_strEquals(i8* " + a.value + ", i8* " + b.value + ")");
  context.emit("br label %" + join);
  context.emitLabel(deepCompare);
  const std::string objectsEqual = context.newTemporary();
  context.emit(objectsEqual + " = call i1 @Zolv_deepEquals(i8* " + a.value + ", i8* " + b.value + ")");
  context.emit("br label %" + join);
  context.emitLabel(join);
  const std::string result = context.newTemporary();
  // The phi needs one entry for each block that jumps to the join, named by the block in which
  // that jump stands. A new way of comparing must add its entry, and no arm may open another block
  // between its label and its jump, or its entry would name the wrong predecessor.
  context.emit(result + " = phi i1 [" + collectionsEqual + ", %" + collectionCompare + "], [" + typesEqual + ", %" +
               typeCompare + "], [" + textsEqual + ", %" + textCompare + "], [" + objectsEqual + ", %" + deepCompare +
               "]");
  return result;
}

// Chooses the comparison from the number of arguments and the IR types, in this order: explicit
// tolerance, double, integer or boolean, object. The order matters, because a pair of i64 and
// double has to be taken by the double case before the integer case can see it.
ILValue lowerEquals(CallSite &site) {
  ILGenContext &context = site.context;
  const TokenPtr &token = site.node.token;
  const std::size_t count = site.node.children.size();
  // Checked before the loop, which relies on at most three children to stay inside the array of
  // operands.
  if (count != 2 && count != 3)
    fail(token, "Assert.assertEquals expects two arguments, or three for floating-point tolerance");
  std::shared_ptr<ExpressionNode> operands[3];
  for (std::size_t i = 0; i < count; ++i) {
    operands[i] = argumentAt(site, i);
    if (!operands[i]) fail(token, "Assert.assertEquals expects expressions");
  }
  // The language types are kept beside the values, since the conversions to double and the choice
  // of tolerance depend on them.
  const std::string typeA = inferExpressionType(operands[0]);
  const std::string typeB = inferExpressionType(operands[1]);
  // The operands are generated once, in the order written, and all later steps reuse these values;
  // generating one again for the message would repeat its side effects.
  ILValue a = operands[0]->generateILValue();
  ILValue b = operands[1]->generateILValue();
  // The failure shows both values as they were written.
  const auto message = equalsFailureMessage(context, token, ComparedValue{a, typeA}, ComparedValue{b, typeB});
  std::string condition;
  if (count == 3) {
    // An explicit tolerance is absolute.
    ILValue tolerance = operands[2]->generateILValue();
    // All three values must be primitive, so an object is refused even if it holds a number.
    if (!isPrimitiveIRType(a.type) || !isPrimitiveIRType(b.type) || !isPrimitiveIRType(tolerance.type))
      fail(token, "Assert.assertEquals with tolerance expects numeric expressions");
    a = emitConversionToDouble(a, typeA);
    b = emitConversionToDouble(b, typeB);
    tolerance = emitConversionToDouble(tolerance, inferExpressionType(operands[2]));
    // The last argument is false for a tolerance the caller gave and true for the built-in one
    // below.
    condition = emitApproximateEquals(context, a, b, tolerance, false).value;
  } else if (a.type == "double" || b.type == "double") {
    // One double is enough to come here; for an integer 1 against 1.0 the integer is converted and
    // two doubles are compared.
    a = emitConversionToDouble(a, typeA);
    b = emitConversionToDouble(b, typeB);
    // The wider tolerance applies when both sides are Float. A Float against any other type gets
    // 1e-12, under which a difference of 1e-8 near 1 can fail although two Floats would pass.
    const bool floats = simpleTypeName(typeA) == "Float" && simpleTypeName(typeB) == "Float";
    const ILValue tolerance = makeILValue("double", floats ? "1.000000e-06" : "1.000000e-12");
    condition = emitApproximateEquals(context, a, b, tolerance, true).value;
  } else if (a.type == "i64" || b.type == "i64" || a.type == "i1" || b.type == "i1") {
    // Both sides are brought to i64 so that one icmp serves integers, booleans and a mixture of
    // them.
    a = emitConversionToInt64(a);
    b = emitConversionToInt64(b);
    condition = context.newTemporary();
    context.emit(condition + " = icmp eq i64 " + a.value + ", " + b.value);
  } else if (a.type == "i8*" && b.type == "i8*") {
    // The message goes along because a class mismatch is reported inside the comparison; unequal
    // values of the same class are reported by the common tail below.
    condition = emitObjectEquality(context, token, a, b, message);
  } else {
    // Reached when neither side is double, i64 or i1 and at least one is no i8*.
    fail(token, "Assert.assertEquals does not support these types");
  }
  // The message still holds the values from before the conversions, so an integer compared as a
  // double is shown as an integer.
  return emitPassOrFail(context, token, condition, "assertEquals", message);
}

}  // namespace assertlowering

// Tests the names one after another. A call that matches none of the four is lowered as
// assertEquals without a check, so the caller must have recognised it as a method of Assert
// beforehand.
ILValue lowerAssertionCall(CallSite &site) {
  namespace al = assertlowering;
  if (al::isMethod(site, "assertTrue")) return al::lowerTrueOrFalse(site, true);
  if (al::isMethod(site, "assertFalse")) return al::lowerTrueOrFalse(site, false);
  if (al::isMethod(site, "assertThrows")) return al::lowerRaises(site, false);
  if (al::isMethod(site, "assertFails")) return al::lowerRaises(site, true);
  return al::lowerEquals(site);
}

// Decides at compile time whether the error type named by outcome satisfies the assertion. The
// cheap comparisons of names come first, and types are loaded when those settle nothing. An
// outcome of "None" means that no error is raised.
bool matchesExpectedErrorType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &outcome, bool assertFails, bool assertThrows,
                              const std::string &expected, const std::string &expectedAsWritten) {
  // Any error satisfies assertFails and an assertThrows without a type.
  if (assertFails || (assertThrows && expected.empty() && expectedAsWritten.empty())) return outcome != "None";
  // Nothing known.
  if (outcome.empty()) return false;
  // Exception, by the name after its last '.', takes every error.
  const auto afterLastDot = [](const std::string &text) {
    // zolv.IOError becomes IOError; a name without a dot is returned whole.
    const std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
  };
  // Either form is enough, so Exception and zolv.Exception both count.
  if (afterLastDot(expected) == "Exception" || afterLastDot(expectedAsWritten) == "Exception") {
    return outcome != "None";
  }
  // The same name, or a written simple name of the raised class.
  if (outcome == expected || outcome == expectedAsWritten) return true;
  // A written IOError accepts a raised app.IOError. A written name with a dot is not shortened, so
  // lib.IOError does not match app.IOError by this rule.
  if (!expectedAsWritten.empty() && expectedAsWritten.find('.') == std::string::npos &&
      outcome.find('.') != std::string::npos && afterLastDot(outcome) == expectedAsWritten) {
    return true;
  }
  // A subclass of the expected type.
  if (expected.empty() || !context) return false;
  // Resolving or loading a type may throw. For this question that means no match, so the exception
  // ends here and does not stop the compilation.
  try {
    std::string concreteExpected = ClassLoader::instantiateTypeName(expected, context, token);
    // An empty result leaves the name as it came in, here and for the outcome.
    if (concreteExpected.empty()) concreteExpected = expected;
    std::string concreteOutcome = ClassLoader::instantiateTypeName(outcome, context, token);
    if (concreteOutcome.empty()) concreteOutcome = outcome;
    // Both types are ensured before isAssignable is asked about them; keep this order.
    ClassLoader::ensureNominalType(concreteExpected, context, token);
    ClassLoader::ensureNominalType(concreteOutcome, context, token);
    if (context->isAssignable(concreteExpected, concreteOutcome)) return true;
    // The second attempt looks for the expected type under the zolv prefix, so IOError is also
    // tried as zolv.IOError. A name that already has the prefix is not given it twice.
    return !concreteExpected.starts_with("zolv.") && context->isAssignable("zolv." + concreteExpected, concreteOutcome);
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace zolv::compiler
