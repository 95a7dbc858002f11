/*
 * Reads query expression records and compares the values they produce. Member reads try the
 * object's field slot first and fall back to dynamic lookup; operation codes, argument lists, the
 * aggregate walk and the fingerprint are built on those reads. Truth and ordering recognise values
 * by their simple type name and raise for types they cannot handle. They still return a neutral
 * result then, so the pending error is what tells failure from a real answer.
 */
#include "runtime/lib/query/QueryValues.h"

#include <cstring>
#include <string>
#include <string_view>

#include "compiler/base/NumericOrder.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/core/values/ValueEquality.h"

namespace zolv::runtime::query {
namespace {

std::int64_t sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The length in front keeps neighbouring texts apart: "ab" and "c" give 2:ab1:c, while "a" and
// "bc" give 1:a2:bc. Null and empty text both give 0: and look the same.
void appendLengthPrefixed(std::string &out, const char *text) {
  const std::size_t length = text == nullptr ? 0 : std::strlen(text);
  out += std::to_string(length);
  out += ':';
  if (length != 0) out.append(text, length);
}

const char *textOrNull(void *value) { return isRuntimeText(value) ? static_cast<const char *>(value) : nullptr; }

// Writes code, type name, name, an optional value, then the arguments in brackets, depth first.
// Code 7 with no type name, the name "x" and no arguments gives 7:0:1:x().
void appendFingerprint(std::string &out, void *expression) {
  if (expression == nullptr) {
    out += "null";
    return;
  }
  const std::int64_t code = qirOperationCode(expression);
  out += std::to_string(code);
  out += ':';
  appendLengthPrefixed(out, textOrNull(readRecordMember(expression, "typeName")));
  appendLengthPrefixed(out, textOrNull(readRecordMember(expression, "name")));
  if (code == 2 || code == 3) {
    out += '=';
    void *value = readRecordMember(expression, "value");
    if (value == nullptr) {
      out += 'N';
    } else {
      // The type name goes before the value, so equal bits of different number types still give
      // different fingerprints.
      appendLengthPrefixed(out, Zolv_objectTypeName(value));
      NumericValue number;
      const std::string simple = simpleValueTypeName(value);
      if (numericValueOfObject(value, number)) {
        std::uint64_t word = number.integerBits;
        // Floating-point values are written by their bits, which avoids rounding in a decimal
        // text.
        if (number.kind == NumericKind::FloatingPoint) std::memcpy(&word, &number.doubleValue, sizeof word);
        out += '#';
        out += std::to_string(word);
      } else if (simple == "String") {
        out += 'S';
        appendLengthPrefixed(out, textOrNull(value));
      } else if (simple == "Boolean") {
        out += Zolv_getField_i1(value, "_value") != 0 ? 'T' : 'F';
      } else {
        out += '@';
        // Other objects count by address: two equal but separate objects differ, and the text is
        // meaningful only while the object stays where it is.
        out += std::to_string(reinterpret_cast<std::uintptr_t>(value));
      }
    }
  }
  out += '(';
  void *arguments = qirArgumentsOf(expression);
  const std::int64_t count = qirArgumentCount(arguments);
  for (std::int64_t i = 0; i < count; ++i) {
    if (i != 0) out += ',';
    appendFingerprint(out, qirArgumentAt(arguments, i));
  }
  out += ')';
}

// The slot of a field the record holds, copied under the object lock.
bool recordFieldSlot(void *record, const char *name, FieldSlot &out) {
  RuntimeObject *object = asRuntimeObject(record);
  if (object == nullptr) return false;
  // The slot is copied while the guard is held, so the caller can go on using the copy after
  // another thread changes the field.
  ObjectLockGuard guard = lockIfThreadsStarted();
  const FieldRef slot = findFieldSlot(object, name);
  if (slot == nullptr || slot->kind == FieldSlotKind::Unset) return false;
  out = *slot;
  return true;
}

} // namespace

void *readRecordMember(void *record, const char *name) {
  if (record == nullptr) return nullptr;
  FieldSlot slot{};
  // A pointer slot is returned even when it holds null; a missing, unset or differently typed
  // field goes through the dynamic lookup.
  if (recordFieldSlot(record, name, slot) && slot.kind == FieldSlotKind::Pointer) return slot.pointer;
  return Zolv_getMemberDynamic(record, name);
}

std::int64_t readRecordInteger(void *record, const char *name) {
  if (record == nullptr) return 0;
  FieldSlot slot{};
  // Flags and integers share the integer part of the slot, so a field stored as either kind can be
  // read here and in readRecordFlag.
  if (recordFieldSlot(record, name, slot) && (slot.kind == FieldSlotKind::I64 || slot.kind == FieldSlotKind::I1))
    return slot.integer;
  return Zolv_getVirtualProperty_i64(record, name);
}

bool readRecordFlag(void *record, const char *name) {
  if (record == nullptr) return false;
  FieldSlot slot{};
  if (recordFieldSlot(record, name, slot) && (slot.kind == FieldSlotKind::I1 || slot.kind == FieldSlotKind::I64))
    return slot.integer != 0;
  return Zolv_getVirtualProperty_i1(record, name);
}

std::string simpleValueTypeName(const void *value) {
  const char *typeName = Zolv_objectTypeName(value);
  std::string_view name = typeName == nullptr ? std::string_view() : std::string_view(typeName);
  // Type arguments are cut off before the last dot is sought, as they may contain dots:
  // "zolv.data.Query<app.Item>" becomes "zolv.data.Query" and then "Query", not "Item>".
  if (const std::size_t angle = name.find('<'); angle != std::string_view::npos) name = name.substr(0, angle);
  if (name.size() > 3) {
    if (const std::size_t marker = name.find("__T_"); marker != std::string_view::npos) name = name.substr(0, marker);
  }
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
  return std::string(name);
}

int qirPredicateTruth(const void *value) {
  if (value == nullptr) return kTruthUnknown;
  // The shared Boolean objects first: most truth values are one of them.
  if (value == Zolv_boxBool(1)) return kTruthTrue;
  if (value == Zolv_boxBool(0)) return kTruthFalse;
  if (simpleValueTypeName(value) == "Boolean") return Zolv_getField_i1(value, "_value") != 0 ? kTruthTrue : kTruthFalse;
  // Unknown is also the answer after this error, so callers that must tell the two apart check for
  // a pending error.
  Zolv_raise(raised::QueryTranslationException, "ZQL predicate did not evaluate to Boolean");
  return kTruthUnknown;
}

// Returns -1, 0 or 1, with null below every other value. The same object on both sides is equal
// before its type is looked at.
std::int64_t compareQirValues(const void *a, const void *b) {
  if (a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  NumericValue left, right;
  // Taken only when both sides are numbers; a number against a text falls through to the equality
  // test and then the error.
  if (numericValueOfObject(a, left) && numericValueOfObject(b, right)) {
    const std::int32_t order = compareNumericValues(left, right);
    // The numeric comparison answers 2 when the two have no order, which must not reach sign,
    // where it would become 1.
    if (order == 2) {
      Zolv_raise(raised::QueryTranslationException, "NaN has no portable ZQL ordering");
      return 0;
    }
    return sign(order);
  }
  const std::string leftName = simpleValueTypeName(a);
  const std::string rightName = simpleValueTypeName(b);
  if (leftName == "Boolean" && rightName == "Boolean") {
    const int x = Zolv_getField_i1(a, "_value") != 0 ? 1 : 0;
    const int y = Zolv_getField_i1(b, "_value") != 0 ? 1 : 0;
    return sign(x - y);
  }
  // A String object is read directly as its characters. The order is by bytes, so "Z" comes before
  // "a", and only the sign of strcmp has a meaning.
  if (leftName == "String" && rightName == "String")
    return sign(std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b)));
  // Characters order by their codes.
  const auto character = [](const std::string &name) { return name == "Char" || name == "CodeUnit"; };
  if (character(leftName) && character(rightName)) {
    const auto x = static_cast<std::uint64_t>(Zolv_getField_i64(a, "_value"));
    const auto y = static_cast<std::uint64_t>(Zolv_getField_i64(b, "_value"));
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Types without an order may still be equal, so the error is raised only when the values differ.
  // The 0 returned after it does not mean equal.
  if (Zolv_deepEquals(a, b)) return 0;
  // (as the program names the types, without the keys of their files)
  const std::string message = "Values of type " + withoutFileKeys(leftName) + " and " + withoutFileKeys(rightName) +
                              " do not have a canonical ZQL ordering";
  Zolv_raise(raised::QueryTranslationException, message.c_str());
  return 0;
}

// Answers -1 for a null expression or one without an operation, so callers can use the result
// without a null check.
std::int64_t qirOperationCode(void *expression) {
  if (expression == nullptr) return -1;
  void *operation = readRecordMember(expression, "operation");
  return operation == nullptr ? -1 : Zolv_getField_i64(operation, "value");
}

void *qirArgumentsOf(void *expression) {
  return expression == nullptr ? nullptr : readRecordMember(expression, "arguments");
}

std::int64_t qirArgumentCount(void *arguments) {
  return arguments == nullptr ? 0 : libraryServices().listSize(arguments);
}

void *qirArgumentAt(void *arguments, std::int64_t index) { return libraryServices().listElement(arguments, index); }

bool containsQirAggregate(void *expression) {
  if (expression == nullptr) return false;
  if (isQirAggregateCode(qirOperationCode(expression))) return true;
  // Only arguments are followed, not the "value" member, so an aggregate inside a subquery's own
  // plan does not make the enclosing expression an aggregate.
  void *arguments = qirArgumentsOf(expression);
  const std::int64_t count = qirArgumentCount(arguments);
  for (std::int64_t i = 0; i < count; ++i)
    if (containsQirAggregate(qirArgumentAt(arguments, i))) return true;
  return false;
}

std::string qirExpressionFingerprint(void *expression) {
  std::string out;
  out.reserve(128);
  appendFingerprint(out, expression);
  return out;
}

} // namespace zolv::runtime::query
