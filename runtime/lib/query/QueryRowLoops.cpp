// The row loops of a local query, natively: a source's rows filtered by a
// predicate and a selector's value for each row. A lambda is called as a
// function value with its row (its argument and result checks included);
// any other object through its "test" or "select" method, as an interface
// call reaches it.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/base/LambdaSpecNames.h"
#include "runtime/core/eval/LambdaSpecEvaluator.h"
#include "runtime/core/eval/LambdaSpecFieldCache.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeRegistry.h"

#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/NativeFields.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/query/QueryClauseLambdas.h"
#include "runtime/lib/query/QueryEvaluator.h"
#include "runtime/lib/query/QueryMemberSlots.h"
#include "runtime/lib/query/QueryRuntimeNatives.h"
#include "runtime/lib/query/QueryValues.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime::query {
namespace {

bool failed() { return Zolv_hasPendingError() != 0; }

// Asks for the start of a row some rows ahead of the one a loop reads (a
// hint only: nothing is read).
constexpr std::size_t kRowsAhead = 12;
inline void prefetchRow(const CollectedValueVector &rows, std::size_t at) {
  if (at + kRowsAhead < rows.size()) {
    const char *row = static_cast<const char *>(rows[at + kRowsAhead]);
    __builtin_prefetch(row);
    __builtin_prefetch(row + 64);
    __builtin_prefetch(row + 128);
  }
}

inline void prefetchRow(void *const *rows, std::size_t count, std::size_t at) {
  if (at + kRowsAhead < count) {
    const char *row = static_cast<const char *>(rows[at + kRowsAhead]);
    __builtin_prefetch(row);
    __builtin_prefetch(row + 64);
    __builtin_prefetch(row + 128);
  }
}


// The elements of an ordered collection as collectOrderedElements gives
// them; a list of objects is copied from its slots in one step, without the
// snapshot between.
bool collectRows(void *collection, CollectedValueVector &out) {
  if (collection != nullptr && isRuntimeObject(collection)) {
    const std::string typeName = objectTypeNameText(collection);
    ListStorage *storage =
        isMutableListType(typeName) || isImmutableListType(typeName) ? listStorageOf(collection) : nullptr;
    if (storage != nullptr) {
      std::unique_lock<std::mutex> lock = lockListStorage(storage);
      if (storage->scalarKind == 0) {
        if (storage->linked != 0) {
          out.reserve(out.size() + storage->ringCount);
          for (ListNode *node = storage->sentinel->next; node != storage->sentinel; node = node->next)
            out.push_back(node->value);
        } else {
          const SlotBuffer &slots = storage->buffers.slots;
          out.reserve(out.size() + slots.count);
          for (std::uint64_t i = 0; i < slots.count; ++i) out.push_back(reinterpret_cast<void *>(slots.data[i]));
        }
        return true;
      }
    }
  }
  return collectOrderedElements(collection, out);
}

// The rows of a query result or a list, copied as toList() would copy them.
bool rowsOf(void *source, CollectedValueVector &rows) {
  if (source == nullptr) {
    Zolv_raise(raised::NullException, "A local query has no rows to read");
    return false;
  }
  void *list = isLibraryQueryResult(source) ? queryResultRows(source) : source;
  if (failed()) return false;
  if (list != nullptr && collectRows(list, rows)) return true;
  Zolv_raise(raised::TypeError,
             ("A local query cannot read the rows of a " + shownRuntimeTypeName(objectTypeNameText(source))).c_str());
  return false;
}

// One call of the row function; null after an error. A lambda of the
// query runs as its translation (QueryClauseLambdas.h) when it has one: made
// once for the loop, or taken from the thread's table for a call of one row.
class RowCall {
public:
  RowCall(void *function, const char *method, bool oneRow = false)
      : function_(function), method_(method), arguments_(1, nullptr),
        translated_(translateClauseLambda(function, method, oneRow)) {}

  bool translated() const { return translated_ != nullptr; }

  // The call's result as the translation gives it (an integer member may
  // stay unboxed), or as the plain call boxes it; false after an error.
  bool value(void *row, QueryMemberValue &out) {
    if (translated_ == nullptr) {
      out = QueryMemberValue();
      out.value = (*this)(row);
      return !failed();
    }
    std::string error;
    if (!runClauseLambdaValue(*translated_, row, error, out) || !error.empty()) {
      if (!failed()) Zolv_raise(raised::TypeError, error.empty() ? "Lambda evaluation failed" : error.c_str());
      return false;
    }
    return !failed();
  }

  void *operator()(void *row) {
    void *result = nullptr;
    std::string error;
    if (translated_ != nullptr) {
      result = runClauseLambda(*translated_, row, error);
      if (!error.empty()) {
        if (!failed()) Zolv_raise(raised::TypeError, error.c_str());
        return nullptr;
      }
      return failed() ? nullptr : result;
    }
    arguments_[0] = row;
    // (a null row or member reads as null in a clause lambda)
    const NullMembersReadAsNull clause(isLambdaExpressionCallback(function_));
    if (tryInvokeFunctionalCallbackValues(function_, method_, arguments_, result, error)) {
      if (!error.empty()) {
        if (!failed()) Zolv_raise(raised::TypeError, error.c_str());
        return nullptr;
      }
      return failed() ? nullptr : result;
    }
    void *list = zolv_collections_ArrayList_literal(1, row);
    if (failed()) return nullptr;
    result = Zolv_invokeReflectedMethodSig(function_, method_, nullptr, list);
    return failed() ? nullptr : result;
  }

private:
  void *function_;
  const char *method_;
  LambdaArguments arguments_;
  std::shared_ptr<ClauseLambda> translated_;
};

// The body of a predicate that is a lambda of one parameter written in the
// query (its test method, no bound arguments), or null.
const void *testLambdaBody(const void *predicate) {
  namespace ls = zolv::lambda_spec;
  if (!specIsObject(predicate) || specTextField(predicate, ls::kCallbackKind) != ls::kLambdaExpr) return nullptr;
  if (specTextField(predicate, ls::kFunctionalMethod) != "test" || specIntegerField(predicate, ls::kParamCount) != 1)
    return nullptr;
  if (specPointerField(predicate, ls::kBoundArgs) != nullptr) return nullptr;
  return specPointerField(predicate, ls::kExprSpec);
}

// Whether the predicate is a lambda whose body is the constant true (a
// join without a condition, which the compiler writes as "true"): then its
// test of a row is its parameter's type test alone. The parameter's
// declared type, empty for none.
bool constantTruePredicate(const void *predicate, std::string_view &parameterType) {
  namespace ls = zolv::lambda_spec;
  const void *body = testLambdaBody(predicate);
  if (body == nullptr || specTextField(body, ls::kSpecKind) != ls::kConst) return false;
  void *value = specPointerField(body, ls::kConstValue);
  if (value == nullptr || !isRuntimeObject(value) || objectSimpleTypeName(value) != "Boolean" ||
      Zolv_getField_i1(value, "_value") == 0)
    return false;
  const std::string_view returnType = specTextField(predicate, ls::kReturnType);
  if (!returnType.empty() && !valueMatchesDeclaredType(value, returnType)) return false;
  parameterType = specTextField(predicate, "_paramType0");
  return true;
}

// The two sides of a join condition that is one equality of a member path
// of the row so far ("left...") and one of the joined element
// ("right..."), read from a lambda's description: the paths below "left"
// and "right", which operand of "==" each is, and the operator's result
// type. Anything else (another operator, a call, a captured value, a lambda
// made in a lambda) has no such sides.
struct EqualitySides {
  std::string leftPath;
  std::string rightPath;
  bool leftFirst = true;
  std::string_view resultType;
};

// The path below the side's name ("left" or "right") of a member chain
// read from parameter 0, or false.
bool sidePath(const void *node, std::string_view &side, std::string &path) {
  namespace ls = zolv::lambda_spec;
  if (node == nullptr || specTextField(node, ls::kSpecKind) != ls::kParamMember) return false;
  if (specIntegerField(node, ls::kParamIndex) != 0) return false;
  const std::string_view chain = specTextField(node, ls::kMemberChain);
  const std::size_t dot = chain.find('.');
  side = chain.substr(0, dot);
  if (side != "left" && side != "right") return false;
  path = dot == std::string_view::npos ? std::string() : std::string(chain.substr(dot + 1));
  return true;
}

bool equalitySides(const void *predicate, EqualitySides &sides) {
  namespace ls = zolv::lambda_spec;
  const void *body = testLambdaBody(predicate);
  if (body == nullptr || specTextField(body, ls::kSpecKind) != ls::kOp || specTextField(body, ls::kOpName) != "==")
    return false;
  std::string_view firstSide;
  std::string_view secondSide;
  std::string firstPath;
  std::string secondPath;
  if (!sidePath(specPointerField(body, ls::kLeftSpec), firstSide, firstPath) ||
      !sidePath(specPointerField(body, ls::kRightSpec), secondSide, secondPath) || firstSide == secondSide)
    return false;
  sides.leftFirst = firstSide == "left";
  sides.leftPath = sides.leftFirst ? firstPath : secondPath;
  sides.rightPath = sides.leftFirst ? secondPath : firstPath;
  sides.resultType = specTextField(body, ls::kResultType);
  return true;
}

// A member path below a side, split once, with an accessor per member.
struct SidePath {
  std::vector<std::string> members;
  std::vector<QueryMemberAccessor> accessors;
  explicit SidePath(std::string_view path) {
    std::size_t start = 0;
    while (start < path.size()) {
      std::size_t end = path.find('.', start);
      if (end == std::string_view::npos) end = path.size();
      if (end > start) members.emplace_back(path.substr(start, end - start));
      start = end + 1;
    }
    accessors.resize(members.size());
  }
};

// The value of the member path below a side, read as the lambda reads a
// member chain of its parameter: member by member (each as
// Zolv_getMemberDynamic answers it, through the path's accessors), null once
// a member is null; the last member's integer may stay unboxed. False with
// the read's error pending.
bool pathMemberValue(void *value, SidePath &path, QueryMemberValue &out) {
  out = QueryMemberValue();
  out.value = value;
  for (std::size_t m = 0; m < path.members.size(); ++m) {
    void *at = out.boxed();
    if (at == nullptr) {
      out = QueryMemberValue();
      return true;
    }
    // A member the accessor reads from its slot straight raises nothing.
    RuntimeObject *object = asRuntimeObject(at);
    out = QueryMemberValue();
    if (object != nullptr && readCachedMemberSlot(object, path.accessors[m], out)) continue;
    readDynamicMemberValue(at, object, path.members[m].c_str(), out, path.accessors[m]);
    if (failed()) return false;
  }
  return true;
}

// The indexes of a join's elements by the hash of their keys: an open
// table of a power of two slots, each holding one hash and its first
// element, and each element linked to the next of its hash, so that a
// hash's elements come in the order they were added.
class HashChains {
public:
  explicit HashChains(std::size_t count) : next_(count, -1) {
    std::size_t slots = 2;
    while (slots < 2 * count) slots *= 2;
    mask_ = slots - 1;
    shift_ = 64 - static_cast<int>(std::bit_width(mask_));
    hashes_.resize(slots);
    first_.assign(slots, -1);
    last_.assign(slots, -1);
  }
  void append(std::uint64_t hash, std::size_t index) {
    const std::size_t at = slotOf(hash);
    const auto added = static_cast<std::int64_t>(index);
    if (first_[at] < 0) {
      hashes_[at] = hash;
      first_[at] = added;
    } else {
      next_[static_cast<std::size_t>(last_[at])] = added;
    }
    last_[at] = added;
  }
  // The first element of the hash, or -1; then each next one, or -1.
  std::int64_t first(std::uint64_t hash) const { return first_[slotOf(hash)]; }
  std::int64_t next(std::int64_t index) const { return next_[static_cast<std::size_t>(index)]; }

private:
  // The hash's slot, or the free slot where it goes.
  std::size_t slotOf(std::uint64_t hash) const {
    std::size_t at = static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift_);
    while (first_[at] >= 0 && hashes_[at] != hash) at = (at + 1) & mask_;
    return at;
  }
  std::vector<std::uint64_t> hashes_;
  std::vector<std::int64_t> first_;
  std::vector<std::int64_t> last_;
  std::vector<std::int64_t> next_;
  std::size_t mask_ = 0;
  int shift_ = 0;
};

