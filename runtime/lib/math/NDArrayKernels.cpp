// The element-wise kernels of the NDArray natives: arithmetic between two
// arrays, the binary maths functions between an array and an array or a
// number, the unary maths functions with their domain checks, and rounding.
// Each reads a double array's mirror (dense path) or the data list (list
// path); results are new arrays, operands keep their values.
#include "runtime/lib/math/NDArrayNatives.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"
#include "runtime/lib/math/NDArrayModel.h"

namespace zolv::runtime {

namespace ndarray_kernel_detail {

// Used by the degrees and radians cases of applyUnaryMathOp, so the two conversions share one
// constant.
constexpr double kPi = 3.141592653589793;

// The table order must match the cases of applyArithmeticOp and the codes passed by the C entry
// points, or error messages name the wrong operation. A code outside 0 to 3 falls back to a
// general word instead of reading past the table.
const char *arithmeticName(int code) {
  static const char *const names[] = {"+", "-", "*", "/"};
  return code >= 0 && code < 4 ? names[code] : "arithmetic";
}

// Index order follows applyBinaryMathOp. binaryMath builds its error messages from this name, so
// code 1 gives "pow expects numeric values".
const char *binaryMathName(int code) {
  static const char *const names[] = {"atan2", "pow", "hypot", "fmod"};
  return code >= 0 && code < 4 ? names[code] : "math";
}

// The 20 entries line up with cases 0 to 19 of applyUnaryMathOp. Adding a function means extending
// this table, its bound of 20, that switch and, where the input range is limited,
// unaryMathDomainError.
const char *unaryMathName(int code) {
  static const char *const names[] = {"sqrt", "cbrt", "sin",  "cos",   "tan",   "asin", "acos",
                                      "atan", "sinh", "cosh", "tanh",  "exp",   "exp2", "expm1",
                                      "log",  "log10", "log2", "log1p", "degrees", "radians"};
  return code >= 0 && code < 20 ? names[code] : "math";
}

const char *roundingName(int code) {
  static const char *const names[] = {"abs", "round", "floor", "ceil", "trunc"};
  return code >= 0 && code < 5 ? names[code] : "math";
}

// Floating-point division by zero does not raise here, unlike applyIntegerOp: 1.0 / 0.0 gives
// infinity and 0.0 / 0.0 gives NaN. An unknown code returns the left operand, which the dense loop
// in arithmetic mirrors with a plain copy.
double applyArithmeticOp(int code, double x, double y) {
  switch (code) {
  case 0: return x + y;
  case 1: return x - y;
  case 2: return x * y;
  case 3: return x / y;
  default: return x;
  }
}

// Signed 64-bit integer arithmetic: + - * wrap; division truncates toward
// zero and the most negative value divided by -1 gives itself (the one
// quotient that does not fit), as the wrapping operations do. False for a
// division by zero (raised).
bool applyIntegerOp(int code, std::int64_t x, std::int64_t y, std::int64_t &out) {
  // Signed overflow is undefined in C++, so sums, differences and products are computed on
  // unsigned copies, which wrap modulo 2^64. The largest value 9223372036854775807 plus 1 becomes
  // -9223372036854775808.
  const auto ux = static_cast<std::uint64_t>(x);
  const auto uy = static_cast<std::uint64_t>(y);
  switch (code) {
  case 0: out = static_cast<std::int64_t>(ux + uy); return true;
  case 1: out = static_cast<std::int64_t>(ux - uy); return true;
  case 2: out = static_cast<std::int64_t>(ux * uy); return true;
  case 3:
    // Integer division by zero is undefined in C++, so it must be caught before the division
    // below. The false return tells the caller to drop its result.
    if (y == 0) {
      Zolv_raise(raised::ZeroDivisionException, "division by zero");
      return false;
    }
    // Dividing by -1 is done as an unsigned negation, because the plain quotient of the most
    // negative value would overflow. For 7 / -1 this gives -7; other divisors use the ordinary
    // division, so -7 / 2 gives -3.
    out = (y == -1) ? static_cast<std::int64_t>(0 - ux) : x / y;
    return true;
  default: out = x; return true;
  }
}

// Operand order matters for all but hypot: in atan2 the left element is the y coordinate, and in
// fmod the result takes the sign of the left element, so fmod(-7, 3) is -1. There is no domain
// check for these functions: pow(-8, 0.5) or fmod(1, 0) simply yields NaN.
double applyBinaryMathOp(int code, double x, double y) {
  switch (code) {
  case 0: return std::atan2(x, y);
  case 1: return std::pow(x, y);
  case 2: return std::hypot(x, y);
  case 3: return std::fmod(x, y);
  default: return x;
  }
}

// Performs no checks of its own; unaryMath first passes the elements through unaryMathDomainError
// with the same code. Overflow is not treated as an error, so exp(1000) gives infinity.
double applyUnaryMathOp(int code, double x) {
  switch (code) {
  case 0: return std::sqrt(x);
  case 1: return std::cbrt(x);
  case 2: return std::sin(x);
  case 3: return std::cos(x);
  case 4: return std::tan(x);
  case 5: return std::asin(x);
  case 6: return std::acos(x);
  case 7: return std::atan(x);
  case 8: return std::sinh(x);
  case 9: return std::cosh(x);
  case 10: return std::tanh(x);
  case 11: return std::exp(x);
  case 12: return std::exp2(x);
  case 13: return std::expm1(x);
  case 14: return std::log(x);
  case 15: return std::log10(x);
  case 16: return std::log2(x);
  case 17: return std::log1p(x);
  // log1p and expm1 keep precision for x near zero, where computing log(1 + x) or exp(x) - 1
  // directly would lose digits.
  case 18: return (x * 180.0) / kPi;
  // Degrees and radians are the only cases worked out by hand: radians of 90 is (90 * kPi) / 180,
  // about 1.5708.
  case 19: return (x * kPi) / 180.0;
  default: return x;
  }
}

// The domain message for x, or null. NaN passes every check.
const char *unaryMathDomainError(int code, double x) {
  // The checks are written as "is out of range" comparisons; every comparison with NaN is false,
  // which is why NaN gets through. Negative zero also passes the sqrt check, since -0.0 < 0 is
  // false.
  switch (code) {
  case 0: return x < 0 ? "sqrt expects a value >= 0" : nullptr;
  // Both ends are allowed, so asin(1) is computed while asin(1.0001) is refused.
  case 5: return x < -1 || x > 1 ? "asin expects a value in [-1, 1]" : nullptr;
  case 6: return x < -1 || x > 1 ? "acos expects a value in [-1, 1]" : nullptr;
  // Zero is refused for the logarithms, although std::log(0) would return negative infinity. For
  // log1p the matching excluded bound is -1, because 1 + x is then zero.
  case 14: return x <= 0 ? "log expects a value > 0" : nullptr;
  case 15: return x <= 0 ? "log10 expects a value > 0" : nullptr;
  case 16: return x <= 0 ? "log2 expects a value > 0" : nullptr;
  case 17: return x <= -1 ? "log1p expects a value > -1" : nullptr;
  default: return nullptr;
  }
}

// Halves round away from zero, whatever the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
// For -2.7, floor gives -3 while ceil and trunc give -2.
double applyRoundingOp(int code, double x) {
  switch (code) {
  case 0: return std::fabs(x);
  case 1: return std::round(x);
  case 2: return std::floor(x);
  case 3: return std::ceil(x);
  case 4: return std::trunc(x);
  default: return x;
  }
}

// Boxes one floating result as an object of the given element class. Allocation failure is thrown
// rather than returned as null, so callers store the result without a null test.
void *newFloatingValueObject(const std::string &className, double x) {
  void *object = Zolv_allocObject(className.c_str());
  if (object == nullptr) throw std::bad_alloc();
  // The test uses the simple type name, so a qualified class name ending in Float is matched as
  // well. Such values go through roundToFloat before they are stored in the double field; other
  // classes receive x unchanged.
  Zolv_setField_double(object, "_value", runtimeSimpleTypeName(className) == "Float" ? roundToFloat(x) : x);
  return object;
}

// Integer counterpart of newFloatingValueObject, with the same throw on a failed allocation.
void *newIntegerValueObject(const std::string &className, std::int64_t x) {
  void *object = Zolv_allocObject(className.c_str());
  if (object == nullptr) throw std::bad_alloc();
  Zolv_setField_i64(object, "_value", x);
  return object;
}

// Raising does not end the kernel by itself: callers of this helper and the next one return null
// or false straight afterwards.
void raiseShapeMismatch() { Zolv_raise(raised::ValueException, "shape mismatch"); }
void raiseInvalidInstance() { Zolv_raise(raised::TypeError, "Invalid NDArray instance"); }

// A new array of the class whose elements live in its mirror: the source's
// record (shared shape lists), the shared empty data list, a mirror of n
// elements left for the caller to write in full.
void *newDenseResult(void *source, const std::string &className, DoubleView &view) {
  // The view is cleared first, so a caller never sees an old view after a null return.
  view = {};
  void *object = newNDArrayObject(internName(className)->c_str());
  if (object == nullptr) {
    Zolv_raise(raised::TypeError, "cannot allocate native NDArray<Double> result");
    return nullptr;
  }
  // The new array is held by nothing else yet, so it is rooted while its record and mirror are set
  // up. The guard ends with this function; the dense callers then only write plain doubles into
  // the result.
  GcRootSlotGuard rooted(object);
  NDArrayRecord *record = ndarrayStorageOf(object);
  RuntimeObject *sourceObject = asRuntimeObject(source);
  // A source with a side record has it copied whole. Otherwise the shape data is read from the
  // object's fields, and the shape cache has to be refreshed because it was not filled by a copy.
  if (sideRecordsOf(sourceObject).ndarray != nullptr) {
    *record = *sideRecordsOf(sourceObject).ndarray;
  } else {
    record->rank = Zolv_getField_i64(source, "_ndim");
    record->size = Zolv_getField_i64(source, "_size");
    record->shape = Zolv_getField_ptr(source, "_shape");
    record->strides = Zolv_getField_ptr(source, "_strides");
    refreshNDArrayShapeCache(*record);
  }
  // This must follow the record copy, which also brought over the source's data list. Without the
  // replacement, the result would refer to the operand's own elements.
  record->data = sharedEmptyDataList();
  view = ndarrayDoubleView(object, false, false);
  if (!view) {
    Zolv_raise(raised::TypeError, "cannot allocate native NDArray<Double> result");
    return nullptr;
  }
  return object;
}

std::string classNameOf(const void *value) { return std::string(trimTypeNameBlanks(Zolv_objectTypeName(value))); }

// The other operand's elements as doubles, n of them: from its mirror view
// when it has one, else from its data list converted to object form. False
// after raising (null list, not numeric, other count).
bool operandElements(void *b, std::uint64_t n, std::vector<double> &out, const char *notNumericMessage,
                     const char *notNumericType) {
  // The mirror's values are copied instead of handing out a pointer, so the vector stays usable
  // after the caller allocates its result. The count is compared first because n elements are read
  // from the view.
  if (DoubleView view = ndarrayDoubleView(b, true, true)) {
    if (view.count != n) {
      raiseShapeMismatch();
      return false;
    }
    out.assign(view.values, view.values + n);
    return true;
  }
  void *data = ndarrayDataListOf(b);
  if (data == nullptr) {
    raiseInvalidInstance();
    return false;
  }
  ListStorage *storage = listStorageOf(data);
  // The lock covers the conversion, the type check and the reading, so all n elements come from
  // one state of the list. It is released on return, also on the raising paths.
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  // The conversion happens in the operand's own storage: its representation may change, its
  // element values do not.
  toObjectForm(*storage);
  const ListNumericKind numeric = numericKindOfList(*storage);
  if (numeric.kind == kNotNumeric) {
    Zolv_raise(notNumericType, notNumericMessage);
    return false;
  }
  // Checked before the loop, which indexes the list up to n without further bounds tests.
  if (elementCount(*storage) != n) {
    raiseShapeMismatch();
    return false;
  }
  out.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = objectElementAsDouble(*storage, i, numeric.kind);
  return true;
}

// ---- Arithmetic ------------------------------------------------------------------------------------

// Both data lists packed, neither Boolean: unboxed elements into a packed
// result of a's element type; a floating operand with an integral result
// type makes a Double result instead (a packed integral list cannot hold it).
void *arithmeticPacked(void *a, ListStorage &left, ListStorage &right, int code) {
  const std::uint64_t n = elementCount(left);
  if (elementCount(right) != n) {
    raiseShapeMismatch();
    return nullptr;
  }
  const ListNumericKind kindA = numericKindOfList(left);
  const ListNumericKind kindB = numericKindOfList(right);
  if (kindA.kind == kNotNumeric || kindB.kind == kNotNumeric) {
    Zolv_raise(raised::TypeError, "NDArray arithmetic expects numeric values");
    return nullptr;
  }
  const bool floating = kindA.kind == kFloatingNumeric || kindB.kind == kFloatingNumeric;
  // The left operand decides the result type unless it is integral and the right one is floating.
  // An integral list [1, 2] plus a floating list [0.5, 0.5] becomes the Double list [1.5, 2.5],
  // whereas a floating left operand keeps its own element type.
  const bool widen = floating && kindA.kind != kFloatingNumeric;
  const std::string elementType = widen ? std::string("Double") : kindA.elementTypeName;
  const std::string className = widen ? ndarrayResultClassName(a, "Double") : classNameOf(a);
  // The array is created with no elements, since its data list is replaced below by a packed one
  // of the right length.
  void *result = newNDArrayLike(a, className, 0, nullptr);
  if (result == nullptr) {
    Zolv_raise(raised::TypeError, "cannot initialize primitive NDArray result");
    return nullptr;
  }
  GcRootSlotGuard rootedResult(result);
  void *list = nullptr;
  void *buffer = zolv_collections_ArrayList_newPrimitiveData(static_cast<std::int64_t>(n), elementType.c_str(), &list);
  // A null buffer is accepted for n = 0, where there is nothing to store; the list itself is
  // required in any case.
  if (list == nullptr || (buffer == nullptr && n > 0)) {
    Zolv_raise(raised::TypeError, "cannot initialize primitive NDArray result");
    return nullptr;
  }
  // Attaching the list to the rooted result also keeps the list reachable through it.
  ndarrayStorageOf(result)->data = list;
  ListStorage &out = *listStorageOf(list);
  const std::uint64_t width = out.buffers.scalars.elementSize;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!floating) {
      std::int64_t value = 0;
      // Stops at the first zero divisor: [6, 4] / [3, 0] stores 2, raises at index 1, and the
      // half-filled result is abandoned.
      if (!applyIntegerOp(code, scalarElementAsLong(left, i), scalarElementAsLong(right, i), value)) return nullptr;
      storeIntegerAt(out, i, value);
    } else {
      const double value = applyArithmeticOp(code, packedElementAsDouble(left, i), packedElementAsDouble(right, i));
      // The address is advanced by whole elements here and the element index passed on is 0. With
      // 8-byte elements, i = 3 writes at byte offset 24.
      writeScalarBytes(out.scalarKind, out.buffers.scalars.data + i * width, 0, value);
    }
  }
  return result;
}

