/*
 * Emits LLVM IR that tests whether two doubles are close and returns the answer as an i1. The
 * answer is true when the values are exactly equal, or when both are finite and their distance is
 * within a limit. The limit is the tolerance itself or, when scaled, the tolerance times the
 * larger magnitude. No branch is emitted, so the caller's current block does not change.
 */
#include "compiler/codegen/expressions/ApproximateEquality.h"

#include "compiler/codegen/ir/ILGenContext.h"

namespace zolv::compiler {

ILValue emitApproximateEquals(ILGenContext &context, const ILValue &a, const ILValue &b, const ILValue &tolerance,
                              bool scaled) {
  // Each line into a fresh temporary, taken just before it.
  const auto line = [&context](const std::string &text) {
    std::string result = context.newTemporary();
    context.emit(result + " = " + text);
    return result;
  };
  // Kept apart and joined at the end because two equal infinities fail the finite test but still
  // count as equal. An ordered comparison is false for NaN.
  const std::string equal = line("fcmp oeq double " + a.value + ", " + b.value);
  // The magnitudes by fneg and select, not by an intrinsic.
  const std::string difference = line("fsub double " + a.value + ", " + b.value);
  const std::string negatedDifference = line("fneg double " + difference);
  const std::string differenceNegative = line("fcmp olt double " + difference + ", 0.0");
  const std::string distance =
      line("select i1 " + differenceNegative + ", double " + negatedDifference + ", double " + difference);
  const std::string aNegative = line("fcmp olt double " + a.value + ", 0.0");
  const std::string negatedA = line("fneg double " + a.value);
  const std::string magnitudeA = line("select i1 " + aNegative + ", double " + negatedA + ", double " + a.value);
  const std::string bNegative = line("fcmp olt double " + b.value + ", 0.0");
  const std::string negatedB = line("fneg double " + b.value);
  const std::string magnitudeB = line("select i1 " + bNegative + ", double " + negatedB + ", double " + b.value);
  std::string limit = tolerance.value;
  if (scaled) {
    const std::string aLarger = line("fcmp ogt double " + magnitudeA + ", " + magnitudeB);
    const std::string larger = line("select i1 " + aLarger + ", double " + magnitudeA + ", double " + magnitudeB);
    const std::string aboveOne = line("fcmp ogt double " + larger + ", 1.0");
    // The scale is at least 1, so small values keep the plain tolerance. For 1000 and 1000.5 with
    // 0.001 the limit is 1.0005 and they are close; unscaled they are not.
    const std::string scale = line("select i1 " + aboveOne + ", double " + larger + ", double 1.0");
    limit = line("fmul double " + scale + ", " + tolerance.value);
  }
  const std::string within = line("fcmp ole double " + distance + ", " + limit);
  // 0x7FF0000000000000 is +infinity: a NaN or an infinity fails.
  const std::string finiteA = line("fcmp olt double " + magnitudeA + ", 0x7FF0000000000000");
  const std::string finiteB = line("fcmp olt double " + magnitudeB + ", 0x7FF0000000000000");
  const std::string finite = line("and i1 " + finiteA + ", " + finiteB);
  const std::string close = line("and i1 " + within + ", " + finite);
  return makeILValue("i1", line("or i1 " + equal + ", " + close));
}

} // namespace zolv::compiler