// A hash that two keys "==" takes for equal always share: null, a number
// by its value as a double (two equal numbers of any classes round to the
// same double; -0.0 is 0.0, every NaN one NaN), a text by its bytes. False
// for a key of any other kind, whose equality an operator of its class or
// a deep comparison decides. numberHash: the hash of a number's value.
std::uint64_t numberHash(const NumericValue &number) {
  constexpr std::uint64_t prime = 1099511628211ULL;
  double value = number.kind == NumericKind::FloatingPoint     ? number.doubleValue
                 : number.kind == NumericKind::UnsignedInteger ? static_cast<double>(number.integerBits)
                                                               : static_cast<double>(static_cast<std::int64_t>(number.integerBits));
  if (value == 0.0) value = 0.0;
  if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
  std::uint64_t hash = (std::bit_cast<std::uint64_t>(value) ^ 0x9E3779B97F4A7C15ULL) * prime;
  hash ^= hash >> 29;
  return hash;
}

bool keyHash(const void *key, std::uint64_t &hash) {
  constexpr std::uint64_t offset = 14695981039346656037ULL;
  constexpr std::uint64_t prime = 1099511628211ULL;
  if (key == nullptr) {
    hash = offset;
    return true;
  }
  NumericValue number;
  if (numericValueOfObject(key, number)) {
    hash = numberHash(number);
    return true;
  }
  if (isRuntimeText(key)) {
    hash = offset ^ 0x5bd1e995ULL;
    for (const char *c = static_cast<const char *>(key); *c != '\0'; ++c)
      hash = (hash ^ static_cast<unsigned char>(*c)) * prime;
    return true;
  }
  return false;
}

// keyHash of a key as a member read gives it (an integer unboxed).
bool memberKeyHash(const QueryMemberValue &key, std::uint64_t &hash) {
  if (key.unboxed) {
    hash = numberHash(key.number);
    return true;
  }
  return keyHash(key.value, hash);
}

// Gives the block of a collected vector that only this native holds back
// to the collector when the native returns, so that the next stage can
// take the memory again before a collection.
template <class Values> class ReleasedOnExit {
public:
  explicit ReleasedOnExit(Values &values) : values_(values) {}
  ReleasedOnExit(const ReleasedOnExit &) = delete;
  ReleasedOnExit &operator=(const ReleasedOnExit &) = delete;
  ~ReleasedOnExit() {
    void *block = values_.data();
    if (block == nullptr) return;
    Values().swap(values_);
    Zolv_gcFree(block);
  }

private:
  Values &values_;
};

// The kinds of ordering keys that the canonical order compares without
// raising and consistently (a total preorder): numbers other than NaN
// (exactly across their classes), texts, truth values; null sorts apart.
enum class KeyKind : std::uint8_t { None, Number, Text, Truth, Other };

// How a number key's payload holds it.
enum class NumberForm : std::uint8_t { Signed, Unsigned, Floating };

// The ten number classes, in the order of a key's class code.
constexpr std::array<std::string_view, 10> kNumberClasses{"Long",  "Int",  "Short",  "SByte",  "ULong",
                                                         "UInt",  "UShort", "Byte", "Double", "Float"};
constexpr std::uint8_t kNoNumberClass = 0xFF;

std::uint8_t numberClassCode(std::string_view name) {
  if (name.starts_with("zolv.")) name.remove_prefix(5);
  for (std::size_t i = 0; i < kNumberClasses.size(); ++i)
    if (kNumberClasses[i] == name) return static_cast<std::uint8_t>(i);
  return kNoNumberClass;
}

// An ordering key of a kind the canonical order compares without raising,
// read once into a payload word: a signed or unsigned integer by its bits,
// a floating number by its double, a text by its address (the key list or
// the row that gave it keeps the text), a truth value as 0 or 1. A number
// keeps its class, so the key can be boxed again as it came.
struct NativeKey {
  std::uint64_t bits = 0;
  KeyKind kind = KeyKind::None;
  NumberForm form = NumberForm::Signed;
  std::uint8_t numberClass = kNoNumberClass;

  const char *text() const { return reinterpret_cast<const char *>(static_cast<std::uintptr_t>(bits)); }
  NumericValue number() const {
    switch (form) {
    case NumberForm::Signed: return NumericValue::fromSigned(static_cast<std::int64_t>(bits));
    case NumberForm::Unsigned: return NumericValue::fromUnsigned(bits);
    case NumberForm::Floating: return NumericValue::fromDouble(std::bit_cast<double>(bits));
    }
    return {};
  }
};
static_assert(sizeof(NativeKey) == 16);

// Keys in collected memory: the collector sees the texts they point at.
using NativeKeys = std::vector<NativeKey, CollectedAllocator<NativeKey>>;

NativeKey numberKey(const NumericValue &number, std::uint8_t numberClass) {
  NativeKey key;
  key.kind = KeyKind::Number;
  key.numberClass = numberClass;
  if (number.kind == NumericKind::FloatingPoint) {
    key.form = NumberForm::Floating;
    key.bits = std::bit_cast<std::uint64_t>(number.doubleValue);
  } else {
    key.form = number.kind == NumericKind::SignedInteger ? NumberForm::Signed : NumberForm::Unsigned;
    key.bits = number.integerBits;
  }
  return key;
}

// The key's kind and, for the kinds that compare, its native form.
KeyKind nativeOrderingKey(const void *key, NativeKey &out) {
  out = NativeKey{};
  if (key == nullptr) return KeyKind::None;
  if (isRuntimeText(key)) {
    out.kind = KeyKind::Text;
    out.bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    return out.kind;
  }
  if (key == Zolv_boxBool(1) || key == Zolv_boxBool(0)) {
    out.kind = KeyKind::Truth;
    out.bits = key == Zolv_boxBool(1) ? 1 : 0;
    return out.kind;
  }
  NumericValue number;
  if (numericValueOfObject(key, number)) {
    if (compareNumericValues(number, number) == 2) return KeyKind::Other;
    out = numberKey(number, numberClassCode(classNameText(asRuntimeObject(key))));
    return out.kind;
  }
  // Any other object: a truth value that is not one of the shared two, or
  // a key the native form does not take (then the keys are compared as
  // they always were).
  if (simpleValueTypeName(key) == "Boolean") {
    out.kind = KeyKind::Truth;
    out.bits = Zolv_getField_i1(const_cast<void *>(key), "_value") != 0 ? 1 : 0;
    return out.kind;
  }
  return KeyKind::Other;
}

// The key boxed again: its text, a shared truth value, a number of its
// class, or null.
void *boxedNativeKey(const NativeKey &key) {
  switch (key.kind) {
  case KeyKind::Text: return const_cast<char *>(key.text());
  case KeyKind::Truth: return Zolv_boxBool(key.bits != 0 ? 1 : 0);
  case KeyKind::Number: {
    const std::string_view name =
        key.numberClass < kNumberClasses.size() ? kNumberClasses[key.numberClass] : std::string_view("Long");
    if (key.form == NumberForm::Floating) return boxFloatingAsType(name, std::bit_cast<double>(key.bits));
    return boxIntegerAsType(name, static_cast<std::int64_t>(key.bits));
  }
  default: return nullptr;
  }
}