// Handles the list cases arithmeticPacked cannot take. A null right list means the right elements
// come from rightView; otherwise rightView is not read. The caller holds the locks of the lists
// passed in.
void *arithmeticObjects(void *a, ListStorage &left, void *b, ListStorage *right, const DoubleView &rightView,
                        int code) {
  toObjectForm(left);
  if (right != nullptr) toObjectForm(*right);
  const std::uint64_t n = elementCount(left);
  if ((right != nullptr ? elementCount(*right) : rightView.count) != n) {
    raiseShapeMismatch();
    return nullptr;
  }
  const ListNumericKind kindA = numericKindOfList(left);
  // Mirror values are doubles, so a right operand read from its mirror counts as floating and
  // makes an integral left operand widen to Double.
  const ListNumericKind kindB = right != nullptr ? numericKindOfList(*right) : ListNumericKind{kFloatingNumeric, "Double"};
  if (kindA.kind == kNotNumeric || kindB.kind == kNotNumeric) {
    Zolv_raise(raised::TypeError, "NDArray arithmetic expects numeric values");
    return nullptr;
  }
  const bool floating = kindA.kind == kFloatingNumeric || kindB.kind == kFloatingNumeric;
  // An integral or Boolean left operand with a floating right one gives a
  // Double array with Double elements.
  const bool widen = floating && kindA.kind != kFloatingNumeric;
  const std::string className = widen ? ndarrayResultClassName(a, "Double") : classNameOf(a);
  const std::string elementType = widen ? std::string("Double") : kindA.elementTypeName;
  ListStorage *out = nullptr;
  void *result = newNDArrayLike(a, className, n, &out);
  if (result == nullptr) {
    Zolv_raise(raised::TypeError, "cannot initialize primitive NDArray result");
    return nullptr;
  }
  GcRootSlotGuard rootedResult(result);
  std::unique_lock<std::mutex> lock = lockListStorage(out);
  const auto rightDouble = [&](std::uint64_t i) {
    return right != nullptr ? objectElementAsDouble(*right, i, kindB.kind) : rightView.values[i];
  };
  // Reached only for integer arithmetic. A null right list makes the right kind floating, so this
  // dereference of right is not evaluated in that case.
  const auto rightLong = [&](std::uint64_t i) { return objectElementAsLong(*right, i, kindB.kind); };
  // Both operands repeat one element object: one result object for all.
  bool uniform = n > 0 && right != nullptr && objectAt(left, 0) != nullptr && objectAt(*right, 0) != nullptr;
  // Compares object identity, not value: two separate objects both holding 2 end the shortcut. The
  // scan stops at the first difference.
  for (std::uint64_t i = 1; uniform && i < n; ++i)
    uniform = objectAt(left, i) == objectAt(left, 0) && objectAt(*right, i) == objectAt(*right, 0);
  // With 1000 elements that all refer to one object on each side, the operation runs once and
  // allocates one result object instead of 1000.
  const std::uint64_t distinct = uniform ? 1 : n;
  void *shared = nullptr;
  GcRootSlotGuard rootedShared(nullptr);
  for (std::uint64_t i = 0; i < distinct; ++i) {
    void *element = nullptr;
    if (floating) {
      element = newFloatingValueObject(elementType, applyArithmeticOp(code, objectElementAsDouble(left, i, kindA.kind),
                                                                      rightDouble(i)));
    } else {
      std::int64_t value = 0;
      if (!applyIntegerOp(code, objectElementAsLong(left, i, kindA.kind), rightLong(i), value)) return nullptr;
      element = newIntegerValueObject(elementType, value);
    }
    // Storing each element at once makes it reachable through the rooted result before the next
    // iteration allocates again.
    setObjectAt(*out, i, element);
    shared = element;
  }
  if (uniform)
    for (std::uint64_t i = 1; i < n; ++i) setObjectAt(*out, i, shared);
  (void)b;
  return result;
}

