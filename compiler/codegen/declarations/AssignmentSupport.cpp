/*
 * Emits LLVM IR text for assignments and compound assignments, and answers the questions about
 * types and literals that go with them. Errors detectable while compiling are thrown as
 * CompilerException at a token, while failures that depend on values become branches in the IR
 * that raise at run time. Emission is sequential: instructions go into whichever block the
 * ILGenContext has open, so helpers that split control flow leave a fresh block open for their
 * caller. Integers are computed as i64 whatever their declared width, so the declared type name
 * must travel with the value to settle signedness, range and overflow. The compound operation
 * picks its path from the IR type first and the declared type second.
 */
#include "compiler/codegen/declarations/AssignmentSupport.h"

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <cctype>

namespace zolv::compiler {

namespace assignment_support_detail {

// Being [[noreturn]], this can end a branch of a value-returning function without a dummy return.
// The kind defaults to a type error; callers pass SyntaxErrorKind when the operator itself is not
// supported for the target.
[[noreturn]] void raiseAssignmentError(const TokenPtr &token, std::string message,
                                       std::int32_t kind = CompilerException::TypeErrorKind) {
  throw CompilerException(token, std::move(message), kind);
}

// Turns "Int" into "an Int" and "String" into "a String", so the message builders can join display
// names without choosing the article themselves.
std::string withArticle(const std::string &displayName) {
  return std::string(indefiniteArticle(displayName)) + " " + displayName;
}

// Returned as decimal text because it is pasted straight into an icmp. The default covers 64 bits
// and also the width 0 that integerStorageBits can give, which the division code treats as a Long.
std::string smallestValueOfWidth(int width) {
  switch (width) {
  case 8: return "-128";
  case 16: return "-32768";
  case 32: return "-2147483648";
  default: return "-9223372036854775808";
  }
}

// "br" on a zero divisor to a block that raises and keeps the current value.
struct GuardedDivision {
  // Block that raises; it is also a predecessor of the join block, so the phi there must list it.
  std::string zero;
  // Block where the divisor is known to be nonzero. It is left open for the caller to emit the
  // division into.
  std::string ok;
  // Join block. The guard only branches to it; the caller must emit its label and the phi.
  std::string end;
};

// Closes the current block on the zero test and fills the raising block. Afterwards the caller
// must compute in the open ok block, branch to end, emit that label and merge with a phi that
// takes the old value from the zero block. Leaving out any of these steps gives malformed IR.
GuardedDivision emitZeroDivisorGuard(ILGenContext &context, const TokenPtr &token, const std::string &isZero,
                                     const char *prefix) {
  // Braced initialisation evaluates left to right, so the three labels are requested in a fixed
  // order.
  GuardedDivision labels{context.newLabel(std::string(prefix) + "_zero"), context.newLabel(std::string(prefix) + "_ok"),
                         context.newLabel(std::string(prefix) + "_end")};
  context.emit("br i1 " + isZero + ", label %" + labels.zero + ", label %" + labels.ok);
  context.emitLabel(labels.zero);
  // The call site is recorded before the raise so that the error is reported at the assignment's
  // token.
  emitUpdateCurrentCallSite(context, token);
  const ILValue type = context.stringConstant("ZeroDivisionException");
  const ILValue message = context.stringConstant("division by zero");
  context.emit("call void @Zolv_raise(i8* " + type.value + ", i8* " + message.value + ")");
  // Zolv_raise returns in the emitted code, so the block still needs a terminator. Going to the
  // join block lets the phi supply the old value as the result.
  context.emit("br label %" + labels.end);
  context.emitLabel(labels.ok);
  return labels;
}

// The sign correction of a truncated quotient or remainder.
std::string emitSignCorrection(ILGenContext &context, const std::string &current, const std::string &right,
                               const std::string &remainder) {
  // LLVM's sdiv and srem truncate toward zero, whereas the language floors. The two differ only
  // when the division is inexact and the operands have opposite signs. For -7 and 3 the remainder
  // is -1 and the signs differ, so the returned i1 is true; for -6 and 3 the remainder is 0 and no
  // correction applies.
  const std::string inexact = context.newTemporary();
  context.emit(inexact + " = icmp ne i64 " + remainder + ", 0");
  const std::string leftNegative = context.newTemporary();
  context.emit(leftNegative + " = icmp slt i64 " + current + ", 0");
  const std::string rightNegative = context.newTemporary();
  context.emit(rightNegative + " = icmp slt i64 " + right + ", 0");
  const std::string signsDiffer = context.newTemporary();
  context.emit(signsDiffer + " = xor i1 " + leftNegative + ", " + rightNegative);
  const std::string correct = context.newTemporary();
  context.emit(correct + " = and i1 " + inexact + ", " + signsDiffer);
  return correct;
}

// Yields a floored quotient for "//=" and, for the other operator, a remainder with the sign of
// the divisor. Both operands must already be i64. Control flow is split by the zero guard and, for
// signed "//=", once more by the overflow check, and everything joins in one phi.
ILValue emitIntegerDivisionAssignment(ILGenContext &context, const TokenPtr &token, const std::string &op,
                                      const std::string &declaredType, const ILValue &current, const ILValue &right) {
  const bool isUnsigned = isUnsignedIntegerTypeName(declaredType);
  const std::string isZero = context.newTemporary();
  context.emit(isZero + " = icmp eq i64 " + right.value + ", 0");
  const GuardedDivision labels = emitZeroDivisorGuard(context, token, isZero, "member_idiv_eq");
  const std::string &l = current.value;
  const std::string &r = right.value;
  std::string result;
  // For unsigned operands truncation and flooring agree and no quotient can overflow, so neither
  // the sign correction nor the smallest-value check is needed.
  if (isUnsigned) {
    result = context.newTemporary();
    context.emit(result + (op == "//=" ? " = udiv i64 " : " = urem i64 ") + l + ", " + r);
  } else if (op == "//=") {
    // The smallest value of the declared width by -1 has no quotient in it:
    // the ValueException of "//" (and no trap of the 64-bit division).
    const int width = integerStorageBits(declaredType);
    // The comparison uses the smallest value of the declared width, not of i64. With 8 bits, -128
    // // -1 is 128, which a 64-bit division computes happily but the target cannot hold.
    const std::string isSmallest = context.newTemporary();
    context.emit(isSmallest + " = icmp eq i64 " + l + ", " + smallestValueOfWidth(width));
    const std::string isMinusOne = context.newTemporary();
    context.emit(isMinusOne + " = icmp eq i64 " + r + ", -1");
    const std::string overflows = context.newTemporary();
    context.emit(overflows + " = and i1 " + isSmallest + ", " + isMinusOne);
    const std::string overflow = context.newLabel("member_idiv_eq_overflow");
    const std::string compute = context.newLabel("member_idiv_eq_compute");
    // This branch has to come before the sdiv: dividing the smallest i64 by -1 is undefined
    // behaviour in LLVM, so testing the result afterwards would be too late.
    context.emit("br i1 " + overflows + ", label %" + overflow + ", label %" + compute);
    const std::string typeName = width == 0 ? std::string("Long") : simpleTypeName(declaredType);
    // The overflow block is not listed in the phi below, so its path must not reach the join
    // block.
    emitRaiseBlock(context, overflow, token, "ValueException",
                   typeName + " floor division overflow: MIN_VALUE // -1 is not representable");
    context.emitLabel(compute);
    const std::string quotient = context.newTemporary();
    context.emit(quotient + " = sdiv i64 " + l + ", " + r);
    const std::string remainder = context.newTemporary();
    context.emit(remainder + " = srem i64 " + l + ", " + r);
    const std::string correct = emitSignCorrection(context, l, r, remainder);
    // Both candidates are computed and a select picks one, which avoids another branch. For -7 //
    // 3 the quotient is -2, the correction is true and the result is -3.
    const std::string lower = context.newTemporary();
    context.emit(lower + " = sub i64 " + quotient + ", 1");
    result = context.newTemporary();
    context.emit(result + " = select i1 " + correct + ", i64 " + lower + ", i64 " + quotient);
  } else {
    // Any value modulo -1 is 0; -1 becomes 1 so that srem cannot trap.
    const std::string isMinusOne = context.newTemporary();
    context.emit(isMinusOne + " = icmp eq i64 " + r + ", -1");
    const std::string divisor = context.newTemporary();
    // Replacing the divisor gives the right answer as well as avoiding the trap: a remainder by 1
    // is 0, so the correction below is false and 0 is selected.
    context.emit(divisor + " = select i1 " + isMinusOne + ", i64 1, i64 " + r);
    const std::string remainder = context.newTemporary();
    context.emit(remainder + " = srem i64 " + l + ", " + divisor);
    const std::string correct = emitSignCorrection(context, l, r, remainder);
    const std::string adjusted = context.newTemporary();
    // Adding the divisor moves a truncated remainder to the divisor's sign. For -7 % 3, srem gives
    // -1 and the result is 2; for 7 % -3, srem gives 1 and the result is -2.
    context.emit(adjusted + " = add i64 " + remainder + ", " + r);
    result = context.newTemporary();
    context.emit(result + " = select i1 " + correct + ", i64 " + adjusted + ", i64 " + remainder);
  }
  // The block where the result was computed ends the ok side of the phi.
  const std::string computedIn = context.currentBlockLabel();
  context.emit("br label %" + labels.end);
  context.emitLabel(labels.end);
  const std::string joined = context.newTemporary();
  // A phi must name the blocks that really branch here. Signed "//=" finishes in its compute block
  // rather than in the guard's ok block, hence the label captured above. The old value is usable
  // on the zero edge because it was computed before the guard split the flow.
  context.emit(joined + " = phi i64 [" + l + ", %" + labels.zero + "], [" + result + ", %" + computedIn + "]");
  return makeILValue("i64", joined);
}

// Works in the declared width rather than in i64, so that bits shifted past the top are lost and
// the right sign bit is used, then widens back to i64. Because the result is already a value of
// that width, the caller returns it without a further width conversion.
ILValue emitBitwiseCompoundAssignment(ILGenContext &context, const TokenPtr &token, const std::string &op,
                                      const std::string &declaredType, const ILValue &current, const ILValue &right) {
  const int width = integerStorageBits(declaredType);
  if (width == 0) raiseAssignmentError(token, "Bitwise compound assignment requires an integer primitive");
  const bool isUnsigned = isUnsignedIntegerTypeName(declaredType);
  const bool narrow = width < 64;
  const std::string workType = "i" + std::to_string(width);
  if (op == "<<=" || op == ">>=") {
    // The count must lie in [0, width - 1], as for "<<" and ">>".
    const std::string inRange = context.newTemporary();
    // One unsigned comparison covers both ends of the range, since a negative count reads as a
    // huge unsigned number. The test is made on the full i64 count, before truncation could turn
    // 256 into 0 for an 8-bit target. It is needed because LLVM gives no defined result for a
    // shift by the width or more.
    context.emit(inRange + " = icmp ult i64 " + right.value + ", " + std::to_string(width));
    const std::string ok = context.newLabel("shift_ok");
    const std::string outOfRange = context.newLabel("shift_range");
    context.emit("br i1 " + inRange + ", label %" + ok + ", label %" + outOfRange);
    context.emitLabel(outOfRange);
    const ILValue errorType = context.stringConstant("ValueException");
    const ILValue prefix = context.stringConstant(simpleTypeName(declaredType) + " shift count must be in [0, " +
                                                  std::to_string(width - 1) + "] (got ");
    const ILValue suffix = context.stringConstant(")");
    const std::string countText = context.newTemporary();
    // The count is known only at run time, so the message is concatenated in the emitted code. For
    // an 8-bit type and a count of 8 it ends in "shift count must be in [0, 7] (got 8)".
    context.emit(countText + " = call i8* @Zolv_intToString(i64 " + right.value + ")");
    const std::string head = context.newTemporary();
    context.emit(head + " = call i8* @Zolv_stringConcat(i8* " + prefix.value + ", i8* " + countText + ")");
    const std::string message = context.newTemporary();
    context.emit(message + " = call i8* @Zolv_stringConcat(i8* " + head + ", i8* " + suffix.value + ")");
    emitUpdateCurrentCallSite(context, token);
    context.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message + ")");
    // Unlike the division guard, this path leaves for the error handler instead of joining, so the
    // ok block has a single predecessor and no phi is needed.
    context.emitBranchToErrorHandler();
    context.emitLabel(ok);
  }
  // Emits a trunc only for widths below 64. A shift count survives it unchanged because it has
  // already been checked against the width.
  const auto toWork = [&](const ILValue &value) {
    if (!narrow) return value.value;
    const std::string truncated = context.newTemporary();
    context.emit(truncated + " = trunc i64 " + value.value + " to " + workType);
    return truncated;
  };
  const std::string l = toWork(current);
  const std::string r = toWork(right);
  std::string instruction;
  // Only the right shift depends on signedness. The 8-bit pattern 0x80 shifted by 1 becomes 64
  // with lshr, for an unsigned 128, and -64 with ashr, for a signed -128.
  if (op == "&=") instruction = "and";
  else if (op == "|=") instruction = "or";
  else if (op == "^=") instruction = "xor";
  else if (op == "<<=") instruction = "shl";
  else if (op == ">>=") instruction = isUnsigned ? "lshr" : "ashr";
  else raiseAssignmentError(token, "Unsupported assignment operator", CompilerException::SyntaxErrorKind);
  const std::string result = context.newTemporary();
  context.emit(result + " = " + instruction + " " + (narrow ? workType : std::string("i64")) + " " + l + ", " + r);
  if (!narrow) return makeILValue("i64", result);
  const std::string widened = context.newTemporary();
  // The extension must match signedness to restore the i64 form of the value. In 8 bits, 64 << 1
  // leaves the pattern 0x80, which widens to 128 when unsigned and to -128 when signed.
  context.emit(widened + (isUnsigned ? " = zext " : " = sext ") + workType + " " + result + " to i64");
  return makeILValue("i64", widened);
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (text == name) return true;
  }
  return false;
}

} // namespace assignment_support_detail