// -1, 0 or 1 as compareOrderedValues orders the boxed keys of one column
// (their kinds the same or null).
std::int64_t compareNativeKeys(const NativeKey &a, const NativeKey &b, bool descending, std::int64_t nullPlacement) {
  const bool aNull = a.kind == KeyKind::None;
  const bool bNull = b.kind == KeyKind::None;
  std::int64_t order = 0;
  if (aNull || bNull) {
    if (aNull && bNull) return 0;
    // Exactly one null: first ascending and last descending, or where the
    // ordering places nulls whatever the direction.
    if (nullPlacement != 0) {
      const bool nullsFirst = nullPlacement == 1;
      return aNull == nullsFirst ? -1 : 1;
    }
    order = aNull ? -1 : 1;
  } else if (a.kind == KeyKind::Text) {
    const int byBytes = std::strcmp(a.text(), b.text());
    order = byBytes < 0 ? -1 : byBytes > 0 ? 1 : 0;
  } else if (a.kind == KeyKind::Truth) {
    order = static_cast<int>(a.bits) - static_cast<int>(b.bits);
  } else if (a.form == NumberForm::Signed && b.form == NumberForm::Signed) {
    const auto x = static_cast<std::int64_t>(a.bits);
    const auto y = static_cast<std::int64_t>(b.bits);
    order = x < y ? -1 : x > y ? 1 : 0;
  } else {
    const std::int32_t byValue = compareNumericValues(a.number(), b.number());
    order = byValue < 0 ? -1 : byValue > 0 ? 1 : 0;
  }
  return descending ? -order : order;
}

// The first `bound` of `rows` rows in the order of their native keys (the
// keys of column c at c * rows + row), ties kept in row order: every row
// sorted when the bound takes them all, else a max-heap of the rows first
// so far, its front the latest. The order of (keys, place) is total, so
// either road gives the first rows of the stable sort.
std::vector<std::int64_t> firstRowsByNativeKeys(const NativeKeys &keys, std::size_t rows,
                                                const std::vector<bool> &descending,
                                                const std::vector<std::int64_t> &nullPlacement, std::int64_t bound) {
  const std::size_t width = descending.size();
  const auto before = [&](std::int64_t a, std::int64_t b) {
    for (std::size_t c = 0; c < width; ++c) {
      const std::int64_t order = compareNativeKeys(keys[c * rows + static_cast<std::size_t>(a)],
                                                   keys[c * rows + static_cast<std::size_t>(b)], descending[c],
                                                   nullPlacement[c]);
      if (order != 0) return order < 0;
    }
    return a < b;
  };
  const auto count = static_cast<std::int64_t>(rows);
  std::vector<std::int64_t> first;
  if (bound >= count) {
    first.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) first[i] = static_cast<std::int64_t>(i);
    std::sort(first.begin(), first.end(), before);
    return first;
  }
  first.reserve(static_cast<std::size_t>(bound));
  for (std::int64_t i = 0; i < count; ++i) {
    if (static_cast<std::int64_t>(first.size()) < bound) {
      first.push_back(i);
      std::push_heap(first.begin(), first.end(), before);
    } else if (before(i, first.front())) {
      std::pop_heap(first.begin(), first.end(), before);
      first.back() = i;
      std::push_heap(first.begin(), first.end(), before);
    }
  }
  std::sort_heap(first.begin(), first.end(), before);
  return first;
}

// The keys of one column (a list of count keys) in native form, packed
// numbers and truth values read without boxing them; false when a key
// might not compare with another of the column (then nothing has been
// compared), or the column is not a list of count keys.
bool nativeColumnKeys(void *column, std::size_t count, NativeKey *out) {
  if (column == nullptr || !isRuntimeObject(column)) return false;
  ListSnapshot snapshot;
  {
    const std::string name = simpleValueTypeName(column);
    if (name != "ArrayList") return false;
    snapshot = snapshotList(column);
  }
  if (snapshot.size() != count) return false;
  KeyKind kind = KeyKind::None;
  if (snapshot.kind == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      const KeyKind k = nativeOrderingKey(snapshot.objects[i], out[i]);
      if (failed()) return false;
      if (k == KeyKind::None) continue;
      if (k == KeyKind::Other || (kind != KeyKind::None && k != kind)) return false;
      kind = k;
    }
    return true;
  }
  // A packed list: every key of one class, none null.
  std::string_view type = snapshot.typeName;
  if (type.starts_with("zolv.")) type.remove_prefix(5);
  if (!snapshot.doubles.empty() || isFloatingScalarKind(snapshot.kind)) {
    if (type != "Double" && type != "Float") return false;
    const std::uint8_t numberClass = numberClassCode(type);
    for (std::size_t i = 0; i < count; ++i) {
      if (std::isnan(snapshot.doubles[i])) return false;
      out[i] = numberKey(NumericValue::fromDouble(snapshot.doubles[i]), numberClass);
    }
    return true;
  }
  const bool signedType = type == "Long" || type == "Int" || type == "Short" || type == "SByte";
  const bool unsignedType = type == "ULong" || type == "UInt" || type == "UShort" || type == "Byte";
  const bool truthType = type == "Boolean";
  if (!signedType && !unsignedType && !truthType) return false;
  const std::uint8_t numberClass = numberClassCode(type);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t value = snapshot.integers[i];
    if (truthType) {
      out[i] = NativeKey{};
      out[i].kind = KeyKind::Truth;
      out[i].bits = value != 0 ? 1 : 0;
    } else {
      out[i] = numberKey(signedType ? NumericValue::fromSigned(value)
                                    : NumericValue::fromUnsigned(static_cast<std::uint64_t>(value)),
                         numberClass);
    }
  }
  return true;
}

// A key as a selector's call gave it, in native form when it is of a kind
// that compares; false (KeyKind::Other) for any other.
bool nativeKeyOfValue(QueryMemberValue &value, NativeKey &out, const char *&lastBox, std::uint8_t &lastClass) {
  if (value.unboxed) {
    if (value.boxType != lastBox) {
      lastBox = value.boxType;
      lastClass = numberClassCode(value.boxType != nullptr ? std::string_view(value.boxType) : std::string_view());
    }
    if (lastClass == kNoNumberClass) return false;
    out = numberKey(value.number, lastClass);
    return true;
  }
  return nativeOrderingKey(value.value, out) != KeyKind::Other;
}

// An empty list of objects with room for `count` elements, which a loop
// fills straight; null after an error.
void *newListWithRoom(std::size_t count, ListStorage *&storage) {
  void *list = newArrayListObject(false, &storage, true);
  if (list == nullptr || failed()) return nullptr;
  resetToEmptyObjectForm(*storage);
  ensurePointerStorageCapacity(storage->buffers.slots, count);
  return list;
}

// A list made with room for more than this keeps it while at least half of
// it is used.
constexpr std::uint64_t kRoomKept = 512;

// The list that a loop filled straight, as a list made from its elements
// holds them: numbers or truth values of one kind packed, and elements that
// fill less than half of a larger block copied to one of their size (the
// first list given back).
void *settledList(void *list, ListStorage &storage) {
  SlotBuffer &slots = storage.buffers.slots;
  PrimitiveValue primitive;
  const bool packable = slots.count > 0 && readPrimitiveValue(reinterpret_cast<void *>(slots.data[0]), primitive);
  if (!packable && (slots.capacity <= kRoomKept || slots.count * 2 > slots.capacity)) return list;
  void *settled = newListFromValues(false, reinterpret_cast<void *const *>(slots.data), slots.count);
  zolv_data_internal_LocalQueryRows_giveBack(list);
  return settled;
}

// A packed Int list that a loop appends to: nothing else holds it, so the
// block each growth leaves behind is given back at once.
class IntListBuilder {
public:
  // False after an error, or when the list is not packed 4-byte Ints.
  bool open() {
    list_ = newIntListOfInt32(nullptr, 0);
    if (list_ == nullptr || failed()) return false;
    pinRecentAllocation(list_);
    storage_ = listStorageOf(list_);
    return storage_ != nullptr && storage_->linked == 0 &&
           storage_->buffers.scalars.elementSize == sizeof(std::int32_t);
  }
  void push(std::int32_t value) {
    ScalarBuffer &scalars = storage_->buffers.scalars;
    if (scalars.count == scalars.capacity) {
      unsigned char *left = scalars.data;
      ensureScalarStorageCapacity(scalars, scalars.count + 1);
      if (left != scalars.inlineArea && left != scalars.data) Zolv_gcFree(left);
    }
    std::memcpy(scalars.data + scalars.count * sizeof value, &value, sizeof value);
    ++scalars.count;
  }
  void *list() const { return list_; }

private:
  void *list_ = nullptr;
  ListStorage *storage_ = nullptr;
};

