// Local lists of primitive values kept in a raw buffer (a stack array the
// code generator made itself, recorded as a PrimitiveBufferInfo): their
// element access, size, sum and sort written inline, the list object built
// from the buffer when code needs one, and the sort native of a list by its
// element type.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <string>

namespace zolv::compiler {

struct PrimitiveBufferInfo;

// The element's logical IR type: "i1" Boolean, "double" floating, else "i64".
std::string primitiveListLogicalType(const PrimitiveBufferInfo &buffer);

// The index counted from the front when negative, checked against the size:
// outside it IndexException "Index out of bounds: index I, size N" is raised and the result
// is 0. The name of the i64 temporary holding the checked index.
std::string emitPrimitiveListIndex(const PrimitiveBufferInfo &buffer, const ILValue &index, const TokenPtr &token);
// The element at a checked index; the element is loaded on the in-range path
// only (an empty buffer is never read), a zero of the logical type otherwise.
ILValue emitPrimitiveListElement(const PrimitiveBufferInfo &buffer, const ILValue &index, const TokenPtr &token);
// The element at an index known to be in range, widened to the logical type.
ILValue emitPrimitiveListElementLoad(const PrimitiveBufferInfo &buffer, const std::string &index,
                                     const TokenPtr &token);
ILValue primitiveListSizeValue(const PrimitiveBufferInfo &buffer);
// A stable ascending insertion sort in place (NaNs last).
void emitPrimitiveListSort(const PrimitiveBufferInfo &buffer);
// The sum ("i64", wrapping; "double"): unrolled up to 128 known elements, a
// loop otherwise.
ILValue emitPrimitiveListSum(const PrimitiveBufferInfo &buffer, const TokenPtr &token);
// The sort native of a list type: the integer or floating fast native by its
// element type, else the general one.
std::string sortRoutineFor(const std::string &listType);

// The statement xs.sort() on a local with a buffer: the inline sort; false
// when the name has no usable buffer.
bool tryEmitInlinePrimitiveSort(const std::string &name, const TokenPtr &token);

// The buffer of a local that inline code may read: false when the name has
// none, or when its object may exist on some path (then only the object is
// valid).
bool lookupReadableBuffer(const std::string &name, PrimitiveBufferInfo &buffer);

// The list object of a buffered local (the array object of an NDArray
// buffer, with the buffer's sum), built from the buffer unless the
// variable's slot already holds it; the buffer record is forgotten, or,
// inside a nested scope (a branch) whose paths may skip this, kept and
// marked so that later uses take this guarded form again.
ILValue materializePrimitiveList(const std::string &name, const TokenPtr &token);
// The variable is about to be written: a buffer record of this scope level
// is forgotten; one of an enclosing level is kept, marked, since the paths
// that skip this level still hold the buffer (and null in the slot).
void releasePrimitiveBuffer(const std::string &name);

} // namespace zolv::compiler
