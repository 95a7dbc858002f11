// Runtime text operations: concatenation and repetition, prefix, suffix and
// substring tests, the string hash, replacement, splitting, case conversion,
// capitalisation and title case, trimming, and the two cleaning operations.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/base/Utf8.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/StructuralHash.h"
#include "runtime/lib/text/TextNatives.h"
#include "runtime/lib/text/UnicodeTables.h"
#include "runtime/lib/text/Utf8Text.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace operations_detail {

// Gives null or empty input a runtime string to return, for the operations that promise text
// rather than a null pointer.
char *emptyText() { return newRuntimeStringFromBytes("", 0); }

// Borrows the bytes up to the first NUL without copying, so a view is good only while the text
// lives. Null becomes an empty view whose data() is null, which is why callers test for emptiness
// before using the pointer.
std::string_view viewOf(const char *text) { return text == nullptr ? std::string_view() : std::string_view(text); }

// The same pointer when the text is one; otherwise a new string of its bytes.
char *resultOf(const std::string &bytes) { return newRuntimeString(bytes); }

// Tests a decoded code point, not a byte. Because the trimming walk decodes leniently, a stray
// malformed byte 0x85 or 0xA0 also arrives here as that value and counts as white space. U+200B
// lies just past the 0x2000 to 0x200A range and does not count.
bool isWhiteSpace(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The ASCII letter an accented Latin-1 letter loses its accent to, or 0.
char unaccentedLetter(std::uint32_t c) {
  // Letters with a tilde or a ring (0xC3, 0xC5, 0xD1, 0xD5 and their lower-case forms) have no
  // case here, so they give 0 and the caller copies them unchanged. U+00E9 gives 'e'.
  switch (c) {
  case 0xC0: case 0xC1: case 0xC2: case 0xC4: return 'A';
  case 0xC7: return 'C';
  case 0xC8: case 0xC9: case 0xCA: case 0xCB: return 'E';
  case 0xCC: case 0xCD: case 0xCE: case 0xCF: return 'I';
  case 0xD2: case 0xD3: case 0xD4: case 0xD6: return 'O';
  case 0xD9: case 0xDA: case 0xDB: case 0xDC: return 'U';
  case 0xE0: case 0xE1: case 0xE2: case 0xE4: return 'a';
  case 0xE7: return 'c';
  case 0xE8: case 0xE9: case 0xEA: case 0xEB: return 'e';
  case 0xEC: case 0xED: case 0xEE: case 0xEF: return 'i';
  case 0xF2: case 0xF3: case 0xF4: case 0xF6: return 'o';
  case 0xF9: case 0xFA: case 0xFB: case 0xFC: return 'u';
  default: return 0;
  }
}

// Byte offsets (of the separators a split finds): the first 64 in place,
// the others on the heap.
class Offsets {
public:
  // The count rises only after the offset is stored, so a push_back that throws leaves the size at
  // the offsets really held.
  [[gnu::always_inline]] void add(std::size_t offset) {
    if (count_ < kInPlace) [[likely]] inPlace_[count_] = offset;
    else more_.push_back(offset);
    ++count_;
  }
  std::size_t size() const { return count_; }
  // No bounds check: i must be below size(), since the in-place slots start uninitialised. With 64
  // slots in place, index 70 reads more_[6].
  std::size_t operator[](std::size_t i) const { return i < kInPlace ? inPlace_[i] : more_[i - kInPlace]; }

private:
  static constexpr std::size_t kInPlace = 64;
  std::size_t inPlace_[kInPlace];
  std::size_t count_ = 0;
  std::vector<std::size_t> more_;
};

// The text, its one-byte separators added to `found`, in one walk that
// also finds the text's end. With SSE2 the walk reads aligned 16-byte
// chunks: such a chunk never reaches into another page, so the bytes it
// reads past the terminating NUL are always readable, and none of them is
// taken (they are outside the text, hence not seen by the address checker).
#if defined(__SSE2__)
__attribute__((no_sanitize("address"))) std::string_view findByteSeparators(const char *text, char separator,
                                                                          Offsets &found) {
  const auto start = reinterpret_cast<std::uintptr_t>(text);
  // Rounding the address down to a multiple of 16 meets the alignment _mm_load_si128 demands. For
  // an address ending in 5, the first chunk starts 5 bytes before the text.
  const auto *chunk = reinterpret_cast<const __m128i *>(start & ~std::uintptr_t{15});
  const __m128i zero = _mm_setzero_si128();
  const __m128i wanted = _mm_set1_epi8(separator);
  // The first chunk's bytes before the text are left out.
  std::uint32_t skip = static_cast<std::uint32_t>(start & 15);
  // Only the first chunk can hold bytes from before the text, so skip drops to 0 from the second
  // on. The loop has no length limit and ends at the NUL alone.
  for (;; ++chunk, skip = 0) {
    const __m128i bytes = _mm_load_si128(chunk);
    // Bit i of the mask stands for byte i of the chunk. Shifting right and then left by skip
    // clears the low bits, so a NUL lying before the text cannot end it.
    const std::uint32_t ends = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))) >> skip << skip;
    // The same shift drops separators before the text. When a NUL was found, ends & -ends isolates
    // its bit and subtracting 1 gives a mask of the bits below it: a NUL at byte 6 gives 64 - 1 =
    // 63, keeping bytes 0 to 5.
    std::uint32_t separators =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))) >> skip << skip;
    // Only separators before the first NUL belong to the text.
    if (ends != 0) separators &= (ends & -ends) - 1;
    // In an unaligned first chunk this wraps below zero, and adding the bit index wraps it back.
    // With start & 15 equal to 5, base is -5 modulo the word size, and a separator at chunk byte 7
    // gets offset 2.
    const std::size_t base = reinterpret_cast<std::uintptr_t>(chunk) - start;
    // Takes the lowest set bit and then clears it, so offsets are added in ascending order, as the
    // split needs to cut pieces from left to right.
    for (; separators != 0; separators &= separators - 1)
      found.add(base + static_cast<std::size_t>(__builtin_ctz(separators)));
    if (ends != 0) return {text, base + static_cast<std::size_t>(__builtin_ctz(ends))};
  }
}
#else
// Byte-by-byte form with the same result: ascending offsets in found, and a view ending at the
// NUL.
std::string_view findByteSeparators(const char *text, char separator, Offsets &found) {
  std::size_t length = 0;
  for (;; ++length) {
    const char c = text[length];
    if (c == '\0') return {text, length};
    if (c == separator) found.add(length);
  }
}
#endif