namespace asd = assignment_support_detail;

// ---- Messages ---------------------------------------------------------------------------------------

std::string describeTypeRequirement(const std::string &subject, const std::string &type,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // The subject is put in unchanged, so the text reads like "x must be an Int". Callers may append
  // a detail, as the literal range check does.
  return subject + " must be " + asd::withArticle(ClassLoader::displayTypeName(type, context, token));
}

std::string describeTypeMismatch(const std::string &subject, const std::string &expected, const std::string &actual,
                                 const std::shared_ptr<Context> &context, const TokenPtr &token) {
  return subject + " must be " + asd::withArticle(ClassLoader::displayTypeName(expected, context, token)) + " (not " +
         asd::withArticle(ClassLoader::displayTypeName(actual, context, token)) + ")";
}

std::string displayTypeForMessage(const std::string &type, const std::shared_ptr<Context> &context,
                                  const TokenPtr &token) {
  // Names containing either marker are turned back into a displayable form; anything else is
  // returned as it stands. The "__GM_" test comes first, so it decides for a name that contains
  // both markers.
  if (type.size() >= 5 && type.find("__GM_") != std::string::npos) return ClassLoader::displayTypeName(type, context, token);
  if (type.size() >= 4 && type.find("__T_") != std::string::npos) return shownTypeName(type);
  return type;
}