// Validates the operands and picks the route: a left mirror gives the dense loop, two packed
// non-Boolean lists give arithmeticPacked, and the rest goes to arithmeticObjects. A null left
// array returns null without raising.
void *arithmetic(void *a, void *b, int code) {
  if (a == nullptr) return nullptr;
  // Both operands stay rooted for the whole call, because building the result allocates.
  GcRootSlotGuard rootedA(a);
  GcRootSlotGuard rootedB(b);
  if (!isNDArrayValue(b)) {
    Zolv_raise(raised::TypeError, (std::string(arithmeticName(code)) + " expects a NDArray operand").c_str());
    return nullptr;
  }
  // The shapes must be equal; the operators neither broadcast nor accept a plain number, unlike
  // binaryMath.
  if (!ndarrayShapesEqual(a, b)) {
    raiseShapeMismatch();
    return nullptr;
  }
  if (DoubleView left = ndarrayDoubleView(a, true, true)) {
    const std::uint64_t n = left.count;
    std::vector<double> operand;
    const double *right = nullptr;
    if (DoubleView view = ndarrayDoubleView(b, true, true)) {
      // The loops below index both sides up to the left count, so the counts are compared as well
      // as the shapes.
      if (view.count != n) {
        raiseShapeMismatch();
        return nullptr;
      }
      right = view.values;
    } else {
      // A right operand without a mirror view, such as an integral array, is converted into a
      // temporary vector of doubles. The result keeps the left array's class.
      if (!operandElements(b, n, operand, "NDArray arithmetic expects numeric values", raised::TypeError)) return nullptr;
      right = operand.data();
    }
    DoubleView out;
    void *result = newDenseResult(a, classNameOf(a), out);
    if (result == nullptr) return nullptr;
    // The operands' stores stay where they are: the result's mirror is new.
    left = validMirrorView(a);
    // A copied right operand lives in the vector, so its pointer still holds after the allocation.
    // An empty vector makes the code read the pointer from b's mirror again.
    if (operand.empty()) right = validMirrorView(b).values;
    double *r = out.values;
    const double *l = left.values;
    // The switch stands outside the loops, so no element pays for a branch on the code. The cases
    // must give the same results as applyArithmeticOp.
    switch (code) {
    case 0: for (std::uint64_t i = 0; i < n; ++i) r[i] = l[i] + right[i]; break;
    case 1: for (std::uint64_t i = 0; i < n; ++i) r[i] = l[i] - right[i]; break;
    case 2: for (std::uint64_t i = 0; i < n; ++i) r[i] = l[i] * right[i]; break;
    case 3: for (std::uint64_t i = 0; i < n; ++i) r[i] = l[i] / right[i]; break;
    default: std::memcpy(r, l, n * sizeof(double)); break;
    }
    // The elements were written straight into the mirror, so its sum must not be taken as valid
    // for them.
    out.mirror->sumValid = 0;
    return result;
  }
  void *dataA = ndarrayDataListOf(a);
  void *dataB = ndarrayDataListOf(b);
  // An operand that keeps its elements in its mirror is read from there.
  const DoubleView rightView = ndarrayDoubleView(b, true, true);
  // A missing right list is an error only when there is no mirror view to read instead.
  if (dataA == nullptr || (dataB == nullptr && !rightView)) {
    raiseInvalidInstance();
    return nullptr;
  }
  ListStorage *left = listStorageOf(dataA);
  std::unique_lock<std::mutex> lockA = lockListStorage(left);
  if (rightView) return arithmeticObjects(a, *left, b, nullptr, rightView, code);
  ListStorage *right = listStorageOf(dataB);
  std::unique_lock<std::mutex> lockB;
  // Adding an array to itself, or to one sharing its data list, reaches the same storage twice.
  // std::mutex is not recursive, so that storage is locked only once.
  if (right != left) lockB = lockListStorage(right);
  // One object-form or Boolean list is enough to send both operands down the object route.
  if (left->scalarKind != kObjectFormKind && right->scalarKind != kObjectFormKind &&
      left->scalarKind != kBooleanScalarKind && right->scalarKind != kBooleanScalarKind)
    return arithmeticPacked(a, *left, *right, code);
  return arithmeticObjects(a, *left, b, right, rightView, code);
}

