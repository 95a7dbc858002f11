#include "runtime/core/eval/LambdaSpecEvaluator.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "compiler/base/LambdaSpecNames.h"
#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/eval/EvalSupport.h"
#include "runtime/core/eval/LambdaSpecFieldCache.h"
#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ConstructorDescriptors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/invocation/MethodTargets.h"
#include "runtime/core/invocation/PropertyAccess.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/invocation/VirtualResolution.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/services/StaticFields.h"
#include "runtime/core/values/CollectionSums.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/values/ValueEquality.h"

namespace zolv::runtime {

void *newValueList(const RootedValueVector &values) {
  ListStorage *storage = nullptr;
  void *list = newArrayListObject(false, &storage, true);
  if (list == nullptr) return nullptr;
  for (void *value : values) libraryServices().appendListElement(list, value);
  return list;
}

namespace lambda_eval_detail {

namespace ls = zolv::lambda_spec;

// A Char or CodeUnit box (defined with the operators).
bool isCharacterBox(const void *value);

// The module variables that lambdas change, in the order generated code
// first named them (Zolv_lambdaGlobalHandle).
struct LambdaGlobalSlot {
  void *address = nullptr;
  std::string storage;
  bool isUnsigned = false;
};

struct LambdaGlobalTable {
  std::mutex lock;
  std::vector<LambdaGlobalSlot> slots;
  std::unordered_map<void *, std::int64_t> handles;
};

LambdaGlobalTable &lambdaGlobals() {
  static auto *table = new LambdaGlobalTable();
  return *table;
}

bool lambdaGlobalSlot(std::int64_t handle, LambdaGlobalSlot &slot) {
  LambdaGlobalTable &table = lambdaGlobals();
  std::lock_guard<std::mutex> guard(table.lock);
  if (handle < 0 || handle >= static_cast<std::int64_t>(table.slots.size())) return false;
  slot = table.slots[static_cast<std::size_t>(handle)];
  return true;
}

bool isFloatingStorage(const std::string &storage) { return storage == "double" || storage == "float"; }

// The variable's value widened as loads of generated code widen it.
std::int64_t loadGlobalInteger(const LambdaGlobalSlot &slot) {
  if (slot.storage == "i64") return *static_cast<const std::int64_t *>(slot.address);
  if (slot.storage == "i32") {
    return slot.isUnsigned ? static_cast<std::int64_t>(*static_cast<const std::uint32_t *>(slot.address))
                           : static_cast<std::int64_t>(*static_cast<const std::int32_t *>(slot.address));
  }
  if (slot.storage == "i16") {
    return slot.isUnsigned ? static_cast<std::int64_t>(*static_cast<const std::uint16_t *>(slot.address))
                           : static_cast<std::int64_t>(*static_cast<const std::int16_t *>(slot.address));
  }
  return slot.isUnsigned ? static_cast<std::int64_t>(*static_cast<const std::uint8_t *>(slot.address))
                         : static_cast<std::int64_t>(*static_cast<const std::int8_t *>(slot.address));
}

// Narrowed to the variable's memory as stores of generated code narrow it.
void storeGlobalInteger(const LambdaGlobalSlot &slot, std::int64_t value) {
  if (slot.storage == "i64") {
    *static_cast<std::int64_t *>(slot.address) = value;
  } else if (slot.storage == "i32") {
    *static_cast<std::uint32_t *>(slot.address) = static_cast<std::uint32_t>(value);
  } else if (slot.storage == "i16") {
    *static_cast<std::uint16_t *>(slot.address) = static_cast<std::uint16_t>(value);
  } else {
    *static_cast<std::uint8_t *>(slot.address) = static_cast<std::uint8_t>(value);
  }
}

double loadGlobalFloating(const LambdaGlobalSlot &slot) {
  if (slot.storage == "float") return *static_cast<const float *>(slot.address);
  return *static_cast<const double *>(slot.address);
}

void storeGlobalFloating(const LambdaGlobalSlot &slot, double value) {
  if (slot.storage == "float") {
    *static_cast<float *>(slot.address) = static_cast<float>(value);
  } else {
    *static_cast<double *>(slot.address) = value;
  }
}

// A description graph is acyclic as the compiler writes it; a tampered one
// may not be. Deeper than this is reported, never followed into a stack
// overflow.
constexpr int kMaximumDepth = 2000;

// Node fields read through the thread's field cache: the names are the
// constants of the description format.
std::string_view textView(const void *object, const char *name) { return specTextField(object, name); }

std::string textField(const void *object, const char *name) { return std::string(textView(object, name)); }

void *pointerField(const void *object, const char *name) { return specPointerField(object, name); }

std::int64_t integerField(const void *object, const char *name) { return specIntegerField(object, name); }

// The items of a node list, kept where the collector sees them.
RootedValueVector listItems(const void *list) {
  if (!isRuntimeObject(list) || listStorageIn(asRuntimeObject(list)) == nullptr) return {};
  ListStorage *storage = listStorageIn(asRuntimeObject(list));
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  return storage->snapshotBoxed();
}

std::string pendingMessageOr(std::string_view fallback) {
  const char *message = hasPendingError() ? Zolv_lastErrorMessage() : nullptr;
  return message != nullptr && *message != '\0' ? std::string(message) : std::string(fallback);
}

std::string simpleClassNameOf(const void *value) { return value == nullptr ? "null" : objectSimpleTypeName(value); }

// The simple name of a type text: after the last '.' of the part before '<'.
std::string simpleOfTypeText(std::string_view text) {
  text = text.substr(0, text.find('<'));
  const std::size_t dot = text.rfind('.');
  return std::string(dot == std::string_view::npos ? text : text.substr(dot + 1));
}

void raiseWithText(std::string &error, const char *type, std::string text) {
  error = std::move(text);
  Zolv_raise(type, error.c_str());
}

// Whether the lambda evaluated next on this thread reads a null link of a
// parameter's member chain as null (NullMembersReadAsNull).
thread_local bool nextReadsNullMembersAsNull = false;

// Takes the thread's mode for one evaluation: the lambdas it calls raise.
class NullMemberMode {
public:
  NullMemberMode() : asNull_(nextReadsNullMembersAsNull) { nextReadsNullMembersAsNull = false; }
  ~NullMemberMode() { nextReadsNullMembersAsNull = asNull_; }
  NullMemberMode(const NullMemberMode &) = delete;
  NullMemberMode &operator=(const NullMemberMode &) = delete;
  bool asNull() const { return asNull_; }

private:
  bool asNull_;
};

struct Evaluator {
  // The call's arguments; once the body steps a parameter (++p), the copy
  // of them that this call changes.
  const LambdaArguments *arguments;
  std::string &error;
  SingleEvaluationCache &cache;
  // A null link of a parameter's member chain reads as null (a query's
  // clause) rather than raising.
  bool nullMembersAsNull = false;
  int depth = 0;
  LambdaArguments changedArguments{};

  void *evaluate(const void *spec);
  bool evaluateAll(const void *list, RootedValueVector &values);
  void *evaluateKind(const void *spec, std::string_view kind);
  void *localRef(const void *spec);
  // The module variable's value.
  void *globalRef(const void *spec);
  // "++" or "--" (delta 1 or -1) of a captured local, a module variable or a
  // member: the target takes the new value, wrapped to its type; the result
  // is the value before for the postfix form, the new one for the prefix.
  void *step(const void *spec, int delta);
  // "++" or "--" of a parameter of the lambda: the parameter holds the new
  // value for the rest of this call.
  void *parameterStep(const void *spec, const void *reference, int delta);
  void *valueMember(const void *spec);
  // A member chain read from a parameter: a link read on null raises at the
  // node's place, as compiled code raises, when the node names the classes
  // of its links; a node that names none gives null there.
  void *paramMember(const void *spec);
  // The members of the chain read one after the other from `current`: a
  // link read on null raises "Cannot read <class>.<member> on null", the
  // class the link's entry of `owners` names (joined by ';'), "Object"
  // past their end.
  void *readChain(void *current, const std::string &chain, std::string_view owners);
  void *innerLambda(const void *spec);
  void *formatted(const void *spec);
  void *fstring(const void *spec);
  void *conditional(const void *spec);
  void *typeTest(const void *spec);
  void *cast(const void *spec);
  void *convertingCast(const void *spec);
  void *primitiveConversion(const void *spec);
  void *assign(const void *spec);
  void *op(const void *spec);
  void *slice(const void *spec);
  // A new object of the class that the description node's type field names;
  // null with the error set when the name is empty or the allocation fails.
  void *newTypedResult(const void *spec, const char *typeField, const char *kind);
  void *list(const void *spec, bool named);
  void *tuple(const void *spec);
  void *constructor(const void *spec);
  void *functionCall(const void *spec);
  void *staticMethodCall(const void *spec);
  void *call(const void *spec);
  void *methodCall(const void *spec);
  bool sliceBound(const void *spec, const char *which, std::int64_t &out);
  // The work of a node that names its place, run in a frame of the
  // lambda's own at that place, which an error it raises shows; the work
  // alone for a node of no place.
  template <typename Work> void *atPlace(const void *spec, Work &&work);
};

template <typename Work> void *Evaluator::atPlace(const void *spec, Work &&work) {
  const std::int64_t line = integerField(spec, ls::kLine);
  if (line <= 0) return work();
  // The path is the node's own runtime text, which outlives the frame.
  const std::string_view path = textView(spec, ls::kSourcePath);
  if (Zolv_enterCall(ls::kLambdaFrameName, path.empty() ? "" : path.data(), line, integerField(spec, ls::kColumn)) ==
      0) {
    error = pendingMessageOr("Stack overflow");
    return nullptr;
  }
  void *result = work();
  Zolv_exitCall();
  return result;
}

void *Evaluator::evaluate(const void *spec) {
  if (!error.empty()) return nullptr;
  const std::string_view kind = spec == nullptr ? std::string_view() : textView(spec, ls::kSpecKind);
  if (kind.empty()) {
    error = spec == nullptr || !specIsObject(spec) ? "Invalid lambda expression" : "Invalid lambda expression kind";
    return nullptr;
  }
  if (depth >= kMaximumDepth) {
    error = "Lambda expression is nested too deeply";
    return nullptr;
  }
  ++depth;
  void *value = evaluateKind(spec, kind);
  --depth;
  // A node that raised (a call, a failed read) ends the evaluation: nothing
  // goes on with its zero value, and no target is written with it. The
  // pending error stays the one reported.
  if (error.empty() && hasPendingError()) error = pendingMessageOr("Lambda evaluation failed");
  return error.empty() ? value : nullptr;
}

bool Evaluator::evaluateAll(const void *list, RootedValueVector &values) {
  for (void *item : listItems(list)) {
    values.push_back(evaluate(item));
    if (!error.empty()) return false;
    // An operand that raised (a call, a division by zero, a shift out of
    // range) ends the evaluation before anything uses its zero value; its
    // pending error stays the one reported.
    if (hasPendingError()) {
      error = pendingMessageOr("Lambda operand evaluation failed");
      return false;
    }
  }
  return true;
}

void *Evaluator::evaluateKind(const void *spec, std::string_view kind) {
  // Call kinds evaluate their source-order arguments first, once.
  if (kind == ls::kFunctionCall || kind == ls::kStaticMethodCall || kind == ls::kConstructor) {
    for (void *source : listItems(pointerField(spec, ls::kSourceArgSpecs))) {
      (void)evaluate(source);
      if (!error.empty() || hasPendingError()) {
        if (error.empty()) error = pendingMessageOr("Lambda argument evaluation failed");
        return nullptr;
      }
    }
  }
  // The two commonest leaves without a second read of the kind.
  if (kind == ls::kConst) return pointerField(spec, ls::kConstValue);
  if (kind == ls::kParam) {
    const std::int64_t index = integerField(spec, ls::kParamIndex);
    if (index < 0 || index >= static_cast<std::int64_t>(arguments->size())) return nullptr;
    return (*arguments)[static_cast<std::size_t>(index)];
  }
  if (kind == ls::kParamMember) return paramMember(spec);
  if (kind == ls::kLocalRef) return localRef(spec);
  if (kind == ls::kGlobalRef) return globalRef(spec);
  if (kind == ls::kValueMember) return valueMember(spec);
  if (kind == ls::kInnerLambda) return innerLambda(spec);
  if (kind == ls::kStaticMember) return evaluateStaticMemberSpec(spec, error);
  if (kind == ls::kFormattedValue) return formatted(spec);
  if (kind == ls::kFString) return fstring(spec);
  if (kind == ls::kSingleEvaluation) {
    const auto found = cache.find(spec);
    if (found != cache.end()) return found->second;
    void *value = evaluate(pointerField(spec, ls::kValueSpec));
    if (error.empty()) cache.emplace(spec, value);
    return value;
  }
  if (kind == ls::kConditional) return conditional(spec);
  if (kind == ls::kTypeTest) return typeTest(spec);
  if (kind == ls::kCast) return cast(spec);
  if (kind == ls::kConvertingCast) return convertingCast(spec);
  if (kind == ls::kPrimitiveConversion) return primitiveConversion(spec);
  if (kind == ls::kAssign) return assign(spec);
  if (kind == ls::kOp) return op(spec);
  if (kind == ls::kSlice) return slice(spec);
  if (kind == ls::kList) return list(spec, false);
  if (kind == ls::kNamedPack) return list(spec, true);
  if (kind == ls::kTuple) return tuple(spec);
  if (kind == ls::kConstructor) return constructor(spec);
  if (kind == ls::kFunctionCall) return functionCall(spec);
  if (kind == ls::kStaticMethodCall) return staticMethodCall(spec);
  if (kind == ls::kCall) return call(spec);
  if (kind == ls::kMethodCall) return methodCall(spec);
  error = "Unsupported lambda expression kind: " + std::string(kind);
  return nullptr;
}

void *Evaluator::localRef(const void *spec) {
  void *cell = pointerField(spec, ls::kLocalCell);
  const std::string type = textField(spec, ls::kLocalType);
  if (!isRuntimeObject(cell) || type.empty()) return nullptr;
  if (type == "i64") return Zolv_boxInt(Zolv_getField_i64(cell, ls::kCellValue));
  if (type == "double") return Zolv_boxDouble(Zolv_getField_double(cell, ls::kCellValue));
  if (type == "i1") return Zolv_boxBool(Zolv_getField_i1(cell, ls::kCellValue) != 0 ? 1 : 0);
  return Zolv_getField_ptr(cell, ls::kCellValue);
}

void *Evaluator::globalRef(const void *spec) {
  LambdaGlobalSlot slot;
  if (!lambdaGlobalSlot(integerField(spec, ls::kGlobalHandle), slot)) {
    error = "Invalid lambda module variable";
    return nullptr;
  }
  if (isFloatingStorage(slot.storage)) return Zolv_boxDouble(loadGlobalFloating(slot));
  return Zolv_boxInt(loadGlobalInteger(slot));
}

namespace {

// A number of the operand's type: an integer wrapped to the width of an
// integer type (boxed as that type), a floating value as a Float or Double.
// Without a known integer type an integer is boxed as an Int of 64 bits.
void *boxStepValue(std::string_view type, std::int64_t value) {
  return isIntegerSimpleName(type) ? boxWrappedInteger(type, value) : Zolv_boxInt(value);
}

std::int64_t addWrapping(std::int64_t value, int delta) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) +
                                   static_cast<std::uint64_t>(static_cast<std::int64_t>(delta)));
}