std::string literalKindTypeName(const TokenPtr &token) {
  // Works from the token alone, without type inference. A missing token, "null" and other keywords
  // all give "Unknown" rather than an error, so the result can go straight into a message.
  if (!token) return "Unknown";
  switch (token->type) {
  case TokenTypes::INT_VALUE: return "Int";
  case TokenTypes::FLOAT_VALUE: return "Double";
  case TokenTypes::STRING: return "String";
  case TokenTypes::REGEX: return "RegEx";
  case TokenTypes::KEYWORD: return token->text == "true" || token->text == "false" ? "Boolean" : "Unknown";
  default: return "Unknown";
  }
}

// ---- Literal checks -------------------------------------------------------------------------------

bool isNullForFunctionType(const std::shared_ptr<ExpressionNode> &value, const std::string &targetType) {
  // The dynamic_cast also yields null for an empty pointer, so a missing value simply gives false.
  const auto *node = dynamic_cast<const ValueExpressionNode *>(value.get());
  return node != nullptr && node->token && node->token->type == TokenTypes::KEYWORD && node->token->text == "null" &&
         isFunctionTypeName(targetType);
}

bool isUnsuffixedIntegerLiteral(const std::shared_ptr<ExpressionNode> &value) {
  // The cast comes first, so a null value is rejected before its token is read.
  if (dynamic_cast<const ValueExpressionNode *>(value.get()) == nullptr || !value->token) return false;
  const TokenPtr &token = value->token;
  if (token->type != TokenTypes::INT_VALUE) return false;
  if (token->text.empty()) return true;
  // The cast to unsigned char is required: tolower has undefined behaviour for negative char
  // values. Checking just the last character is enough to spot a suffix such as "10L" or "10u".
  const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(token->text.back())));
  return last != 'u' && last != 'l';
}