// ---- Binary maths ----------------------------------------------------------------------------------

void *binaryMath(void *a, void *b, int code) {
  if (a == nullptr) return nullptr;
  GcRootSlotGuard rootedA(a);
  GcRootSlotGuard rootedB(b);
  const std::string name = binaryMathName(code);
  const std::string notNumeric = name + " expects numeric values";
  // Called only once b is known not to be an array. A value that cannot be unboxed as a number
  // raises and ends the kernel.
  const auto scalarOperand = [&](double &out) {
    if (unboxFloating(b, out)) return true;
    Zolv_raise(raised::TypeError, (name + " expects a numeric scalar or NDArray").c_str());
    return false;
  };
  const std::string className = ndarrayResultClassName(a, "Double");
  if (DoubleView left = ndarrayDoubleView(a, true, true)) {
    const std::uint64_t n = left.count;
    std::vector<double> operand;
    double scalar = 0.0;
    const bool arrayOperand = isNDArrayValue(b);
    if (!arrayOperand) {
      if (!scalarOperand(scalar)) return nullptr;
    } else {
      if (!ndarrayShapesEqual(a, b)) {
        raiseShapeMismatch();
        return nullptr;
      }
      // The right elements are copied even when b has a mirror, so after the result is allocated
      // only the left view has to be read again.
      if (!operandElements(b, n, operand, notNumeric.c_str(), raised::TypeError)) return nullptr;
    }
    DoubleView out;
    void *result = newDenseResult(a, className, out);
    if (result == nullptr) return nullptr;
    left = validMirrorView(a);
    for (std::uint64_t i = 0; i < n; ++i)
      out.values[i] = applyBinaryMathOp(code, left.values[i], arrayOperand ? operand[i] : scalar);
    out.mirror->sumValid = 0;
    return result;
  }
  void *data = ndarrayDataListOf(a);
  if (data == nullptr) {
    raiseInvalidInstance();
    return nullptr;
  }
  std::vector<double> values;
  {
    // The left elements are copied out inside this block so that its lock is gone before
    // operandElements locks the right list. With b equal to a, both would lock the same
    // non-recursive mutex.
    ListStorage *storage = listStorageOf(data);
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    toObjectForm(*storage);
    const ListNumericKind numeric = numericKindOfList(*storage);
    if (numeric.kind == kNotNumeric) {
      Zolv_raise(raised::TypeError, notNumeric.c_str());
      return nullptr;
    }
    values.resize(elementCount(*storage));
    for (std::uint64_t i = 0; i < values.size(); ++i) values[i] = objectElementAsDouble(*storage, i, numeric.kind);
  }
  const std::uint64_t n = values.size();
  std::vector<double> operand;
  double scalar = 0.0;
  const bool arrayOperand = isNDArrayValue(b);
  if (!arrayOperand) {
    if (!scalarOperand(scalar)) return nullptr;
  } else {
    // Equal shapes are required before the elements are read; operandElements then checks that b
    // really holds n of them.
    if (!ndarrayShapesEqual(a, b)) {
      raiseShapeMismatch();
      return nullptr;
    }
    if (!operandElements(b, n, operand, notNumeric.c_str(), raised::TypeError)) return nullptr;
  }
  ListStorage *out = nullptr;
  void *result = newNDArrayLike(a, className, n, &out);
  if (result == nullptr) {
    Zolv_raise(raised::TypeError, "cannot allocate native NDArray<Double> result");
    return nullptr;
  }
  GcRootSlotGuard rootedResult(result);
  std::unique_lock<std::mutex> lock = lockListStorage(out);
  // Each boxed value goes directly into the result's list, which the rooted result keeps reachable
  // while the next one is allocated.
  for (std::uint64_t i = 0; i < n; ++i)
    setObjectAt(*out, i, Zolv_boxDouble(applyBinaryMathOp(code, values[i], arrayOperand ? operand[i] : scalar)));
  return result;
}

