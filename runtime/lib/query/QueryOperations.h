// The operations of QIR expression records on evaluated arguments: the
// operation codes, the three-valued logic and comparisons, the numeric
// operations (exact in 128-bit integers for an integral result type, in
// doubles for a floating one and for DIVIDE and POWER), membership, slices,
// the string functions and the IEEE tests; and the boxing of numeric results
// under a query's result type. Failures are pending errors of the runtime.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "compiler/base/NumericOrder.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/lib/LibraryServices.h"

namespace zolv::runtime::query::qir_operations {

// Operation codes of zolv.data.internal.qir.QirOperation.
enum QirCode : std::int64_t {
  kAlias = 0,
  kProperty = 1,
  kParameter = 2,
  kValue = 3,
  kTuple = 4,
  kConstruct = 5,
  kNot = 6,
  kNegate = 7,
  kBitwiseNot = 8,
  kAnd = 9,
  kOr = 10,
  kEqual = 11,
  kNotEqual = 12,
  kLess = 13,
  kLessEqual = 14,
  kGreater = 15,
  kGreaterEqual = 16,
  kAdd = 17,
  kSubtract = 18,
  kMultiply = 19,
  kDivide = 20,
  kFloorDivide = 21,
  kModulo = 22,
  kPower = 23,
  kIn = 24,
  kIs = 25,
  kLower = 26,
  kUpper = 27,
  kTrim = 28,
  kLength = 29,
  kSlice = 30,
  kStartsWith = 31,
  kEndsWith = 32,
  kCoalesce = 33,
  kNullIf = 34,
  kAbs = 35,
  kRound = 36,
  kFloor = 37,
  kCeiling = 38,
  kCount = 39,
  kSum = 40,
  kAverage = 41,
  kMinimum = 42,
  kMaximum = 43,
  kExists = 44,
  kIsNan = 45,
  kIsPositiveInfinity = 46,
  kIsNegativeInfinity = 47,
};


inline void raiseTranslation(const std::string &message) { Zolv_raise(raised::QueryTranslationException, message.c_str()); }
inline bool pending() { return Zolv_hasPendingError() != 0; }
inline void *boxBool(bool value) { return Zolv_boxBool(value ? 1 : 0); }
// The evaluated arguments of one operation (on the stack or in rooted
// memory: the collector sees them either way).
class ValueView {
public:
  ValueView(void *const *data, std::size_t size) : data_(data), size_(size) {}
  ValueView(const RootedValueVector &values) : data_(values.data()), size_(values.size()) {}
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void *operator[](std::size_t index) const { return data_[index]; }
  void *const *begin() const { return data_; }
  void *const *end() const { return data_ + size_; }

private:
  void *const *data_;
  std::size_t size_;
};

// The text after the last "." of a type name (all of it when it has none).
std::string_view lastSegment(std::string_view name);
bool isFloatingTypeName(std::string_view name);

// The range and the box of an integral result type. The eight integer names
// have their own width; every other name is taken as a signed 64-bit word,
// boxed as a Long.
struct IntegralType {
  bool isUnsigned = false;
  __int128 minimum = std::numeric_limits<std::int64_t>::min();
  __int128 maximum = std::numeric_limits<std::int64_t>::max();
  const char *boxName = "Long";
};

IntegralType integralTypeOf(std::string_view name);
const char *overflowMessage(const IntegralType &type, bool aggregate);
// Boxes an exact integral result under its type after the range check.
void *boxIntegralResult(__int128 value, const IntegralType &type, bool aggregate);
void *boxFloatingResult(double value, std::string_view typeName);
double toDouble(const NumericValue &number);
__int128 toWide(const NumericValue &number);

// The operations of every code but the leaves, the aggregates, the
// constructions and EXISTS, on the evaluated arguments.
void *applyOperation(std::int64_t code, ValueView values, const std::string &typeName);

}  // namespace zolv::runtime::query::qir_operations