bool integerLiteralFitsTarget(const std::shared_ptr<ExpressionNode> &value, const std::string &targetType) {
  // A suffixed literal is refused even when its number would fit, because this test covers only
  // literals without a suffix.
  if (!isUnsuffixedIntegerLiteral(value)) return false;
  const std::string simple = simpleTypeName(targetType);
  return isIntegralTypeName(simple) && integerLiteralFitsInType(value->token, simple);
}

void checkIntegerLiteralAssignment(const std::string &targetType, const std::string &targetName,
                                   const TokenPtr &literalToken) {
  // Does nothing for a target that is not integral, so callers need not test the type first. For
  // an integral target, a token of another kind is reported as a type mismatch and an integer that
  // does not fit as out of range, both at the literal's own token.
  if (!literalToken || !isIntegralTypeName(targetType)) return;
  if (literalToken->type != TokenTypes::INT_VALUE) {
    asd::raiseAssignmentError(literalToken, describeTypeMismatch(targetName, targetType,
                                                                 literalKindTypeName(literalToken), nullptr,
                                                                 literalToken));
  }
  if (!integerLiteralFitsInType(literalToken, targetType)) {
    asd::raiseAssignmentError(literalToken, describeTypeRequirement(targetName, targetType, nullptr, literalToken) +
                                                " (value out of range)");
  }
}