// ---- Unary maths -----------------------------------------------------------------------------------

void *unaryMath(void *a, int code) {
  if (a == nullptr) return nullptr;
  GcRootSlotGuard rootedA(a);
  const std::string className = ndarrayResultClassName(a, "Double");
  if (DoubleView left = ndarrayDoubleView(a, true, true)) {
    const std::uint64_t n = left.count;
    // For sqrt of [4, -1] the error is raised at index 1 before a result array is allocated, so no
    // partly computed array exists.
    for (std::uint64_t i = 0; i < n; ++i) {
      if (const char *message = unaryMathDomainError(code, left.values[i])) {
        Zolv_raise(raised::ValueException, message);
        return nullptr;
      }
    }
    DoubleView out;
    void *result = newDenseResult(a, className, out);
    if (result == nullptr) return nullptr;
    left = validMirrorView(a);
    double *r = out.values;
    const double *l = left.values;
    // Square root gets its own loop, which avoids the call and switch of applyUnaryMathOp for each
    // element; both branches compute the same value for code 0.
    if (code == 0) {
      for (std::uint64_t i = 0; i < n; ++i) r[i] = std::sqrt(l[i]);
    } else {
      for (std::uint64_t i = 0; i < n; ++i) r[i] = applyUnaryMathOp(code, l[i]);
    }
    out.mirror->sumValid = 0;
    return result;
  }
  void *data = ndarrayDataListOf(a);
  if (data == nullptr) {
    raiseInvalidInstance();
    return nullptr;
  }
  std::vector<double> values;
  {
    // The values are taken as a snapshot under the lock. The domain check and the building of the
    // result then work on the copy, with the operand's list unlocked.
    ListStorage *storage = listStorageOf(data);
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    toObjectForm(*storage);
    const ListNumericKind numeric = numericKindOfList(*storage);
    if (numeric.kind == kNotNumeric) {
      Zolv_raise(raised::TypeError, (std::string(unaryMathName(code)) + " expects a numeric NDArray").c_str());
      return nullptr;
    }
    values.resize(elementCount(*storage));
    for (std::uint64_t i = 0; i < values.size(); ++i) values[i] = objectElementAsDouble(*storage, i, numeric.kind);
  }
  // The same check-first order as on the dense path, so both storage forms refuse the same inputs
  // with the same messages.
  for (double x : values) {
    if (const char *message = unaryMathDomainError(code, x)) {
      Zolv_raise(raised::ValueException, message);
      return nullptr;
    }
  }
  ListStorage *out = nullptr;
  void *result = newNDArrayLike(a, className, values.size(), &out);
  if (result == nullptr) {
    Zolv_raise(raised::TypeError, "cannot allocate native NDArray<Double> result");
    return nullptr;
  }
  GcRootSlotGuard rootedResult(result);
  std::unique_lock<std::mutex> lock = lockListStorage(out);
  for (std::uint64_t i = 0; i < values.size(); ++i) setObjectAt(*out, i, Zolv_boxDouble(applyUnaryMathOp(code, values[i])));
  return result;
}