// Whether the node is a stored static field ("staticMember" read by name):
// a lambda's assignment or step of one writes where its class keeps it.
bool isStaticFieldSpec(const void *spec) {
  return spec != nullptr && textView(spec, ls::kSpecKind) == ls::kStaticMember &&
         Zolv_getField_i1(spec, ls::kStaticField) != 0;
}

// The value into the static field of the node, as its declared type keeps it
// (an integer wrapped to its width, a Float rounded); false with the error
// set for a value of another kind.
bool storeStaticField(const void *spec, const void *value, std::string &error) {
  const std::string owner = textField(spec, ls::kOwnerType);
  const std::string member = textField(spec, ls::kMemberName);
  const std::string type = simpleOfTypeText(textField(spec, ls::kMemberType));
  const bool integral = isIntegralOrCharSimpleName(type);
  if (integral || isFloatingSimpleName(type)) {
    double asDouble = 0;
    std::int64_t word = 0;
    bool floating = false;
    if (value == nullptr || !numericOperandAsDouble(value, asDouble, word, floating) || (integral && floating)) {
      error = "Cannot assign " + owner + "." + member + " of type " + type + " from this value";
      return false;
    }
    if (integral) {
      Zolv_setStaticField_i64(owner.c_str(), member.c_str(),
                              isIntegerSimpleName(type) ? wrapToIntegerType(word, type) : word);
    } else {
      const double stored = floating ? asDouble : static_cast<double>(word);
      Zolv_setStaticField_double(owner.c_str(), member.c_str(), type == "Float" ? roundToFloat(stored) : stored);
    }
    return true;
  }
  if (isBooleanSimpleName(type)) {
    bool truth = false;
    if (!lambdaTruthValue(value, truth, error)) return false;
    Zolv_setStaticField_i1(owner.c_str(), member.c_str(), truth);
    return true;
  }
  Zolv_setStaticField_ptr(owner.c_str(), member.c_str(), const_cast<void *>(value));
  return true;
}

} // namespace

void *Evaluator::step(const void *spec, int delta) {
  const bool postfix = integerField(spec, ls::kPostfix) != 0;
  const std::string type = textField(spec, ls::kResultType);
  const std::string_view simple = runtimeSimpleTypeNameView(type);
  const void *reference = pointerField(spec, ls::kRightSpec);
  const std::string_view kind = textView(reference, ls::kSpecKind);
  if (kind == ls::kLocalRef) {
    void *cell = pointerField(reference, ls::kLocalCell);
    const std::string storage = textField(reference, ls::kLocalType);
    if (!isRuntimeObject(cell) || storage.empty()) {
      error = "Invalid mutable lambda capture";
      return nullptr;
    }
    if (storage == "i64") {
      const std::int64_t before = Zolv_getField_i64(cell, ls::kCellValue);
      std::int64_t after = addWrapping(before, delta);
      if (isIntegerSimpleName(simple)) after = wrapToIntegerType(after, simple);
      Zolv_setField_i64(cell, ls::kCellValue, after);
      return boxStepValue(simple, postfix ? before : after);
    }
    if (storage == "double") {
      const double before = Zolv_getField_double(cell, ls::kCellValue);
      double after = before + delta;
      if (simple == "Float") after = roundToFloat(after);
      Zolv_setField_double(cell, ls::kCellValue, after);
      return boxFloatingForType(simple, postfix ? before : after);
    }
    error = "Mutable lambda increment requires a numeric local capture";
    return nullptr;
  }
  if (kind == ls::kParam) return parameterStep(spec, reference, delta);
  if (kind == ls::kGlobalRef) {
    LambdaGlobalSlot slot;
    if (!lambdaGlobalSlot(integerField(reference, ls::kGlobalHandle), slot)) {
      error = "Invalid lambda module variable";
      return nullptr;
    }
    // The variable's memory narrows the new value as generated code's
    // stores narrow it; the value read back is the one it holds.
    if (isFloatingStorage(slot.storage)) {
      const double before = loadGlobalFloating(slot);
      storeGlobalFloating(slot, before + delta);
      return boxFloatingForType(simple, postfix ? before : loadGlobalFloating(slot));
    }
    const std::int64_t before = loadGlobalInteger(slot);
    storeGlobalInteger(slot, addWrapping(before, delta));
    return boxStepValue(simple, postfix ? before : loadGlobalInteger(slot));
  }
  // A static field of a class: read and written where the class keeps it.
  if (const void *field = pointerField(spec, ls::kTargetSpec); isStaticFieldSpec(field)) {
    void *before = evaluateStaticMemberSpec(field, error);
    if (!error.empty()) return nullptr;
    RootedValueVector keep{before};
    void *one = Zolv_boxInt(1);
    keep.push_back(one);
    const std::string memberType = simpleOfTypeText(textField(field, ls::kMemberType));
    void *after = applyLambdaOperator(delta > 0 ? "+" : "-", memberType, before, one, true, error);
    if (!error.empty()) return nullptr;
    keep.push_back(after);
    if (!storeStaticField(field, after, error)) return nullptr;
    void *stored = evaluateStaticMemberSpec(field, error);
    return postfix ? before : stored;
  }
  // A member: read and written through its own paths (a property's getter
  // and setter run once each).
  void *target = evaluate(pointerField(spec, ls::kTargetSpec));
  if (!error.empty()) return nullptr;
  const std::string member = textField(spec, ls::kMemberName);
  if (member.empty()) {
    error = "Invalid lambda increment target";
    return nullptr;
  }
  if (target == nullptr) {
    Zolv_raise(raised::NullException, ("Cannot read Object." + member + " on null").c_str());
    error = pendingMessageOr("Lambda member access failed");
    return nullptr;
  }
  RootedValueVector keep{target};
  void *before = Zolv_getMemberDynamic(target, member.c_str());
  if (hasPendingError()) {
    error = pendingMessageOr("Lambda member access failed");
    return nullptr;
  }
  keep.push_back(before);
  NumericOperand operand;
  if (!readNumericOperand(before, operand)) {
    error = "Increment/decrement not supported for this type";
    return nullptr;
  }
  void *one = Zolv_boxInt(1);
  keep.push_back(one);
  // The member's declared type when the node knows it: a read may box a
  // narrow member as an Int.
  const std::string_view memberType = isIntegerSimpleName(simple) || isFloatingSimpleName(simple)
                                          ? simple
                                          : std::string_view(operand.className);
  void *after = applyLambdaOperator(delta > 0 ? "+" : "-", memberType, before, one, true, error);
  if (!error.empty()) return nullptr;
  // The value before, in that type too.
  if (postfix && memberType != operand.className) {
    before = operand.value.kind == NumericKind::FloatingPoint
                 ? boxFloatingForType(memberType, operand.value.doubleValue)
                 : boxWrappedInteger(memberType, static_cast<std::int64_t>(operand.value.integerBits));
  }
  keep.push_back(after);
  keep.push_back(before);
  Zolv_setMemberDynamic(target, member.c_str(), after);
  if (hasPendingError()) {
    error = pendingMessageOr("Lambda member assignment failed");
    return nullptr;
  }
  return postfix ? before : after;
}

void *Evaluator::parameterStep(const void *spec, const void *reference, int delta) {
  const std::int64_t index = integerField(reference, ls::kParamIndex);
  if (index < 0 || index >= static_cast<std::int64_t>(arguments->size())) {
    error = "Invalid lambda parameter increment";
    return nullptr;
  }
  void *before = (*arguments)[static_cast<std::size_t>(index)];
  NumericOperand operand;
  if (!readNumericOperand(before, operand)) {
    error = "Increment/decrement not supported for this type";
    return nullptr;
  }
  RootedValueVector keep{before};
  void *one = Zolv_boxInt(1);
  keep.push_back(one);
  // In the value's own class: the declared one for a typed parameter, and
  // for an untyped one the class of what it was given.
  void *after = applyLambdaOperator(delta > 0 ? "+" : "-", operand.className, before, one, true, error);
  if (!error.empty()) return nullptr;
  if (arguments != &changedArguments) {
    changedArguments.assign(arguments->begin(), arguments->end());
    arguments = &changedArguments;
  }
  changedArguments[static_cast<std::size_t>(index)] = after;
  return integerField(spec, ls::kPostfix) != 0 ? before : after;
}

void *Evaluator::readChain(void *current, const std::string &chain, std::string_view owners) {
  std::size_t start = 0;
  std::size_t ownerStart = 0;
  while (start <= chain.size()) {
    std::size_t end = chain.find('.', start);
    if (end == std::string::npos) end = chain.size();
    if (end > start) {
      const std::string member = chain.substr(start, end - start);
      std::size_t ownerEnd = ownerStart < owners.size() ? owners.find(';', ownerStart) : owners.size();
      if (ownerEnd == std::string_view::npos) ownerEnd = owners.size();
      if (current == nullptr) {
        const std::string_view owner = ownerStart < ownerEnd ? owners.substr(ownerStart, ownerEnd - ownerStart)
                                                             : std::string_view("Object");
        raiseWithText(error, raised::NullException, "Cannot read " + std::string(owner) + "." + member + " on null");
        return nullptr;
      }
      RootedValueVector keep{current};
      current = Zolv_getMemberDynamic(current, member.c_str());
      if (hasPendingError()) {
        error = pendingMessageOr("Lambda member access failed");
        return nullptr;
      }
      ownerStart = ownerEnd + 1;
    }
    start = end + 1;
  }
  return current;
}