// appendOrdered's copy into an empty list whose declared element type is a
// class (not a primitive, String or Object), when the first element is an
// object of no primitive class: each element is tested as insertAllAt tests
// it (null, or an instance of the declared type; the first that fails
// raises its error and nothing is appended), and since the first element
// keeps the values from being packed, they are stored as the objects they
// are. An instance test whose answer is the class's alone is made once per
// class met. False when the list or the values are not such (then nothing
// has been tested). `everyObject`, when given, tells whether every value
// appended was null or a runtime object (as the tests found them).
bool appendObjectsOfClass(void *rows, void *const *values, std::size_t count, bool *everyObject = nullptr) {
  if (everyObject != nullptr) *everyObject = false;
  if (count == 0 || !isRuntimeObject(rows) || simpleValueTypeName(rows) != "ArrayList") return false;
  PrimitiveValue primitive;
  if (values[0] == nullptr || !isRuntimeObject(values[0]) || readPrimitiveValue(values[0], primitive)) return false;
  ListStorage *storage = listStorageOf(rows);
  if (storage == nullptr) return false;
  static const InternedName stringName = internName("String");
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  if (storage->linked != 0 || storage->scalarKind != 0 || storage->size() != 0 ||
      storage->elementTypeName == stringName)
    return false;
  const std::string declared = declaredElementType(*storage);
  if (declared.empty() || declared == "Object" || scalarKindOfTypeName(declared) != 0) return false;
  const bool byClass = isInstanceOfCacheable(declared);
  // The object class (a class name and type id) that passed last.
  std::uint32_t passedClass = 0;
  std::uint64_t generation = 0;
  bool objects = true;
  for (std::size_t i = 0; i < count; ++i) {
    const void *value = values[i];
    if (value == nullptr) continue;
    const RuntimeObject *object = asRuntimeObject(value);
    objects = objects && object != nullptr;
    if (byClass && object != nullptr && passedClass != 0 && objectClassId(object) == passedClass &&
        generation == registryGeneration())
      continue;
    const std::uint64_t now = registryGeneration();
    if (Zolv_isInstanceOf(value, declared.c_str()) == 0) {
      checkAcceptsValue(*storage, value);
      return true;
    }
    if (failed()) return true;
    if (object != nullptr) {
      passedClass = objectClassId(object);
      generation = now;
    }
  }
  boxAll(*storage);
  insertObjectsAt(*storage, 0, values, count);
  if (everyObject != nullptr) *everyObject = objects;
  return true;
}

// The lists appendSource filled last on this thread (a query's source and
// the sources of its joins are filled one after the other before the joins
// run), each with the collector's epoch it was filled in and its count and
// elements' block then. While the epoch lasts no block was freed or
// collected, so a list at that address is the list filled: the library
// wraps it in the query result that the next step of the pipeline takes
// (nothing else holds it, nothing changes it), and the count and block it
// still has show it unchanged.
struct SourceMark {
  const void *list = nullptr;
  std::uint64_t epoch = 0;
  std::uint64_t count = 0;
  const std::uint64_t *slots = nullptr;
};
constexpr std::size_t kSourceMarks = 4;
thread_local std::array<SourceMark, kSourceMarks> sourceMarks;
thread_local std::size_t nextSourceMark = 0;

// The plain list of objects (neither linked, nor synchronised, nor packed)
// in the list's storage; null for any other list.
ListStorage *plainObjectStorage(void *list) {
  if (list == nullptr || !isRuntimeObject(list) || simpleValueTypeName(list) != "ArrayList") return nullptr;
  ListStorage *storage = listStorageOf(list);
  if (storage == nullptr || storage->linked != 0 || storage->synchronised != 0 || storage->scalarKind != 0)
    return nullptr;
  return storage;
}

// A row of a list whose every element was found to be null or a runtime
// object when the library filled it, and that nothing changed since (the
// rows a join took from its collection source): remembered as the object
// it is, so the member reads that test it next find the answer without
// asking the collector for its block again.
inline void rememberCheckedRow(const void *row) {
  if (row != nullptr) object_detail::rememberVerifiedObject(row, gcEpoch());
}

// appendOrdered: the elements of a list, an array or a tuple (or the rows
// of a query result of the library's own class, when it holds them in a
// list: else its toList() decides) appended in one step; false, nothing
// appended, for any other collection or after an error. The copy's block
// is given back before it returns. `everyObject` as appendObjectsOfClass
// gives it (false when that copy did not run).
bool appendRowsOf(void *rows, void *items, bool *everyObject) {
  if (everyObject != nullptr) *everyObject = false;
  if (rows == nullptr || items == nullptr) return false;
  CollectedValueVector values;
  const ReleasedOnExit releaseValues(values);
  if (isLibraryQueryResult(items)) {
    items = readRecordMember(items, "_rows");
    if (items == nullptr || failed() || !isMutableListType(objectTypeNameText(items))) return false;
  }
  // A plain list of objects goes from its slots into the rows, without a
  // copy between, when the copy into a list of a class takes it.
  ListStorage *source = plainObjectStorage(items);
  if (source != nullptr && items != rows &&
      appendObjectsOfClass(rows, reinterpret_cast<void *const *>(source->buffers.slots.data),
                           source->buffers.slots.count, everyObject))
    return !failed();
  if (!collectRows(items, values)) return false;
  if (!appendObjectsOfClass(rows, values.data(), values.size(), everyObject)) insertAllAt(rows, 0, true, values);
  return !failed();
}

// Each group's row indexes for the rows' keys, the groups in the order of
// their first rows; keys are the same when a hash map takes them for the
// same key, and every null key falls into one group of its own. False with
// an error pending. The indexes are those of Int lists, 4 bytes each.
using RowGroups = std::vector<std::vector<std::uint32_t>>;

// The key a group or a distinct value is found by. Numbers that "==" takes
// for equal are one key whatever their classes (Int 1, Long 1 and Double 1.0
// alike): an integral value is its integer (a negative one as a Long, any
// other as a ULong), any other floating value its double (every NaN one
// key). Every other value keys as a map key.
MapKeyValue groupKeyOf(const void *value) {
  NumericValue number;
  if (!isRuntimeObject(value) || !numericValueOfObject(value, number)) return toMapKeyValue(value);
  MapKeyValue key;
  if (number.kind == NumericKind::FloatingPoint) {
    const double d = number.doubleValue;
    constexpr double kTwo63 = 9223372036854775808.0;
    if (std::isnan(d)) {
      key.kind = MapKeyKind::Double;
      key.word1 = 0x7FF8000000000000ULL;
    } else if (d != std::trunc(d) || d < -kTwo63 || d >= 2.0 * kTwo63) {
      key.kind = MapKeyKind::Double;
      key.word1 = std::bit_cast<std::uint64_t>(d);
    } else if (d < 0) {
      key.kind = MapKeyKind::Long;
      key.word1 = static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
    } else {
      key.kind = MapKeyKind::ULong;
      key.word1 = static_cast<std::uint64_t>(d);
    }
    return key;
  }
  const bool negative =
      number.kind == NumericKind::SignedInteger && static_cast<std::int64_t>(number.integerBits) < 0;
  key.kind = negative ? MapKeyKind::Long : MapKeyKind::ULong;
  key.word1 = number.integerBits;
  return key;
}
// The key of a tuple (the keys of several columns, a distinct row of
// several values): each item keyed as groupKeyOf keys a value alone, so a
// NaN item is one key and Int 1 and Double 1.0 are one value there too.
using TupleKey = std::vector<MapKeyValue>;
struct TupleKeyHashFn {
  std::size_t operator()(const TupleKey &key) const {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const MapKeyValue &item : key) h = (h ^ mapKeyValueHash(item)) * 0x100000001b3ULL;
    return static_cast<std::size_t>(h);
  }
};
struct TupleKeyEqualFn {
  bool operator()(const TupleKey &a, const TupleKey &b) const {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), MapKeyValueEqualFn());
  }
};

bool tupleKeyOf(void *value, TupleKey &key) {
  if (!isRuntimeObject(value)) return false;
  const std::string typeName = objectTypeNameText(value);
  // Keys the plan computes (a call among them) come as a list of their
  // values, which group as a tuple of them does.
  const bool list = isMutableListType(typeName);
  if (!list && !isTupleType(runtimeSimpleTypeNameView(typeName))) return false;
  const std::int64_t size = list ? zolv_collections_ArrayList_sizeFast(value) : Zolv_getField_i64(value, "size");
  key.clear();
  key.reserve(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  for (std::int64_t i = 0; i < size && !failed(); ++i)
    key.push_back(groupKeyOf(list ? zolv_collections_ArrayList_operator_index(value, i)
                                  : Zolv_getField_ptr(value, ("_" + std::to_string(i)).c_str())));
  return true;
}

bool groupIndexes(void *const *keyValues, std::size_t count, RowGroups &groups) {
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    Zolv_raise(raised::TypeError, "A local query cannot group more rows than an Int counts");
    return false;
  }
  std::unordered_map<MapKeyValue, std::size_t, MapKeyValueHashFn, MapKeyValueEqualFn> index;
  std::unordered_map<TupleKey, std::size_t, TupleKeyHashFn, TupleKeyEqualFn> tupleIndex;
  TupleKey tupleKey;
  std::size_t nullGroup = static_cast<std::size_t>(-1);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t group = 0;
    if (keyValues[i] == nullptr) {
      if (nullGroup == static_cast<std::size_t>(-1)) {
        nullGroup = groups.size();
        groups.emplace_back();
      }
      group = nullGroup;
    } else if (tupleKeyOf(keyValues[i], tupleKey)) {
      if (failed()) return false;
      const auto [at, added] = tupleIndex.try_emplace(tupleKey, groups.size());
      if (added) groups.emplace_back();
      group = at->second;
    } else {
      MapKeyValue key = groupKeyOf(keyValues[i]);
      if (failed()) return false;
      auto found = index.find(key);
      if (failed()) return false;
      if (found == index.end()) {
        group = groups.size();
        groups.emplace_back();
        index.emplace(std::move(key), group);
        if (failed()) return false;
      } else {
        group = found->second;
      }
    }
    groups[group].push_back(static_cast<std::uint32_t>(i));
  }
  return true;
}