// ---- Values -------------------------------------------------------------------------------------------

ILValue convertValueForAssignment(ILGenContext &context, ILValue value, std::string_view targetIrType,
                                  const std::string &targetName, const TokenPtr &token, const std::string &valueType,
                                  const std::string &targetType) {
  // Without a known source type name the IR type stands in, so a mismatch message still has
  // something to show.
  const std::string actual = valueType.empty() ? value.type : valueType;
  // A CodeUnit for a Char: checked at run time.
  if (simpleTypeName(targetType) == "Char" && simpleTypeName(valueType) == "CodeUnit" && value.type == "i64")
    return emitCheckedChar(context, token, value);
  // This shortcut must stay after the Char check: a CodeUnit and a Char are both i64 and would
  // otherwise be passed through unchecked.
  if (value.type == targetIrType) return value;
  if (targetIrType == "i8*") {
    // A pointer target accepts a primitive only by boxing, and only where boxesPrimitiveInto
    // allows that pair of types; otherwise compilation stops with a mismatch.
    const std::string sourceType = primitiveBoxTypeName(value, valueType);
    if (boxesPrimitiveInto(targetType, sourceType)) return emitBoxPrimitive(context, value, sourceType);
    asd::raiseAssignmentError(token, describeTypeMismatch(targetName, targetType.empty() ? std::string(targetIrType)
                                                                                        : targetType,
                                                          actual, nullptr, token));
  }
  if (targetIrType == "double" && value.type == "i64") {
    const std::string converted = context.newTemporary();
    // Signedness comes from the source type name, as i64 does not carry it. With all 64 bits set,
    // uitofp gives about 1.8e19 while sitofp gives -1.0.
    context.emit(converted + (isUnsignedPrimitiveName(valueType) ? " = uitofp i64 " : " = sitofp i64 ") + value.value +
                 " to double");
    return makeILValue("double", converted);
  }
  if (targetIrType == "i64" && value.type == "i1") {
    const std::string widened = context.newTemporary();
    // zext makes true 1; a sign extension of i1 would make it -1.
    context.emit(widened + " = zext i1 " + value.value + " to i64");
    return makeILValue("i64", widened);
  }
  asd::raiseAssignmentError(token, describeTypeMismatch(targetName, std::string(targetIrType), actual, nullptr, token));
}

