/*
 * Writes single comparison lines and call arguments as IR text. Each comparison takes a fresh
 * temporary first, so callers can combine several results with later lines.
 */
#include "compiler/codegen/nodes/NumericComparisonIr.h"

#include "compiler/codegen/ir/ILGenContext.h"

namespace zolv::compiler {

void RangeCheckComparison::emitDoubleAtLeast(const std::string &limit) const {
  // The struct's methods are const yet replace result, which is a reference to the caller's
  // string; copy it before the next test. "oge" is an ordered predicate, so a NaN fails this test,
  // while an unordered one passed to emitDoubleCompare accepts NaN.
  result = context.newTemporary();
  context.emit(result + " = fcmp oge double " + value.value + ", " + limit);
}

void RangeCheckComparison::emitDoubleCompare(const std::string &predicate, const std::string &limit) const {
  result = context.newTemporary();
  context.emit(result + " = fcmp " + predicate + " double " + value.value + ", " + limit);
}

void RangeCheckComparison::emitIntegerCompare(const std::string &predicate, const std::string &limit) const {
  result = context.newTemporary();
  context.emit(result + " = icmp " + predicate + " i64 " + value.value + ", " + limit);
}

ILValue emitCompareResultEquals(ILGenContext &context, const std::string &comparison, std::int32_t constant) {
  const std::string result = context.newTemporary();
  context.emit(result + " = icmp eq i32 " + comparison + ", " + std::to_string(constant));
  return makeILValue("i1", result);
}

void appendTypedArgument(std::string &list, const std::string &type, const std::string &value) {
  if (!list.empty()) list += ", ";
  list += type + " " + value;
}

} // namespace zolv::compiler