// The index values of a list of Int (packed or boxed); false when the list
// is not such.
bool indexValues(void *list, std::vector<std::int64_t> &out) {
  if (list == nullptr || !isRuntimeObject(list) || simpleValueTypeName(list) != "ArrayList") return false;
  ListSnapshot snapshot = snapshotList(list);
  if (snapshot.kind != 0) {
    std::string_view type = snapshot.typeName;
    if (type.starts_with("zolv.")) type.remove_prefix(5);
    if (type != "Int" && type != "Long") return false;
    out = std::move(snapshot.integers);
    return true;
  }
  out.resize(snapshot.objects.size());
  for (std::size_t i = 0; i < snapshot.objects.size(); ++i) {
    NumericValue number;
    if (snapshot.objects[i] == nullptr || !numericValueOfObject(snapshot.objects[i], number) ||
        number.kind == NumericKind::FloatingPoint)
      return false;
    out[i] = static_cast<std::int64_t>(number.integerBits);
  }
  return true;
}

// A list of the library's own read where it holds its elements (a pending
// join's rows so far, elements and pairs, the numbers of its kept rows):
// nothing else holds such a list and the loops only read it, so nothing is
// copied. Each read is checked against the count as it stands; a list that
// changed while a loop ran gives no element (the loop raises), never memory
// past its end. open answers false for any other list (then the loop copies
// the elements as before).
class ListInPlace {
public:
  // A list of objects (not linked, not packed).
  bool openObjects(void *list) {
    ListStorage *storage = plainListStorage(list);
    if (storage == nullptr || storage->scalarKind != 0) return false;
    storage_ = storage;
    return true;
  }
  // A packed list of Int or Long.
  bool openIndexes(void *list) {
    ListStorage *storage = plainListStorage(list);
    if (storage == nullptr || storage->scalarKind == 0 || !hasIntegralKind(*storage)) return false;
    std::string_view type = primitiveTypeName(*storage);
    if (type.starts_with("zolv.")) type.remove_prefix(5);
    if (type != "Int" && type != "Long") return false;
    storage_ = storage;
    // The signed 32-bit and the 64-bit kinds read as readScalarBytesAsLong
    // reads them, without its switch; any other through it.
    const std::uint64_t width = storage->buffers.scalars.elementSize;
    int32_ = storage->scalarKind == 5 && width == sizeof(std::int32_t);
    long_ = (storage->scalarKind == 7 || storage->scalarKind == 8) && width == sizeof(std::int64_t);
    return true;
  }
  std::size_t size() const {
    return static_cast<std::size_t>(storage_->scalarKind != 0 ? storage_->buffers.scalars.count
                                                              : storage_->buffers.slots.count);
  }
  bool object(std::size_t at, void *&out) const {
    if (storage_->scalarKind != 0 || at >= storage_->buffers.slots.count) return false;
    out = reinterpret_cast<void *>(storage_->buffers.slots.data[at]);
    return true;
  }
  bool index(std::size_t at, std::int64_t &out) const {
    const ScalarBuffer &scalars = storage_->buffers.scalars;
    if (storage_->scalarKind == 0 || at >= scalars.count) return false;
    if (int32_) {
      std::int32_t value;
      std::memcpy(&value, scalars.data + at * sizeof value, sizeof value);
      out = value;
    } else if (long_) {
      std::int64_t value;
      std::memcpy(&value, scalars.data + at * sizeof value, sizeof value);
      out = value;
    } else {
      out = scalarElementAsLong(*storage_, at);
    }
    return true;
  }

private:
  static ListStorage *plainListStorage(void *list) {
    if (list == nullptr || !isRuntimeObject(list) || simpleValueTypeName(list) != "ArrayList") return nullptr;
    ListStorage *storage = listStorageOf(list);
    if (storage == nullptr || storage->linked != 0 || storage->synchronised != 0) return nullptr;
    return storage;
  }
  ListStorage *storage_ = nullptr;
  bool int32_ = false;
  bool long_ = false;
};

// The sides and pairs of a pending join as a loop reads them. The pairs
// (always lists the library made) are read in place when they are plain
// packed lists; the sides in place too when `sidesInPlace` (the lists of a
// pending join are the library's own, which nothing else holds or
// changes), else copied first.
class PendingJoinLists {
public:
  bool open(void *lefts, void *rights, void *pairs, bool sidesInPlace) {
    lefts_ = lefts;
    rights_ = rights;
    sidesInPlace_ = sidesInPlace && leftView_.openObjects(lefts) && rightView_.openObjects(rights);
    if (!sidesInPlace_ && (!rowsOf(lefts, leftRows_) || !rowsOf(rights, rightRows_))) return false;
    pairsInPlace_ = pairView_.openIndexes(pairs);
    return pairsInPlace_ || indexValues(pairs, pairIndexes_);
  }
  std::size_t pairCount() const { return pairsInPlace_ ? pairView_.size() : pairIndexes_.size(); }
  std::size_t sideCount(int side) const {
    if (sidesInPlace_) return side == 0 ? leftView_.size() : rightView_.size();
    return side == 0 ? leftRows_.size() : rightRows_.size();
  }
  bool pair(std::size_t at, std::int64_t &out) const {
    if (pairsInPlace_) return pairView_.index(at, out);
    if (at >= pairIndexes_.size()) return false;
    out = pairIndexes_[at];
    return true;
  }
  // The row of pair entry `at`, or null (a hint for a prefetch: nothing
  // raises).
  const void *peekRow(std::size_t at) const {
    std::int64_t index = -1;
    void *out = nullptr;
    if (!pair(at, index) || index < 0) return nullptr;
    const auto i = static_cast<std::size_t>(index);
    if (sidesInPlace_) return leftView_.object(i, out) ? out : nullptr;
    return i < leftRows_.size() ? leftRows_[i] : nullptr;
  }
  // The row (side 0) or element (side 1) of pair entry `at`; null for -1.
  // False when a list changed meanwhile: a side's list that no longer has
  // the index raises as its own index read does.
  bool side(std::size_t at, void *&out) const {
    std::int64_t index = -1;
    out = nullptr;
    if (!pair(at, index)) return false;
    if (index < 0) return true;
    const auto i = static_cast<std::size_t>(index);
    if (sidesInPlace_) {
      if (at % 2 == 0 ? leftView_.object(i, out) : rightView_.object(i, out)) return true;
      zolv_collections_ArrayList_operator_index(at % 2 == 0 ? lefts_ : rights_, index);
      return false;
    }
    const CollectedValueVector &rows = at % 2 == 0 ? leftRows_ : rightRows_;
    if (i >= rows.size()) return false;
    out = rows[i];
    return true;
  }

private:
  void *lefts_ = nullptr;
  void *rights_ = nullptr;
  bool sidesInPlace_ = false;
  bool pairsInPlace_ = false;
  ListInPlace leftView_;
  ListInPlace rightView_;
  ListInPlace pairView_;
  CollectedValueVector leftRows_;
  CollectedValueVector rightRows_;
  const ReleasedOnExit<CollectedValueVector> releaseLefts_{leftRows_};
  const ReleasedOnExit<CollectedValueVector> releaseRights_{rightRows_};
  std::vector<std::int64_t> pairIndexes_;
};

// Raised when a list a loop reads changed under it and its own read did
// not raise.
bool pendingListsChanged() {
  if (!failed()) Zolv_raise(raised::TypeError, "The lists of a pending join changed while a query read them");
  return false;
}

// The truth of a boxed Boolean, the value of a boxed integer.
bool truthOf(const void *value) { return value != nullptr && Zolv_getField_i1(const_cast<void *>(value), "_value") != 0; }
std::int64_t integerOf(const void *value) {
  NumericValue number;
  if (value == nullptr || !numericValueOfObject(value, number) || number.kind == NumericKind::FloatingPoint) return 0;
  return static_cast<std::int64_t>(number.integerBits);
}

// Whether the row predicate holds for the row, as the filter loop decides
// it: a constant-true condition by the row's type alone, any other by its
// call; false after an error.
bool rowHolds(void *predicate, void *row) {
  // A translated lambda answers as its call does, a constant condition too.
  RowCall test(predicate, "test", true);
  std::string_view parameterType;
  if (!test.translated() && constantTruePredicate(predicate, parameterType) &&
      (parameterType.empty() || zolv::runtime::valueMatchesDeclaredType(row, parameterType)))
    return true;
  void *verdict = test(row);
  if (failed()) return false;
  const bool holds = verdict == Zolv_boxBool(1) ||
                     (verdict != Zolv_boxBool(0) && verdict != nullptr && Zolv_getField_i1(verdict, "_value") != 0);
  return !failed() && holds;
}

// firstRowsByNativeKeys with each column's direction and null placement
// read from the query's values (a true direction is descending); empty with
// an error pending.
std::vector<std::int64_t> firstRowsInOrder(const NativeKeys &keys, std::size_t rows,
                                           const CollectedValueVector &directions,
                                           const CollectedValueVector &placements, std::int64_t bound) {
  std::vector<bool> descending(directions.size());
  std::vector<std::int64_t> nullPlacement(directions.size());
  for (std::size_t c = 0; c < directions.size(); ++c) {
    descending[c] = truthOf(directions[c]);
    nullPlacement[c] = integerOf(placements[c]);
  }
  if (failed()) return {};
  return firstRowsByNativeKeys(keys, rows, descending, nullPlacement, bound);
}

} // namespace
} // namespace zolv::runtime::query

namespace rq = zolv::runtime::query;

