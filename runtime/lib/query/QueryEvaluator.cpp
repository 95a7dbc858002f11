#include "runtime/lib/query/QueryEvaluator.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <algorithm>
#include <utility>
#include <vector>

#include "compiler/base/NumericOrder.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ConstructorDescriptors.h"
#include "runtime/core/invocation/ConstructorSelection.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/core/values/ValueEquality.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/query/QueryOperations.h"
#include "runtime/lib/query/QueryValues.h"
#include "runtime/lib/query/EntityRelationshipNatives.h"
#include "runtime/lib/text/TextNatives.h"
#include "runtime/lib/query/QueryMemberSlots.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime::query {
using namespace qir_operations;
namespace {

// A record as one evaluation reads it. Records are decoded once per
// outermost evaluation (an aggregate reads its operand's records once, not
// once per row of the group); nothing is kept beyond it.
struct DecodedQir {
  std::int64_t code = -1;
  std::string typeName;
  std::string name;
  void *value = nullptr;
  std::vector<void *> arguments;
  // A PROPERTY's last member as the rows of one class read it.
  mutable QueryMemberAccessor accessor;
  // How an ALIAS resolves in the plans it met (a correlated alias meets the
  // subquery's plan and then the enclosing one's): 1 the plan's range alias
  // (`joins` joins below it), 2 not declared, 3 one of its joins.
  struct AliasMemo {
    void *plan = nullptr;
    int kind = 0;
    std::int64_t joins = 0;
  };
  mutable AliasMemo aliasMemos[2];
  mutable int nextAliasMemo = 0;
};

struct DecodedPlan {
  std::string alias;
  std::vector<std::string> joinAliases;
};

// Decoded values by record address: open addressing over a power-of-two
// table; the values sit in a deque, so their addresses hold until clear().
template <typename T> class RecordTable {
public:
  T *find(void *key) {
    if (key == nullptr) return hasNull_ ? &null_ : nullptr;
    if (slots_.empty()) return nullptr;
    for (std::size_t i = indexOf(key);; i = (i + 1) & mask_) {
      const Slot &slot = slots_[i];
      if (slot.key == key) return slot.value;
      if (slot.key == nullptr) return nullptr;
    }
  }
  T &insert(void *key, T &&value) {
    if (key == nullptr) {
      hasNull_ = true;
      return null_ = std::move(value);
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    values_.push_back(std::move(value));
    T *stored = &values_.back();
    place(key, stored);
    ++count_;
    return *stored;
  }
  void clear() {
    if (count_ != 0) std::fill(slots_.begin(), slots_.end(), Slot{});
    values_.clear();
    count_ = 0;
    hasNull_ = false;
    null_ = T();
  }

private:
  struct Slot {
    void *key = nullptr;
    T *value = nullptr;
  };
  std::size_t indexOf(void *key) const {
    std::uint64_t hash = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    hash = (hash ^ (hash >> 29)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(hash >> 40) & mask_;
  }
  void place(void *key, T *value) {
    std::size_t i = indexOf(key);
    while (slots_[i].key != nullptr) i = (i + 1) & mask_;
    slots_[i] = Slot{key, value};
  }
  void grow() {
    const std::size_t size = slots_.empty() ? 64 : slots_.size() * 2;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (const Slot &slot : old)
      if (slot.key != nullptr) place(slot.key, slot.value);
  }

  std::vector<Slot> slots_;
  std::deque<T> values_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  bool hasNull_ = false;
  T null_{};
};

struct QirDecodeCache {
  RecordTable<DecodedQir> records;
  RecordTable<DecodedPlan> plans;
};

// The cache of the evaluation running on this thread (null between
// evaluations); its storage is kept for the next one.
thread_local QirDecodeCache *activeDecodeCache = nullptr;

QirDecodeCache &threadDecodeCache() {
  thread_local QirDecodeCache cache;
  return cache;
}

// Opens the cache for the outermost evaluation on this thread and empties
// it at the end of that evaluation.
class DecodeScope {
public:
  DecodeScope() {
    if (activeDecodeCache == nullptr) {
      activeDecodeCache = &threadDecodeCache();
      owner_ = true;
    }
  }
  ~DecodeScope() {
    if (owner_) {
      activeDecodeCache->records.clear();
      activeDecodeCache->plans.clear();
      activeDecodeCache = nullptr;
    }
  }
  DecodeScope(const DecodeScope &) = delete;
  DecodeScope &operator=(const DecodeScope &) = delete;

private:
  bool owner_ = false;
};

const DecodedQir &decodeQir(void *expression) {
  if (DecodedQir *found = activeDecodeCache->records.find(expression)) return *found;
  DecodedQir decoded;
  decoded.code = qirOperationCode(expression);
  decoded.typeName = qirTextProperty(expression, "typeName");
  decoded.name = qirTextProperty(expression, "name");
  decoded.value = readRecordMember(expression, "value");
  void *arguments = qirArgumentsOf(expression);
  const std::int64_t count = qirArgumentCount(arguments);
  for (std::int64_t i = 0; i < count && !pending(); ++i) decoded.arguments.push_back(qirArgumentAt(arguments, i));
  // A record that failed to read is not kept: the error ends the evaluation.
  thread_local DecodedQir failed;
  if (pending()) return failed = DecodedQir();
  return activeDecodeCache->records.insert(expression, std::move(decoded));
}

const DecodedPlan &decodePlan(void *plan) {
  if (DecodedPlan *found = activeDecodeCache->plans.find(plan)) return *found;
  DecodedPlan decoded;
  decoded.alias = qirTextProperty(plan, "alias");
  void *joins = plan == nullptr ? nullptr : readRecordMember(plan, "joins");
  const std::int64_t count = joins == nullptr || pending() ? 0 : zolv_collections_ArrayList_size(joins);
  for (std::int64_t i = 0; i < count && !pending(); ++i)
    decoded.joinAliases.push_back(qirTextProperty(zolv_collections_ArrayList_operator_index(joins, i), "alias"));
  thread_local DecodedPlan failed;
  if (pending()) return failed = DecodedPlan();
  return activeDecodeCache->plans.insert(plan, std::move(decoded));
}


// Whether the name is the plan's range alias or the alias of one of its
// joins (all of them).
bool planDeclaresAlias(void *plan, const std::string &alias) {
  const DecodedPlan &decoded = decodePlan(plan);
  if (decoded.alias == alias) return true;
  for (const std::string &joinAlias : decoded.joinAliases)
    if (joinAlias == alias) return true;
  return false;
}

void *descendLeft(void *row, std::int64_t steps) {
  for (std::int64_t i = 0; i < steps && row != nullptr && !pending(); ++i) row = readRecordMember(row, "left");
  return pending() ? nullptr : row;
}

// Adds a value to an integral SUM: the running sum stays within the 64-bit
// words of the type's signedness.
bool addToExactSum(__int128 &sum, const NumericValue &number, const IntegralType &type) {
  const __int128 low = type.isUnsigned ? 0 : static_cast<__int128>(std::numeric_limits<std::int64_t>::min());
  const __int128 high = type.isUnsigned ? static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())
                                        : static_cast<__int128>(std::numeric_limits<std::int64_t>::max());
  const __int128 next = sum + toWide(number);
  if (next < low || next > high) {
    Zolv_raise(raised::ProviderExecutionException, overflowMessage(type, true));
    return false;
  }
  sum = next;
  return true;
}

} // namespace

QirEvaluationScope::QirEvaluationScope() {
  saved_ = activeDecodeCache;
  if (saved_ != nullptr) {
    QirDecodeCache *own = new QirDecodeCache();
    own_ = own;
    activeDecodeCache = own;
  }
}

QirEvaluationScope::~QirEvaluationScope() {
  if (own_ != nullptr) {
    delete static_cast<QirDecodeCache *>(own_);
    activeDecodeCache = static_cast<QirDecodeCache *>(saved_);
  }
}

std::string qirTextProperty(void *record, const char *property) {
  if (record == nullptr) return std::string();
  void *value = readRecordMember(record, property);
  return isRuntimeText(value) ? std::string(static_cast<const char *>(value)) : std::string();
}

void readMemberPathValue(void *value, const std::string &path, QueryMemberValue &out, QueryMemberAccessor *accessor) {
  out = QueryMemberValue();
  if (path.empty()) {
    out.value = value;
    return;
  }
  std::size_t start = 0;
  std::string segment;
  while (value != nullptr) {
    const std::size_t dot = path.find('.', start);
    if (dot == std::string::npos) {
      if (start == 0) {
        readQueryMemberValue(value, path.c_str(), out, accessor);
      } else {
        segment.assign(path, start, std::string::npos);
        readQueryMemberValue(value, segment.c_str(), out, accessor);
      }
      if (pending()) out = QueryMemberValue();
      return;
    }
    segment.assign(path, start, dot - start);
    value = readQueryMember(value, segment.c_str());
    if (pending()) return;
    start = dot + 1;
  }
}

void *readMemberPath(void *value, const std::string &path) {
  QueryMemberValue read;
  readMemberPathValue(value, path, read);
  return read.boxed();
}

void *resolveQirAlias(void *plan, void *row, const std::string &alias, std::int64_t visibleJoins) {
  DecodeScope scope;
  const DecodedPlan &decoded = decodePlan(plan);
  if (pending()) return nullptr;
  std::int64_t count = static_cast<std::int64_t>(decoded.joinAliases.size());
  if (visibleJoins >= 0 && visibleJoins < count) count = visibleJoins;
  if (decoded.alias == alias) return descendLeft(row, count);
  for (std::int64_t j = 0; j < count; ++j) {
    if (decoded.joinAliases[static_cast<std::size_t>(j)] != alias) continue;
    void *joinRow = descendLeft(row, count - 1 - j);
    if (joinRow == nullptr) return nullptr;
    void *value = readRecordMember(joinRow, "right");
    return pending() ? nullptr : value;
  }
  raiseTranslation("Unknown ZQL runtime alias: " + alias);
  return nullptr;
}

namespace {

// An operand of a comparison: a member read leaves an integer unboxed.
void evaluateOperand(void *expression, const QirEvaluationContext &context, QueryMemberValue &out) {
  out = QueryMemberValue();
  if (expression == nullptr) return;
  DecodeScope scope;
  const DecodedQir &record = decodeQir(expression);
  if (pending()) return;
  if (record.code == kProperty) {
    void *receiver = record.arguments.empty() ? nullptr : evaluateQirExpression(record.arguments.front(), context);
    if (pending()) return;
    readMemberPathValue(receiver, record.name, out, &record.accessor);
    return;
  }
  out.value = evaluateQirExpression(expression, context);
}

// The operand's value when it is an integer of one of the eight classes.
bool integralOperand(const QueryMemberValue &operand, NumericValue &out) {
  if (operand.unboxed) {
    out = operand.number;
    return true;
  }
  return operand.value != nullptr && numericValueOfObject(operand.value, out) && out.kind != NumericKind::FloatingPoint;
}

} // namespace

namespace {

// The value an alias names: in the innermost context whose plan declares
// it, from the context of the query out to the enclosing ones.
void *evaluateAlias(const DecodedQir &record, const QirEvaluationContext &context) {
  for (const QirEvaluationContext *at = &context; at != nullptr; at = at->enclosing) {
    if (at->plan == nullptr) continue;
    const DecodedQir::AliasMemo *memo = nullptr;
    for (const DecodedQir::AliasMemo &known : record.aliasMemos)
      if (known.plan == at->plan && known.kind != 0) memo = &known;
    if (memo == nullptr) {
      const DecodedPlan &plan = decodePlan(at->plan);
      if (pending()) return nullptr;
      DecodedQir::AliasMemo found{at->plan, 2, static_cast<std::int64_t>(plan.joinAliases.size())};
      if (plan.alias == record.name) found.kind = 1;
      else if (planDeclaresAlias(at->plan, record.name)) found.kind = 3;
      if (pending()) return nullptr;
      DecodedQir::AliasMemo &slot = record.aliasMemos[record.nextAliasMemo];
      record.nextAliasMemo = (record.nextAliasMemo + 1) % 2;
      slot = found;
      memo = &slot;
    }
    if (memo->kind == 1) {
      std::int64_t joins = memo->joins;
      if (at->visibleJoins >= 0 && at->visibleJoins < joins) joins = at->visibleJoins;
      return descendLeft(at->row, joins);
    }
    if (memo->kind == 3) return resolveQirAlias(at->plan, at->row, record.name, at->visibleJoins);
  }
  raiseTranslation("Unknown ZQL runtime alias: " + record.name);
  return nullptr;
}

} // namespace

void *evaluateQirExpression(void *expression, const QirEvaluationContext &context) {
  if (expression == nullptr) return nullptr;
  DecodeScope scope;
  const DecodedQir &record = decodeQir(expression);
  if (pending()) return nullptr;
  const std::int64_t code = record.code;
  if (isQirAggregateCode(code)) return evaluateQirAggregate(expression, context);
  switch (code) {
  case kParameter:
  case kValue:
    return record.value;
  case kAlias:
    return evaluateAlias(record, context);
  case kProperty: {
    void *receiver = record.arguments.empty() ? nullptr : evaluateQirExpression(record.arguments.front(), context);
    return pending() ? nullptr : readMemberPath(receiver, record.name);
  }
  case kTuple:
  case kConstruct:
    return constructQirValue(expression, context);
  case kExists:
    return evaluateExistsSubquery(expression, context);
  default:
    break;
  }
  // Comparisons of two integers compare them unboxed.
  if (code >= kEqual && code <= kGreaterEqual && record.arguments.size() == 2) {
    QueryMemberValue left, right;
    evaluateOperand(record.arguments[0], context, left);
    if (pending()) return nullptr;
    evaluateOperand(record.arguments[1], context, right);
    if (pending()) return nullptr;
    NumericValue x, y;
    if (integralOperand(left, x) && integralOperand(right, y)) {
      const std::int32_t order = compareNumericValues(x, y);
      switch (code) {
      case kEqual: return boxBool(order == 0);
      case kNotEqual: return boxBool(order != 0);
      case kLess: return boxBool(order < 0);
      case kLessEqual: return boxBool(order <= 0);
      case kGreater: return boxBool(order > 0);
      default: return boxBool(order >= 0);
      }
    }
    void *values[2] = {left.boxed(), right.boxed()};
    return applyOperation(code, ValueView(values, 2), record.typeName);
  }
  // "and" and "or" stop at a left side that decides them, as the language's
  // own operators do: false for "and", true for "or". An unknown (null)
  // left side decides nothing, so the right side runs.
  if ((code == kAnd || code == kOr) && record.arguments.size() == 2) {
    void *left = evaluateQirExpression(record.arguments[0], context);
    if (pending()) return nullptr;
    const int truth = qirPredicateTruth(left);
    if (pending()) return nullptr;
    if (truth == (code == kAnd ? kTruthFalse : kTruthTrue)) return boxBool(code == kOr);
    void *values[2] = {left, evaluateQirExpression(record.arguments[1], context)};
    if (pending()) return nullptr;
    return applyOperation(code, ValueView(values, 2), record.typeName);
  }
  // Every other operation takes all its arguments first, left to right.
  const std::size_t count = record.arguments.size();
  constexpr std::size_t kOnStack = 4;
  if (count <= kOnStack) {
    void *values[kOnStack] = {};
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = evaluateQirExpression(record.arguments[i], context);
      if (pending()) return nullptr;
    }
    return applyOperation(code, ValueView(values, count), record.typeName);
  }
  RootedValueVector values;
  values.reserve(count);
  for (void *argument : record.arguments) {
    values.push_back(evaluateQirExpression(argument, context));
    if (pending()) return nullptr;
  }
  return applyOperation(code, values, record.typeName);
}

