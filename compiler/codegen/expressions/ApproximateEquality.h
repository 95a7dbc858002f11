// Approximate equality of two doubles, as Assert.assertEquals compares
// floating-point values.
#pragma once

#include "compiler/codegen/ir/ILValue.h"

namespace zolv::compiler {

class ILGenContext;

// {"i1", result}: a and b compare equal, or both are finite and |a - b| is
// at most the tolerance; with scaled set the tolerance is first multiplied
// by the larger of |a|, |b| and 1.0. All three values are "double".
ILValue emitApproximateEquals(ILGenContext &context, const ILValue &a, const ILValue &b, const ILValue &tolerance,
                              bool scaled);

} // namespace zolv::compiler