// Both runtime functions take the character as an i64, and the type name picks between them. Any
// type other than Char is treated as a CodeUnit, so callers should pass only those two.
ILValue emitCharacterToString(ILGenContext &context, const ILValue &value, const std::string &valueType,
                              const TokenPtr &token) {
  emitUpdateCurrentCallSite(context, token);
  const std::string text = context.newTemporary();
  context.emit(text + (simpleTypeName(valueType) == "Char" ? " = call i8* @Zolv_charToString(i64 "
                                                           : " = call i8* @Zolv_codeUnitToString(i64 ") +
               value.value + ")");
  return makeILValue("i8*", text);
}

// Combines the loaded value with the right operand and returns the value to store; no store is
// emitted here. Both operands must already have the target's IR type, since their text is pasted
// behind that type name. Operators that a type does not support stop compilation.
ILValue emitCompoundAssignmentOperation(ILGenContext &context, const TokenPtr &token, const std::string &op,
                                        const std::string &targetIrType, const std::string &declaredType,
                                        const ILValue &current, const ILValue &right) {
  const std::string &l = current.value;
  const std::string &r = right.value;
  if (targetIrType == "double") {
    if (op == "+=" || op == "-=" || op == "*=" || op == "**=") {
      const std::string result = context.newTemporary();
      if (op == "**=") {
        context.emit(result + " = call double @pow(double " + l + ", double " + r + ")");
      } else {
        context.emit(result + (op == "+=" ? " = fadd double " : op == "-=" ? " = fsub double " : " = fmul double ") + l +
                     ", " + r);
      }
      return makeILValue("double", result);
    }
    if (op != "/=" && op != "%=") {
      asd::raiseAssignmentError(token, "Unsupported assignment operator", CompilerException::SyntaxErrorKind);
    }
    const std::string isZero = context.newTemporary();
    // The ordered comparison matches both 0.0 and -0.0 and is false for NaN, so a NaN divisor goes
    // on to the ordinary division.
    context.emit(isZero + " = fcmp oeq double " + r + ", 0.000000e+00");
    const asd::GuardedDivision labels = asd::emitZeroDivisorGuard(context, token, isZero, "member_div_eq");
    const std::string quotient = context.newTemporary();
    context.emit(quotient + (op == "/=" ? " = fdiv double " : " = frem double ") + l + ", " + r);
    context.emit("br label %" + labels.end);
    context.emitLabel(labels.end);
    const std::string joined = context.newTemporary();
    // The ok label can be named directly because nothing between the guard and this join opens
    // another block, unlike in the integer division.
    context.emit(joined + " = phi double [" + l + ", %" + labels.zero + "], [" + quotient + ", %" + labels.ok + "]");
    return makeILValue("double", joined);
  }
  if (targetIrType == "i64") {
    // Bitwise operators return early because their helper handles the declared width itself, while
    // the arithmetic below is done in 64 bits and fitted to the declared type at the end.
    if (asd::isOneOf(op, {"&=", "|=", "^=", "<<=", ">>="})) {
      return asd::emitBitwiseCompoundAssignment(context, token, op, declaredType, current, right);
    }
    ILValue result;
    if (op == "+=" || op == "-=" || op == "*=") {
      const std::string sum = context.newTemporary();
      context.emit(sum + (op == "+=" ? " = add i64 " : op == "-=" ? " = sub i64 " : " = mul i64 ") + l + ", " + r);
      result = makeILValue("i64", sum);
    } else if (op == "**=") {
      // The exact product, as "**" computes it; a negative exponent takes the
      // floating power, which must fit a Long (a failure is placed at the
      // assignment).
      result = emitIntegerPower(context, token, current, declaredType, right, "Long");
    } else if (op == "/=") {
      asd::raiseAssignmentError(token, "operator /= cannot be used on integer primitives; use //= for integer division "
                                       "or assign / to a Double");
    } else if (op == "//=" || op == "%=") {
      result = asd::emitIntegerDivisionAssignment(context, token, op, declaredType, current, right);
    } else {
      asd::raiseAssignmentError(token, "Unsupported assignment operator", CompilerException::SyntaxErrorKind);
    }
    // A Char stays a Unicode scalar and a CodeUnit in 0..0xFFFF: checked
    // here, at the assignment.
    if (isCheckedCharacterType(simpleTypeName(declaredType)))
      return emitCheckedCharacter(context, token, result, simpleTypeName(declaredType));
    return emitIntegerWidthConversion(context, result, declaredType);
  }
  if (targetIrType == "i8*") {
    if (op == "+=" && isListCollectionType(declaredType)) {
      // The append raises for a value the list refuses: its trace names this
      // line.
      emitUpdateCurrentCallSite(context, token);
      // The guard wraps the call, so it must be created before the append is emitted and finished
      // after it.
      NullReceiverGuard guard(context, current, token, NullMemberAccess::Call, declaredType, "operator+=");
      context.emit("call void @zolv_collections_ArrayList_addAll(i8* " + l + ", i8* " + r + ")");
      guard.finish(makeILValue("void", ""));
      // The list is changed in place, so the result is the same pointer and storing it again
      // leaves the target on the same list.
      return current;
    }
    if (isEventDispatcherType(declaredType)) {
      if (op != "+=" && op != "-=") {
        asd::raiseAssignmentError(token, "Unsupported event assignment operator", CompilerException::SyntaxErrorKind);
      }
      const std::string dispatcher = context.newTemporary();
      // The event functions return a dispatcher pointer, and that pointer, not the old one, is the
      // value to store.
      context.emit(dispatcher + " = call i8* @" +
                   (op == "+=" ? "zolv_events_EventSupport_connectRaw" : "zolv_events_EventSupport_disconnectRaw") +
                   "(i8* " + l + ", i8* " + r + ")");
      return makeILValue("i8*", dispatcher);
    }
    if (simpleTypeName(declaredType) == "String") {
      if (op != "+=") {
        asd::raiseAssignmentError(token, "Unsupported assignment operator", CompilerException::SyntaxErrorKind);
      }
      const std::string joined = context.newTemporary();
      context.emit(joined + " = call i8* @Zolv_stringConcat(i8* " + l + ", i8* " + r + ")");
      return makeILValue("i8*", joined);
    }
    asd::raiseAssignmentError(token, "Unsupported assignment type");
  }
  asd::raiseAssignmentError(token, "Unsupported assignment type (op=" + op + ", ilType=" + targetIrType +
                                       ", declaredType=" + declaredType + ")");
}