// The members of a group as an aggregate reads them: a list of its rows,
// or a placed group (zolv.data.internal.QueryPlacedGroup) of a join whose
// rows were never built: the pairs of its rows, flat (the row so far, then
// the element), and one row object that holds each member's pair in turn
// while it is read.
class GroupMembers {
public:
  explicit GroupMembers(void *group) {
    if (group != nullptr && isRuntimeObject(group) &&
        objectTypeNameText(group) == "zolv.data.internal.QueryPlacedGroup") {
      pairs_ = readRecordMember(group, "pairs");
      row_ = readRecordMember(group, "row");
      if (pending()) return;
      if (pairs_ == nullptr || row_ == nullptr) {
        raiseTranslation("Incomplete grouped ZQL evaluation context");
        return;
      }
      size_ = zolv_collections_ArrayList_size(pairs_) / 2;
      return;
    }
    list_ = group;
    size_ = group == nullptr ? 0 : zolv_collections_ArrayList_size(group);
    // A plain list of rows (the groups the local engine makes): its slots
    // are where a prefetch finds the rows ahead.
    if (group != nullptr && isRuntimeObject(group) && isMutableListType(objectTypeNameText(group))) {
      ListStorage *storage = listStorageOf(group);
      if (storage != nullptr && storage->synchronised == 0 && storage->linked == 0 && storage->scalarKind == 0)
        storage_ = storage;
    }
  }