// ---- Rounding --------------------------------------------------------------------------------------

void *rounding(void *a, int code) {
  if (a == nullptr) return nullptr;
  GcRootSlotGuard rootedA(a);
  const std::string className = classNameOf(a);
  if (DoubleView left = ndarrayDoubleView(a, true, true)) {
    DoubleView out;
    void *result = newDenseResult(a, className, out);
    if (result == nullptr) return nullptr;
    left = validMirrorView(a);
    for (std::uint64_t i = 0; i < left.count; ++i) out.values[i] = applyRoundingOp(code, left.values[i]);
    out.mirror->sumValid = 0;
    return result;
  }
  void *data = ndarrayDataListOf(a);
  if (data == nullptr) {
    raiseInvalidInstance();
    return nullptr;
  }
  ListStorage *storage = listStorageOf(data);
  // This lock is held until the end, because the loop reads elements from the operand's list while
  // it fills the result. The result's list is a different, new one, so taking its lock as well
  // does not lock one mutex twice.
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  toObjectForm(*storage);
  const ListNumericKind numeric = numericKindOfList(*storage);
  // Stricter than the other maths kernels, which refuse only kNotNumeric: here the kind must be
  // exactly integer or floating.
  if (numeric.kind != kIntegerNumeric && numeric.kind != kFloatingNumeric) {
    Zolv_raise(raised::TypeError, (std::string(roundingName(code)) + " expects a numeric NDArray").c_str());
    return nullptr;
  }
  const std::uint64_t n = elementCount(*storage);
  ListStorage *out = nullptr;
  void *result = newNDArrayLike(a, className, n, &out);
  if (result == nullptr) {
    Zolv_raise(raised::TypeError, "cannot allocate native NDArray<Double> result");
    return nullptr;
  }
  GcRootSlotGuard rootedResult(result);
  std::unique_lock<std::mutex> outLock = lockListStorage(out);
  for (std::uint64_t i = 0; i < n; ++i) {
    // Starts from the operand's own element object. Integers are already whole, so round, floor,
    // ceil and trunc place that same object, or null, in the result.
    void *element = objectAt(*storage, i);
    // Floating elements get a new object of the list's own element type, so the rounded values
    // keep that type.
    if (numeric.kind == kFloatingNumeric) {
      element = newFloatingValueObject(numeric.elementTypeName,
                                       applyRoundingOp(code, objectElementAsDouble(*storage, i, numeric.kind)));
    } else if (code == 0 && element != nullptr) {
      // Only negative values need a new object: abs of [-3, 4] creates one holding 3 and reuses
      // the existing object for 4.
      const std::int64_t value = Zolv_getField_i64(element, "_value");
      // The most negative value has no positive counterpart: kept as it is.
      if (value < 0 && value != std::numeric_limits<std::int64_t>::min())
        element = newIntegerValueObject(numeric.elementTypeName, -value);
    }
    setObjectAt(*out, i, element);
  }
  return result;
}

} // namespace ndarray_kernel_detail