void *Evaluator::valueMember(const void *spec) {
  void *current = evaluate(pointerField(spec, ls::kTargetSpec));
  if (!error.empty()) return nullptr;
  const std::string chain = textField(spec, ls::kMemberChain);
  // (the receiver's class only: the later links are read from Objects)
  const std::string owner = textField(spec, ls::kOwnerType);
  return atPlace(spec, [&] { return readChain(current, chain, owner); });
}

void *Evaluator::paramMember(const void *spec) {
  const std::string_view owners = textView(spec, ls::kMemberOwners);
  const std::int64_t index = integerField(spec, ls::kParamIndex);
  if (nullMembersAsNull || owners.empty() || index < 0 || index >= static_cast<std::int64_t>(arguments->size())) {
    // A failed member read stops the evaluation here; its pending error
    // stays the one reported.
    void *value = evaluateLeafSpec(spec, *arguments);
    if (hasPendingError()) error = pendingMessageOr("Lambda member access failed");
    return value;
  }
  void *current = (*arguments)[static_cast<std::size_t>(index)];
  const std::string chain = textField(spec, ls::kMemberChain);
  return atPlace(spec, [&] { return readChain(current, chain, owners); });
}

void *Evaluator::innerLambda(const void *spec) {
  const std::int64_t count = integerField(spec, ls::kParamCount);
  void *body = pointerField(spec, ls::kExprSpec);
  if (count < 0 || body == nullptr) {
    error = "Invalid inner lambda";
    return nullptr;
  }
  void *bound = newValueList(*arguments);
  if (bound == nullptr) {
    error = "Unable to allocate lambda argument list";
    return nullptr;
  }
  RootedValueVector keep{bound};
  void *lambda = Zolv_allocObject("Object");
  if (lambda == nullptr) {
    error = "Unable to allocate lambda";
    return nullptr;
  }
  keep.push_back(lambda);
  Zolv_setField_ptr(lambda, ls::kCallbackKind, const_cast<char *>(ls::kLambdaExpr));
  Zolv_setField_i64(lambda, ls::kParamCount, count);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string key = ls::kParamTypePrefix + std::to_string(i);
    if (const std::string_view type = textView(spec, key.c_str()); !type.empty())
      Zolv_setField_ptr(lambda, key.c_str(), Zolv_getField_ptr(const_cast<void *>(spec), key.c_str()));
  }
  if (!textView(spec, ls::kReturnType).empty())
    Zolv_setField_ptr(lambda, ls::kReturnType, Zolv_getField_ptr(const_cast<void *>(spec), ls::kReturnType));
  Zolv_setField_ptr(lambda, ls::kExprSpec, body);
  Zolv_setField_ptr(lambda, ls::kBoundArgs, bound);
  return lambda;
}

void *Evaluator::formatted(const void *spec) {
  void *value = evaluate(pointerField(spec, ls::kValueSpec));
  if (!error.empty()) return nullptr;
  // A null String is formatted as the empty text.
  if (value == nullptr && integerField(spec, ls::kFormatNullAsEmpty) != 0) {
    value = newRuntimeString(std::string_view());
    pinRecentAllocation(value);
  }
  return applyFormatSpec(spec, value, error);
}

void *Evaluator::fstring(const void *spec) {
  std::string text;
  for (void *part : listItems(pointerField(spec, ls::kPartSpecs))) {
    void *value = evaluate(part);
    if (!error.empty()) return nullptr;
    if (value == nullptr) {
      text += "null";
      continue;
    }
    const char *piece = Zolv_objectToString(value);
    if (piece != nullptr) text += piece;
  }
  char *result = newRuntimeString(text);
  pinRecentAllocation(result);
  return result;
}

void *Evaluator::conditional(const void *spec) {
  void *condition = evaluate(pointerField(spec, ls::kConditionSpec));
  if (!error.empty()) return nullptr;
  bool truth = false;
  if (!lambdaTruthValue(condition, truth, error)) return nullptr;
  return evaluate(pointerField(spec, truth ? ls::kThenSpec : ls::kElseSpec));
}

// The value is evaluated whatever decides the answer, as compiled code
// evaluates the left side of a test its static type settles.
void *Evaluator::typeTest(const void *spec) {
  void *value = evaluate(pointerField(spec, ls::kValueSpec));
  if (!error.empty()) return nullptr;
  bool holds = false;
  switch (integerField(spec, ls::kTestMode)) {
  case ls::kTestHolds: holds = true; break;
  case ls::kTestFails: holds = false; break;
  case ls::kTestNotNull: holds = value != nullptr; break;
  case ls::kTestAtRunTime: holds = Zolv_isInstanceOf(value, textField(spec, ls::kTypeName).c_str()) != 0; break;
  default: error = "Invalid lambda type test"; return nullptr;
  }
  if (textField(spec, ls::kOpName) == "isnot") holds = !holds;
  return Zolv_boxBool(holds ? 1 : 0);
}

// The runtime's checked cast: the value, or its ClassCastException pending.
void *Evaluator::cast(const void *spec) {
  void *value = evaluate(pointerField(spec, ls::kValueSpec));
  if (!error.empty()) return nullptr;
  void *checked = atPlace(spec, [&] { return Zolv_checkedCast(value, textField(spec, ls::kTypeName).c_str()); });
  if (hasPendingError()) {
    error = pendingMessageOr("Invalid cast");
    return nullptr;
  }
  return checked;
}

// The runtime's conversion, the one compiled casts make: the converted value
// boxed, or the cast's error pending.
void *Evaluator::convertingCast(const void *spec) {
  void *value = evaluate(pointerField(spec, ls::kValueSpec));
  if (!error.empty()) return nullptr;
  RootedValueVector keep{value};
  void *converted = atPlace(spec, [&] {
    return libraryServices().convertForCast(value, textField(spec, ls::kOperandType).c_str(),
                                            textField(spec, ls::kTypeName).c_str());
  });
  if (hasPendingError()) {
    error = pendingMessageOr("Invalid cast");
    return nullptr;
  }
  pinRecentAllocation(converted);
  return converted;
}

// The conversion natives compiled code calls for the same call: a character
// to an integer type by the range check of an unsigned source, a character
// to Boolean by its code being nonzero, a value held as an Object by the
// conversions of one.
void *Evaluator::primitiveConversion(const void *spec) {
  void *value = evaluate(pointerField(spec, ls::kValueSpec));
  if (!error.empty()) return nullptr;
  RootedValueVector keep{value};
  const std::string target = textField(spec, ls::kTypeName);
  const std::string operand = textField(spec, ls::kOperandType);
  static constexpr const char *kIntegerTypes[] = {"Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong"};
  std::int32_t code = -1;
  for (std::int32_t i = 0; i < 8; ++i)
    if (target == kIntegerTypes[i]) code = i;
  const bool character = (operand == "Char" || operand == "CodeUnit") && isCharacterBox(value);
  void *converted = atPlace(spec, [&]() -> void * {
    void *made = nullptr;
    if (target == "String" && (operand == "Char[]" || operand == "CodeUnit[]")) {
      using Joined = char *(*)(void *);
      const char *joiner = operand == "Char[]" ? "Zolv_stringFromCharArray" : "Zolv_stringFromCodeUnitArray";
      if (const auto join = reinterpret_cast<Joined>(resolveNativeSymbol(joiner))) made = join(value);
    } else if (character && target == "Boolean") {
      made = Zolv_boxBool(Zolv_getField_i64(value, "_value") != 0 ? 1 : 0);
    } else if (code >= 0) {
      using Checked = std::int64_t (*)(std::int64_t, std::int32_t);
      using FromObject = std::int64_t (*)(const void *, std::int32_t);
      const auto checked = reinterpret_cast<Checked>(resolveNativeSymbol("Zolv_checkedIntegerFromUnsigned"));
      const auto fromObject = reinterpret_cast<FromObject>(resolveNativeSymbol("Zolv_convertObjectToInteger"));
      if (character && checked != nullptr) {
        const std::int64_t result = checked(Zolv_getField_i64(value, "_value"), code);
        if (!hasPendingError()) made = boxIntegerAsType(target, result);
      } else if (!character && fromObject != nullptr) {
        const std::int64_t result = fromObject(value, code);
        if (!hasPendingError()) made = boxIntegerAsType(target, result);
      }
    } else if (!character && (target == "Double" || target == "Float")) {
      using FromObject = double (*)(const void *, std::int32_t);
      if (const auto fromObject = reinterpret_cast<FromObject>(resolveNativeSymbol("Zolv_convertObjectToFloating"))) {
        const double result = fromObject(value, target == "Float" ? 1 : 0);
        if (!hasPendingError()) made = boxFloatingAsType(target, result);
      }
    }
    return made;
  });
  if (hasPendingError()) {
    error = pendingMessageOr("Invalid " + target + " value");
    return nullptr;
  }
  if (converted == nullptr) {
    error = "Unsupported lambda conversion to " + target;
    return nullptr;
  }
  pinRecentAllocation(converted);
  return converted;
}

void *Evaluator::assign(const void *spec) {
  if (const void *field = pointerField(spec, ls::kTargetSpec); isStaticFieldSpec(field)) {
    void *value = evaluate(pointerField(spec, ls::kValueSpec));
    if (!error.empty()) return nullptr;
    RootedValueVector keep{value};
    if (!storeStaticField(field, value, error)) return nullptr;
    return value;
  }
  void *target = evaluate(pointerField(spec, ls::kTargetSpec));
  if (!error.empty()) return nullptr;
  const std::string member = textField(spec, ls::kMemberName);
  if (target == nullptr || member.empty()) {
    error = "Invalid lambda assignment target";
    return nullptr;
  }
  RootedValueVector keep{target};
  void *value = evaluate(pointerField(spec, ls::kValueSpec));
  if (!error.empty()) return nullptr;
  keep.push_back(value);
  Zolv_setMemberDynamic(target, member.c_str(), value);
  if (hasPendingError()) {
    error = pendingMessageOr("Lambda member assignment failed");
    return nullptr;
  }
  return value;
}

void *Evaluator::op(const void *spec) {
  const std::string_view name = textView(spec, ls::kOpName);
  if (name.empty()) {
    error = "Invalid lambda operator";
    return nullptr;
  }
  const void *rightSpec = pointerField(spec, ls::kRightSpec);
  // Increment and decrement of a captured local (in its cell), of a
  // module variable of the program, or of a member.
  if (name == "++" || name == "--") {
    const std::string_view kind = textView(rightSpec, ls::kSpecKind);
    const bool member = rightSpec == nullptr && pointerField(spec, ls::kTargetSpec) != nullptr;
    if (kind == ls::kLocalRef || kind == ls::kGlobalRef || kind == ls::kParam || member) {
      return step(spec, name == "++" ? 1 : -1);
    }
  }
  // The left operand; "and" and "or" may stop there.
  const void *leftSpec = pointerField(spec, ls::kLeftSpec);
  void *left = leftSpec != nullptr ? evaluate(leftSpec) : nullptr;
  if (!error.empty()) return nullptr;
  if (name == "and" || name == "or") {
    bool truth = false;
    if (!lambdaTruthValue(left, truth, error)) return nullptr;
    if (name == "and" && !truth) return Zolv_boxBool(0);
    if (name == "or" && truth) return Zolv_boxBool(1);
  }
  // The right operand.
  if (rightSpec == nullptr) {
    error = "Invalid lambda expression";
    return nullptr;
  }
  void *right = evaluate(rightSpec);
  if (!error.empty()) return nullptr;
  return atPlace(spec, [&] {
    const std::string_view resultType = textView(spec, ls::kResultType);
    if (nullMembersAsNull) return applyQueryClauseOperator(name, resultType, left, right, leftSpec != nullptr, error);
    return applyLambdaOperator(name, resultType, left, right, leftSpec != nullptr, error);
  });
}

bool Evaluator::sliceBound(const void *spec, const char *which, std::int64_t &out) {
  void *value = evaluate(spec);
  if (!error.empty()) return false;
  NumericOperand operand;
  if (!readNumericOperand(value, operand) || operand.value.kind == NumericKind::FloatingPoint) {
    error = std::string("Lambda slice ") + which + " must be an integer";
    return false;
  }
  out = static_cast<std::int64_t>(operand.value.integerBits);
  return true;
}