  std::int64_t size() const { return size_; }

  // Asks for the start of a row some rows ahead of row i of a plain list (a
  // hint only: nothing is read through it). The rows of a group lie apart
  // in memory, so each read of a member would wait for its row otherwise.
  void prefetch(std::int64_t i) const {
    constexpr std::uint64_t kAhead = 8;
    if (storage_ == nullptr || i < 0) return;
    const std::uint64_t at = static_cast<std::uint64_t>(i) + kAhead;
    if (at >= storage_->buffers.slots.count) return;
    const char *row = reinterpret_cast<const char *>(storage_->buffers.slots.data[at]);
    __builtin_prefetch(row);
    __builtin_prefetch(row + 64);
  }

  void *at(std::int64_t i) {
    if (row_ == nullptr) return zolv_collections_ArrayList_operator_index(list_, i);
    void *left = zolv_collections_ArrayList_operator_index(pairs_, i * 2);
    if (pending()) return nullptr;
    void *right = zolv_collections_ArrayList_operator_index(pairs_, i * 2 + 1);
    if (pending()) return nullptr;
    nf::writeReference<NativeField::QueryJoinLeft>(row_, left);
    nf::writeReference<NativeField::QueryJoinRight>(row_, right);
    return row_;
  }

private:
  void *list_ = nullptr;
  void *pairs_ = nullptr;
  void *row_ = nullptr;
  ListStorage *storage_ = nullptr;
  std::int64_t size_ = 0;
};