// Calls `found` with the position of each occurrence of a separator of two
// bytes or more, from the left, every one starting after the one before ends.
template <class Found> void forEachSeparator(std::string_view source, std::string_view pattern, Found found) {
  // The pattern must not be empty: from would then stop advancing and the loop would not end. The
  // split handles an empty separator before coming here.
  std::size_t from = 0;
  // The subtraction cannot wrap, because a match ends at or before the end of the source and from
  // is that end. In "aaa" the pattern "aa" is reported at 0 only, as one byte is left afterwards.
  while (source.size() - from >= pattern.size()) {
    const std::size_t match = source.find(pattern, from);
    if (match == std::string_view::npos) return;
    found(match);
    from = match + pattern.size();
  }
}

// Walks the text with the lead-byte step, handing each character's lenient
// value to `map`, and appends what it returns.
template <typename Map> std::string mapCharacters(std::string_view text, Map map) {
  std::string out;
  // Only a first estimate: a mapped character may take more or fewer bytes than its source, and
  // the string grows if needed.
  out.reserve(text.size());
  std::uint64_t position = 0;
  std::uint64_t index = 0;
  while (position < text.size()) {
    // The value and the step come from different rules. A malformed sequence is read as its lead
    // byte's value, while the walk moves on by the length that byte announces, so those bytes give
    // one output character together.
    const std::uint32_t value = decodeLenientAt(text.data(), position, text.size());
    utf8::appendUtf8(out, map(value, index));
    // The step is at least 1 while bytes are left, so the walk ends, and it is cut to the bytes
    // left, so it cannot pass the end. The index passed to map counts characters, not bytes.
    position += leadByteStep(text.data(), position, text.size());
    ++index;
  }
  return out;
}