extern "C" {

void *zolv_data_internal_LocalQueryRows_filter(void *source, void *predicate) {
  if (predicate == nullptr) {
    Zolv_raise(raised::NullException, "A local query has no predicate");
    return nullptr;
  }
  // The rows of a collection source are read where its copy put them (the
  // list takeSource gives: nothing else holds it, nothing changes it); any
  // other rows are copied first, as toList() copies them.
  zolv::runtime::CollectedValueVector copied;
  const rq::ReleasedOnExit releaseCopied(copied);
  void *const *rows = nullptr;
  std::size_t count = 0;
  void *own = zolv_data_internal_LocalQueryRows_takeSource(source);
  if (rq::failed()) return nullptr;
  if (zolv::runtime::ListStorage *storage = rq::plainObjectStorage(own)) {
    rows = reinterpret_cast<void *const *>(storage->buffers.slots.data);
    count = storage->buffers.slots.count;
  } else {
    if (!rq::rowsOf(source, copied)) return nullptr;
    rows = copied.data();
    count = copied.size();
  }
  // The rows kept go straight into the result's list, which nothing else
  // can reach while the predicate runs.
  zolv::runtime::ListStorage *keptStorage = nullptr;
  void *kept = rq::newListWithRoom(count, keptStorage);
  if (kept == nullptr) return nullptr;
  rq::RowCall test(predicate, "test");
  void *yes = Zolv_boxBool(1);
  void *no = Zolv_boxBool(0);
  std::string_view parameterType;
  const bool alwaysTrue = rq::constantTruePredicate(predicate, parameterType);
  for (std::size_t at = 0; at < count; ++at) {
    void *row = rows[at];
    rq::prefetchRow(rows, count, at);
    // A row the constant condition takes; any other goes through the call,
    // which reports its type.
    if (alwaysTrue && (parameterType.empty() || zolv::runtime::valueMatchesDeclaredType(row, parameterType))) {
      keptStorage->pushBack(row);
      continue;
    }
    void *verdict = test(row);
    if (rq::failed()) return nullptr;
    if (verdict == yes || (verdict != no && verdict != nullptr && Zolv_getField_i1(verdict, "_value") != 0))
      keptStorage->pushBack(row);
    if (rq::failed()) return nullptr;
  }
  return rq::settledList(kept, *keptStorage);
}

void *zolv_data_internal_LocalQueryRows_select(void *rows, void *selector) {
  if (selector == nullptr) {
    Zolv_raise(raised::NullException, "A local query has no selector");
    return nullptr;
  }
  // The library gives lists of its own that nothing else holds: a plain
  // list of objects is read in place, each read checked against its count
  // as it stands; any other rows are copied first, as toList() copies them.
  zolv::runtime::CollectedValueVector copied;
  const rq::ReleasedOnExit releaseCopied(copied);
  zolv::runtime::ListStorage *own = rq::plainObjectStorage(rows);
  if (own == nullptr && !rq::rowsOf(rows, copied)) return nullptr;
  const std::size_t count = own != nullptr ? own->buffers.slots.count : copied.size();
  // The values go straight into the result's list.
  zolv::runtime::ListStorage *valueStorage = nullptr;
  void *values = rq::newListWithRoom(count, valueStorage);
  if (values == nullptr) return nullptr;
  rq::RowCall select(selector, "select");
  for (std::size_t at = 0; at < count; ++at) {
    void *row = nullptr;
    if (own != nullptr) {
      const zolv::runtime::SlotBuffer &slots = own->buffers.slots;
      if (at >= slots.count) {
        Zolv_raise(raised::TypeError, "The rows of a local query changed while the query read them");
        return nullptr;
      }
      row = reinterpret_cast<void *>(slots.data[at]);
      rq::prefetchRow(reinterpret_cast<void *const *>(slots.data), slots.count, at);
    } else {
      row = copied[at];
      rq::prefetchRow(copied, at);
    }
    void *value = select(row);
    if (rq::failed()) return nullptr;
    valueStorage->pushBack(value);
  }
  return rq::settledList(values, *valueStorage);
}

bool zolv_data_internal_LocalQueryRows_appendOrdered(void *rows, void *items) {
  return rq::appendRowsOf(rows, items, nullptr);
}

bool zolv_data_internal_LocalQueryRows_appendSource(void *rows, void *items) {
  // A mark of this list from before is dropped first (the list changes).
  for (rq::SourceMark &mark : rq::sourceMarks)
    if (mark.list == rows) mark = rq::SourceMark();
  bool everyObject = false;
  if (!rq::appendRowsOf(rows, items, &everyObject)) return false;
  // Only a list of objects whose copy tested each of them is remembered,
  // in the epoch after the copy's last allocation and free.
  if (zolv::runtime::ListStorage *storage = everyObject ? rq::plainObjectStorage(rows) : nullptr) {
    std::unique_lock<std::mutex> lock = zolv::runtime::lockListStorage(storage);
    rq::sourceMarks[rq::nextSourceMark] =
        rq::SourceMark{rows, zolv::runtime::gcEpoch(), storage->buffers.slots.count, storage->buffers.slots.data};
    rq::nextSourceMark = (rq::nextSourceMark + 1) % rq::kSourceMarks;
  }
  return true;
}

void *zolv_data_internal_LocalQueryRows_takeSource(void *query) {
  if (query == nullptr || !zolv::runtime::isRuntimeObject(query) || !rq::isLibraryQueryResult(query)) return nullptr;
  // Marks of an epoch gone by are dropped: their lists may be gone.
  bool marked = false;
  for (rq::SourceMark &mark : rq::sourceMarks) {
    if (mark.list != nullptr && mark.epoch != zolv::runtime::gcEpoch()) mark = rq::SourceMark();
    marked = marked || mark.list != nullptr;
  }
  if (!marked) return nullptr;
  void *rows = rq::readRecordMember(query, "_rows");
  if (rq::failed() || rows == nullptr) return nullptr;
  for (rq::SourceMark &mark : rq::sourceMarks) {
    if (mark.list != rows) continue;
    // Taken once: the caller's own from now on.
    const rq::SourceMark taken = mark;
    mark = rq::SourceMark();
    zolv::runtime::ListStorage *storage = rq::plainObjectStorage(rows);
    if (taken.epoch != zolv::runtime::gcEpoch() || storage == nullptr) return nullptr;
    std::unique_lock<std::mutex> lock = zolv::runtime::lockListStorage(storage);
    if (storage->buffers.slots.count != taken.count || storage->buffers.slots.data != taken.slots) return nullptr;
    return rows;
  }
  return nullptr;
}

void *zolv_data_internal_LocalQueryRows_group(void *rows, void *keys) {
  zolv::runtime::CollectedValueVector members;
  zolv::runtime::CollectedValueVector keyValues;
  const rq::ReleasedOnExit releaseMembers(members);
  const rq::ReleasedOnExit releaseKeys(keyValues);
  if (!rq::rowsOf(rows, members) || !rq::rowsOf(keys, keyValues)) return nullptr;
  if (members.size() != keyValues.size()) {
    Zolv_raise(raised::TypeError, "A local query's group keys do not match its rows");
    return nullptr;
  }
  rq::RowGroups groups;
  if (!rq::groupIndexes(keyValues.data(), keyValues.size(), groups)) return nullptr;
  zolv::runtime::RootedValueVector lists;
  lists.reserve(groups.size());
  std::vector<void *> values;
  for (const std::vector<std::uint32_t> &group : groups) {
    values.clear();
    for (std::size_t i : group) values.push_back(members[i]);
    void *list = zolv::runtime::newListFromValues(false, values.data(), values.size());
    if (list == nullptr || rq::failed()) return nullptr;
    lists.push_back(list);
  }
  return zolv::runtime::newListFromValues(false, lists.data(), lists.size());
}

void *zolv_data_internal_LocalQueryRows_groupPairs(void *lefts, void *rights, void *pairs, void *numbers,
                                                  void *selector, void *row) {
  if (selector == nullptr || row == nullptr) return nullptr;
  rq::PendingJoinLists lists;
  // The sides are a pending join's own lists: read in place.
  if (!lists.open(lefts, rights, pairs, true)) return nullptr;
  std::vector<std::int64_t> kept;
  rq::ListInPlace keptView;
  const bool keptInPlace = keptView.openIndexes(numbers);
  if (!keptInPlace && !rq::indexValues(numbers, kept)) return nullptr;
  const std::size_t keptCount = keptInPlace ? keptView.size() : kept.size();
  const auto keptAt = [&](std::size_t i, std::int64_t &out) -> bool {
    if (keptInPlace) return keptView.index(i, out);
    if (i >= kept.size()) return false;
    out = kept[i];
    return true;
  };
  // Every index in range before anything runs; otherwise the rows are built
  // and grouped as before.
  const std::size_t entries = lists.pairCount();
  if (entries % 2 != 0) return nullptr;
  const auto joinRows = static_cast<std::int64_t>(entries / 2);
  for (std::size_t p = 0; p < entries; ++p) {
    std::int64_t index = 0;
    if (!lists.pair(p, index)) return nullptr;
    if (index < -1 || index >= static_cast<std::int64_t>(lists.sideCount(static_cast<int>(p % 2)))) return nullptr;
  }
  for (std::size_t i = 0; i < keptCount; ++i) {
    std::int64_t k = 0;
    if (!keptAt(i, k) || k < 0 || k >= joinRows) return nullptr;
  }
  // The side of kept row i, false when a list changed meanwhile.
  const auto sideOf = [&](std::size_t i, int side, void *&out) -> bool {
    std::int64_t k = 0;
    out = nullptr;
    if (!keptAt(i, k) || k < 0 || k >= joinRows) return false;
    return lists.side(static_cast<std::size_t>(k * 2 + side), out);
  };
  // The key of each kept row, row after row as select calls the selector
  // over the built rows, on the one row object holding each row's pair.
  zolv::runtime::RootedValueVector keys(keptCount, nullptr);
  rq::RowCall select(selector, "select");
  for (std::size_t i = 0; i < keptCount; ++i) {
    void *left = nullptr;
    void *right = nullptr;
    if (!sideOf(i, 0, left) || !sideOf(i, 1, right)) {
      rq::pendingListsChanged();
      return nullptr;
    }
    zolv::runtime::nf::writeReference<zolv::runtime::NativeField::QueryJoinLeft>(row, left);
    zolv::runtime::nf::writeReference<zolv::runtime::NativeField::QueryJoinRight>(row, right);
    if (rq::failed()) return nullptr;
    keys[i] = select(row);
    if (rq::failed()) return nullptr;
  }
  rq::RowGroups groups;
  if (!rq::groupIndexes(keys.data(), keys.size(), groups)) return nullptr;
  // Each group's pairs, flat (the row so far, then the element).
  zolv::runtime::RootedValueVector groupLists;
  groupLists.reserve(groups.size());
  zolv::runtime::RootedValueVector values;
  for (const std::vector<std::uint32_t> &group : groups) {
    values.clear();
    for (std::size_t i : group) {
      void *left = nullptr;
      void *right = nullptr;
      if (!sideOf(i, 0, left) || !sideOf(i, 1, right)) {
        rq::pendingListsChanged();
        return nullptr;
      }
      values.push_back(left);
      values.push_back(right);
    }
    void *list = zolv::runtime::newListFromValues(false, values.data(), values.size());
    if (list == nullptr || rq::failed()) return nullptr;
    groupLists.push_back(list);
  }
  return zolv::runtime::newListFromValues(false, groupLists.data(), groupLists.size());
}

void *zolv_data_internal_LocalQueryRows_keptPairs(void *lefts, void *rights, void *pairs, void *predicate,
                                                 void *row, bool leftsChecked) {
  if (predicate == nullptr || row == nullptr) return nullptr;
  rq::PendingJoinLists lists;
  if (!lists.open(lefts, rights, pairs, true)) return nullptr;
  // Every index in range before anything runs; otherwise the library tests
  // the rows one by one as before.
  const std::size_t entries = lists.pairCount();
  if (entries % 2 != 0) return nullptr;
  const std::int64_t sideCounts[2] = {static_cast<std::int64_t>(lists.sideCount(0)),
                                      static_cast<std::int64_t>(lists.sideCount(1))};
  for (std::size_t p = 0; p < entries; ++p) {
    std::int64_t index = 0;
    if (!lists.pair(p, index)) return nullptr;
    if (index < -1 || index >= sideCounts[p % 2]) return nullptr;
  }
  // Each row in the join's order on the one row object, tested as holds
  // tests it; the numbers of those it keeps.
  rq::RowCall test(predicate, "test");
  std::string_view parameterType;
  const bool alwaysTrue = !test.translated() && rq::constantTruePredicate(predicate, parameterType);
  void *yes = Zolv_boxBool(1);
  void *no = Zolv_boxBool(0);
  std::vector<std::int64_t> kept;
  kept.reserve(entries / 2);
  rq::RowSideWriter<zolv::runtime::NativeField::QueryJoinLeft> leftSide;
  rq::RowSideWriter<zolv::runtime::NativeField::QueryJoinRight> rightSide;
  for (std::size_t i = 0; i < entries / 2; ++i) {
    void *left = nullptr;
    void *right = nullptr;
    if (!lists.side(i * 2, left) || !lists.side(i * 2 + 1, right)) {
      rq::pendingListsChanged();
      return nullptr;
    }
    if (i + rq::kRowsAhead < entries / 2)
      if (const void *ahead = lists.peekRow((i + rq::kRowsAhead) * 2)) __builtin_prefetch(ahead);
    if (leftsChecked) rq::rememberCheckedRow(left);
    leftSide.write(row, left);
    rightSide.write(row, right);
    if (rq::failed()) return nullptr;
    if (alwaysTrue && (parameterType.empty() || zolv::runtime::valueMatchesDeclaredType(row, parameterType))) {
      kept.push_back(static_cast<std::int64_t>(i));
      continue;
    }
    void *verdict = test(row);
    if (rq::failed()) return nullptr;
    if (verdict == yes || (verdict != no && verdict != nullptr && Zolv_getField_i1(verdict, "_value") != 0))
      kept.push_back(static_cast<std::int64_t>(i));
    if (rq::failed()) return nullptr;
  }
  return zolv::runtime::newIntList(kept.data(), kept.size());
}

void *zolv_data_internal_LocalQueryRows_equalityPairs(void *lefts, void *rights, void *predicate,
                                                     bool leftsChecked) {
  rq::EqualitySides sides;
  if (predicate == nullptr || !rq::equalitySides(predicate, sides)) return nullptr;
  zolv::runtime::CollectedValueVector leftRows;
  zolv::runtime::CollectedValueVector rightRows;
  const rq::ReleasedOnExit releaseLefts(leftRows);
  const rq::ReleasedOnExit releaseRights(rightRows);
  // Checked rows so far (a list nothing else holds or changes) are read
  // where the list holds them, each remembered as the object it was found
  // to be; any other rows are copied first.
  rq::ListInPlace leftView;
  const bool leftsInPlace = leftsChecked && leftView.openObjects(lefts);
  if ((!leftsInPlace && !rq::rowsOf(lefts, leftRows)) || !rq::rowsOf(rights, rightRows)) return nullptr;
  const std::size_t leftCount = leftsInPlace ? leftView.size() : leftRows.size();
  const auto leftAt = [&](std::size_t i) -> void * {
    void *row = nullptr;
    if (!leftsInPlace) return leftRows[i];
    leftView.object(i, row);
    rq::rememberCheckedRow(row);
    return row;
  };
  // The pairs' indexes are those of Int lists, written straight into the
  // packed result.
  constexpr auto kIndexLimit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (leftCount > kIndexLimit || rightRows.size() > kIndexLimit) return nullptr;
  rq::IntListBuilder pairs;
  if (!pairs.open()) return nullptr;
  if (leftCount == 0 || rightRows.empty()) return pairs.list();
  // The keys in the order the nested loop first reads them: the first
  // row's, then every element's, then the other rows' one by one; a read
  // that raises ends the join with the error the loop would have met first.
  // A row's key is needed only while its pairs are found; an integer member
  // is read without its box.
  rq::SidePath leftPath(sides.leftPath);
  rq::SidePath rightPath(sides.rightPath);
  zolv::runtime::query::QueryMemberValue leftKey;
  if (!rq::pathMemberValue(leftAt(0), leftPath, leftKey)) return nullptr;
  std::uint64_t leftHash = 0;
  std::uint64_t hash = 0;
  if (!rq::memberKeyHash(leftKey, leftHash)) return nullptr;
  // Each element's key boxed, and its number when it is one; each hash's
  // elements, in their order.
  zolv::runtime::RootedValueVector rightKeys(rightRows.size(), nullptr);
  std::vector<zolv::runtime::NumericValue> rightNumbers(rightRows.size());
  std::vector<bool> rightIsNumber(rightRows.size(), false);
  rq::HashChains buckets(rightRows.size());
  for (std::size_t i = 0; i < rightRows.size(); ++i) {
    zolv::runtime::query::QueryMemberValue key;
    if (!rq::pathMemberValue(rightRows[i], rightPath, key)) return nullptr;
    rightKeys[i] = key.boxed();
    if (rq::failed()) return nullptr;
    if (!rq::keyHash(rightKeys[i], hash)) return nullptr;
    rightIsNumber[i] = zolv::runtime::numericValueOfObject(rightKeys[i], rightNumbers[i]);
    buckets.append(hash, i);
  }
  // Only the elements of a row's hash can be equal to it; "==" decides as
  // the condition's own operator does: two numbers by their values (as the
  // operator compares them), any other keys by the operator itself.
  void *yes = Zolv_boxBool(1);
  std::string error;
  for (std::size_t i = 0; i < leftCount; ++i) {
    if (i > 0) {
      if (leftsInPlace) {
        void *ahead = nullptr;
        if (i + rq::kRowsAhead < leftCount && leftView.object(i + rq::kRowsAhead, ahead) && ahead != nullptr) {
          __builtin_prefetch(ahead);
          __builtin_prefetch(static_cast<const char *>(ahead) + 64);
        }
      } else {
        rq::prefetchRow(leftRows, i);
      }
      if (!rq::pathMemberValue(leftAt(i), leftPath, leftKey)) return nullptr;
      if (!rq::memberKeyHash(leftKey, leftHash)) return nullptr;
    }
    for (std::int64_t at = buckets.first(leftHash); at >= 0; at = buckets.next(at)) {
      const auto j = static_cast<std::size_t>(at);
      if (leftKey.unboxed && rightIsNumber[j]) {
        if (zolv::runtime::compareNumericValues(leftKey.number, rightNumbers[j]) != 0) continue;
      } else {
        void *leftValue = leftKey.boxed();
        if (rq::failed()) return nullptr;
        void *first = sides.leftFirst ? leftValue : rightKeys[j];
        void *second = sides.leftFirst ? rightKeys[j] : leftValue;
        void *verdict = zolv::runtime::applyLambdaOperator("==", sides.resultType, first, second, true, error);
        if (!error.empty() || rq::failed()) {
          if (!rq::failed()) Zolv_raise(raised::TypeError, error.c_str());
          return nullptr;
        }
        if (verdict != yes && (verdict == nullptr || Zolv_getField_i1(verdict, "_value") == 0)) continue;
      }
      pairs.push(static_cast<std::int32_t>(i));
      pairs.push(static_cast<std::int32_t>(j));
    }
  }
  return pairs.list();
}

void zolv_data_internal_LocalQueryRows_giveBack(void *list) {
  // Only a list of the library's own that nothing reads again: its
  // elements' block goes back to the collector and the list is left empty,
  // so the next stage takes the memory again before a collection.
  if (list == nullptr || !zolv::runtime::isRuntimeObject(list) ||
      !zolv::runtime::isMutableListType(zolv::runtime::objectTypeNameText(list)))
    return;
  zolv::runtime::ListStorage *storage = zolv::runtime::listStorageOf(list);
  if (storage == nullptr) return;
  void *block = nullptr;
  {
    std::unique_lock<std::mutex> lock = zolv::runtime::lockListStorage(storage);
    if (storage->linked != 0) return;
    zolv::runtime::ValueBuffers &buffers = storage->buffers;
    if (storage->scalarKind != 0) {
      if (buffers.scalars.data != buffers.scalars.inlineArea) block = buffers.scalars.data;
      buffers.scalars.reset(buffers.scalars.elementSize);
    } else {
      if (buffers.slots.data != buffers.slots.inlineWords) block = buffers.slots.data;
      else std::fill_n(buffers.slots.data, buffers.slots.count, 0);
      buffers.slots.initialize();
    }
    buffers.dropStaged();
  }
  Zolv_gcFree(block);
}

bool zolv_data_internal_LocalQueryRows_holds(void *predicate, void *row) {
  if (predicate == nullptr) {
    Zolv_raise(raised::NullException, "A local query has no predicate");
    return false;
  }
  return rq::rowHolds(predicate, row);
}

void *zolv_data_internal_LocalQueryRows_firstIndexes(void *keys, std::int64_t columns, std::int64_t count,
                                                     void *directions, void *placements, std::int64_t bound) {
  zolv::runtime::CollectedValueVector keyValues;
  zolv::runtime::CollectedValueVector directionValues;
  zolv::runtime::CollectedValueVector placementValues;
  if (!rq::rowsOf(keys, keyValues) || !rq::rowsOf(directions, directionValues) ||
      !rq::rowsOf(placements, placementValues))
    return nullptr;
  if (columns < 1 || count < 1 || bound < 1 || bound >= count ||
      keyValues.size() != static_cast<std::size_t>(columns * count) ||
      directionValues.size() != static_cast<std::size_t>(columns) ||
      placementValues.size() != static_cast<std::size_t>(columns))
    return nullptr;
  // Only when no two keys of a column can fail to compare: then the order
  // of (keys, place) is total and its first bound rows are the first bound
  // of the stable sort. Otherwise the sort meets the keys as it always did.
  // Each key is read once into its native form, which the heap compares as
  // the canonical order compares the boxed keys.
  const rq::ReleasedOnExit releaseKeyValues(keyValues);
  rq::NativeKeys nativeKeys(keyValues.size());
  const rq::ReleasedOnExit releaseNativeKeys(nativeKeys);
  for (std::int64_t c = 0; c < columns; ++c) {
    rq::KeyKind kind = rq::KeyKind::None;
    for (std::int64_t i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(c * count + i);
      const rq::KeyKind k = rq::nativeOrderingKey(keyValues[at], nativeKeys[at]);
      if (rq::failed()) return nullptr;
      if (k == rq::KeyKind::None) continue;
      if (k == rq::KeyKind::Other || (kind != rq::KeyKind::None && k != kind)) return nullptr;
      kind = k;
    }
  }
  // Rows by their keys, then by their place.
  const std::vector<std::int64_t> heap =
      rq::firstRowsInOrder(nativeKeys, static_cast<std::size_t>(count), directionValues, placementValues, bound);
  if (rq::failed()) return nullptr;
  zolv::runtime::RootedValueVector first;
  first.reserve(heap.size());
  for (std::int64_t i : heap) first.push_back(Zolv_boxInt(i));
  return zolv::runtime::newListFromValues(false, first.data(), first.size());
}

void *zolv_data_internal_LocalQueryRows_firstIndexesOfColumns(void *columns, std::int64_t count, void *directions,
                                                              void *placements, std::int64_t bound) {
  zolv::runtime::CollectedValueVector columnLists;
  zolv::runtime::CollectedValueVector directionValues;
  zolv::runtime::CollectedValueVector placementValues;
  if (!rq::rowsOf(columns, columnLists) || !rq::rowsOf(directions, directionValues) ||
      !rq::rowsOf(placements, placementValues))
    return nullptr;
  const std::size_t width = columnLists.size();
  if (width < 1 || count < 1 || bound < 1 || bound > count || directionValues.size() != width ||
      placementValues.size() != width)
    return nullptr;
  const auto rows = static_cast<std::size_t>(count);
  // Each column's keys read once, natively; only when no two keys of a
  // column can fail to compare (then the order of (keys, place) is total,
  // and the stable sort's first bound rows are its first bound).
  rq::NativeKeys keys(width * rows);
  const rq::ReleasedOnExit releaseKeys(keys);
  for (std::size_t c = 0; c < width; ++c)
    if (!rq::nativeColumnKeys(columnLists[c], rows, keys.data() + c * rows)) return nullptr;
  const std::vector<std::int64_t> first = rq::firstRowsInOrder(keys, rows, directionValues, placementValues, bound);
  if (rq::failed()) return nullptr;
  return zolv::runtime::newIntList(first.data(), first.size());
}

void *zolv_data_internal_LocalQueryRows_firstIndexesBySelectors(void *rows, void *selectors, void *directions,
                                                                void *placements, std::int64_t bound,
                                                                void *columns) {
  zolv::runtime::CollectedValueVector rowValues;
  const rq::ReleasedOnExit releaseRows(rowValues);
  zolv::runtime::CollectedValueVector selectorValues;
  zolv::runtime::CollectedValueVector directionValues;
  zolv::runtime::CollectedValueVector placementValues;
  if (columns == nullptr || !rq::rowsOf(rows, rowValues) || !rq::rowsOf(selectors, selectorValues) ||
      !rq::rowsOf(directions, directionValues) || !rq::rowsOf(placements, placementValues))
    return nullptr;
  const std::size_t width = selectorValues.size();
  const std::size_t count = rowValues.size();
  if (width < 1 || count < 1 || bound < 1 || bound > static_cast<std::int64_t>(count) ||
      directionValues.size() != width || placementValues.size() != width)
    return nullptr;
  for (void *selector : selectorValues)
    if (selector == nullptr) return nullptr;
  // Each selector's keys, column after column and row after row as the
  // select loop reads them, straight into native form. From the first key
  // of a column that is of no such kind, or not of the column's kind, the
  // keys are boxed: every column is then handed back as the list of keys
  // that select gives, and nothing has been compared.
  rq::NativeKeys keys(width * count);
  const rq::ReleasedOnExit releaseKeys(keys);
  zolv::runtime::RootedValueVector boxed;
  zolv::runtime::RootedValueVector columnLists(width, nullptr);
  bool native = true;
  for (std::size_t c = 0; c < width; ++c) {
    rq::RowCall select(selectorValues[c], "select");
    rq::NativeKey *column = keys.data() + c * count;
    rq::KeyKind kind = rq::KeyKind::None;
    bool columnNative = true;
    const char *lastBox = nullptr;
    std::uint8_t lastClass = rq::kNoNumberClass;
    zolv::runtime::query::QueryMemberValue value;
    for (std::size_t i = 0; i < count; ++i) {
      rq::prefetchRow(rowValues, i);
      if (!select.value(rowValues[i], value)) return nullptr;
      if (columnNative) {
        if (rq::nativeKeyOfValue(value, column[i], lastBox, lastClass) && rq::failed() == false &&
            (column[i].kind == rq::KeyKind::None || kind == rq::KeyKind::None || column[i].kind == kind)) {
          if (column[i].kind != rq::KeyKind::None) kind = column[i].kind;
          continue;
        }
        if (rq::failed()) return nullptr;
        // This column's keys so far boxed again, as they came.
        columnNative = false;
        native = false;
        boxed.assign(count, nullptr);
        for (std::size_t j = 0; j < i; ++j) boxed[j] = rq::boxedNativeKey(column[j]);
      }
      boxed[i] = value.boxed();
      if (rq::failed()) return nullptr;
    }
    if (!columnNative) {
      columnLists[c] = zolv::runtime::newListFromValues(false, boxed.data(), boxed.size());
      if (columnLists[c] == nullptr || rq::failed()) return nullptr;
    }
  }
  if (!native) {
    for (std::size_t c = 0; c < width; ++c) {
      if (columnLists[c] == nullptr) {
        const rq::NativeKey *column = keys.data() + c * count;
        boxed.assign(count, nullptr);
        for (std::size_t i = 0; i < count; ++i) boxed[i] = rq::boxedNativeKey(column[i]);
        columnLists[c] = zolv::runtime::newListFromValues(false, boxed.data(), boxed.size());
        if (columnLists[c] == nullptr || rq::failed()) return nullptr;
      }
      zolv_collections_ArrayList_add(columns, columnLists[c]);
      if (rq::failed()) return nullptr;
    }
    return nullptr;
  }
  const std::vector<std::int64_t> first = rq::firstRowsInOrder(keys, count, directionValues, placementValues, bound);
  if (rq::failed()) return nullptr;
  return zolv::runtime::newIntList(first.data(), first.size());
}

} // extern "C"
