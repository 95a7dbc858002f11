// The natives of StringBuilder and StringBuilderSync: appends into a block
// of the builder's own, the text handed out, the length in characters.
//
// The block (the builder's `_buffer` field) begins with a header whose first
// byte is NUL, so read as a String it is the empty text, whoever reads the
// field; the text follows the header. The block names its owner, and the
// builder's `_bytes` field says how much of it the builder's text is: a copy
// of the builder (a deep copy shares the block) is not the owner, takes the
// first `_bytes` bytes, which no append changes, into a block of its own and
// appends there. An append that fits writes past the text; a full block is
// replaced by one twice the joined size, so n appends copy O(n) bytes.
#include "runtime/lib/text/TextNatives.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/objects/NativeFields.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "compiler/base/BuilderBlockLayout.h"

namespace zolv::runtime {

namespace builder_detail {

constexpr std::uint64_t kBlockMagic = 0x6b636f6c62627a00ULL;  // "\0zbblock", little-endian

struct BlockHeader {
  std::uint64_t empty;  // its first byte is the NUL that ends the block's text as a String
  std::uint64_t magic;
  const void *owner;
  std::uint64_t capacity;    // bytes of text the block has room for
  std::uint64_t used;        // bytes of text written
  std::uint64_t codePoints;  // characters of those bytes
  std::uint64_t published;   // bytes the owner's cache holds; kUnpublished when it may differ
};
constexpr std::uint64_t kUnpublished = std::numeric_limits<std::uint64_t>::max();
namespace block_layout = zolv::builder_block_layout;
static_assert(offsetof(BlockHeader, owner) == block_layout::kOwnerOffset);
static_assert(offsetof(BlockHeader, capacity) == block_layout::kCapacityOffset);
static_assert(offsetof(BlockHeader, used) == block_layout::kUsedOffset);
static_assert(offsetof(BlockHeader, codePoints) == block_layout::kCodePointsOffset);
static_assert(sizeof(BlockHeader) == block_layout::kTextOffset);

char *textOf(BlockHeader *block) { return reinterpret_cast<char *>(block + 1); }

// Held, once runtime threads have started, over each whole append, text and
// length of any builder, so that appends of several threads to one builder
// (a StringBuilderSync) all land and its length stays its text's: an append
// that does not fit replaces the block in several steps. Taken before the
// object lock, never under it, and never while user code runs (the piece's
// text is made before).
std::mutex builderMutex;

// The block the thread found last, with its collector size: a builder
// appending in a loop asks about the same block again and again.
thread_local const void *lastBlock = nullptr;
thread_local std::uint64_t lastBlockSize = 0;

}  // namespace builder_detail
}  // namespace zolv::runtime
extern "C" constinit void *Zolv_stringBuilderTrustedBlocks[2] = {nullptr, nullptr};
namespace zolv::runtime {
namespace builder_detail {

// The block a `_buffer` value is, or null when it is none of these blocks.
BlockHeader *blockOf(void *value) {
  if (value == nullptr) return nullptr;
  // A trusted block stays a block while its slot holds it (a root).
  if (value == Zolv_stringBuilderTrustedBlocks[0] || value == Zolv_stringBuilderTrustedBlocks[1])
    return static_cast<BlockHeader *>(value);
  const std::uint64_t size = value == lastBlock ? lastBlockSize : gcBlockCapacity(value);
  if (size < sizeof(BlockHeader)) return nullptr;
  auto *block = static_cast<BlockHeader *>(value);
  if (block->magic != kBlockMagic || block->used > block->capacity || size - sizeof(BlockHeader) < block->capacity)
    return nullptr;
  lastBlock = value;
  lastBlockSize = size;
  return block;
}

// Makes `block`, the builder's own block holding its whole text, one of
// the two compiled code writes into itself (Zolv_stringBuilderTrustedBlocks:
// two builders appended to in turn both stay there), in place of the one
// trusted longer, while no language thread has started; the slots are
// collector roots from the first time on.
void trustBlock(BlockHeader *block) {
  static bool rooted = false;
  static int older = 0;
  if (runtimeThreadsStarted()) return;
  void **slots = Zolv_stringBuilderTrustedBlocks;
  if (slots[0] == block || slots[1] == block) return;
  if (!rooted) {
    Zolv_gcRegisterRootRange(slots, sizeof Zolv_stringBuilderTrustedBlocks);
    rooted = true;
  }
  slots[older] = block;
  older = 1 - older;
}

// A builder's text is handed out (or given up): the block stops being one
// compiled code writes into, so that its slot does not keep it alive.
void untrustBlock(const void *block) {
  if (runtimeThreadsStarted()) return;
  for (void *&slot : Zolv_stringBuilderTrustedBlocks)
    if (slot == block) slot = nullptr;
}

// A new block of `owner` with room for `capacity` bytes holding `length`
// bytes of `text` (`codePoints` characters); null with the OutOfMemoryError
// pending.

BlockHeader *newBlock(const void *owner, std::uint64_t capacity, const char *text, std::uint64_t length,
                      std::uint64_t codePoints) {
  if (capacity > std::numeric_limits<std::uint64_t>::max() / 4) throw std::bad_alloc();
  char *bytes = gcAllocStringBuffer(sizeof(BlockHeader) + capacity, 0);
  if (bytes == nullptr) {
    raiseOutOfMemoryError();
    return nullptr;
  }
  auto *block = reinterpret_cast<BlockHeader *>(bytes);
  // The collector may have given the address of a block found earlier.
  if (bytes == lastBlock) lastBlock = nullptr;
  block->empty = 0;
  block->magic = kBlockMagic;
  block->owner = owner;
  block->capacity = capacity;
  block->used = length;
  block->codePoints = codePoints;
  block->published = kUnpublished;
  if (length > 0) std::memcpy(textOf(block), text, length);
  return block;
}

std::uint64_t bytesField(void *builder) {
  const std::int64_t bytes = nf::readInt<NativeField::Bytes>(builder);
  return bytes < 0 ? 0 : static_cast<std::uint64_t>(bytes);
}

// The builder's own block holding its whole text, made when it has none
// (from its cache) or holds a copy's (from the block's first `_bytes`
// bytes); null with an error pending.
BlockHeader *ownBlock(void *builder, std::uint64_t room) {
  BlockHeader *block = blockOf(nf::readTextPointer<NativeField::TextBuilderBuffer>(builder));
  const std::uint64_t bytes = bytesField(builder);
  if (block != nullptr && block->owner == builder && block->used == bytes) return block;
  const char *text;
  std::uint64_t length;
  bool cached;
  if (block != nullptr) {
    text = textOf(block);
    length = std::min(bytes, block->used);
    cached = false;
  } else {
    const char *cache = static_cast<const char *>(nf::readTextPointer<NativeField::TextBuilderCache>(builder));
    text = cache == nullptr ? "" : cache;
    length = std::strlen(text);
    cached = true;
  }
  if (room > std::numeric_limits<std::uint64_t>::max() / 4 - length) throw std::bad_alloc();
  BlockHeader *own = newBlock(builder, std::max<std::uint64_t>(64, 2 * (length + room)), text, length,
                              utf8CodePointCount(text, length));
  if (own == nullptr) return nullptr;
  if (cached) own->published = length;
  nf::writeText<NativeField::TextBuilderBuffer>(builder, own);
  nf::writeInt<NativeField::Bytes>(builder, static_cast<std::int64_t>(length));
  return own;
}

// Where the objects of one class keep `_buffer` and `_bytes` among their
// fixed slots (-1: not there), as the thread found them last: a builder
// appending in a loop finds its two slots with no name compared.
struct BuilderSlotIndexes {
  InternedName className = nullptr;
  std::uint64_t layoutWord = 0;
  int buffer = -1;
  int bytes = -1;
};
thread_local constinit BuilderSlotIndexes builderSlotIndexes{};

// The builder's fixed slots of `_buffer` and `_bytes`; false when its class
// keeps either elsewhere (then the keyed accessors decide).
[[gnu::always_inline]] inline bool builderSlots(RuntimeObject *object, FieldRef &buffer, FieldRef &bytes) {
  if (object->fixedFieldBytes == 0) return false;
  BuilderSlotIndexes &known = builderSlotIndexes;
  const std::uint64_t layoutWord = fixedLayoutWordOf(object);
  if (known.className != object->className() || known.layoutWord != layoutWord) [[unlikely]] {
    const FixedFieldLayout *layout = fixedFieldLayoutOf(object);
    known.className = object->className();
    known.layoutWord = layoutWord;
    known.buffer = layout == nullptr ? -1 : layout->indexOf(nativeFieldName(NativeField::TextBuilderBuffer));
    known.bytes = layout == nullptr ? -1 : layout->indexOf(nativeFieldName(NativeField::Bytes));
  }
  if (known.buffer < 0 || known.bytes < 0) return false;
  buffer = fixedSlotAt(object, static_cast<std::size_t>(known.buffer));
  bytes = fixedSlotAt(object, static_cast<std::size_t>(known.bytes));
  return true;
}

// The characters of a short piece, counted here with no call.
[[gnu::always_inline]] inline std::uint64_t shortCodePointCount(const char *piece, std::uint64_t length) {
  std::uint64_t count = 0;
  for (std::uint64_t i = 0; i < length; ++i) count += (static_cast<unsigned char>(piece[i]) & 0xC0) != 0x80;
  return count;
}

// Copies `length` bytes: a short piece (most appends) in at most two moves
// of a fixed size, which may overlap, with no call.
[[gnu::always_inline]] inline void copyPiece(char *to, const char *from, std::uint64_t length) {
  const auto pair = [&](auto word) {
    decltype(word) first;
    decltype(word) last;
    std::memcpy(&first, from, sizeof word);
    std::memcpy(&last, from + length - sizeof word, sizeof word);
    std::memcpy(to, &first, sizeof word);
    std::memcpy(to + length - sizeof word, &last, sizeof word);
  };
  if (length > 16) std::memcpy(to, from, length);
  else if (length >= 8) pair(std::uint64_t{});
  else if (length >= 4) pair(std::uint32_t{});
  else if (length >= 2) pair(std::uint16_t{});
  else if (length == 1) *to = *from;
}

// The append of `length` bytes (`codePoints` characters; counted here when
// negative) that fit in the builder's own block, written in place through
// its fixed slots under one lock; false (nothing written, nothing raised)
// when the builder has no such block, the piece does not fit or its class
// keeps the fields elsewhere. The tests run cheapest first: the builder's
// record, its class's slots, then under the lock the slots' kinds and the
// block.
//
// `atSite`: compiled code found the builder's append, so the builder is an
// object; its tag alone is tested.
bool appendInPlace(void *builder, const char *piece, std::uint64_t length, std::int64_t codePoints,
                   bool atSite = false) {
  RuntimeObject *object = nullptr;
  if (!atSite) object = asRuntimeObject(builder);
  else if (const auto address = reinterpret_cast<std::uintptr_t>(builder);
           address > kLargestRawValue && (address & 7) == 0 &&
           *static_cast<const std::uint32_t *>(builder) == kRuntimeObjectTag)
    object = static_cast<RuntimeObject *>(builder);
  FieldRef bufferSlot;
  FieldRef bytesSlot;
  if (object == nullptr || !builderSlots(object, bufferSlot, bytesSlot)) return false;
  auto lock = lockIfThreadsStarted();
  const FieldSlot buffer = *bufferSlot;
  const FieldSlot bytes = *bytesSlot;
  if (buffer.kind != FieldSlotKind::Pointer || bytes.kind != FieldSlotKind::I64 || bytes.integer < 0) return false;
  BlockHeader *block = blockOf(buffer.pointer);
  if (block == nullptr || block->owner != builder || block->used != static_cast<std::uint64_t>(bytes.integer) ||
      length > block->capacity - block->used)
    return false;
  copyPiece(textOf(block) + block->used, piece, length);
  block->used += length;
  block->codePoints += codePoints >= 0 ? static_cast<std::uint64_t>(codePoints)
                       : length <= 16      ? shortCodePointCount(piece, length)
                                           : utf8CodePointCount(piece, length);
  bytesSlot.setWord(block->used);
  trustBlock(block);
  return true;
}

void append(void *builder, const char *piece) {
  const std::uint64_t length = std::strlen(piece);
  if (appendInPlace(builder, piece, length, -1)) return;
  BlockHeader *block = ownBlock(builder, length);
  if (block == nullptr) return;
  if (length > block->capacity - block->used) {
    if (length > std::numeric_limits<std::uint64_t>::max() / 4 - block->used) throw std::bad_alloc();
    BlockHeader *larger =
        newBlock(builder, 2 * (block->used + length), textOf(block), block->used, block->codePoints);
    if (larger == nullptr) return;
    larger->published = block->published;
    nf::writeText<NativeField::TextBuilderBuffer>(builder, larger);
    block = larger;
  }
  std::memcpy(textOf(block) + block->used, piece, length);
  block->used += length;
  block->codePoints += utf8CodePointCount(piece, length);
  nf::writeInt<NativeField::Bytes>(builder, static_cast<std::int64_t>(block->used));
  trustBlock(block);
}

} // namespace builder_detail

} // namespace zolv::runtime