enum class ReplaceMode { All, First, Last };

// Null text gives an empty string and a null replacement deletes the match. When nothing can match
// (null or empty pattern, pattern longer than the text, no occurrence) the input pointer itself
// comes back, so the result may be the caller's own string and must not be taken for a fresh copy.
char *replaceOccurrences(const char *text, const char *oldText, const char *newText, ReplaceMode mode) {
  if (text == nullptr) return emptyText();
  const std::string_view source(text);
  const std::string_view pattern = viewOf(oldText);
  if (pattern.empty() || source.size() < pattern.size()) return const_cast<char *>(text);
  const std::string_view replacement = viewOf(newText);
  // The search direction matters when matches overlap. Replacing "aa" by "b" in "aaa" gives "ab"
  // for Last, where rfind finds position 1, and "ba" for First and All.
  const std::size_t first = mode == ReplaceMode::Last ? source.rfind(pattern) : source.find(pattern);
  if (first == std::string_view::npos) return const_cast<char *>(text);
  std::string out;
  out.reserve(source.size());
  if (mode != ReplaceMode::All) {
    out.append(source.substr(0, first));
    out.append(replacement);
    out.append(source.substr(first + pattern.size()));
    return resultOf(out);
  }
  // Searching resumes after the match in the source, never in the output, so a replacement that
  // contains the pattern is not replaced again. For "aXbX" with X to "YY", the matches at 1 and 3
  // give "aYY" and then "bYY", and the tail is empty.
  std::size_t from = 0;
  for (std::size_t match = first; match != std::string_view::npos; match = source.find(pattern, from)) {
    out.append(source.substr(from, match - from));
    out.append(replacement);
    from = match + pattern.size();
  }
  out.append(source.substr(from));
  return resultOf(out);
}

// Any non-letter, digits included, starts a new word, so "3d MODEL" becomes "3D Model". The flag
// carries over between calls of the lambda, which relies on mapCharacters visiting characters in
// text order.
std::string titleCase(std::string_view text) {
  bool wordStart = true;
  return mapCharacters(text, [&wordStart](std::uint32_t c, std::uint64_t) {
    // Lowering first settles the letters inside a word; a word's first letter is then raised from
    // its lower-case form.
    const std::uint32_t lower = toLowerCodePoint(c);
    if (!isUnicodeLetter(lower)) {
      wordStart = true;
      return lower;
    }
    const std::uint32_t result = wordStart ? toUpperCodePoint(lower) : lower;
    wordStart = false;
    return result;
  });
}

// Returns a view into the argument, or an empty view with null data if no character is kept. One
// forward pass suffices because end moves only at characters that are not white space, leaving
// inner spaces inside and trailing ones out. For "  ab " begin is 2 and end is 4.
std::string_view trimmedView(std::string_view text) {
  // The text size serves as "not found yet": a real start is always below it, and begin stays at
  // or above end when everything is white space.
  std::uint64_t begin = text.size();
  std::uint64_t end = 0;
  std::uint64_t position = 0;
  while (position < text.size()) {
    const std::uint32_t value = decodeLenientAt(text.data(), position, text.size());
    const std::uint64_t step = leadByteStep(text.data(), position, text.size());
    if (!isWhiteSpace(value)) {
      if (begin == text.size()) begin = position;
      end = position + step;
    }
    position += step;
  }
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

void collapseRepeats(std::string &text, std::string_view doubled, std::string_view single) {
  // Eight bytes is the length of both doubled prompts passed in, so shorter text cannot match.
  // Each round searches from the start again, which lets a longer run shrink to one prompt: three
  // copies of ">>> " go from 12 bytes to 8 to 4.
  while (text.size() >= 8) {
    const std::size_t at = text.find(doubled);
    if (at == std::string::npos) return;
    text.replace(at, doubled.size(), single);
  }
}

// Runs a native body; an allocation that cannot be made leaves an
// OutOfMemoryError pending and gives the fallback.
template <typename Result, typename Body> Result guarded(Result fallback, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    // The caller gets the fallback together with the pending error. A null that the body returns
    // by itself passes through without an error being raised here.
    raiseOutOfMemoryError();
    return fallback;
  }
}

} // namespace operations_detail

} // namespace zolv::runtime