void *Evaluator::slice(const void *spec) {
  void *target = evaluate(pointerField(spec, ls::kTargetSpec));
  if (!error.empty()) return nullptr;
  if (target == nullptr) {
    error = "Lambda slice target cannot be null";
    return nullptr;
  }
  const bool hasStart = integerField(spec, ls::kHasStart) != 0;
  const bool hasStop = integerField(spec, ls::kHasStop) != 0;
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::int64_t step = 1;
  if (hasStart && !sliceBound(pointerField(spec, ls::kStartSpec), "start", start)) return nullptr;
  if (hasStop && !sliceBound(pointerField(spec, ls::kStopSpec), "stop", stop)) return nullptr;
  if (!sliceBound(pointerField(spec, ls::kStepSpec), "step", step)) return nullptr;
  const std::string type = runtimeSimpleTypeName(Zolv_objectTypeName(target));
  std::int32_t kind = -1;
  if (type == "String") kind = 0;
  else if (isArrayType(type)) kind = 1;
  else if (isMutableListType(type)) kind = 2;
  if (kind < 0) {
    error = "Type '" + type + "' does not support slice syntax";
    return nullptr;
  }
  return libraryServices().sliceSequence(target, kind, start, stop, step, hasStart, hasStop);
}

void *Evaluator::newTypedResult(const void *spec, const char *typeField, const char *kind) {
  const std::string type = textField(spec, typeField);
  if (type.empty()) {
    error = std::string("Invalid ") + kind + " lambda expression type";
    return nullptr;
  }
  void *result = Zolv_allocObject(type.c_str());
  if (result == nullptr) error = std::string("Unable to allocate ") + kind + " lambda result";
  return result;
}

void *Evaluator::list(const void *spec, bool named) {
  void *result = newTypedResult(spec, ls::kListType, "list");
  if (result == nullptr) return nullptr;
  RootedValueVector keep{result};
  const RootedValueVector items = listItems(pointerField(spec, ls::kItemSpecs));
  const RootedValueVector keys = named ? listItems(pointerField(spec, ls::kKeySpecs)) : RootedValueVector{};
  // A set literal of the body takes its items as a set adds them.
  const bool set = !named && isSetType(objectTypeNameText(result));
  for (std::size_t i = 0; i < items.size(); ++i) {
    void *value = evaluate(items[i]);
    if (!error.empty()) return nullptr;
    if (!named) {
      if (set) libraryServices().addSetElement(result, value);
      else libraryServices().appendListElement(result, value);
    } else {
      void *key = i < keys.size() ? evaluate(keys[i]) : nullptr;
      if (!error.empty()) return nullptr;
      libraryServices().putMapEntry(result, key, value);
    }
    if (hasPendingError()) {
      error = pendingMessageOr("Unable to append lambda list item");
      return nullptr;
    }
  }
  // An immutable-list or fixed-array literal: its own kind, made of the list.
  if (const std::int64_t form = named ? 0 : integerField(spec, ls::kSequenceForm); form != 0) {
    const std::string type = textField(spec, ls::kSequenceType);
    void *sequence = atPlace(spec, [&]() -> void * {
      return libraryServices().sequenceOfList(result, static_cast<std::int32_t>(form), type.c_str());
    });
    if (sequence == nullptr || hasPendingError()) {
      error = pendingMessageOr("Unable to make the lambda's " + std::string(form == 1 ? "immutable list" : "array"));
      return nullptr;
    }
    return sequence;
  }
  return result;
}

void *Evaluator::tuple(const void *spec) {
  void *result = newTypedResult(spec, ls::kTupleType, "tuple");
  if (result == nullptr) return nullptr;
  RootedValueVector keep{result};
  std::int64_t count = 0;
  for (void *item : listItems(pointerField(spec, ls::kArgSpecs))) {
    void *value = evaluate(item);
    if (!error.empty()) return nullptr;
    Zolv_setField_ptr(result, ("_" + std::to_string(count++)).c_str(), value);
  }
  Zolv_setField_i64(result, "size", count);
  return result;
}

void *Evaluator::constructor(const void *spec) {
  const std::string owner = textField(spec, ls::kOwnerType);
  if (owner.empty()) {
    error = "Invalid lambda constructor type";
    return nullptr;
  }
  RootedValueVector values;
  if (!evaluateAll(pointerField(spec, ls::kArgSpecs), values)) return nullptr;
  if (integerField(spec, ls::kIndex) < 0) return Zolv_allocObject(owner.c_str());
  // The description tree of the call serves as the constructor descriptor.
  void *list = newValueList(values);
  if (list == nullptr) {
    error = "Unable to allocate lambda argument list";
    return nullptr;
  }
  void *object = atPlace(spec, [&] { return zolv_reflection_Constructor_invoke(const_cast<void *>(spec), list); });
  if (hasPendingError()) {
    error = pendingMessageOr("Lambda constructor invocation failed");
    return nullptr;
  }
  return object;
}

void *Evaluator::functionCall(const void *spec) {
  LambdaArguments values;
  if (!evaluateAll(pointerField(spec, ls::kArgSpecs), values)) return nullptr;
  // The call runs below a frame of the lambda's own at the call, as a call
  // in a function does, so a failure of the callee shows the line.
  void *result = nullptr;
  bool called = false;
  atPlace(spec, [&]() -> void * {
    called = invokeFunctionCallback(spec, values, result, error, nullptr);
    return nullptr;
  });
  if (called) return result;
  if (error.empty()) error = pendingMessageOr("Lambda function call failed");
  return nullptr;
}

void *Evaluator::staticMethodCall(const void *spec) {
  const std::string owner = textField(spec, ls::kOwnerType);
  const std::string method = textField(spec, ls::kMethodName);
  if (owner.empty() || method.empty()) {
    error = "Invalid static lambda method call";
    return nullptr;
  }
  RootedValueVector values;
  if (!evaluateAll(pointerField(spec, ls::kArgSpecs), values)) return nullptr;
  // An argument typed only when the lambda runs (an untyped parameter passed
  // on) must be of the parameter's type.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string key = ls::kParamTypePrefix + std::to_string(i);
    const std::string_view type = textView(spec, key.c_str());
    if (!type.empty() && !valueMatchesDeclaredType(values[i], type)) {
      error = "argument " + std::to_string(i + 1) + " of " + owner + "." + method + " must be a " + std::string(type) +
              " (not a " + (values[i] == nullptr ? std::string("null") : objectSimpleTypeName(values[i])) + ")";
      return nullptr;
    }
  }
  void *list = newValueList(values);
  if (list == nullptr) {
    error = "Unable to allocate lambda argument list";
    return nullptr;
  }
  // The static method of the owner (or a super type) by name, argument count
  // and signature, bound under the registry lock.
  ReflectedDispatch dispatch;
  {
    RegistryLock lock;
    const RuntimeTypeRecord *type = findRuntimeType(owner);
    std::uint64_t typeIndex = 0;
    std::uint64_t methodIndex = 0;
    if (type != nullptr &&
        findReflectedMethod(type, method, static_cast<std::int32_t>(values.size()),
                            normalizeSignatureText(textField(spec, ls::kParamSignature)), typeIndex, methodIndex) &&
        (reflectionRegistry().records[typeIndex].methods[methodIndex].flags & kDeclarationStaticFlag) != 0) {
      dispatch = resolveMethodDispatch(typeIndex, methodIndex);
    }
  }
  if (dispatch.entry == nullptr || dispatch.kind == 0) {
    error = "Unable to resolve static lambda call " + owner + "." + method;
    return nullptr;
  }
  void *result = nullptr;
  std::string message;
  bool called = false;
  atPlace(spec, [&]() -> void * {
    called = invokeReflectedDispatch(nullptr, dispatch, list, result, message);
    return nullptr;
  });
  if (!called) {
    error = message.empty() ? pendingMessageOr("Static lambda call failed") : message;
    return nullptr;
  }
  return result;
}

void *Evaluator::call(const void *spec) {
  const std::string name = textField(spec, ls::kCallableName);
  RootedValueVector values;
  if (!evaluateAll(pointerField(spec, ls::kArgSpecs), values)) return nullptr;
  if (name == "Math.sqrt" || name == "zolv.math.Math.sqrt" || name.ends_with(".sqrt")) {
    if (values.size() != 1) {
      error = "Math.sqrt expects one argument";
      return nullptr;
    }
    double number = 0.0;
    std::int64_t word = 0;
    bool floating = false;
    if (!numericOperandAsDouble(values[0], number, word, floating)) {
      error = "Math.sqrt expects a numeric argument";
      return nullptr;
    }
    return Zolv_boxDouble(std::sqrt(number));
  }
  if (name == "print" || name == "Application.print" || name == "zolv.Application.print") {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line += ' ';
      const char *text = values[i] == nullptr ? "null" : Zolv_objectToString(values[i]);
      line += text == nullptr ? "null" : text;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return nullptr;
  }
  // str(x): the value's text, as compiled code gives it (a text is itself; a
  // boxed number, Boolean or Char, a collection or an object its display
  // text, through the class's own toString).
  if (name == "str" || name == "Application.str" || name == "zolv.Application.str") {
    if (values.size() != 1) {
      error = "str() expects one argument";
      return nullptr;
    }
    if (values[0] != nullptr && isRuntimeText(values[0])) return values[0];
    char *text = values[0] == nullptr ? newRuntimeString(std::string_view("null")) : Zolv_objectToString(values[0]);
    if (hasPendingError()) {
      error = pendingMessageOr("str() failed");
      return nullptr;
    }
    pinRecentAllocation(text);
    return text;
  }
  // sum(xs): the sum of a list or set of numbers as a value of their type,
  // as compiled code gives it.
  if (name == "sum" || name == "Application.sum" || name == "zolv.Application.sum") {
    if (values.size() != 1) {
      error = "sum expects one argument";
      return nullptr;
    }
    const std::string elementType = textField(spec, ls::kResultType);
    void *sum = atPlace(spec, [&]() -> void * { return sumCollection(values[0], elementType); });
    if (hasPendingError()) {
      error = pendingMessageOr("sum failed");
      return nullptr;
    }
    return sum;
  }
  // (raised where the call is written, when the node names its place)
  return atPlace(spec, [&]() -> void * {
    raiseWithText(error, raised::TypeError, "Unsupported lambda call: " + name);
    return nullptr;
  });
}

void *Evaluator::methodCall(const void *spec) {
  void *target = evaluate(pointerField(spec, ls::kTargetSpec));
  if (!error.empty()) return nullptr;
  const std::string method = textField(spec, ls::kMethodName);
  // A method called on null raises where it is written, as compiled code
  // raises, when the node names its place.
  if (target == nullptr && !method.empty() && integerField(spec, ls::kLine) > 0) {
    return atPlace(spec, [&]() -> void * {
      raiseWithText(error, raised::NullException,
                    "Cannot call " + textField(spec, ls::kOwnerType) + "." + method + "() on null");
      return nullptr;
    });
  }
  if (target == nullptr || method.empty()) {
    error = "Invalid lambda method call";
    return nullptr;
  }
  RootedValueVector keep{target};
  RootedValueVector values;
  if (!evaluateAll(pointerField(spec, ls::kArgSpecs), values)) return nullptr;
  // The call runs below a frame of the lambda's own at the call, as a call
  // in a function does, so a failure of the callee shows the line.
  return atPlace(spec, [&]() -> void * {
    // A function value called (f(x) of a captured or parameter f, f.invoke(x),
    // f.call(x)) runs with the values as its arguments: a callback object
    // directly, a function's wrapper through the function it holds, as
    // compiled code calls them.
    if ((method == "invoke" || method == "call") && isRuntimeObject(target)) {
      void *result = nullptr;
      std::string message;
      if (tryInvokeCallbackValues(target, values, result, message)) {
        if (!message.empty() && !hasPendingError()) error = message;
        return error.empty() ? result : nullptr;
      }
      if (Zolv_getField_ptr(target, ls::kFunctionPointer) != nullptr) {
        void *list = newValueList(values);
        if (list == nullptr) {
          error = "Unable to allocate lambda argument list";
          return nullptr;
        }
        return zolv_reflection_InvocationSupport_invokeEvalFunction(target, list);
      }
    }
    // A property called without arguments ("xs.size()" of a parameter of no
    // declared type) is read, as compiled code reads it.
    if (values.empty()) {
      ResolvedPropertyInfo info;
      bool property = false;
      {
        RegistryLock lock;
        property = resolvePropertyInfo(target, method, info) && info.found != 0;
      }
      if (property) return Zolv_getMemberDynamic(target, method.c_str());
    }
    void *list = newValueList(values);
    if (list == nullptr) {
      error = "Unable to allocate lambda argument list";
      return nullptr;
    }
    // A pending error the invocation leaves is the caller's to see. An
    // overloaded method is called by the overload the compiler chose.
    const std::string signature = textField(spec, ls::kParamSignature);
    if (!signature.empty()) return Zolv_invokeReflectedMethodSig(target, method.c_str(), signature.c_str(), list);
    return Zolv_invokeReflectedMethod(target, method.c_str(), list);
  });
}