namespace sbn = zolv::runtime::builder_detail;
namespace rt = zolv::runtime;

extern "C" {

void zolv_StringBuilder__appendValue(void *builder, void *value) {
  if (builder == nullptr) return;
  rt::runGuardedNative([&] {
    // A text is appended as it is; any other value as String(value) gives it.
    const char *piece =
        rt::isRuntimeText(value) ? static_cast<const char *>(value) : Zolv_objectToString(value);
    if (piece == nullptr || Zolv_hasPendingError() != 0) return;
    rt::ObjectLockGuard whole(sbn::builderMutex);
    sbn::append(builder, piece);
  });
}

bool Zolv_stringBuilderAppendInPlace(void *builder, const char *piece, std::int64_t length, std::int64_t codePoints) {
  if (builder == nullptr || piece == nullptr || length < 0 || codePoints < 0) return false;
  rt::ObjectLockGuard whole(sbn::builderMutex);
  return sbn::appendInPlace(builder, piece, static_cast<std::uint64_t>(length), codePoints, true);
}

bool Zolv_stringBuilderAppendText(void *builder, const char *piece) {
  if (builder == nullptr || !rt::isRuntimeText(piece)) return false;
  rt::ObjectLockGuard whole(sbn::builderMutex);
  return sbn::appendInPlace(builder, piece, std::strlen(piece), -1, true);
}

bool Zolv_stringBuilderAppendInt(void *builder, void *box) {
  if (builder == nullptr) return false;
  const rt::RuntimeObject *object = rt::asRuntimeObject(box);
  if (object == nullptr || object->primitiveKind != rt::PrimitiveKind::Integer || rt::classNameText(object) != "Int")
    return false;
  try {
    // The text String(value) gives an Int.
    const std::string text = rt::formatIntegerText("Int", Zolv_getField_i64(box, "_value"));
    rt::ObjectLockGuard whole(sbn::builderMutex);
    return sbn::appendInPlace(builder, text.data(), text.size(), static_cast<std::int64_t>(text.size()), true);
  } catch (const std::bad_alloc &) {
    return false;
  }
}

char *zolv_StringBuilder__text(void *builder) {
  if (builder == nullptr) return nullptr;
  return rt::runGuardedNative([&]() -> char * {
    rt::ObjectLockGuard whole(sbn::builderMutex);
    char *cache = static_cast<char *>(zolv::runtime::nf::readTextPointer<zolv::runtime::NativeField::TextBuilderCache>(builder));
    sbn::BlockHeader *block = sbn::blockOf(zolv::runtime::nf::readTextPointer<zolv::runtime::NativeField::TextBuilderBuffer>(builder));
    if (block == nullptr) return cache;
    if (block->owner == builder && block->used == sbn::bytesField(builder) && block->published == block->used)
      return cache;
    block = sbn::ownBlock(builder, 0);
    if (block == nullptr) return nullptr;
    char *text = rt::newRuntimeStringFromBytes(sbn::textOf(block), block->used);
    if (text == nullptr) return nullptr;
    zolv::runtime::nf::writeText<zolv::runtime::NativeField::TextBuilderCache>(builder, text);
    zolv::runtime::nf::writeInt<zolv::runtime::NativeField::TextBuilderCurrentLength>(builder, static_cast<std::int64_t>(block->codePoints));
    block->published = block->used;
    sbn::untrustBlock(block);
    return text;
  });
}

std::int64_t zolv_StringBuilder__length(void *builder) {
  if (builder == nullptr) return 0;
  return rt::runGuardedNative([&]() -> std::int64_t {
    rt::ObjectLockGuard whole(sbn::builderMutex);
    if (sbn::blockOf(zolv::runtime::nf::readTextPointer<zolv::runtime::NativeField::TextBuilderBuffer>(builder)) == nullptr)
      return zolv::runtime::nf::readInt<zolv::runtime::NativeField::TextBuilderCurrentLength>(builder);
    sbn::BlockHeader *block = sbn::ownBlock(builder, 0);
    return block == nullptr ? 0 : static_cast<std::int64_t>(block->codePoints);
  });
}

} // extern "C"
