// The direct native calls of the built-in collection methods that bypass
// method lookup: map get with a default, the map methods (containsValue,
// remove, keys, values, items, clear), list add, clear, sort, sortNew, count
// and join, and NDArray sort. One emitter per method; the member operator
// (receiver.method(...) on a computed receiver) and the dotted member calls
// (name.method(...)) each check their own receiver and arity and then call
// the same emitter.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"
#include "compiler/context/ShownTypeNames.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;
class ILGenContext;

// ---- Receiver tests --------------------------------------------------------------------------

// The list class or a class derived from it (resolved through the class loader).
bool isArrayListOrSubclassName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type);
// The value may be appended to a list of the receiver type without boxing:
// it is a primitive scalar and the list's primitive element is unknown or
// the same primitive.
bool isPrimitiveGenericArgumentMatch(const std::string &receiverType, const std::string &valueType);
// The index-th generic argument of the type (its registered instance
// arguments for a generated instance name); "" when there is none.
std::string genericTypeArgument(const std::string &type, std::size_t index);

// ---- Emitters --------------------------------------------------------------------------------

// m.get(key, default): the lookup, the checked conversion of a found object
// to the value type and a phi with the default (evaluated first, always).
// The key's and the value's types are checked by the caller's rules.
struct MapGetRequest {
  const AbstractNode *node = nullptr;  // its Context and token; the error position
  ILValue map;
  std::string keyType;          // the map's key type, "Object" when unknown
  std::shared_ptr<ExpressionNode> key;
  std::string keyStaticType;    // the key expression's type (after an implicit conversion)
  std::shared_ptr<ExpressionNode> fallback;
  std::string valueType;        // the result's language type
  std::string mapValueType;     // the map's value type, "Object" when unknown
  std::string methodName = "get";
};
ILValue emitMapGetWithDefault(const MapGetRequest &request);

// A lookup through a map's native `_tryGet`, which a program's class
// extending the map may declare again: when the receiver's class has its
// own (asked of the runtime, which caches the answer per class), that one
// runs, and the value it finds is written boxed to `slot`; else
// `emitNative` writes the native's call and gives its i1. The answer's i1.
struct MapLookupCall {
  const AbstractNode *node = nullptr;  // its Context and token
  ILValue map;
  ILValue key;            // as lowered for the native: an object, or a value of the key type
  std::string keyType;    // the map's key and value types, as the override declares them
  std::string valueType;
  std::string slot;       // the "i8**" cell of the found value
};
struct MapLookupAnswer {
  std::string found;  // the "i1" answer
  std::string own;    // the "i1" that the class's own method gave it
};
MapLookupAnswer emitOverridableMapLookup(const MapLookupCall &call, const std::function<std::string()> &emitNative);
// The lookup of a map object of a program's class extending the map: its
// own _tryGet (else the stored entries) when the call's key and value types
// are known, else the class's get(key) or get(key, *fallback) invoked by
// name; the found value in `slot`, the i1 answer.
std::string emitClassMapLookup(const MapLookupCall &call, const ILValue *fallback = nullptr);

// containsValue(x), remove(k): the argument lowered and boxed, one call.
ILValue emitMapContainsValue(const AbstractNode &node, const ILValue &map, const std::shared_ptr<ExpressionNode> &value);
// The key converted to the map's declared key type (keyOfDeclaredType)
// when that is given.
ILValue emitMapRemove(const AbstractNode &node, const ILValue &map, const std::shared_ptr<ExpressionNode> &key,
                      const std::string &declaredKeyType = std::string());
// keys(), values(), items(): a new list; clear(): nothing.
ILValue emitMapListCall(const ILValue &map, std::string_view method);
ILValue emitMapClear(const ILValue &map);

// A typed append of a primitive value to a list ("i1" Boolean, "i64" integral
// or character, "double" Float or Double); false, nothing emitted, otherwise.
bool emitArrayListAddPrimitive(ILGenContext &context, const ILValue &list, const ILValue &element,
                               const std::string &elementType);
// list.add(x): the typed append when the element matches the list's
// primitive element, else the boxed append. The element is already lowered.
ILValue emitListAppend(const AbstractNode &node, const ILValue &list, const std::string &listType,
                       const ILValue &element, const std::string &elementType);
// list.add(i, x): the index converted to Int, the element boxed.
ILValue emitListInsert(const AbstractNode &node, const ILValue &list, const std::shared_ptr<ExpressionNode> &index,
                       const std::shared_ptr<ExpressionNode> &element, const std::string &methodName);
ILValue emitListClear(const ILValue &list);
// sort(): the sort native chosen by the list's element type.
ILValue emitListSort(const ILValue &list, const std::string &listType);
ILValue emitListSortNew(const ILValue &list);
ILValue emitNDArraySort(const ILValue &array);
// count(x), join(sep) over the elements of a list. A receiver typed by a list
// interface (IList) may hold any list: its elements are taken by its
// run-time class first.
ILValue emitListCount(const AbstractNode &node, const ILValue &list, bool byRuntimeClass,
                      const std::shared_ptr<ExpressionNode> &value);
ILValue emitListJoin(const AbstractNode &node, const ILValue &list, bool byRuntimeClass,
                     const std::shared_ptr<ExpressionNode> &separator, const std::string &methodName);

} // namespace zolv::compiler