namespace nkd = ndarray_kernel_detail;

// The kernels can throw std::bad_alloc, from the value-object helpers and from vector growth.
// Running them through guardNative keeps that wrapper between them and the C entry points; the
// same holds for the three functions below.
void *ndarrayArithmetic(void *a, void *b, int code) {
  return guardNative<void *>(nullptr, [&] { return nkd::arithmetic(a, b, code); });
}

void *ndarrayBinaryMath(void *a, void *b, int code) {
  return guardNative<void *>(nullptr, [&] { return nkd::binaryMath(a, b, code); });
}

void *ndarrayUnaryMath(void *a, int code) {
  return guardNative<void *>(nullptr, [&] { return nkd::unaryMath(a, code); });
}

void *ndarrayRounding(void *a, int code) {
  return guardNative<void *>(nullptr, [&] { return nkd::rounding(a, code); });
}

} // namespace zolv::runtime

namespace rt = zolv::runtime;

extern "C" {

// The last argument is the operation code. It has to agree with applyArithmeticOp, applyIntegerOp,
// the dense switch in arithmetic and the table in arithmeticName.
void *zolv_math_NDArray_operator_plus(void *a, void *b) { return rt::ndarrayArithmetic(a, b, 0); }
void *zolv_math_NDArray_operator_minus(void *a, void *b) { return rt::ndarrayArithmetic(a, b, 1); }
void *zolv_math_NDArray_operator_mul(void *a, void *b) { return rt::ndarrayArithmetic(a, b, 2); }
void *zolv_math_NDArray_operator_div(void *a, void *b) { return rt::ndarrayArithmetic(a, b, 3); }

// Here a supplies the y coordinates and b the x coordinates, or one x for all elements when b is a
// number.
void *zolv_math_NDArray_atan2(void *a, void *b) { return rt::ndarrayBinaryMath(a, b, 0); }
void *zolv_math_NDArray_pow(void *a, void *b) { return rt::ndarrayBinaryMath(a, b, 1); }
void *zolv_math_NDArray_hypot(void *a, void *b) { return rt::ndarrayBinaryMath(a, b, 2); }
void *zolv_math_NDArray_fmod(void *a, void *b) { return rt::ndarrayBinaryMath(a, b, 3); }
// The Math entry points use the same kernel and codes as the NDArray methods above, so both ways
// of calling give the same results and errors.
void *zolv_math_Math__atan2NdArrayNative(void *a, void *b) { return rt::ndarrayBinaryMath(a, b, 0); }
void *zolv_math_Math__powNdArrayNative(void *a, void *b) { return rt::ndarrayBinaryMath(a, b, 1); }
void *zolv_math_Math__hypotNdArrayNative(void *a, void *b) { return rt::ndarrayBinaryMath(a, b, 2); }
void *zolv_math_Math__fmodNdArrayNative(void *a, void *b) { return rt::ndarrayBinaryMath(a, b, 3); }

// Codes 0 to 19 select the case in applyUnaryMathOp, the domain check and the name used in
// messages; the three must be changed together.
void *zolv_math_NDArray_sqrt(void *a) { return rt::ndarrayUnaryMath(a, 0); }
void *zolv_math_NDArray_cbrt(void *a) { return rt::ndarrayUnaryMath(a, 1); }
void *zolv_math_NDArray_sin(void *a) { return rt::ndarrayUnaryMath(a, 2); }
void *zolv_math_NDArray_cos(void *a) { return rt::ndarrayUnaryMath(a, 3); }
void *zolv_math_NDArray_tan(void *a) { return rt::ndarrayUnaryMath(a, 4); }
void *zolv_math_NDArray_asin(void *a) { return rt::ndarrayUnaryMath(a, 5); }
void *zolv_math_NDArray_acos(void *a) { return rt::ndarrayUnaryMath(a, 6); }
void *zolv_math_NDArray_atan(void *a) { return rt::ndarrayUnaryMath(a, 7); }
void *zolv_math_NDArray_sinh(void *a) { return rt::ndarrayUnaryMath(a, 8); }
void *zolv_math_NDArray_cosh(void *a) { return rt::ndarrayUnaryMath(a, 9); }
void *zolv_math_NDArray_tanh(void *a) { return rt::ndarrayUnaryMath(a, 10); }
void *zolv_math_NDArray_exp(void *a) { return rt::ndarrayUnaryMath(a, 11); }
void *zolv_math_NDArray_exp2(void *a) { return rt::ndarrayUnaryMath(a, 12); }
void *zolv_math_NDArray_expm1(void *a) { return rt::ndarrayUnaryMath(a, 13); }
void *zolv_math_NDArray_log(void *a) { return rt::ndarrayUnaryMath(a, 14); }
void *zolv_math_NDArray_log10(void *a) { return rt::ndarrayUnaryMath(a, 15); }
void *zolv_math_NDArray_log2(void *a) { return rt::ndarrayUnaryMath(a, 16); }
void *zolv_math_NDArray_log1p(void *a) { return rt::ndarrayUnaryMath(a, 17); }
void *zolv_math_NDArray_degrees(void *a) { return rt::ndarrayUnaryMath(a, 18); }
void *zolv_math_NDArray_radians(void *a) { return rt::ndarrayUnaryMath(a, 19); }

// abs belongs to this family rather than the unary one because it keeps the array's class:
// integral input gives integral output.
void *zolv_math_NDArray_abs(void *a) { return rt::ndarrayRounding(a, 0); }
void *zolv_math_NDArray_round(void *a) { return rt::ndarrayRounding(a, 1); }
void *zolv_math_NDArray_floor(void *a) { return rt::ndarrayRounding(a, 2); }
void *zolv_math_NDArray_ceil(void *a) { return rt::ndarrayRounding(a, 3); }
void *zolv_math_NDArray_trunc(void *a) { return rt::ndarrayRounding(a, 4); }

} // extern "C"
