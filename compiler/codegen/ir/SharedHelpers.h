// Shared helpers: small internal functions a module defines once, in place
// of a sequence that every function (or every site of one kind) would write
// inline. Each is always inlined where code may run many times, so the
// optimised code is that of the inline sequence; a function that runs once
// calls it instead (the pipeline marks those calls no-inline), which keeps
// both the IR text and the code of run-once functions short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

// The prefix of every shared helper's name.
inline constexpr std::string_view sharedHelperPrefix = "zolv.shared.";

// The frame push of a function's entry:
//   i8* @zolv.shared.frame_enter(i8* block, i32 depth, i8* returnSlot,
//                                  i8* name, i8* path, i64 line, i64 column)
// `block` is the thread's pending word as bytes, `depth` the frame depth the
// caller read from it, `returnSlot` the caller's address of its return
// address (it stands for the stack pointer). Pushes the frame (name, path,
// line and column) into the thread's frame array and returns it, or, when
// the array is missing or full or the machine stack is low, returns what
// Zolv_enterFrame returns (the frame, or null with the stack overflow
// pending).
inline constexpr std::string_view frameEnterHelper = "zolv.shared.frame_enter";

// A call site's position in the function's own frame:
//   void @zolv.shared.frame_position(i8* frame, i8* path, i64 line, i64 column)
// stores the path's address as a word and then line and column (both
// positive) side by side.
inline constexpr std::string_view framePositionHelper = "zolv.shared.frame_position";

// The target a virtual call site remembers for the receiver:
//   i8* @zolv.shared.virtual_target(i8* receiver, i8** site)
// the site's record (read with acquire) names the receiver's type id in the
// registry's current generation: its target, else null (also for a raw
// value or an address no object starts at, and while the site has none).
inline constexpr std::string_view virtualTargetHelper = "zolv.shared.virtual_target";

// The fixed-field accesses (in place when the object's fixed region holds
// the field's slot, else by the natives), one helper per value kind S of
// "i64", "double", "i1" and "ptr" (T: i64, double, i1, i8*):
//   T  @zolv.shared.field_read_S(i8* object, i8* name, i64 slot, i64 kind, i32 check, i64 layout, i64* cache)
//   i1 @zolv.shared.field_write_S(i8* object, i8* name, i64 slot, i64 kind, i32 check, i64 layout, i64* cache,
//                                 T value)
// `slot` is the byte offset of the field's value word, `kind` that of its
// kind byte (its first-write number follows 4 bytes on), `check` its prefix
// hash, `layout` the fixed layout word of the static class (0: none, only
// the cache and the runtime's test then admit an object), `cache` the
// slot's cache words (FixedFieldAccess.h), `name` the field's name for the
// natives. The read returns the value; the write returns true when a native
// wrote the field (only then may an error be pending).
inline constexpr std::string_view fieldReadHelperPrefix = "zolv.shared.field_read_";
inline constexpr std::string_view fieldWriteHelperPrefix = "zolv.shared.field_write_";
// The reads of a slot of the kind its declaration fixes, S one of "i64",
// "double" and "i1", of field_read_S's arguments: such a slot holds that
// kind or is unset (its word zero, which the named native reads alike), so
// an object found to hold the slot is read with no test of its kind.
inline constexpr std::string_view fieldDeclaredReadHelperPrefix = "zolv.shared.field_read_declared_";
// Whether the field helpers have a form for the kind.
bool isFieldHelperKind(std::string_view suffix);
// Bytes that no slot kind test passes, as many as an object's record and
// its largest fixed region: a fixed-field access reads the slot's kind from
// the object when the object has the static class's layout, else from here
// at the same offset, and so tests the layout and the kind in one branch.
//   [N x i8] @zolv.shared.foreign_kinds
inline constexpr std::string_view foreignKindsName = "zolv.shared.foreign_kinds";
// The cache words of fixed slots: "@zolv.shared.slot_cache.<prefix hash>.<value offset>",
// each an internal global of kSlotCacheWords words, zero at first. A layout
// found compatible is kept in one of two words its layout hash chooses (bits
// 32-37 and 38-43 of the word at byte 8: the first while it is free, else
// the second), as the word at byte 8 with its low 16 bits cleared and bit 0
// set, which no zero word and no other layout is. Every word is read and
// written whole; a word is only ever zero or one the runtime found
// compatible, so a race between threads, or layouts that choose the same
// words, at worst cost a call.
inline constexpr std::string_view slotCachePrefix = "zolv.shared.slot_cache.";
inline constexpr int kSlotCacheWords = 64;
inline constexpr int kSlotCacheIndexBits = 6;

// The allocation of an object at a construction site, one helper per object
// size N (the record and the fixed slots as the compiler lays them out, a
// multiple of 16 bytes up to the largest size the thread's block lists hold):
//   i8* @zolv.shared.alloc_N(i8* className, i8** site)
// `site` is the site's word, which holds the class record once the runtime
// made the site's first object. Takes a block of the thread's list of that
// size, copies the class's image into it and remembers and pins it as the
// runtime does, while the record is of the registry's current generation
// and of size N and the thread has its lists, its ring and a block;
// otherwise returns what Zolv_allocObjectAtSite returns (null with the
// OutOfMemoryError pending when there was no room).
inline constexpr std::string_view allocationHelperPrefix = "zolv.shared.alloc_";
// The laid form, for an object whose record and slots the compiler knows:
//   { i8*, i1 } @zolv.shared.alloc_laid_N(i8* className, i8** site, i64 layoutWord)
// `layoutWord` is the record's word at byte 8 as the compiler makes it (the
// fixed layout word shifted left by 16). Makes the object inline as above
// only while the record's image holds that word, then writes the record's
// words from it and zeros (every slot unset: its meta and value words zero);
// true beside the object only when it was made so (no first writes yet).
inline constexpr std::string_view laidAllocationHelperPrefix = "zolv.shared.alloc_laid_";
// Whether objects of the size have an allocation helper.
bool isAllocationHelperSize(std::uint64_t recordBytes);

// A constructor's entry for an object just made at a laid site of its own
// class: "@zolv.fresh." + the constructor's symbol, defined (internal) beside
// the constructor where its body allows; a call of one the text does not
// define calls the constructor itself (bindFreshConstructorEntries).
inline constexpr std::string_view freshConstructorPrefix = "zolv.fresh.";
void bindFreshConstructorEntries(std::string &text);

// The definition text of each shared helper the text calls and does not
// define, appended at its end.
void appendSharedHelperDefinitions(std::string &text);

} // namespace zolv::compiler