// ---- Map literal member facts ------------------------------------------------------------------------

bool collectMapLiteralMemberFacts(const std::shared_ptr<ExpressionNode> &value,
                                  std::map<std::string, std::string, std::less<>> &facts) {
  // Cleared before any test, so a false result leaves the map empty rather than holding facts from
  // an earlier call.
  facts.clear();
  const auto *map = dynamic_cast<const CallableExpressionNode *>(value.get());
  if (map == nullptr || !map->token || map->token->type != TokenTypes::IDENTIFIER) return false;
  const std::string &marker = map->token->text;
  if (marker != "__zolv_map_literal__" && marker != "__zolv_sync_map_literal__" &&
      marker != "__zolv_sorted_map_literal__" && marker != "__zolv_sync_sorted_map_literal__") {
    return false;
  }
  // Children alternate between key and value. The bound i + 1 keeps a trailing key without a value
  // from being read. Entries with a non-string key or a type that cannot be inferred are skipped,
  // so the facts may cover only part of the literal.
  for (std::size_t i = 0; i + 1 < map->children.size(); i += 2) {
    const auto *key = dynamic_cast<const ValueExpressionNode *>(map->children[i].get());
    const auto entry = std::dynamic_pointer_cast<ExpressionNode>(map->children[i + 1]);
    if (key == nullptr || !entry || !key->token || key->token->type != TokenTypes::STRING) continue;
    std::string entryType = inferExpressionType(entry);
    if (entryType.empty()) continue;
    std::string keyText = key->token->text;
    // Strips one pair of matching quotes, so "name" and 'name' give the same key. The length test
    // keeps a lone quote character from counting as its own closing quote. Escape sequences are
    // left as written.
    if (keyText.size() >= 2 && (keyText.front() == '"' || keyText.front() == '\'') && keyText.back() == keyText.front()) {
      keyText = keyText.substr(1, keyText.size() - 2);
    }
    facts[keyText] = std::move(entryType);
  }
  return !facts.empty();
}

