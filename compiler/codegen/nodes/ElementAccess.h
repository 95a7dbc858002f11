// Element access at the first layer of expression IR: the inline,
// bounds-checked read of an Array of primitive elements, the raw storage
// type of such elements, the copy of one element between raw buffers, the
// end of a primitive list's materialisation, the lowering of an index node
// that holds several indices, and the boxing of map keys and values and
// the typed read of a value found in a map.
#pragma once

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/ILValue.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class AbstractNode;
class OperatorExpressionNode;

// The IR storage type of one element of a primitive element type (a simple
// name, compared exactly); empty when the type has no raw storage.
std::string rawElementIRType(std::string_view elementTypeName);

struct ArrayFastIndexRequest {
  bool hasCachedArray = false;      // the array is a plain local with a recorded fast path
  ArrayFastPathInfo cachedArray;    // that record
  ILGenContext *ilContext = nullptr;
  ILValue array;                    // the array object ("i8*")
  ILValue index;                    // the index, already "i64"
  bool indexKnownNonNegative = false;
  const AbstractNode *node = nullptr;  // the "[]" node: its token is the call site
  // The typed natives' read of the element, for an array that has no inline
  // buffer (a synchronised one, or one of runtime values): its result has
  // the inline read's register type. Without it such an array reads as one
  // of size 0.
  std::function<ILValue()> generalRead;
  // The NullException message of a null array; empty: a null array raises
  // the IndexException of size 0.
  std::string nullMessage;
};

struct FastIndexResult {
  ILValue value;
  bool handled = false;
};

// The bounds test shared by inline array reads and stores: the data pointer
// and size (a recorded buffer's, else fetched from the array), a negative
// index counted from the end, the position below the size (compared unsigned
// for an index known to be non-negative, so a value that wrapped below zero
// still fails) and, for a fetched buffer, a data pointer that is not null.
// The raw buffer of an array of primitives: its data pointer ("i8*", null
// when the array has none: no array, a synchronised one or one of runtime
// values) and its element count ("i64", 0 then). An unsynchronised array
// object is read inline at the layout's offsets; anything else asks the
// natives, in a block of its own.
struct ArrayRawBuffer {
  std::string data;
  std::string size;
};
ArrayRawBuffer emitArrayRawBuffer(ILGenContext &context, const std::string &array);

struct ArrayBoundsTest {
  std::string data;      // "i8*" of the elements
  std::string position;  // "i64" element position
  std::string inRange;   // "i1": the access may go ahead
  std::string size;      // "i64" element count, named by the out-of-bounds error
};
ArrayBoundsTest emitArrayBoundsTest(ILGenContext &context, const std::string &array, const std::string &index,
                                    bool indexKnownNonNegative, const ArrayFastPathInfo *cached);

// In a block that failed the bounds test: to `general` when the array is
// there but has no inline buffer (`data` null: the natives serve it), to
// `raise` otherwise (null, or an index out of range).
void emitArrayWithoutBufferBranch(ILGenContext &context, const std::string &array, const std::string &data,
                                  const std::string &general, const std::string &raise);

// The raise of a failed inline access, in a block of its own: NullException
// `nullMessage` for a null array (when the message is not empty), else
// IndexException "Index out of bounds: index I, size N"; both go to the
// error handler. The test of null costs nothing on the access's own path.
void emitArrayAccessFailure(ILGenContext &context, const std::string &array, const std::string &index,
                            const std::string &size, const std::string &nullMessage);

// The element read inline with its bounds check (IndexException "Index out
// of bounds: index I, size N"); nothing is written and handled is false when the element type
// has no raw storage. An index known to be non-negative is compared
// unsigned against the size, so a value that wrapped below zero still fails.
FastIndexResult emitArrayFastIndex(const ArrayFastIndexRequest &request, std::string_view elementTypeName);

// Copies the element at one index of a primitive buffer into another buffer.
void emitIndexedElementAccess(ILGenContext &context, const PrimitiveBufferInfo &source,
                              const std::string &destinationData, const std::string &index);

struct MaterializedListJoin {
  std::string storagePointer;  // the variable's slot; empty when not held in one
  ILGenContext *ilContext = nullptr;
  std::string variableName;
  std::string endLabel;
  std::string valueBefore;     // the list before materialisation
  std::string valueBeforeLabel;
};
// Stores the materialised list into the variable's slot and joins the two
// paths; the variable's buffer record is forgotten.
ILValue emitMaterializedListJoin(const MaterializedListJoin &join, const std::string &materialized);

// base[c1][c2]... for an index node holding several indices: left-nested
// single-index nodes lowered in turn. "Invalid nested index access" when the
// base is no expression.
ILValue lowerNestedIndexChain(std::shared_ptr<AbstractNode> base, const OperatorExpressionNode &node);

// A key as an object: "i8*" unchanged, a primitive boxed as the key type
// (Int or Double when it is empty); "Invalid map key type" otherwise.
ILValue boxMapKey(const AbstractNode &node, const ILValue &key, std::string_view keyTypeName);
// A number key of a collection whose key type is another number type that
// the key converts to (a HashMap<Long, V> or HashSet<Double> given an Int):
// the key converted to that type, keyType set to it, so that it addresses
// the entries stored under the declared type. Any other key is returned as
// it is.
// Whether such a key converts: both number types, different, and the given
// one assignable to the declared one (the test keyOfDeclaredType makes).
bool numberKeyConvertsTo(const std::shared_ptr<Context> &context, const std::string &declaredKeyType,
                         const std::string &givenKeyType);
ILValue keyOfDeclaredType(const AbstractNode &node, const ILValue &key, std::string &keyType,
                          const std::string &declaredKeyType);
ILValue keyOfDeclaredType(const std::shared_ptr<Context> &context, const TokenPtr &token, const ILValue &key,
                          std::string &keyType, const std::string &declaredKeyType);
// The same, for a key the caller no longer needs.
ILValue boxMapGetKey(const AbstractNode &node, const ILValue &key, std::string_view keyTypeName);
// A value stored into a map, list or object slot: the same boxing,
// "Invalid map value type" otherwise.
ILValue boxMapValue(const AbstractNode &node, const ILValue &value, std::string_view valueTypeName);

struct MapCastRequest {
  std::string valueTypeName;  // the map's declared value type
  std::string valueIRType;
  const AbstractNode *node = nullptr;
  std::string methodName;
};
// The object found in a map as a value of the map's value type; an object of
// another class than the value type raises TypeError "Cannot cast map value
// to " + the value type (null passes).
ILValue emitMapGetWithCast(const MapCastRequest &request, const ILValue &found);

} // namespace zolv::compiler
