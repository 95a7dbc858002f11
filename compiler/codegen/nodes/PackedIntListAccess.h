// Inline element reads, stores and appends of an ArrayList<Int> known at
// compile time. The generated code tests, at run time, that the value is a
// runtime object whose list storage exists, is neither synchronised nor
// linked and is packed as Int (4-byte elements); a read or store also needs
// 0 <= index < count, an append count < capacity and a declared element type
// that takes an Int as it stands. Then it works on the packed buffer itself,
// with no box and no call. Anything else (null, another form, a negative or
// out-of-range index, a full buffer, a synchronised list) runs the caller's
// general code, the list natives, in a block of its own: every error and
// every conversion stays theirs.
#pragma once

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/ILValue.h"

#include <functional>
#include <string>

namespace zolv::compiler {

// `list` is the "i8*" receiver, `index` and `value` are "i64". The general
// code is emitted in the fallback block; a read's gives the "i64" element.
ILValue emitPackedIntListRead(ILGenContext &context, const std::string &list, const std::string &index,
                              const std::function<std::string()> &generalRead);
// The same for an ArrayList<Double> packed as Double (8-byte elements): the
// "double" element, read in place.
ILValue emitPackedDoubleListRead(ILGenContext &context, const std::string &list, const std::string &index,
                                 const std::function<std::string()> &generalRead);
// The element of an array list of runtime values (a non-primitive element
// type), read in place when the list is unsynchronised, not linked, holds
// no packed scalars and 0 <= index < count; `generalRead` (the reader
// native) gives the "i8*" element otherwise.
ILValue emitSlotListRead(ILGenContext &context, const std::string &list, const std::string &index,
                         const std::function<std::string()> &generalRead);
// The element count of an array list, read in place when the list is
// unsynchronised and not linked (from the packed buffer when it holds packed
// scalars, else from its slots); `generalRead` (the size getter) gives the
// "i64" otherwise.
ILValue emitListSizeRead(ILGenContext &context, const std::string &list,
                         const std::function<std::string()> &generalRead);
void emitPackedIntListStore(ILGenContext &context, const std::string &list, const std::string &index,
                            const std::string &value, const std::function<void()> &generalStore);
void emitPackedIntListAppend(ILGenContext &context, const std::string &list, const std::string &value,
                             const std::function<void()> &generalAppend);

} // namespace zolv::compiler