// ---- Operators --------------------------------------------------------------------------------

// readNumericOperand without the class name.
bool readNumericWords(const void *value, NumericOperand &out) {
  if (!numericValueOfObject(value, out.value)) return false;
  if (out.value.kind == NumericKind::FloatingPoint) out.value.integerBits = 0;
  return true;
}

// A number, or a Char or CodeUnit as the unsigned number of its code.
bool readCodeOrNumber(const void *value, NumericOperand &out) {
  if (readNumericWords(value, out)) return true;
  if (value == nullptr || !isRuntimeObject(value)) return false;
  const std::string simple = objectSimpleTypeName(value);
  if (simple != "Char" && simple != "CodeUnit") return false;
  out.value = NumericValue{NumericKind::UnsignedInteger, static_cast<std::uint64_t>(Zolv_getField_i64(value, "_value")), 0.0};
  return true;
}

bool isCharacterBox(const void *value) {
  if (value == nullptr || !isRuntimeObject(value)) return false;
  const std::string simple = objectSimpleTypeName(value);
  return simple == "Char" || simple == "CodeUnit";
}

bool isBooleanBox(const void *value) {
  return value != nullptr && isRuntimeObject(value) && objectSimpleTypeName(value) == "Boolean";
}

// An operand of arithmetic as compiled code holds it: a number, a Char or
// CodeUnit as the unsigned number of its code, a Boolean as 1 or 0.
bool readArithmeticOperand(const void *value, NumericOperand &out) {
  if (readCodeOrNumber(value, out)) return true;
  bool truth = false;
  if (!isBooleanBox(value) || !unboxBoolean(value, truth)) return false;
  out.value = NumericValue{NumericKind::SignedInteger, truth ? std::uint64_t{1} : std::uint64_t{0}, 0.0};
  return true;
}

bool isIntegerOperand(const NumericOperand &operand) { return operand.value.kind != NumericKind::FloatingPoint; }

double operandAsDouble(const NumericOperand &operand) {
  switch (operand.value.kind) {
  case NumericKind::FloatingPoint: return operand.value.doubleValue;
  case NumericKind::UnsignedInteger: return static_cast<double>(operand.value.integerBits);
  case NumericKind::SignedInteger: break;
  }
  return static_cast<double>(static_cast<std::int64_t>(operand.value.integerBits));
}

std::int64_t operandWord(const NumericOperand &operand) { return static_cast<std::int64_t>(operand.value.integerBits); }

bool isSameFloatingSpecial(const void *left, double right) {
  NumericOperand operand;
  if (!readNumericOperand(left, operand) || operand.value.kind != NumericKind::FloatingPoint) return false;
  const double value = operand.value.doubleValue;
  if (std::isnan(right)) return std::isnan(value);
  return std::isinf(value) && std::signbit(value) == std::signbit(right);
}

// A double that converts to a 64-bit integer of type R: signed range, or for
// an unsigned R the values from 2^63 up to 2^64 too.
bool doubleFitsInteger(double value, std::string_view resultType, std::int64_t &out) {
  constexpr double twoTo63 = 9223372036854775808.0;
  if (std::isnan(value)) return false;
  if (value >= -twoTo63 && value < twoTo63) {
    out = static_cast<std::int64_t>(value);
    return true;
  }
  if (isUnsignedIntegerTypeName(resultType) && value >= twoTo63 && value < 2.0 * twoTo63) {
    out = static_cast<std::int64_t>(static_cast<std::uint64_t>(value));
    return true;
  }
  return false;
}

void *integerPower(std::string_view resultType, const NumericOperand &base, const NumericOperand &exponent,
                   std::string &error) {
  const bool negative = exponent.value.kind == NumericKind::SignedInteger && operandWord(exponent) < 0;
  if (!negative) {
    // Square and multiply over the exponent's bits, wrapping at 64 bits, as
    // compiled code does.
    std::uint64_t product = 1;
    std::uint64_t power = base.value.integerBits;
    for (std::uint64_t bits = exponent.value.integerBits; bits != 0; bits >>= 1) {
      if ((bits & 1) != 0) product *= power;
      power *= power;
    }
    return boxWrappedInteger(resultType, static_cast<std::int64_t>(product));
  }
  std::int64_t converted = 0;
  if (!doubleFitsInteger(std::pow(operandAsDouble(base), operandAsDouble(exponent)), resultType, converted)) {
    raiseWithText(error, raised::ValueException, "Invalid Long value");
    return nullptr;
  }
  return boxWrappedInteger(resultType, converted);
}

void *integerDivision(std::string_view op, std::string_view resultType, std::int64_t dividend, std::int64_t divisor,
                      std::string &error) {
  const std::int64_t left = wrapToIntegerType(dividend, resultType);
  const std::int64_t right = wrapToIntegerType(divisor, resultType);
  // A divisor that wraps to 0 in the result's width divides by zero too.
  if (right == 0) {
    raiseWithText(error, raised::ZeroDivisionException, "division by zero");
    return nullptr;
  }
  if (isUnsignedIntegerTypeName(resultType)) {
    const int bits = integerTypeBits(resultType);
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    const std::uint64_t a = static_cast<std::uint64_t>(left) & mask;
    const std::uint64_t b = static_cast<std::uint64_t>(right) & mask;
    return boxWrappedInteger(resultType, static_cast<std::int64_t>(op == "//" ? a / b : a % b));
  }
  const int bits = integerTypeBits(resultType);
  const std::int64_t minimum = bits == 64 ? std::numeric_limits<std::int64_t>::min() : -(std::int64_t{1} << (bits - 1));
  if (left == minimum && right == -1) {
    if (op == "%") return boxWrappedInteger(resultType, 0);
    raiseWithText(error, raised::ValueException,
                  std::string(resultType) + " floor division overflow: MIN_VALUE // -1 is not representable");
    return nullptr;
  }
  std::int64_t quotient = left / right;
  std::int64_t remainder = left % right;
  if (remainder != 0 && ((left < 0) != (right < 0))) {
    remainder += right;
    --quotient;
  }
  return boxWrappedInteger(resultType, op == "//" ? quotient : remainder);
}

// Floor division with a floating operand, as compiled code computes it: the
// largest integral value not above the exact quotient, from the remainder
// (so that 1.0 // 0.1 is 9.0), a zero quotient keeping the sign of x / y;
// the result of the expression's floating type.
void *floatingFloorDivision(std::string_view resultType, double x, double y, std::string &error) {
  if (y == 0.0) {
    raiseWithText(error, raised::ZeroDivisionException, "division by zero");
    return nullptr;
  }
  const double remainder = std::fmod(x, y);
  double quotient = (x - remainder) / y;
  if (remainder != 0.0 && ((y < 0.0) != (remainder < 0.0))) quotient -= 1.0;
  double integral = std::floor(quotient);
  if (quotient - integral > 0.5) integral += 1.0;
  if (quotient == 0.0) integral = (x / y) * 0.0;
  // An integer result type (a parameter declared without a type is an Int)
  // takes the quotient as an integer, which must fit a Long.
  if (isIntegerSimpleName(resultType)) {
    std::int64_t word = 0;
    if (!doubleFitsInteger(integral, "Long", word)) {
      raiseWithText(error, raised::ValueException, "Invalid Long value");
      return nullptr;
    }
    return boxWrappedInteger(resultType, word);
  }
  return boxFloatingForType(isFloatingSimpleName(resultType) ? resultType : std::string_view("Double"), integral);
}

void *arithmetic(std::string_view op, std::string_view resultType, const NumericOperand &left,
                 const NumericOperand &right, std::string &error) {
  const bool floating = !isIntegerOperand(left) || !isIntegerOperand(right) || op == "/";
  const double x = operandAsDouble(left);
  const double y = operandAsDouble(right);
  const auto l = static_cast<std::uint64_t>(operandWord(left));
  const auto m = static_cast<std::uint64_t>(operandWord(right));
  if (op == "+" || op == "-" || op == "*") {
    if (floating) return boxFloatingForType(resultType, op == "+" ? x + y : op == "-" ? x - y : x * y);
    const std::uint64_t r = op == "+" ? l + m : op == "-" ? l - m : l * m;
    return boxWrappedInteger(resultType, static_cast<std::int64_t>(r));
  }
  if (op == "//" && floating) return floatingFloorDivision(resultType, x, y, error);
  if (op == "/" || op == "//" || op == "%") {
    const bool zero = isIntegerOperand(right) ? operandWord(right) == 0 : right.value.doubleValue == 0.0;
    if (zero) {
      raiseWithText(error, raised::ZeroDivisionException, "division by zero");
      return nullptr;
    }
    if (op == "/") return boxFloatingForType(resultType, x / y);
    // With a floating operand: the C remainder, as compiled code computes it.
    if (floating) return boxFloatingForType(resultType, std::fmod(x, y));
    return integerDivision(op, resultType, operandWord(left), operandWord(right), error);
  }
  if (op == "**") {
    if (floating) return boxFloatingForType(resultType, std::pow(x, y));
    return integerPower(resultType, left, right, error);
  }
  error = "Unsupported lambda operator: " + std::string(op);
  return nullptr;
}

bool isBitwiseOperator(std::string_view op) {
  return op == "&" || op == "|" || op == "^" || op == "<<" || op == ">>";
}

// The bitwise and shift operators on two integers, as compiled code computes
// them: at the width of the result type (the declared one; else the left
// operand's class for a shift, and for the others the class of equal
// operands or the wider one, unsigned when either is), a shift count outside
// 0 .. width - 1 raising ValueException.
void *bitwise(std::string_view op, std::string_view resultType, const void *left, const void *right,
              const NumericOperand &a, const NumericOperand &b, std::string &error) {
  const std::string leftClass = objectSimpleTypeName(left);
  const std::string rightClass = objectSimpleTypeName(right);
  if (!isIntegerOperand(a) || !isIntegerOperand(b) || !isIntegerSimpleName(leftClass) ||
      !isIntegerSimpleName(rightClass)) {
    error = "Bitwise operators require integer operands";
    return nullptr;
  }
  const bool shift = op == "<<" || op == ">>";
  std::string result(runtimeSimpleTypeNameView(resultType));
  if (!isIntegerSimpleName(result)) {
    if (shift || leftClass == rightClass) {
      result = leftClass;
    } else {
      const int width = std::max(integerTypeBits(leftClass), integerTypeBits(rightClass));
      const bool isUnsigned = isUnsignedIntegerTypeName(leftClass) || isUnsignedIntegerTypeName(rightClass);
      static constexpr const char *kSigned[] = {"SByte", "Short", "Int", "Long"};
      static constexpr const char *kUnsigned[] = {"Byte", "UShort", "UInt", "ULong"};
      const int index = width == 8 ? 0 : width == 16 ? 1 : width == 32 ? 2 : 3;
      result = isUnsigned ? kUnsigned[index] : kSigned[index];
    }
  }
  const int bits = integerTypeBits(result);
  const std::int64_t value = wrapToIntegerType(operandWord(a), result);
  if (!shift) {
    const std::int64_t other = wrapToIntegerType(operandWord(b), result);
    return boxWrappedInteger(result, op == "&" ? (value & other) : op == "|" ? (value | other) : (value ^ other));
  }
  const std::int64_t count = operandWord(b);
  if (static_cast<std::uint64_t>(count) >= static_cast<std::uint64_t>(bits)) {
    raiseWithText(error, raised::ValueException,
                  result + " shift count must be in [0, " + std::to_string(bits - 1) + "] (got " +
                      std::to_string(count) + ")");
    return nullptr;
  }
  const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  const std::uint64_t unsignedValue = static_cast<std::uint64_t>(value) & mask;
  std::uint64_t shifted = 0;
  if (op == "<<") shifted = unsignedValue << count;
  else if (isUnsignedIntegerTypeName(result)) shifted = unsignedValue >> count;
  else shifted = static_cast<std::uint64_t>(value >> count);
  return boxWrappedInteger(result, static_cast<std::int64_t>(shifted));
}