// ---- Target types -------------------------------------------------------------------------------------

bool isGenericOrArrayTypeText(std::string_view typeText) {
  // A purely textual test: no type is resolved, so it also holds for a name that has "<" or "[]"
  // anywhere inside it.
  return typeText.find('<') != std::string_view::npos || typeText.find("[]") != std::string_view::npos;
}

bool isEventDispatcherType(std::string_view typeText) {
  std::string compact;
  // Whitespace is dropped first so that spacing in the written type cannot defeat the name
  // comparison.
  for (const char c : typeText) {
    if (!isCWhitespace(c)) compact.push_back(c);
  }
  const std::string simple = simpleTypeName(compact);
  return simple == "EventDispatcher" || simple.starts_with("EventDispatcher__T_");
}

bool isListCollectionType(std::string_view typeText) {
  if (typeText.empty()) return false;
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(typeText);
  // A built-in collection is judged by its representation when the table gives one, so a type
  // under another name still counts if an ArrayList stands behind it. Other names fall back to
  // their base name and then to the simple-name test.
  const std::string candidate =
      row != nullptr && !row->representation.empty() ? std::string(row->representation) : genericBaseName(typeText);
  if (candidate == "ArrayList") return true;
  const std::string simple = simpleTypeName(stripGenericSuffix(typeText));
  return simple == "List" || isArrayListOrLinkedListSimpleName(simple);
}

bool isStringCharacterAppend(std::string_view op, std::string_view targetType, std::string_view valueType) {
  // Singles out the case where the right operand is an i64 character. The String branch of the
  // compound operation pastes it as an i8*, so it has to become a string first, as
  // emitCharacterToString does.
  if (op != "+=" || simpleTypeName(targetType) != "String") return false;
  const std::string value = simpleTypeName(valueType);
  return value == "Char" || value == "CodeUnit";
}

} // namespace zolv::compiler
