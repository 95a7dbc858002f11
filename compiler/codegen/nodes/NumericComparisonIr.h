// Small writers of comparison lines that the numeric lowerings bind once and
// call several times: the bound tests of the range checks guarding numeric
// conversions, the test of a three-way comparison result, and the typed
// argument list of a call line.
#pragma once

#include "compiler/codegen/ir/ILValue.h"

#include <cstdint>
#include <string>

namespace zolv::compiler {

class ILGenContext;

// One bound test of a range check: each writer takes a new temporary, writes
// one line comparing `value` with the limit, and leaves the temporary in
// `result` for the caller to combine.
struct RangeCheckComparison {
  std::string &result;
  ILGenContext &context;
  const ILValue &value;

  // "fcmp oge double": the value is at least the (double literal) limit.
  void emitDoubleAtLeast(const std::string &limit) const;
  // "fcmp <predicate> double".
  void emitDoubleCompare(const std::string &predicate, const std::string &limit) const;
  // "icmp <predicate> i64".
  void emitIntegerCompare(const std::string &predicate, const std::string &limit) const;
};

// Whether a three-way comparison result (i32: -1, 0 or 1) equals `constant`.
ILValue emitCompareResultEquals(ILGenContext &context, const std::string &comparison, std::int32_t constant);

// Appends "type value" to a call line's argument list, after ", " when the
// list already holds an entry.
void appendTypedArgument(std::string &list, const std::string &type, const std::string &value);

} // namespace zolv::compiler
