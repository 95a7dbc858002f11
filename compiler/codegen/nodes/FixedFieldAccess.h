// Reads and writes of declared fields in place. An object of a class with
// declared instance fields carries one node per field at an offset fixed per
// class (compiler/base/ObjectFieldLayout.h). Where the static type of the
// receiver is such a class, the generated code checks that the object has
// that class's layout word, or else that the object's fixed region reaches
// the node and that the node bears the field's name; then that the slot's
// kind is one the named native would read (or write) as it stands; then it
// loads or stores the value word itself.
// A write to the node of the name whose slot holds another kind (a first
// write, which links the node into the object's map, among them) calls the
// fixed-node writer with the node's offset; anything else (an object made
// without fixed nodes, another layout, a read of another kind) calls the
// named-field native, so every conversion stays the native's.
// The receiver is never null here: the caller's null test comes first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/ILValue.h"

namespace zolv::compiler {

class Context;

// The offset of the field's fixed node in an object of `className` (or of
// a subclass), or 0 when the class has no fixed node of that name.
std::uint64_t fixedFieldNodeOffset(const std::shared_ptr<Context> &context, const std::string &className,
                                   const std::string &fieldName);

// The layout word of an object of exactly `className`
// (object_field_layout::fixedLayoutWord), or 0 when the class has no fixed
// nodes or more than the largest fixed region holds.
std::uint64_t fixedLayoutWordOf(const std::shared_ptr<Context> &context, const std::string &className);

// `suffix` is the native's kind: "i64", "double", "i1" or "ptr"; `object`
// and `nameConstant` are "i8*" values. The read yields the native's result
// type ("i8*" for "ptr"). An object whose layout word is `layoutWord` (not
// 0) skips the node's name test; any other object takes it.
ILValue emitFixedFieldRead(ILGenContext &context, const std::string &object, std::uint64_t nodeOffset,
                           const std::string &fieldName, std::uint64_t layoutWord, const std::string &suffix,
                           const std::string &nameConstant);
void emitFixedFieldWrite(ILGenContext &context, const std::string &object, std::uint64_t nodeOffset,
                         const std::string &fieldName, std::uint64_t layoutWord, const std::string &suffix,
                         const std::string &nameConstant, const std::string &value);
// A compound assignment of an "i64" or "double" field: one node and kind
// test for the read and the write, `update` written once for the value word
// read in place (then stored in place) and once for the named native's
// value (then written by name, the pending error tested after it). `update`
// takes the current value's IR value and returns the new one; it must emit
// no call, so that the kind cannot change between the read and the write.
void emitFixedFieldUpdate(ILGenContext &context, const std::string &object, std::uint64_t nodeOffset,
                          const std::string &fieldName, std::uint64_t layoutWord, const std::string &suffix,
                          const std::string &nameConstant,
                          const std::function<std::string(const std::string &)> &update);

} // namespace zolv::compiler
