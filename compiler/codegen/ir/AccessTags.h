// Type-based alias tags of the words that inline fast paths read and write.
// Two accesses with different tags never touch the same bytes, so LLVM may
// keep a loaded value across a store of another kind of word: the pending
// error test after a field store or a call-site store reuses the test before
// it, a slot's kind test is not repeated after a value store. An access
// without a tag may alias anything, so only accesses that reach exactly one
// of these words carry its tag:
//   - the calling thread's pending-error word (and nothing else of its block);
//   - the call position words of a call frame;
//   - a fixed field node's kind word, read once the node's name is known;
//   - a fixed field node's value words (integer, number, pointer), read and
//     written once the node's name and kind are known;
//   - an element of an array's scalar buffer, read or written in place once
//     the bounds test passed (a buffer holds nothing but elements);
//   - the words of an object's field map and a fixed node's link to its
//     successor, read and written where a first write links the node in place;
//   - a word of a fixed slot's cache of compatible layouts (a module's own
//     global, which nothing but those accesses reads or writes).
// The tags are anonymous metadata written in place after an instruction.
#pragma once

#include <string_view>

namespace zolv::compiler {

#define ZOLV_ACCESS_TAG(name) \
  ", !tbaa !{!{!\"" name "\", !{!\"zolv words\"}, i64 0}, !{!\"" name "\", !{!\"zolv words\"}, i64 0}, i64 0}"

inline constexpr const char *kPendingWordTag = ZOLV_ACCESS_TAG("zolv pending word");
inline constexpr const char *kFramePositionTag = ZOLV_ACCESS_TAG("zolv frame position");
inline constexpr const char *kFieldKindTag = ZOLV_ACCESS_TAG("zolv field kind");
inline constexpr const char *kFieldValueTag = ZOLV_ACCESS_TAG("zolv field value");
inline constexpr const char *kArrayElementTag = ZOLV_ACCESS_TAG("zolv array element");
inline constexpr const char *kFieldLinkTag = ZOLV_ACCESS_TAG("zolv field link");
inline constexpr const char *kSlotCacheTag = ZOLV_ACCESS_TAG("zolv slot cache");

// The mark of an access of a word an inline list access finds its elements
// by: a value's object tag and storage kind byte, the storage word of an
// object whose kind byte says it holds a list storage (an object with fixed
// slots keeps its storage elsewhere, so the word is none of its slots' meta
// words), and a list storage's form word, counts, capacity, element size,
// declared types and buffer pointers (a storage is the runtime's own block,
// never an object's slots, a field node or an array buffer). No access with
// one of the tags above touches these words, nor a store to the stack. The
// mark is no alias tag, so LLVM's passes keep these accesses where they
// were; call-free loop versioning (compiler/jit/CallFreeLoopVersioning.h)
// reads it.
inline constexpr const char *kListWordMark = ", !zolv.list.word !{}";
// The kind of metadata the mark is, and the root of the alias tags.
inline constexpr std::string_view kListWordMarkKind = "zolv.list.word";
inline constexpr std::string_view kAccessTagRoot = "zolv words";

#undef ZOLV_ACCESS_TAG

} // namespace zolv::compiler