void *evaluateQirAggregate(void *expression, const QirEvaluationContext &context) {
  DecodeScope scope;
  const DecodedQir &record = decodeQir(expression);
  const std::int64_t code = record.code;
  GroupMembers members(context.group);
  const std::int64_t rows = members.size();
  const std::int64_t arity = static_cast<std::int64_t>(record.arguments.size());
  if (pending()) return nullptr;
  if (code == kCount && arity == 0) return Zolv_boxIntegerAs(rows, "Long");
  if (arity != 1) {
    raiseTranslation("Invalid ZQL aggregate arity");
    return nullptr;
  }
  std::string type = record.typeName;
  if (type.empty()) type = "Object";
  const bool floating = isFloatingTypeName(type);
  const IntegralType integral = integralTypeOf(type);
  void *operand = record.arguments.front();
  // The common operand, a member path of the range alias of a plan without
  // joins, reads each row's member without evaluating the records again.
  std::string directPath;
  bool direct = false;
  if (context.plan != nullptr) {
    const DecodedQir &property = decodeQir(operand);
    if (property.code == kProperty && property.arguments.size() == 1) {
      const DecodedQir &receiver = decodeQir(property.arguments.front());
      const DecodedPlan &plan = decodePlan(context.plan);
      direct = receiver.code == kAlias && receiver.name == plan.alias && plan.joinAliases.empty();
      directPath = property.name;
    }
    if (pending()) return nullptr;
  }
  QirEvaluationContext rowContext = context;
  QueryMemberAccessor memberAccessor;
  const bool oneMember = direct && !directPath.empty() && directPath.find('.') == std::string::npos;
  std::int64_t counted = 0;
  void *candidate = nullptr;
  double floatingSum = 0.0;
  __int128 exactSum = 0;
  for (std::int64_t i = 0; i < rows; ++i) {
    members.prefetch(i);
    rowContext.row = members.at(i);
    QueryMemberValue read;
    if (!pending()) {
      // Any other member path (an alias of a join) reads its member through
      // the record's accessor, an integer left unboxed.
      // A member of the row's class and layout met before: its slot
      // straight, unless the row may hold a relationship's state.
      RuntimeObject *object = oneMember ? asRuntimeObject(rowContext.row) : nullptr;
      const bool straight =
          object != nullptr && memberAccessor.direct &&
          (memberAccessor.form != QueryMemberAccessor::Form::Object || existingFieldMap(object) == nullptr) &&
          readCachedMemberSlot(object, memberAccessor, read);
      if (!straight && direct) readMemberPathValue(rowContext.row, directPath, read, &memberAccessor);
      else if (!straight) evaluateOperand(operand, rowContext, read);
    }
    if (pending()) return nullptr;
    if (read.unboxed && code == kCount) {
      ++counted;
      continue;
    }
    if (read.unboxed && (code == kSum || code == kAverage)) {
      // An integer member adds without its box.
      ++counted;
      if (code == kAverage || floating) floatingSum += toDouble(read.number);
      else if (!addToExactSum(exactSum, read.number, integral)) return nullptr;
      continue;
    }
    void *value = read.boxed();
    if (value == nullptr) continue;
    ++counted;
    if (code == kMinimum || code == kMaximum) {
      if (candidate == nullptr) {
        candidate = value;
        continue;
      }
      const std::int64_t order = compareQirValues(value, candidate);
      if (pending()) return nullptr;
      if ((code == kMinimum && order < 0) || (code == kMaximum && order > 0)) candidate = value;
    } else if (code == kSum || code == kAverage) {
      NumericValue number;
      if (!numericValueOfObject(value, number)) {
        raiseTranslation("ZQL numeric expression requires a numeric value");
        return nullptr;
      }
      if (code == kAverage || floating) {
        floatingSum += toDouble(number);
      } else if (number.kind == NumericKind::FloatingPoint) {
        // An integral sum never drops a value without a word.
        raiseTranslation("ZQL integral sum met a floating-point value");
        return nullptr;
      } else if (!addToExactSum(exactSum, number, integral)) {
        return nullptr;
      }
    }
  }
  if (code == kCount) return Zolv_boxIntegerAs(counted, "Long");
  if (counted == 0) return nullptr;
  if (code == kMinimum || code == kMaximum) return candidate;
  if (code == kAverage) return boxFloatingResult(floatingSum / static_cast<double>(counted), type);
  if (floating) return boxFloatingResult(floatingSum, type);
  return boxIntegralResult(exactSum, integral, true);
}