namespace ops = zolv::runtime::operations_detail;
namespace rt = zolv::runtime;

extern "C" {

char *Zolv_stringConcat(const char *first, const char *second) {
  return ops::guarded<char *>(nullptr, [&]() -> char * {
    const std::string_view a = ops::viewOf(first);
    const std::string_view b = ops::viewOf(second);
    // Checks that both lengths plus one byte for the terminator fit in 64 bits, without computing
    // a sum that could wrap. The throw becomes a pending error in guarded.
    if (a.size() > UINT64_MAX - 1 - b.size()) throw std::bad_alloc();
    char *result = rt::newRuntimeStringBuffer(a.size() + b.size());
    if (result == nullptr) return nullptr;
    // A null argument gives a view with null data, and memcpy may not be given a null pointer even
    // for zero bytes.
    if (!a.empty()) std::memcpy(result, a.data(), a.size());
    if (!b.empty()) std::memcpy(result + a.size(), b.data(), b.size());
    return result;
  });
}

// Appends in place when the caller owns a growable block. state[0] is the text length and state[1]
// the block size with the terminator; a size of 0 means the text is not owned and must be copied
// first. The caller must carry on with the returned pointer and keep state paired with it.
char *Zolv_stringAppendOwned(char *text, const char *piece, std::uint64_t *state) {
  const std::uint64_t pieceLength = piece == nullptr ? 0 : std::strlen(piece);
  const bool own = state[1] != 0 && text != nullptr;
  const std::uint64_t length = own ? state[0] : (text == nullptr ? 0 : std::strlen(text));
  // The strict comparison keeps a byte for the NUL. With a block of 64 and a length of 60, a piece
  // of 3 fits and a piece of 4 moves to a new block. Taking the length from state avoids measuring
  // the text on each append.
  if (own && pieceLength < state[1] - length) {
    std::memcpy(text + length, piece, pieceLength);
    text[length + pieceLength] = '\0';
    state[0] = length + pieceLength;
    return text;
  }
  return ops::guarded<char *>(nullptr, [&]() -> char * {
    // Keeps the joined length within a quarter of the 64-bit range, so doubling it and adding 1
    // cannot wrap. Joining 40 and 10 bytes asks for a block of 101; short texts get 64.
    if (pieceLength > UINT64_MAX / 4 - length) throw std::bad_alloc();
    // Twice the joined text, so that n appends copy O(n) bytes in all.
    const std::uint64_t size = std::max<std::uint64_t>(64, 2 * (length + pieceLength) + 1);
    // The buffer function takes a length without the terminator, hence size - 1, while state[1]
    // records the full size.
    char *block = rt::newRuntimeStringBuffer(size - 1);
    if (block == nullptr) return nullptr;
    if (length > 0) std::memcpy(block, text, length);
    if (pieceLength > 0) std::memcpy(block + length, piece, pieceLength);
    // The block is larger than the text, so the terminator must be written right after the joined
    // bytes.
    block[length + pieceLength] = '\0';
    // The state changes only once the new block is filled; a failed allocation leaves it
    // describing the old one.
    state[0] = length + pieceLength;
    state[1] = size;
    return block;
  });
}

char *Zolv_stringRepeat(const char *text, std::int64_t count) {
  return ops::guarded<char *>(nullptr, [&]() -> char * {
    const std::string_view source = ops::viewOf(text);
    if (source.empty() || count <= 0) return ops::emptyText();
    const auto times = static_cast<std::uint64_t>(count);
    // Dividing tests whether size times count plus the terminator fits, without doing the
    // multiplication that could overflow.
    if (source.size() > (UINT64_MAX - 1) / times) throw std::bad_alloc();
    const std::uint64_t total = source.size() * times;
    char *result = rt::newRuntimeStringBuffer(total);
    if (result == nullptr) return nullptr;
    std::memcpy(result, source.data(), source.size());
    std::uint64_t filled = source.size();
    // Copies the filled part onto itself, doubling it each round, so the number of copies grows
    // with the logarithm of count. "ab" five times fills 2, 4, 8 and then 10 bytes. The chunk
    // never exceeds what is filled, so source and target do not overlap.
    while (filled < total) {
      const std::uint64_t chunk = filled < total - filled ? filled : total - filled;
      std::memcpy(result + filled, result, chunk);
      filled += chunk;
    }
    return result;
  });
}

// Null on either side is false, even when both are null, so that test must come before the pointer
// comparison.
bool Zolv_stringStartsWith(const char *text, const char *prefix) {
  if (text == nullptr || prefix == nullptr) return false;
  if (text == prefix || prefix[0] == '\0') return true;
  return std::string_view(text).starts_with(prefix);
}

// An empty suffix needs no case of its own, as ends_with accepts it.
bool Zolv_stringEndsWith(const char *text, const char *suffix) {
  if (text == nullptr || suffix == nullptr) return false;
  if (text == suffix) return true;
  return std::string_view(text).ends_with(suffix);
}

// The search is over bytes. In well-formed UTF-8 a match can only begin at a character boundary,
// so no decoding is needed.
bool zolv_String_contains(const char *text, const char *needle) {
  if (text == nullptr || needle == nullptr) return false;
  if (text == needle || needle[0] == '\0') return true;
  return std::strstr(text, needle) != nullptr;
}

// Null hashes like the empty string. The cast keeps the bits of the unsigned hash, so the result
// may be negative.
std::int64_t zolv_String_hash(const char *text) {
  return static_cast<std::int64_t>(rt::structuralFnv(ops::viewOf(text)));
}

char *zolv_String_replace(const char *text, const char *oldText, const char *newText) {
  return ops::guarded<char *>(nullptr,
                              [&] { return ops::replaceOccurrences(text, oldText, newText, ops::ReplaceMode::All); });
}

char *zolv_String_replaceFirst(const char *text, const char *oldText, const char *newText) {
  return ops::guarded<char *>(nullptr,
                              [&] { return ops::replaceOccurrences(text, oldText, newText, ops::ReplaceMode::First); });
}

char *zolv_String_replaceLast(const char *text, const char *oldText, const char *newText) {
  return ops::guarded<char *>(nullptr,
                              [&] { return ops::replaceOccurrences(text, oldText, newText, ops::ReplaceMode::Last); });
}

void *zolv_String_split(const char *text, const char *separator) {
  // A null or empty separator splits into characters. Null text gives a list with one empty
  // string, and so does empty text with a real separator, while empty text with an empty separator
  // gives an empty list.
  return ops::guarded<void *>(nullptr, [&]() -> void * {
    void *list = Zolv_allocObject("ArrayList");
    if (list == nullptr || Zolv_hasPendingError() != 0) return list;
    rt::ListStorage *storage = rt::listStorageOf(list);
    if (storage == nullptr) return list;
    const auto push = [storage](std::string_view piece) {
      storage->pushBack(rt::newRuntimeStringFromBytes(piece.data(), piece.size()));
    };
    if (text == nullptr) {
      push({});
      return list;
    }
    const std::string_view pattern = ops::viewOf(separator);
    // The separators are found first, so the list takes its final size in
    // one block instead of growing through the split.
    ops::Offsets separators;
    // For a one-byte separator a single pass finds both the end of the text and the cuts;
    // otherwise the length is measured here and the cuts are found below.
    const std::string_view source =
        pattern.size() == 1 ? ops::findByteSeparators(text, pattern[0], separators) : std::string_view(text);
    if (pattern.empty()) {
      std::uint64_t position = 0;
      while (position < source.size()) {
        // Characters follow the well-formed table, so each byte of a malformed sequence becomes
        // its own piece. The step is not 0 here because the view stops before any NUL.
        const std::uint64_t step = rt::utf8CharLengthAt(source.data(), position, source.size());
        push(source.substr(position, step));
        position += step;
      }
      return list;
    }
    if (pattern.size() > 1)
      ops::forEachSeparator(source, pattern, [&separators](std::size_t match) { separators.add(match); });
    std::size_t from = 0;
    if (storage->linked == 0) {
      // Room for every piece: each goes straight into its slot.
      rt::SlotBuffer &slots = storage->buffers.slots;
      // n separators make n + 1 pieces: "a,b,,c" has cuts at 1, 3 and 4 and gives "a", "b", "" and
      // "c". The writes below do not check capacity, so this call must come first.
      rt::ensurePointerStorageCapacity(slots, slots.count + separators.size() + 1);
      const auto place = [&slots](std::string_view piece) {
        slots.data[slots.count] = reinterpret_cast<std::uint64_t>(rt::newRuntimeStringFromBytes(piece.data(), piece.size()));
        // Raised after the slot is written, so the count never covers a slot without its string.
        ++slots.count;
      };
      for (std::size_t i = 0; i < separators.size(); ++i) {
        const std::size_t match = separators[i];
        place(source.substr(from, match - from));
        from = match + pattern.size();
      }
      // The rest after the last separator is added even if empty, so "a," gives "a" and "".
      // Without a separator this is the whole text.
      place(source.substr(from));
      return list;
    }
    // Linked storage has no slot array to fill, so the same cuts go through pushBack.
    for (std::size_t i = 0; i < separators.size(); ++i) {
      const std::size_t match = separators[i];
      push(source.substr(from, match - from));
      from = match + pattern.size();
    }
    push(source.substr(from));
    return list;
  });
}

// Null is treated as empty text here, unlike in the upper-case conversion, which raises.
char *Zolv_stringToLower(const char *text) {
  return ops::guarded<char *>(nullptr, [&] {
    return ops::resultOf(
        ops::mapCharacters(ops::viewOf(text), [](std::uint32_t c, std::uint64_t) { return rt::toLowerCodePoint(c); }));
  });
}

char *Zolv_stringToUpper(const char *text) {
  if (text == nullptr) {
    Zolv_raise(raised::NullException, "Cannot call String.toUpper() on null");
    return nullptr;
  }
  return ops::guarded<char *>(nullptr, [&] {
    return ops::resultOf(
        ops::mapCharacters(text, [](std::uint32_t c, std::uint64_t) { return rt::toUpperCodePoint(c); }));
  });
}

// Only the very first character is raised and all others are lowered: "hELLO" becomes "Hello",
// while a leading space takes index 0 and leaves the word after it in lower case.
char *Zolv_stringCapitalize(const char *text) {
  return ops::guarded<char *>(nullptr, [&] {
    return ops::resultOf(ops::mapCharacters(ops::viewOf(text), [](std::uint32_t c, std::uint64_t index) {
      const std::uint32_t lower = rt::toLowerCodePoint(c);
      return index == 0 ? rt::toUpperCodePoint(lower) : lower;
    }));
  });
}

char *Zolv_stringTitle(const char *text) {
  return ops::guarded<char *>(nullptr, [&] { return ops::resultOf(ops::titleCase(ops::viewOf(text))); });
}

// Null stays null here and in the two one-sided trims.
char *Zolv_stringTrim(const char *text) {
  if (text == nullptr) return nullptr;
  return ops::guarded<char *>(nullptr, [&] {
    const std::string_view kept = ops::trimmedView(text);
    return rt::newRuntimeStringFromBytes(kept.data(), kept.size());
  });
}

// The white space of one side goes: what trim keeps begins at the first
// character that is not white space and ends after the last one.
char *Zolv_stringTrimStart(const char *text) {
  if (text == nullptr) return nullptr;
  return ops::guarded<char *>(nullptr, [&] {
    const std::string_view whole = ops::viewOf(text);
    const std::string_view kept = ops::trimmedView(whole);
    // The kept view points into whole, so the pointer difference is a byte offset. An empty view
    // may have null data, hence the separate case, which drops everything. "  ab " gives begin 2
    // and the result "ab ".
    const std::size_t begin = kept.empty() ? whole.size() : static_cast<std::size_t>(kept.data() - whole.data());
    return rt::newRuntimeStringFromBytes(whole.data() + begin, whole.size() - begin);
  });
}

char *Zolv_stringTrimEnd(const char *text) {
  if (text == nullptr) return nullptr;
  return ops::guarded<char *>(nullptr, [&] {
    const std::string_view whole = ops::viewOf(text);
    const std::string_view kept = ops::trimmedView(whole);
    // The offset just past the last kept character: 4 for "  ab ", giving "  ab". Text of white
    // space alone ends at 0.
    const std::size_t end = kept.empty() ? 0 : static_cast<std::size_t>(kept.data() + kept.size() - whole.data());
    return rt::newRuntimeStringFromBytes(whole.data(), end);
  });
}

// Null gives an empty string here, since it goes through viewOf instead of being returned as in
// the plain trim.
char *Zolv_stringTrimTitle(const char *text) {
  return ops::guarded<char *>(nullptr,
                              [&] { return ops::resultOf(ops::titleCase(ops::trimmedView(ops::viewOf(text)))); });
}

char *Zolv_stringRemoveAccents(const char *text) {
  return ops::guarded<char *>(nullptr, [&] {
    const std::string_view source = ops::viewOf(text);
    std::string out;
    out.reserve(source.size());
    std::uint64_t position = 0;
    while (position < source.size()) {
      // Steps by the well-formed length rather than the announced one, so characters without a
      // replacement are copied byte for byte, malformed ones included. A lone byte 0xE9 decodes to
      // 0xE9 and becomes 'e'. A base letter followed by a separate combining accent stays as it
      // is.
      const std::uint64_t step = rt::utf8CharLengthAt(source.data(), position, source.size());
      const char letter = ops::unaccentedLetter(rt::decodeLenientAt(source.data(), position, source.size()));
      if (letter != 0) out += letter;
      else out.append(source.substr(position, step));
      position += step;
    }
    return ops::resultOf(out);
  });
}

// Drops carriage returns and every complete ESC [ sequence, whatever its final byte, and then
// merges repeated prompts. "ESC[31mred ESC[0m" keeps just "red ".
char *Zolv_stringRemoveSGR(const char *text) {
  return ops::guarded<char *>(nullptr, [&] {
    const std::string_view source = ops::viewOf(text);
    std::string out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
      const char byte = source[i];
      if (byte == '\r') continue;
      if (byte == 0x1B && i + 1 < source.size() && source[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < source.size() && !(source[end] >= 0x40 && source[end] <= 0x7E)) ++end;
        // A sequence is dropped only if its final byte (0x40 to 0x7E) was found; i then rests on
        // that byte and the loop steps past it. Without one, the ESC is copied and the scan goes
        // on with the next byte.
        if (end < source.size()) {
          i = end;
          continue;
        }
      }
      out += byte;
    }
    // Runs after the stripping, because a removed sequence may have stood between two prompts that
    // now touch.
    ops::collapseRepeats(out, ">>> >>> ", ">>> ");
    ops::collapseRepeats(out, "... ... ", "... ");
    return ops::resultOf(out);
  });
}

} // extern "C"