void *operatorMethod(std::string_view op, const void *left, const void *right, std::string &error) {
  void *result = nullptr;
  bool found = false;
  const std::string method = "operator" + std::string(op);
  if (!invokeOperatorMethod(left, right, method.c_str(), result, found)) {
    error = pendingMessageOr("Lambda operator invocation failed");
    return nullptr;
  }
  if (!found) {
    // A number combined with a value that is no number (a text, null, an
    // object without the operator), or a floating number ordered against
    // one: the other value is read as the number compiled code reads it, a
    // Double beside a floating operand and under "/", else a Long, and that
    // read raises. (Compiled code orders no object against an integer.)
    NumericOperand number;
    const bool numericLeft = readNumericOperand(left, number);
    const bool numericRight = !numericLeft && readNumericOperand(right, number);
    const bool arithmetic =
        op == "+" || op == "-" || op == "*" || op == "/" || op == "//" || op == "%" || op == "**";
    const bool ordering = op == "<" || op == "<=" || op == ">" || op == ">=";
    const bool floatingNumber = number.value.kind == NumericKind::FloatingPoint;
    if ((arithmetic || (ordering && floatingNumber)) && numericLeft != numericRight) {
      const void *other = numericLeft ? right : left;
      const bool floating = op == "/" || floatingNumber;
      const std::string shown = other == nullptr ? std::string("null") : objectTypeNameText(other);
      raiseWithText(error, raised::ClassCastException,
                    "Invalid cast: " + shown + " -> " + (floating ? "Double" : "Long"));
      return nullptr;
    }
    error = "Lambda operator requires compatible operands";
    return nullptr;
  }
  return result;
}

// The type an arithmetic result takes when the compiler gave the operation
// none (its operands read a lambda parameter of no type, whose class only
// the call decides): a floating operand's class (Double beside a Double),
// else the right operand's class, or a 64-bit integer operand's class when
// that one is a narrower integer (p + 1 of a Long p is a Long). Values typed
// Object ("Object") compute in Double when either is floating, else in Long.
std::string arithmeticResultType(std::string_view declared, const void *left, const void *right,
                                 const NumericOperand &a, const NumericOperand &b) {
  const bool floating = !isIntegerOperand(a) || !isIntegerOperand(b);
  if (declared == "Object") return floating ? "Double" : "Long";
  const std::string leftClass = objectSimpleTypeName(left);
  std::string result = objectSimpleTypeName(right);
  if (!declared.empty()) return std::string(declared);
  if (floating) {
    if (isIntegerOperand(a)) return result;
    if (isIntegerOperand(b)) return leftClass;
    return leftClass == "Double" ? leftClass : result;
  }
  if (!isIntegerSimpleName(result) || integerTypeBits(result) == 64) return result;
  if (isIntegerSimpleName(leftClass) && integerTypeBits(leftClass) == 64) return leftClass;
  return result;
}

// Arithmetic with a Char, CodeUnit or Boolean operand, computed on the
// words as compiled code computes it: typed by the operation's result type,
// else a character's class when both operands are characters of one class,
// else the other operand's class (a Boolean's partner, a character's
// number), else Int. A character result keeps the 64 bits, unsigned, and is
// boxed with the checks of its class: a code out of range raises its
// ValueException here, where compiled code, holding the bare word, raises
// one where the code is boxed, shown or converted.
void *characterOrTruthArithmetic(std::string_view op, std::string_view declared, const void *left,
                                 const void *right, const NumericOperand &a, const NumericOperand &b,
                                 std::string &error) {
  std::string result(declared);
  if (result.empty()) {
    const std::string leftClass = objectSimpleTypeName(left);
    const std::string rightClass = objectSimpleTypeName(right);
    if (isCharacterBox(left) && leftClass == rightClass) result = leftClass;
    else if (!isCharacterBox(right) && !isBooleanBox(right)) result = rightClass;
    else if (!isCharacterBox(left) && !isBooleanBox(left)) result = leftClass;
    else result = "Int";
  }
  if (result != "Char" && result != "CodeUnit") return arithmetic(op, result, a, b, error);
  void *word = arithmetic(op, "ULong", a, b, error);
  std::int64_t bits = 0;
  if (word == nullptr || !unboxInteger(word, bits)) return nullptr;
  // The code at the width a Char (a CodeUnit) is stored at, unsigned, as
  // compiled code keeps it; a code outside the Unicode scalars (the code
  // units) is kept too, and fails only where it is shown or converted.
  void *character = boxCharacterCode(result, bits);
  if (character == nullptr) error = pendingMessageOr("Invalid " + result + " value");
  return character;
}

// "*" or "+" of texts, lists and arrays (see applyLambdaOperator); false when
// the operands are of no such kind. A routine that raised leaves its error
// pending and the error text set.
bool sequenceOperator(std::string_view op, const void *left, const void *right, void *&value, std::string &error) {
  const auto classOf = [](const void *operand) {
    return operand != nullptr && isRuntimeObject(operand) ? runtimeSimpleTypeName(Zolv_objectTypeName(const_cast<void *>(operand)))
                                                          : std::string();
  };
  const auto countOf = [](const void *operand, std::int64_t &count) {
    NumericOperand number;
    if (!readNumericWords(operand, number) || number.value.kind == NumericKind::FloatingPoint) return false;
    count = static_cast<std::int64_t>(number.value.integerBits);
    return true;
  };
  const auto finish = [&](void *result, const char *failure) {
    if (hasPendingError()) {
      error = pendingMessageOr(failure);
      value = nullptr;
    } else {
      value = result;
    }
    return true;
  };
  const std::string leftClass = classOf(left);
  const std::string rightClass = classOf(right);
  std::int64_t count = 0;
  if (op == "*") {
    if (left != nullptr && isRuntimeText(left) && countOf(right, count)) {
      using Repeat = char *(*)(const char *, std::int64_t);
      const auto repeat = reinterpret_cast<Repeat>(resolveNativeSymbol("Zolv_stringRepeat"));
      if (repeat == nullptr) return false;
      return finish(repeat(static_cast<const char *>(left), count), "Lambda text repetition failed");
    }
    const bool listOnLeft = isMutableListType(leftClass) && countOf(right, count);
    const bool listOnRight = !listOnLeft && isMutableListType(rightClass) && countOf(left, count);
    if (!listOnLeft && !listOnRight) return false;
    using Repeat = void *(*)(void *, std::int64_t);
    const auto repeat = reinterpret_cast<Repeat>(resolveNativeSymbol("zolv_collections_ArrayList_repeat"));
    if (repeat == nullptr) return false;
    return finish(repeat(const_cast<void *>(listOnLeft ? left : right), count), "Lambda list repetition failed");
  }
  const char *routine = isMutableListType(leftClass) && isMutableListType(rightClass) ? "zolv_collections_ArrayList_concat"
                        : isArrayType(leftClass) && isArrayType(rightClass)           ? "zolv_collections_Array_concat"
                                                                                      : nullptr;
  if (routine == nullptr) return false;
  using Concat = void *(*)(void *, void *);
  const auto concat = reinterpret_cast<Concat>(resolveNativeSymbol(routine));
  if (concat == nullptr) return false;
  return finish(concat(const_cast<void *>(left), const_cast<void *>(right)), "Lambda concatenation failed");
}

// The answer of "<", "<=", ">" or ">=" (any other text) for the result of
// compareNumericValues; false when the values are unordered (a NaN).
bool orderingHolds(std::string_view op, std::int32_t comparison) {
  if (comparison == kUnordered) return false;
  if (op == "<") return comparison == -1;
  if (op == "<=") return comparison != 1;
  if (op == ">") return comparison == 1;
  return comparison != -1;
}

} // namespace lambda_eval_detail

namespace led = lambda_eval_detail;

// ---- Leaves -------------------------------------------------------------------------------------

void *evaluateLeafSpec(const void *spec, const LambdaArguments &arguments) {
  const std::string_view kind = led::textView(spec, lambda_spec::kSpecKind);
  if (kind == lambda_spec::kConst) return led::pointerField(spec, lambda_spec::kConstValue);
  if (kind != lambda_spec::kParam && kind != lambda_spec::kParamMember) return nullptr;
  const std::int64_t index = led::integerField(spec, lambda_spec::kParamIndex);
  if (index < 0 || index >= static_cast<std::int64_t>(arguments.size())) return nullptr;
  void *argument = arguments[static_cast<std::size_t>(index)];
  if (kind == lambda_spec::kParam) return argument;
  // The members of the chain, one after the other, by dynamic member access;
  // the chain is read in place and each name copied into the thread's
  // buffer, one per nesting (a member read may run a getter whose lambdas
  // read chains too; growing a deque at its end moves no name in use).
  const std::string_view chain = led::textView(spec, lambda_spec::kMemberChain);
  thread_local std::deque<std::string> names;
  thread_local std::size_t depth = 0;
  if (names.size() <= depth) names.resize(depth + 1);
  void *current = argument;
  std::size_t start = 0;
  while (start <= chain.size()) {
    std::size_t end = chain.find('.', start);
    if (end == std::string_view::npos) end = chain.size();
    if (end > start) {
      if (current == nullptr) return nullptr;
      std::string &name = names[depth];
      name.assign(chain.substr(start, end - start));
      struct Nested {
        std::size_t &level;
        explicit Nested(std::size_t &at) : level(at) { ++level; }
        ~Nested() { --level; }
      } nested(depth);
      current = Zolv_getMemberDynamic(current, name.c_str());
      if (hasPendingError()) return nullptr;
    }
    start = end + 1;
  }
  return current;
}

void *evaluateStaticMemberSpec(const void *spec, std::string &error) {
  const std::string owner = led::textField(spec, lambda_spec::kOwnerType);
  const std::string member = led::textField(spec, lambda_spec::kMemberName);
  if (owner.empty() || member.empty() || led::textField(spec, lambda_spec::kMemberType).empty()) {
    error = "Invalid static lambda member";
    return nullptr;
  }
  const std::string type = led::simpleOfTypeText(led::textField(spec, lambda_spec::kMemberType));
  // A stored static field, read by name where its class keeps it.
  if (Zolv_getField_i1(spec, lambda_spec::kStaticField) != 0) {
    const std::string ownerText = owner;
    if (isIntegralOrCharSimpleName(type))
      return boxIntegerAsType(type, Zolv_getStaticField_i64(ownerText.c_str(), member.c_str()));
    if (isFloatingSimpleName(type))
      return boxFloatingAsType(type, Zolv_getStaticField_double(ownerText.c_str(), member.c_str()));
    if (isBooleanSimpleName(type)) return Zolv_boxBool(Zolv_getStaticField_i1(ownerText.c_str(), member.c_str()) ? 1 : 0);
    return Zolv_getStaticField_ptr(ownerText.c_str(), member.c_str());
  }
  // The first getter symbol that resolves, called without arguments; its
  // machine result read by the declared type.
  // (A class private to its file keeps its key's '$' in the getter's
  // symbol, so the owner as written is tried first.)
  std::vector<std::string> candidates{"__zolv_propget_" + owner + "_" + member};
  for (std::string &candidate : accessorSymbolCandidates({owner}, member, false)) {
    if (candidate != candidates.front()) candidates.push_back(std::move(candidate));
  }
  void *getter = nullptr;
  for (const std::string &candidate : candidates) {
    getter = resolveNativeSymbol(candidate.c_str());
    if (getter != nullptr) break;
  }
  if (getter == nullptr) {
    error = "Unable to resolve static property getter " + owner + "." + member;
    return nullptr;
  }
  if (isIntegralOrCharSimpleName(type)) return boxIntegerAsType(type, reinterpret_cast<std::int64_t (*)()>(getter)());
  if (isFloatingSimpleName(type)) return boxFloatingAsType(type, reinterpret_cast<double (*)()>(getter)());
  if (isBooleanSimpleName(type)) {
    if (Zolv_getField_i1(spec, lambda_spec::kMemberNative) != 0)
      return Zolv_boxBool(reinterpret_cast<std::int32_t (*)()>(getter)() != 0 ? 1 : 0);
    return Zolv_boxBool(reinterpret_cast<std::uint8_t (*)()>(getter)() != 0 ? 1 : 0);
  }
  if (type == "Void") {
    reinterpret_cast<void (*)()>(getter)();
    return nullptr;
  }
  return reinterpret_cast<void *(*)()>(getter)();
}