void *constructQirValue(void *expression, const QirEvaluationContext &context) {
  DecodeScope scope;
  const DecodedQir &record = decodeQir(expression);
  const std::int64_t code = record.code;
  const std::string type = record.typeName;
  if (pending()) return nullptr;
  if (type.empty()) {
    raiseTranslation("ZQL construction has no result type");
    return nullptr;
  }
  const std::int64_t count = static_cast<std::int64_t>(record.arguments.size());
  void *values = zolv_collections_ArrayList_literal0();
  for (std::int64_t i = 0; i < count && !pending(); ++i) {
    void *value = evaluateQirExpression(record.arguments[static_cast<std::size_t>(i)], context);
    if (pending()) break;
    zolv_collections_ArrayList_add(values, value);
  }
  if (pending()) return nullptr;
  if (code == kTuple) {
    void *tuple = Zolv_allocObject(type.c_str());
    if (tuple == nullptr || pending()) {
      if (!pending()) raiseTranslation("Unable to allocate ZQL tuple projection");
      return nullptr;
    }
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string field = "_" + std::to_string(i);
      Zolv_setField_ptr(tuple, field.c_str(), zolv_collections_ArrayList_operator_index(values, i));
    }
    Zolv_setField_i64(tuple, "size", count);
    return tuple;
  }
  // The type descriptor of the class, then the constructor that the
  // argument values select, called through its reflection descriptor.
  void *descriptor = Zolv_typeByName(type.c_str());
  if (descriptor == nullptr && !pending()) {
    descriptor = Zolv_allocObject("zolv.Type");
    if (descriptor == nullptr || pending()) return nullptr;
    nf::writeText<NativeField::Name>(descriptor, newRuntimeString(lastSegment(type)));
    nf::writeText<NativeField::ReflectFullName>(descriptor, newRuntimeString(type));
    nf::writeInt<NativeField::Flags>(descriptor, 0);
    nf::writeText<NativeField::ReflectSuperName>(descriptor, newRuntimeString(std::string_view()));
  }
  if (pending()) return nullptr;
  const std::int64_t index = zolv_Type__resolveConstructorIndex(descriptor, values);
  if (index < 0 || pending()) return nullptr;
  void *constructors = __zolv_propget_zolv_Type_constructors(descriptor);
  void *constructor = pending() ? nullptr : zolv_collections_ArrayList_operator_index(constructors, index);
  if (constructor == nullptr || pending()) return nullptr;
  return zolv_reflection_Constructor_invoke(constructor, values);
}

} // namespace zolv::runtime::query
