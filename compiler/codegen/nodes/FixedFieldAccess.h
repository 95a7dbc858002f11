// Reads and writes of declared fields in place. An object of a class with
// declared instance fields carries one 8-byte value word per field at an
// offset fixed per class, its kind and first-write number in its group's
// meta word (compiler/base/ObjectFieldLayout.h). Where the static type of
// the receiver is such a class, the generated code checks that the object
// has that class's layout word, or else one of the words the slot's cache
// words hold, or else that the runtime finds the object's layout compatible
// at the slot (Zolv_fixedSlotCompatible: the slot's prefix hash is the
// static class's), which the cache words then keep; then that the slot's
// kind is one the named native would read (or write) as it stands; then it
// loads or stores the value word itself. A read of a slot of the kind its
// declaration fixes (Int and the other integer types, Double and Float,
// Boolean) skips the kind test: the layout word and prefix hash cover the
// slots' declared kinds, and every writer stores a slot's declared kind.
// A write or compound assignment of another kind than the slot's
// declaration fixes goes by name (the setter converts). A compound
// assignment of a slot of a fixed kind first tests, with the layout word in
// one branch, that the object has written as many slots as the static
// class has (the count of first writes, ObjectFieldLayout.h): each written
// slot holds its declared kind, and the count, once full, stays so, which
// lets the layout guard versioning answer the object's later tests in a
// round at once; an object with a slot still unset takes the kind test.
// A write to the field's slot whose kind is another (a first write among
// them, which numbers the slot in place while no language thread runs) calls
// the fixed-slot writer with the slot's offset; anything else (an object
// made without fixed slots, another layout, a read of another kind) calls
// the named-field native, so every conversion stays the native's.
// The receiver is never null here: the caller's null test comes first.
// In a constructor's fresh entry (ILGenContext::freshObject) a planned
// write of `this` is stored as the general road would store it there, its
// number and kind constants, without the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/ILValue.h"

namespace zolv::compiler {

class Context;

// Where an object of `className` (or of a subclass) keeps the field: the
// offsets of its slot's value word and kind byte (its first-write number
// byte follows the kind byte by object_field_layout::kMetaOrderOffset) and
// its prefix hash, and the kind its declaration fixes for it
// (object_field_layout::declaredKindOfIrType: 0 for none); offset 0 when the
// class has no fixed slot of that name.
struct FixedFieldPlace {
  std::uint64_t offset = 0;
  std::uint64_t kindOffset = 0;
  std::uint32_t check = 0;
  std::uint32_t kind = 0;
};
// The module's internal global of kSlotCacheWords i64 words (SharedHelpers.h)
// an access to the slot keeps the layouts of objects of other layouts found
// compatible in, one word each, chosen by the layout hash (zero: none),
// shared by the accesses of one slot, defined by
// appendSharedHelperDefinitions.
std::string slotCacheName(const FixedFieldPlace &place);
FixedFieldPlace fixedFieldPlace(const std::shared_ptr<Context> &context, const std::string &className,
                                const std::string &fieldName);
// The offset alone (0: no fixed slot of the name).
std::uint64_t fixedFieldNodeOffset(const std::shared_ptr<Context> &context, const std::string &className,
                                   const std::string &fieldName);

// The layout word of an object of exactly `className`
// (object_field_layout::fixedLayoutWord), or 0 when the class has no fixed
// slots or more than the largest fixed region holds.
std::uint64_t fixedLayoutWordOf(const std::shared_ptr<Context> &context, const std::string &className);

// The prefix hash of each fixed slot of an object of exactly `className`, in
// slot order; empty when fixedLayoutWordOf is 0.
std::vector<std::uint32_t> fixedSlotChecks(const std::shared_ptr<Context> &context, const std::string &className);

// The kind the field `fieldName` the class itself declares fixes for its
// slot (object_field_layout::declaredKindOfIrType), as the layouts above
// take it: what the class's registration hands the runtime.
std::uint32_t declaredSlotKind(const std::shared_ptr<Context> &context, const std::string &className,
                               const std::string &fieldName);

// `suffix` is the native's kind: "i64", "double", "i1" or "ptr"; `object`
// and `nameConstant` are "i8*" values. The read yields the native's result
// type ("i8*" for "ptr"). An object whose layout word is `layoutWord` (not
// 0) skips the slot's check; any other object takes it. A read of the kind
// the slot's declaration fixes tests no kind: an object found to hold the
// slot holds that kind there, or zero while it is unset, which the named
// native reads alike. `layoutWord` is that of a class whose prefix hash at
// the slot is `place.check`.
ILValue emitFixedFieldRead(ILGenContext &context, const std::string &object, const FixedFieldPlace &place,
                           std::uint64_t layoutWord, const std::string &suffix, const std::string &nameConstant);
void emitFixedFieldWrite(ILGenContext &context, const std::string &object, const FixedFieldPlace &place,
                         std::uint64_t layoutWord, const std::string &suffix, const std::string &nameConstant,
                         const std::string &value);
// A compound assignment of an "i64" or "double" field: one slot and kind
// test for the read and the write, `update` written once for the value word
// read in place (then stored in place) and once for the named native's
// value (then written by name, the pending error tested after it). `update`
// takes the current value's IR value and returns the new one; it must emit
// no call, so that the kind cannot change between the read and the write.
void emitFixedFieldUpdate(ILGenContext &context, const std::string &object, const FixedFieldPlace &place,
                          std::uint64_t layoutWord, const std::string &suffix, const std::string &nameConstant,
                          const std::function<std::string(const std::string &)> &update);

} // namespace zolv::compiler
