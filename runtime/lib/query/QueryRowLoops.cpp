// The row loops of a local query, natively: a source's rows filtered by a
// predicate and a selector's value for each row. A lambda is called as a
// function value with its row (its argument and result checks included);
// any other object through its "test" or "select" method, as an interface
// call reaches it.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/query/QueryEvaluator.h"
#include "runtime/lib/query/QueryRuntimeNatives.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime::query {
namespace {

bool failed() { return Zolv_hasPendingError() != 0; }

// The rows of a query result or a list, copied as toList() would copy them.
bool rowsOf(void *source, CollectedValueVector &rows) {
  if (source == nullptr) {
    Zolv_raise(raised::NullException, "A local query has no rows to read");
    return false;
  }
  void *list = isLibraryQueryResult(source) ? queryResultRows(source) : source;
  if (failed()) return false;
  if (list != nullptr && collectOrderedElements(list, rows)) return true;
  Zolv_raise(raised::TypeError,
             ("A local query cannot read the rows of a " + shownRuntimeTypeName(objectTypeNameText(source))).c_str());
  return false;
}

// One call of the row function; null after an error.
class RowCall {
public:
  RowCall(void *function, const char *method) : function_(function), method_(method), arguments_(1, nullptr) {}

  void *operator()(void *row) {
    arguments_[0] = row;
    void *result = nullptr;
    std::string error;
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
};

} // namespace
} // namespace zolv::runtime::query

namespace rq = zolv::runtime::query;

extern "C" {

void *zolv_data_internal_LocalQueryRows_filter(void *source, void *predicate) {
  if (predicate == nullptr) {
    Zolv_raise(raised::NullException, "A local query has no predicate");
    return nullptr;
  }
  zolv::runtime::CollectedValueVector rows;
  if (!rq::rowsOf(source, rows)) return nullptr;
  zolv::runtime::CollectedValueVector kept;
  kept.reserve(rows.size());
  rq::RowCall test(predicate, "test");
  void *yes = Zolv_boxBool(1);
  void *no = Zolv_boxBool(0);
  for (void *row : rows) {
    void *verdict = test(row);
    if (rq::failed()) return nullptr;
    if (verdict == yes || (verdict != no && verdict != nullptr && Zolv_getField_i1(verdict, "_value") != 0))
      kept.push_back(row);
    if (rq::failed()) return nullptr;
  }
  return zolv::runtime::newListFromValues(false, kept.data(), kept.size());
}

void *zolv_data_internal_LocalQueryRows_select(void *rows, void *selector) {
  if (selector == nullptr) {
    Zolv_raise(raised::NullException, "A local query has no selector");
    return nullptr;
  }
  zolv::runtime::CollectedValueVector values;
  if (!rq::rowsOf(rows, values)) return nullptr;
  rq::RowCall select(selector, "select");
  for (void *&value : values) {
    value = select(value);
    if (rq::failed()) return nullptr;
  }
  return zolv::runtime::newListFromValues(false, values.data(), values.size());
}

bool zolv_data_internal_LocalQueryRows_appendOrdered(void *rows, void *items) {
  if (rows == nullptr || items == nullptr) return false;
  zolv::runtime::CollectedValueVector values;
  if (!zolv::runtime::collectOrderedElements(items, values)) return false;
  zolv::runtime::insertAllAt(rows, 0, true, values);
  return !rq::failed();
}

void *zolv_data_internal_LocalQueryRows_group(void *rows, void *keys) {
  zolv::runtime::CollectedValueVector members;
  zolv::runtime::CollectedValueVector keyValues;
  if (!rq::rowsOf(rows, members) || !rq::rowsOf(keys, keyValues)) return nullptr;
  if (members.size() != keyValues.size()) {
    Zolv_raise(raised::TypeError, "A local query's group keys do not match its rows");
    return nullptr;
  }
  // Each group's row indexes, the groups in the order of their first rows;
  // keys are the same when a hash map takes them for the same key, and
  // every null key falls into one group of its own.
  std::vector<std::vector<std::size_t>> groups;
  std::unordered_map<zolv::runtime::MapKeyValue, std::size_t, zolv::runtime::MapKeyValueHashFn,
                     zolv::runtime::MapKeyValueEqualFn>
      index;
  std::size_t nullGroup = static_cast<std::size_t>(-1);
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::size_t group = 0;
    if (keyValues[i] == nullptr) {
      if (nullGroup == static_cast<std::size_t>(-1)) {
        nullGroup = groups.size();
        groups.emplace_back();
      }
      group = nullGroup;
    } else {
      zolv::runtime::MapKeyValue key = zolv::runtime::toMapKeyValue(keyValues[i]);
      if (rq::failed()) return nullptr;
      auto found = index.find(key);
      if (rq::failed()) return nullptr;
      if (found == index.end()) {
        group = groups.size();
        groups.emplace_back();
        index.emplace(std::move(key), group);
        if (rq::failed()) return nullptr;
      } else {
        group = found->second;
      }
    }
    groups[group].push_back(i);
  }
  zolv::runtime::RootedValueVector lists;
  lists.reserve(groups.size());
  std::vector<void *> values;
  for (const std::vector<std::size_t> &group : groups) {
    values.clear();
    for (std::size_t i : group) values.push_back(members[i]);
    void *list = zolv::runtime::newListFromValues(false, values.data(), values.size());
    if (list == nullptr || rq::failed()) return nullptr;
    lists.push_back(list);
  }
  return zolv::runtime::newListFromValues(false, lists.data(), lists.size());
}

} // extern "C"