bool lambdaTruthValue(const void *value, bool &truth, std::string &error) {
  bool unboxed = false;
  if (value != nullptr && led::simpleClassNameOf(value) == "Boolean" && unboxBoolean(value, unboxed)) {
    truth = unboxed;
    return true;
  }
  error = "Lambda condition requires a Boolean value (got " + led::simpleClassNameOf(value) + ")";
  return false;
}

// ---- Numbers ------------------------------------------------------------------------------------

bool readNumericOperand(const void *value, NumericOperand &out) {
  if (!numericValueOfObject(value, out.value)) return false;
  if (out.value.kind == NumericKind::FloatingPoint) out.value.integerBits = 0;
  out.className = objectSimpleTypeName(value);
  return true;
}

bool numericOperandAsDouble(const void *value, double &asDouble, std::int64_t &word, bool &isFloating) {
  NumericOperand operand;
  if (!readNumericOperand(value, operand)) return false;
  asDouble = led::operandAsDouble(operand);
  word = led::operandWord(operand);
  isFloating = operand.value.kind == NumericKind::FloatingPoint;
  return true;
}

bool isUnsignedIntegerTypeName(std::string_view typeName) {
  return typeName == "Byte" || typeName == "UShort" || typeName == "UInt" || typeName == "ULong";
}

int integerTypeBits(std::string_view typeName) {
  if (typeName == "Byte" || typeName == "SByte") return 8;
  if (typeName == "Short" || typeName == "UShort") return 16;
  if (typeName == "Int" || typeName == "UInt") return 32;
  return 64;
}

std::int64_t wrapToIntegerType(std::int64_t value, std::string_view typeName) {
  const int bits = integerTypeBits(typeName);
  if (bits == 64) return value;
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  std::uint64_t kept = static_cast<std::uint64_t>(value) & mask;
  if (!isUnsignedIntegerTypeName(typeName) && (kept >> (bits - 1)) != 0) kept |= ~mask;
  return static_cast<std::int64_t>(kept);
}

namespace lambda_eval_detail {

// Arithmetic typed as an integer on a Double or Float: the value is not
// cut; the read raises ClassCastException as compiled code's read does.
bool raisesFloatingReadAsInteger(std::string_view op, std::string_view declared, const void *left,
                                 const void *right, const NumericOperand &a, const NumericOperand &b,
                                 std::string &error) {
  if (op == "/" || !isIntegerSimpleName(declared)) return false;
  const void *floating = a.value.kind == NumericKind::FloatingPoint   ? left
                         : b.value.kind == NumericKind::FloatingPoint ? right
                                                                      : nullptr;
  if (floating == nullptr) return false;
  raiseWithText(error, raised::ClassCastException,
                "Invalid cast: " + objectSimpleTypeName(floating) + " -> " + std::string(declared));
  return true;
}

bool isArithmeticOperator(std::string_view op) {
  return op == "+" || op == "-" || op == "*" || op == "/" || op == "//" || op == "%" || op == "**";
}

// Arithmetic on values typed Object beside an integer or another such
// value, as compiled code computes it: in Double when either holds a
// floating number, else in Long. A value that is no
// number (a character, a truth, a text, null) is read as a Long as compiled
// code reads it: a code, 1 or 0, else the read raises ClassCastException.
void *heldValueArithmetic(std::string_view op, const void *left, const void *right, std::string &error) {
  using IntegerRead = std::int64_t (*)(const void *, const char *);
  NumericOperand a;
  NumericOperand b;
  for (auto [operand, number] : {std::pair{&left, &a}, std::pair{&right, &b}}) {
    if (readNumericWords(*operand, *number)) continue;
    const auto read = reinterpret_cast<IntegerRead>(resolveNativeSymbol("Zolv_unboxInteger_i64"));
    if (read == nullptr) {
      error = "Arithmetic operators require numeric operands";
      return nullptr;
    }
    const std::int64_t word = read(*operand, "Long");
    if (hasPendingError()) {
      error = pendingMessageOr("Invalid cast");
      return nullptr;
    }
    *operand = boxIntegerAsType("Long", word);
    if (!readNumericWords(*operand, *number)) {
      error = "Arithmetic operators require numeric operands";
      return nullptr;
    }
  }
  return arithmetic(op, arithmeticResultType("Object", left, right, a, b), a, b, error);
}

} // namespace lambda_eval_detail

void *applyLambdaOperator(std::string_view op, std::string_view resultType, const void *left, const void *right,
                          bool hasLeft, std::string &error) {
  // Two numbers under an arithmetic, comparison or equality operator (the
  // commonest case) go straight to the numeric rules below; every other
  // case takes the steps in order.
  if (hasLeft && led::isBitwiseOperator(op)) {
    NumericOperand a;
    NumericOperand b;
    if (led::readNumericWords(left, a) && led::readNumericWords(right, b)) {
      return led::bitwise(op, resultType, left, right, a, b, error);
    }
  }
  if (hasLeft && runtimeSimpleTypeNameView(resultType) == "Object" && led::isArithmeticOperator(op)) {
    return led::heldValueArithmetic(op, left, right, error);
  }
  if (hasLeft && !op.empty() && op.size() <= 2 && std::strchr("+-*/%<>=!", op.front()) != nullptr &&
      op != "u-" && op != "u+") {
    NumericOperand a;
    NumericOperand b;
    const std::string_view declared = runtimeSimpleTypeNameView(resultType);
    if ((op != "+" || declared != "String") && led::readNumericWords(left, a) && led::readNumericWords(right, b)) {
      if (op == "==" || op == "!=") return Zolv_boxBool((compareNumericValues(a.value, b.value) == 0) == (op == "=="));
      if (op == "<" || op == "<=" || op == ">" || op == ">=") {
        return Zolv_boxBool(led::orderingHolds(op, compareNumericValues(a.value, b.value)));
      }
      if (led::raisesFloatingReadAsInteger(op, declared, left, right, a, b, error)) return nullptr;
      const std::string resultClass = led::arithmeticResultType(declared, left, right, a, b);
      return led::arithmetic(op, resultClass, a, b, error);
    }
  }
  // Logic on the truths.
  if (op == "and" || op == "or" || op == "not") {
    bool truth = false;
    if (!lambdaTruthValue(right, truth, error)) return nullptr;
    return Zolv_boxBool(op == "not" ? !truth : truth);
  }
  // Indexing goes through the receiver's operator[].
  if (op == "[]") {
    if (left == nullptr) {
      error = "Lambda index target cannot be null";
      return nullptr;
    }
    // A character of a text, by the routine compiled code calls (its
    // errors, such as an index out of bounds, raised as there).
    NumericOperand position;
    if (isRuntimeText(left) && led::readNumericWords(right, position) &&
        position.value.kind != NumericKind::FloatingPoint) {
      using CharacterAt = std::int64_t (*)(const char *, std::int64_t);
      if (const auto characterAt = reinterpret_cast<CharacterAt>(resolveNativeSymbol("Zolv_stringCharAt"))) {
        const std::int64_t code =
            characterAt(static_cast<const char *>(left), static_cast<std::int64_t>(position.value.integerBits));
        if (hasPendingError()) {
          error = led::pendingMessageOr("Lambda index operator failed");
          return nullptr;
        }
        return boxIntegerAsType("Char", code);
      }
    }
    const std::string receiverClass = isRuntimeObject(left) ? objectTypeNameText(left) : std::string();
    // A map reads its value by the routine compiled code calls (a missing
    // key raises KeyException as there).
    if (isMapType(receiverClass)) {
      using MapRead = void *(*)(void *, void *);
      if (const auto read = reinterpret_cast<MapRead>(resolveNativeSymbol("zolv_collections_Map_operator_index"))) {
        void *value = read(const_cast<void *>(left), const_cast<void *>(right));
        if (hasPendingError()) {
          error = led::pendingMessageOr("Lambda index operator failed");
          return nullptr;
        }
        return value;
      }
    }
    // A list, array or tuple takes an integer position only.
    if (directIndexerKind(receiverClass) >= 0 &&
        !(led::readNumericWords(right, position) && position.value.kind != NumericKind::FloatingPoint)) {
      error = "Index expression must be an integer";
      return nullptr;
    }
    // The receiver's own operator[], chosen by the run-time class. A
    // program's class extending a map without an operator[] of its own is
    // read through its get(k), which asks the class's own lookup (_tryGet)
    // as compiled code does.
    RootedValueVector keep{const_cast<void *>(left), const_cast<void *>(right)};
    void *argumentsList = newValueList(RootedValueVector{const_cast<void *>(right)});
    if (argumentsList == nullptr) {
      error = "Unable to allocate lambda argument list";
      return nullptr;
    }
    const bool extendedMap = !receiverClass.empty() && Zolv_isInstanceOf(left, "zolv.collections.Map") != 0 &&
                             Zolv_resolveOverridingMethod(const_cast<void *>(left), "operator[]", "", 1) == nullptr;
    void *value = Zolv_invokeReflectedMethodSig(const_cast<void *>(left), extendedMap ? "get" : "operator[]", "",
                                                argumentsList);
    if (hasPendingError()) {
      error = led::pendingMessageOr("Lambda index operator failed");
      return nullptr;
    }
    return value;
  }
  // Membership asks the collection on the right, as compiled code does.
  if (op == "in") {
    if (right == nullptr) {
      error = "Lambda membership target cannot be null";
      return nullptr;
    }
    // A text holds the texts it contains.
    if (isRuntimeText(right) && left != nullptr && isRuntimeText(left)) {
      return Zolv_boxBool(std::strstr(static_cast<const char *>(right), static_cast<const char *>(left)) != nullptr);
    }
    RootedValueVector keep{const_cast<void *>(left), const_cast<void *>(right)};
    void *argumentsList = newValueList(RootedValueVector{const_cast<void *>(left)});
    if (argumentsList == nullptr) {
      error = "Unable to allocate lambda argument list";
      return nullptr;
    }
    void *answer = Zolv_invokeReflectedMethod(const_cast<void *>(right), "operatorin", argumentsList);
    if (hasPendingError()) {
      error = led::pendingMessageOr("Lambda membership operator failed");
      return nullptr;
    }
    return answer;
  }
  // Identity, with NaN and the infinities compared by value.
  if (op == "is" || op == "isnot") {
    NumericOperand special;
    bool same = left == right;
    if (readNumericOperand(right, special) && special.value.kind == NumericKind::FloatingPoint &&
        (std::isnan(special.value.doubleValue) || std::isinf(special.value.doubleValue))) {
      same = led::isSameFloatingSpecial(left, special.value.doubleValue);
    }
    return Zolv_boxBool(op == "is" ? same : !same);
  }
  // "+" of a text joins texts, as compiled code does: the other operand by
  // its display text, a null String as the empty text.
  // Typed as an integer (an Object operand beside an integer), a text or
  // character is read as a number (a text raises below), as in compiled
  // code.
  const bool integerTyped = isIntegerSimpleName(runtimeSimpleTypeNameView(resultType));
  if (op == "+" && hasLeft && !integerTyped &&
      (isRuntimeText(left) || isRuntimeText(right) || runtimeSimpleTypeNameView(resultType) == "String" ||
       led::isCharacterBox(left) || led::isCharacterBox(right))) {
    const auto textOf = [](const void *value) -> std::string {
      if (value == nullptr) return {};
      if (isRuntimeText(value)) return static_cast<const char *>(value);
      const char *shown = Zolv_objectToString(value);
      return shown == nullptr ? std::string() : std::string(shown);
    };
    char *joined = newRuntimeString(textOf(left) + textOf(right));
    pinRecentAllocation(joined);
    return joined;
  }
  // Texts, lists and arrays under "*" and "+", by the routines compiled code
  // calls: a text repeated (its count on the right), a list repeated (its
  // count on either side), two lists or two arrays joined.
  if ((op == "*" || op == "+") && hasLeft && !integerTyped) {
    void *value = nullptr;
    if (led::sequenceOperator(op, left, right, value, error)) return value;
  }
  // Numeric operands (their class names are read only where step 9
  //    needs one).
  NumericOperand a;
  NumericOperand b;
  const bool numeric = hasLeft && led::readNumericWords(left, a) && led::readNumericWords(right, b);
  // Arithmetic on characters and Booleans, by their words.
  const bool arithmeticOperator =
      op == "-" || op == "*" || op == "+" || op == "/" || op == "//" || op == "%" || op == "**";
  if (!numeric && hasLeft && arithmeticOperator &&
      (led::isCharacterBox(left) || led::isCharacterBox(right) || led::isBooleanBox(left) ||
       led::isBooleanBox(right)) &&
      led::readArithmeticOperand(left, a) && led::readArithmeticOperand(right, b)) {
    return led::characterOrTruthArithmetic(op, runtimeSimpleTypeNameView(resultType), left, right, a, b, error);
  }
  // Equality.
  if (op == "==" || op == "!=") {
    bool equal = false;
    NumericOperand x;
    NumericOperand y;
    if (numeric) {
      equal = compareNumericValues(a.value, b.value) == 0;
    } else if (hasLeft && led::readCodeOrNumber(left, x) && led::readCodeOrNumber(right, y)) {
      // A Char or CodeUnit equals the number of its code, as in compiled code.
      equal = compareNumericValues(x.value, y.value) == 0;
    } else if (!runtimeValuesEqual(left, right, equal)) {
      error = led::pendingMessageOr("Lambda equality operator failed");
      return nullptr;
    }
    return Zolv_boxBool(op == "==" ? equal : !equal);
  }
  // The result type.
  std::string_view result = runtimeSimpleTypeNameView(resultType);
  std::string rightClass;
  if (result.empty()) {
    NumericOperand rightOperand;
    rightClass = readNumericOperand(right, rightOperand) ? rightOperand.className : "Int";
    result = rightClass;
  }
  // Unary operators.
  if (op == "u-") {
    NumericOperand operand;
    // A Boolean negates as the number 1 or 0.
    if (led::isBooleanBox(right) && led::readArithmeticOperand(right, operand)) {
      const std::string_view declared = runtimeSimpleTypeNameView(resultType);
      return boxWrappedInteger(isIntegerSimpleName(declared) ? declared : std::string_view("Int"),
                               static_cast<std::int64_t>(0 - operand.value.integerBits));
    }
    if (!readNumericOperand(right, operand)) {
      error = "Lambda unary operator requires a numeric operand";
      return nullptr;
    }
    // A floating value has its sign flipped, as compiled code negates it
    // (so -(0.0) is -0.0 in both).
    if (operand.value.kind == NumericKind::FloatingPoint)
      return boxFloatingForType(result, -operand.value.doubleValue);
    return boxWrappedInteger(led::arithmeticResultType(runtimeSimpleTypeNameView(resultType), right, right, operand,
                                                       operand),
                             static_cast<std::int64_t>(0 - operand.value.integerBits));
  }
  if (op == "u+") return const_cast<void *>(right);
  // The complement keeps the operand's integer type.
  if (op == "u~") {
    NumericOperand operand;
    const std::string operandClass = objectSimpleTypeName(right);
    if (!readNumericOperand(right, operand) || operand.value.kind == NumericKind::FloatingPoint ||
        !isIntegerSimpleName(operandClass)) {
      error = "Bitwise operators require integer operands";
      return nullptr;
    }
    const std::string_view declared = runtimeSimpleTypeNameView(resultType);
    return boxWrappedInteger(isIntegerSimpleName(declared) ? declared : std::string_view(operandClass),
                             static_cast<std::int64_t>(~operand.value.integerBits));
  }
  // Comparison.
  const bool comparison = op == "<" || op == "<=" || op == ">" || op == ">=";
  if (comparison) {
    if (numeric) {
      return Zolv_boxBool(led::orderingHolds(op, compareNumericValues(a.value, b.value)));
    }
    // A Char or CodeUnit is ordered by its code, as in compiled code, and
    // false before true.
    NumericOperand x;
    NumericOperand y;
    if (hasLeft && led::readCodeOrNumber(left, x) && led::readCodeOrNumber(right, y)) {
      return Zolv_boxBool(led::orderingHolds(op, compareNumericValues(x.value, y.value)));
    }
    if (hasLeft && led::isBooleanBox(left) && led::isBooleanBox(right) && led::readArithmeticOperand(left, x) &&
        led::readArithmeticOperand(right, y)) {
      return Zolv_boxBool(led::orderingHolds(op, compareNumericValues(x.value, y.value)));
    }
    bool equal = false;
    if ((op == "<=" || op == ">=") && runtimeValuesEqual(left, right, equal) && equal) return Zolv_boxBool(1);
    bool less = false;
    const bool ordered = op == "<" || op == "<=" ? runtimeValuesLess(left, right, less)
                                                 : runtimeValuesLess(right, left, less);
    if (ordered) return Zolv_boxBool(less);
    if (hasPendingError()) {
      error = led::pendingMessageOr("Lambda comparison operator failed");
      return nullptr;
    }
    return led::operatorMethod(op, left, right, error);
  }
  // Arithmetic.
  if (numeric) {
    if (led::raisesFloatingReadAsInteger(op, runtimeSimpleTypeNameView(resultType), left, right, a, b, error))
      return nullptr;
    return led::arithmetic(op, led::arithmeticResultType(runtimeSimpleTypeNameView(resultType), left, right, a, b),
                           a, b, error);
  }
  // The operands' operator method.
  return led::operatorMethod(op, left, right, error);
}

void *applyQueryClauseOperator(std::string_view op, std::string_view resultType, const void *left,
                               const void *right, bool hasLeft, std::string &error) {
  NumericOperand a;
  NumericOperand b;
  // A NaN has no place in a query's ordering: "<" and the like on two
  // numbers that do not order raise, as the query evaluator does.
  if (hasLeft && !op.empty() && (op[0] == '<' || op[0] == '>') && (op.size() == 1 || op == "<=" || op == ">=") &&
      led::readNumericWords(left, a) && led::readNumericWords(right, b) &&
      compareNumericValues(a.value, b.value) == kUnordered) {
    led::raiseWithText(error, raised::QueryTranslationException, kNaNHasNoQueryOrdering);
    return nullptr;
  }
  const std::string_view declared = runtimeSimpleTypeNameView(resultType);
  const auto exact = [](const NumericOperand &operand) {
    return operand.value.kind == NumericKind::UnsignedInteger
               ? static_cast<__int128>(operand.value.integerBits)
               : static_cast<__int128>(static_cast<std::int64_t>(operand.value.integerBits));
  };
  // Whether an exact integer result lies in the 64-bit range of its class;
  // raises when it does not.
  const auto inRange = [&error](bool fits, __int128 value, const std::string &resultClass) {
    const bool unsignedResult = isUnsignedIntegerTypeName(resultClass);
    if (fits) {
      fits = unsignedResult ? value >= 0 && value <= static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())
                            : value >= std::numeric_limits<std::int64_t>::min() &&
                                  value <= std::numeric_limits<std::int64_t>::max();
    }
    if (!fits) {
      led::raiseWithText(error, raised::ProviderExecutionException,
                         unsignedResult ? "ZQL unsigned arithmetic overflow" : "ZQL signed arithmetic overflow");
    }
    return fits;
  };
  // The negation of an integer is checked as the binary operators are: the
  // most negative Long has no positive, and an unsigned value other than 0
  // none below 0.
  if (!hasLeft && op == "u-" && declared != "Object" && declared != "String" && led::readNumericWords(right, b) &&
      led::isIntegerOperand(b)) {
    const std::string resultClass = declared.empty() ? objectSimpleTypeName(right) : std::string(declared);
    if (isIntegerSimpleName(resultClass) && !inRange(true, -exact(b), resultClass)) return nullptr;
  }
  if (hasLeft && (op == "+" || op == "-" || op == "*") && declared != "Object" && declared != "String" &&
      led::readNumericWords(left, a) && led::readNumericWords(right, b) && led::isIntegerOperand(a) &&
      led::isIntegerOperand(b)) {
    const std::string resultClass =
        declared.empty() ? led::arithmeticResultType(declared, left, right, a, b) : std::string(declared);
    if (isIntegerSimpleName(resultClass)) {
      const __int128 x = exact(a);
      const __int128 y = exact(b);
      // The product of two 64-bit operands fits 128 bits unless both pass
      // 2^63 in size, and then it lies outside every 64-bit range.
      __int128 value = 0;
      const bool fits = op == "*" ? !__builtin_mul_overflow(x, y, &value) : (value = op == "+" ? x + y : x - y, true);
      if (!inRange(fits, value, resultClass)) return nullptr;
      // Within the range: the operator's own integer steps (two integers
      // under an integer type take no other).
      return led::arithmetic(op, resultClass, a, b, error);
    }
  }
  return applyLambdaOperator(op, resultType, left, right, hasLeft, error);
}

NullMembersReadAsNull::NullMembersReadAsNull(bool active) : before_(led::nextReadsNullMembersAsNull) {
  led::nextReadsNullMembersAsNull = active;
}

NullMembersReadAsNull::~NullMembersReadAsNull() { led::nextReadsNullMembersAsNull = before_; }

void *evaluateLambdaSpec(const void *spec, const LambdaArguments &arguments, std::string &error,
                         SingleEvaluationCache &cache) {
  const led::NullMemberMode mode;
  led::Evaluator evaluator{&arguments, error, cache, mode.asNull()};
  return evaluator.evaluate(spec);
}

bool evaluateLambdaSpecNode(const void *spec, const LambdaArguments &arguments, std::string &error,
                            SingleEvaluationCache &cache, void *&value, LambdaArguments &changed) {
  const led::NullMemberMode mode;
  led::Evaluator evaluator{&arguments, error, cache, mode.asNull()};
  value = evaluator.evaluate(spec);
  if (evaluator.arguments == &arguments) return false;
  changed.assign(evaluator.changedArguments.begin(), evaluator.changedArguments.end());
  return true;
}

} // namespace zolv::runtime

extern "C" {

// x[k] on a value typed Object: a map's value, a text's character or the
// receiver's own operator[], chosen by its run-time class as a lambda body
// chooses it; an error raised on the way stays pending.
void *Zolv_indexDynamic(void *receiver, void *key) {
  using namespace zolv::runtime;
  if (receiver == nullptr) {
    Zolv_raise(raised::NullException, "Cannot call Object.operator[]() on null");
    return nullptr;
  }
  std::string error;
  void *value = applyLambdaOperator("[]", "", receiver, key, true, error);
  if (!error.empty() && !hasPendingError()) Zolv_raise(raised::TypeError, error.c_str());
  return error.empty() ? value : nullptr;
}

// A binary arithmetic, bitwise or shift operator on values typed Object, or
// an ordering of such arithmetic, computed with the classes the values hold
// as a lambda body computes it (resultType "Object": a Double when either is
// floating, else a Long); an error raised on the way stays pending, any
// other is a TypeError.
void *Zolv_operatorDynamic(const char *op, const char *resultType, void *left, void *right) {
  using namespace zolv::runtime;
  std::string error;
  void *value = applyLambdaOperator(op, resultType, left, right, true, error);
  if (!error.empty() && !hasPendingError()) Zolv_raise(raised::TypeError, error.c_str());
  return error.empty() ? value : nullptr;
}

std::int64_t Zolv_lambdaGlobalHandle(void *address, const char *storageType, bool isUnsigned) {
  namespace led = zolv::runtime::lambda_eval_detail;
  const std::string storage = storageType != nullptr ? storageType : "";
  if (address == nullptr || (storage != "i64" && storage != "i32" && storage != "i16" && storage != "i8" &&
                             storage != "double" && storage != "float")) {
    return -1;
  }
  led::LambdaGlobalTable &table = led::lambdaGlobals();
  std::lock_guard<std::mutex> guard(table.lock);
  if (const auto found = table.handles.find(address); found != table.handles.end()) return found->second;
  const auto handle = static_cast<std::int64_t>(table.slots.size());
  table.slots.push_back(led::LambdaGlobalSlot{address, storage, isUnsigned});
  table.handles.emplace(address, handle);
  return handle;
}
}
