// String positions: the per-thread index cache and the natives that index,
// slice and search runtime strings by character.
#include <cstring>
#include <new>
#include <string>

#include "compiler/base/Utf8.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/text/StringIndexCache.h"
#include "runtime/lib/text/TextNatives.h"
#include "runtime/lib/text/Utf8Text.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace positions_detail {

// A lookup that misses the most recent slot compares up to this many keys one by one, so a larger
// count makes each such miss slower.
inline constexpr int kEntryCount = 16;

// The cursor is a pair: cursorByte is the offset at which character number cursorIndex starts, or
// byteLength at the end of the text. Change both together, as every later step starts from them.
struct StringIndexEntry {
  std::uint64_t byteLength = 0;
  // -1 means not counted yet; 0 is a real count, that of an empty text.
  std::int64_t codePointCount = -1;
  std::int64_t cursorIndex = 0;
  std::uint64_t cursorByte = 0;
  // The value of useCounter at the last lookup. 0 marks a slot that holds no text, so it sorts
  // before every used one.
  std::uint64_t lastUse = 0;
};

struct StringIndexCache {
  // The keys are an array of their own, apart from the entries, so that the root range covers
  // nothing but pointers.
  const char *keys[kEntryCount] = {};
  StringIndexEntry entries[kEntryCount];
  std::uint64_t mostRecent = 0;
  std::uint64_t useCounter = 0;
  bool registered = false;

  void registerKeys() {
    if (registered) return;
    Zolv_gcRegisterRootRange(static_cast<void *>(keys), sizeof keys);
    registered = true;
  }
  ~StringIndexCache() {
    // The range lies in thread storage, so it has to leave the collector's roots before that
    // storage goes away.
    if (registered) Zolv_gcUnregisterRootRange(static_cast<void *>(keys), sizeof keys);
  }
};

thread_local StringIndexCache stringIndexCache;

// Finds the text's entry or makes one, replacing another text's if need be. The text must not be
// null, since a null key marks an empty slot. The reference stays on this text only until a lookup
// of another text takes the slot over.
StringIndexEntry &stringIndexEntryOf(const char *text) {
  StringIndexCache &cache = stringIndexCache;
  cache.registerKeys();
  const std::uint64_t counter = ++cache.useCounter;
  // Repeated access to one text ends here after a single comparison.
  if (cache.keys[cache.mostRecent] == text) {
    cache.entries[cache.mostRecent].lastUse = counter;
    return cache.entries[cache.mostRecent];
  }
  int candidate = 0;
  // One pass both searches for the key and picks the slot to replace. An empty slot always becomes
  // the candidate, and as its lastUse is 0 no used slot can displace it. In a new cache the last
  // empty slot wins: the first text goes to slot 15, the second to slot 14. With all slots full,
  // the smallest lastUse is replaced.
  for (int i = 0; i < kEntryCount; ++i) {
    if (cache.keys[i] == text) {
      cache.entries[i].lastUse = counter;
      cache.mostRecent = static_cast<std::uint64_t>(i);
      return cache.entries[i];
    }
    if (cache.keys[i] == nullptr || cache.entries[i].lastUse < cache.entries[candidate].lastUse) candidate = i;
  }
  cache.keys[candidate] = text;
  // The length is measured once, here. It and the cursor hold only while the bytes at this address
  // stay the same; after a change the entry has to be dropped with forgetStringIndex.
  cache.entries[candidate] = StringIndexEntry{std::strlen(text), -1, 0, 0, counter};
  cache.mostRecent = static_cast<std::uint64_t>(candidate);
  return cache.entries[candidate];
}

// The start of the character that ends at `end`.
std::uint64_t previousCharacterStart(const char *text, std::uint64_t end, std::uint64_t byteLength) {
  // Needs end > 0, or the subtraction wraps.
  const std::uint64_t b = end - 1;
  std::uint64_t j = b;
  // A UTF-8 character has at most three continuation bytes, so the walk back stops after three.
  // For the bytes 61 E2 82 AC and end 4, j goes from 3 to 1, the lead byte E2.
  for (int back = 0; back < 3 && j > 0 && utf8::isContinuationByte(static_cast<unsigned char>(text[j])); ++back) --j;
  // The forward length must cover exactly the bytes walked over, so that stepping back undoes a
  // step forward. Otherwise, as for a stray continuation byte after an ASCII letter, the last byte
  // counts as a character by itself.
  if (utf8CharLengthAt(text, j, byteLength) == end - j) return j;
  return b;
}

char *emptyString() { return newRuntimeStringFromBytes("", 0); }

char *copyOf(const char *text) { return newRuntimeStringFromBytes(text, std::strlen(text)); }

// The first byte-wise occurrence of the needle at or after `from`, or npos.
std::uint64_t findBytes(const char *text, std::uint64_t textLength, std::uint64_t from, const char *needle,
                        std::uint64_t needleLength) {
  // The first test guards the second: with from beyond the length, the unsigned subtraction would
  // wrap to a huge value.
  if (from > textLength || textLength - from < needleLength) return std::string::npos;
  const void *match = memmem(text + from, textLength - from, needle, needleLength);
  return match == nullptr ? std::string::npos : static_cast<std::uint64_t>(static_cast<const char *>(match) - text);
}

// Character index of a byte offset, walking from the start; -1 when the
// offset is not the start of a character.
std::int64_t characterIndexOfByte(const char *text, std::uint64_t byteLength, std::uint64_t offset) {
  std::uint64_t position = 0;
  std::int64_t index = 0;
  while (position < offset) {
    const std::uint64_t step = utf8CharLengthAt(text, position, byteLength);
    // A step of 0 would make the loop endless.
    if (step == 0) return -1;
    position += step;
    ++index;
  }
  // A step that jumps over the offset shows that it lies inside a character: for C3 A9 and offset
  // 1, position goes from 0 to 2 and the result is -1.
  return position == offset ? index : -1;
}

} // namespace positions_detail

namespace pd = positions_detail;

void forgetStringIndex(const char *text) {
  pd::StringIndexCache &cache = pd::stringIndexCache;
  for (int i = 0; i < pd::kEntryCount; ++i) {
    if (cache.keys[i] != text) continue;
    // Clearing the key also ends the slot's hold on the string as a collector root. mostRecent may
    // still name this slot; that is harmless, as a null key matches no text. Only the calling
    // thread's cache changes.
    cache.keys[i] = nullptr;
    cache.entries[i] = pd::StringIndexEntry{0, -1, 0, 0, 0};
  }
}

// Looks without touching the use order or registering the keys, so asking does not change which
// entry is replaced next.
bool hasStringIndexEntry(const char *text) {
  const pd::StringIndexCache &cache = pd::stringIndexCache;
  for (const char *key : cache.keys)
    if (text != nullptr && key == text) return true;
  return false;
}

namespace positions_detail {

// Moves the entry's cursor to the index (algorithm of seekCodePoint).
StringPosition seekEntry(StringIndexEntry &entry, const char *text, std::int64_t index) {
  const std::uint64_t byteLength = entry.byteLength;
  // The cost is the distance from the cursor, not from the start of the text. An index beyond the
  // end leaves the cursor at the end.
  while (entry.cursorIndex < index && entry.cursorByte < byteLength) {
    const auto lead = static_cast<unsigned char>(text[entry.cursorByte]);
    // The unsigned subtraction makes one comparison accept 1 to 0x7F: a lead of 0 wraps to a large
    // value and takes the general path, as do bytes from 0x80 up.
    const std::uint64_t step = lead - 1u < 0x7Fu ? 1 : utf8CharLengthAt(text, entry.cursorByte, byteLength);
    if (step == 0) break;
    entry.cursorByte += step;
    ++entry.cursorIndex;
  }
  while (entry.cursorIndex > index && entry.cursorByte > 0) {
    entry.cursorByte = pd::previousCharacterStart(text, entry.cursorByte, byteLength);
    --entry.cursorIndex;
  }
  // At the end of the text the cursor's index is the character count, so a walk that gets there
  // saves a later count.
  if (entry.cursorByte == byteLength) entry.codePointCount = entry.cursorIndex;
  return {entry.cursorIndex == index, entry.cursorByte, 0};
}

} // namespace positions_detail

StringPosition seekCodePoint(const char *text, std::int64_t index) {
  if (text == nullptr || index < 0) return {};
  return pd::seekEntry(pd::stringIndexEntryOf(text), text, index);
}

std::int64_t cachedCodePointCount(const char *text) {
  if (text == nullptr) return 0;
  pd::StringIndexEntry &entry = pd::stringIndexEntryOf(text);
  // Exactly cursorIndex characters lie before the cursor, so only the rest needs counting. With
  // the cursor at index 5, byte 7, of a 20-byte text whose rest is ASCII, one word and five single
  // steps give 5 + 8 + 5 = 18.
  if (entry.codePointCount < 0) {
    // Count from the cursor when it is already on the way.
    std::uint64_t position = entry.cursorByte;
    std::int64_t count = entry.cursorIndex;
    while (position < entry.byteLength) {
      // Eight ASCII bytes (none NUL: the length ends at the first) are
      // eight characters.
      if (entry.byteLength - position >= 8) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, because position may have any alignment.
        std::memcpy(&word, text + position, sizeof word);
        // The mask tests the top bit of all eight bytes. If one is set, a single character is
        // stepped over and the word test is tried again from there.
        if ((word & 0x8080808080808080ULL) == 0) {
          position += 8;
          count += 8;
          continue;
        }
      }
      const std::uint64_t step = utf8CharLengthAt(text, position, entry.byteLength);
      if (step == 0) break;
      position += step;
      ++count;
    }
    // The cursor is not moved, so asking for the size during a walk does not lose its place.
    entry.codePointCount = count;
  }
  return entry.codePointCount;
}

std::uint64_t cachedByteLength(const char *text) { return text == nullptr ? 0 : pd::stringIndexEntryOf(text).byteLength; }

// Nothing is checked: the byte must be the start of the character at that index, or every later
// seek from this cursor gives wrong positions.
void moveStringCursor(const char *text, std::int64_t index, std::uint64_t byte) {
  pd::StringIndexEntry &entry = pd::stringIndexEntryOf(text);
  entry.cursorIndex = index;
  entry.cursorByte = byte;
}

StringPosition locateCodePoint(const char *text, std::int64_t index) {
  if (text == nullptr) return {};
  if (index < 0) {
    const std::int64_t count = countCodePoints(text);
    // With 5 characters, -2 becomes 3 and -5 becomes 0, while -6 is not found.
    if (-index > count) return {};
    index += count;
  }
  StringPosition position = seekCodePoint(text, index);
  const std::uint64_t byteLength = cachedByteLength(text);
  // seekCodePoint also finds the end of the text, where there is no character to return.
  if (!position.found || position.byte >= byteLength) return {};
  position.length = utf8CharLengthAt(text, position.byte, byteLength);
  return position;
}

} // namespace zolv::runtime

namespace rt = zolv::runtime;

extern "C" {

std::int64_t __zolv_propget_zolv_String_size(const char *text) { return rt::cachedCodePointCount(text); }

std::int64_t Zolv_charCode(const char *text) {
  if (text == nullptr) return 0;
  return rt::decodeLenientAt(text, 0, std::strlen(text));
}

std::int64_t Zolv_stringCharAt(const char *text, std::int64_t index) {
  if (text == nullptr) {
    // The error is only left pending and 0 is returned, so the caller has to look at the pending
    // error to tell this from a character code.
    Zolv_raise(raised::NullException, "Cannot call String.operator[]() on null");
    return 0;
  }
  // A forward index: one lookup of the entry, one step of its cursor in a walk.
  if (index >= 0) {
    rt::pd::StringIndexEntry &entry = rt::pd::stringIndexEntryOf(text);
    const rt::StringPosition position = rt::pd::seekEntry(entry, text, index);
    // Index equal to the count is found by the seek but has no character, hence the second test.
    if (position.found && position.byte < entry.byteLength) {
      const auto byte = static_cast<unsigned char>(text[position.byte]);
      return byte < 0x80 ? byte : rt::decodeLenientAt(text, position.byte, entry.byteLength);
    }
    Zolv_raiseIndexOutOfBounds(index, rt::countCodePoints(text));
    return 0;
  }
  const rt::StringPosition position = rt::locateCodePoint(text, index);
  if (!position.found) {
    // The error names the index as the caller gave it, negative, since locateCodePoint adjusts
    // only its own copy.
    Zolv_raiseIndexOutOfBounds(index, rt::countCodePoints(text));
    return 0;
  }
  return rt::decodeLenientAt(text, position.byte, rt::cachedByteLength(text));
}

// Always a new string: runtime strings are shared by every variable, map key
// and collection that holds them, so one is never edited in place.
char *Zolv_stringSetCharAt(const char *text, std::int64_t index, std::int64_t character) {
  if (text == nullptr) return nullptr;
  try {
    const rt::StringPosition position = rt::locateCodePoint(text, index);
    if (!position.found) {
      Zolv_raiseIndexOutOfBounds(index, rt::countCodePoints(text));
      // After an error the result is still a usable string, an unchanged copy.
      return rt::pd::copyOf(text);
    }
    const char *replacement = Zolv_charToString(character);
    if (Zolv_hasPendingError() != 0 || replacement == nullptr) return rt::pd::copyOf(text);
    const std::uint64_t byteLength = std::strlen(text);
    std::string bytes;
    // Four bytes is the longest UTF-8 character, so the appends fit without growing the buffer.
    bytes.reserve(byteLength + 4);
    bytes.append(text, position.byte);
    bytes.append(replacement);
    // Continues after the old character, whose length may differ from the new one's. Setting index
    // 1 of "aéb" to x: byte 1, length 2, so one byte is kept before and 4 - 1 - 2 = 1 after,
    // giving "axb".
    bytes.append(text + position.byte + position.length, byteLength - position.byte - position.length);
    return rt::newRuntimeString(bytes);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

char *zolv_String__slice(const char *text, std::int64_t start, std::int64_t stop, std::int64_t step, bool hasStart,
                         bool hasStop) {
  if (text == nullptr) return rt::pd::emptyString();
  if (step == 0) {
    Zolv_raise(raised::Exception, "slice step cannot be zero");
    return rt::pd::emptyString();
  }
  try {
    const std::int64_t n = rt::cachedCodePointCount(text);
    const std::uint64_t byteLength = rt::cachedByteLength(text);
    std::string bytes;
    if (step > 0) {
      // A negative bound counts from the end once; what is still out of range is then clamped to
      // 0..n. With n = 5, bounds -3 and 9 become 2 and 5.
      start = hasStart ? (start < 0 ? start + n : start) : 0;
      stop = hasStop ? (stop < 0 ? stop + n : stop) : n;
      start = start < 0 ? 0 : (start > n ? n : start);
      stop = stop < 0 ? 0 : (stop > n ? n : stop);
      if (start >= stop) return rt::pd::emptyString();
      // Adjacent characters are one run of bytes, copied at once. A stop of n works because the
      // seek finds the end of the text.
      if (step == 1) {
        const rt::StringPosition from = rt::seekCodePoint(text, start);
        const rt::StringPosition to = rt::seekCodePoint(text, stop);
        if (!from.found || !to.found) return rt::pd::emptyString();
        return rt::newRuntimeStringFromBytes(text + from.byte, to.byte - from.byte);
      }
      for (std::int64_t index = start; index < stop; index += step) {
        const rt::StringPosition at = rt::seekCodePoint(text, index);
        if (!at.found) break;
        bytes.append(text + at.byte, rt::utf8CharLengthAt(text, at.byte, byteLength));
        // Leaves before index += step could overflow for a very large step.
        if (index > INT64_MAX - step) break;
      }
    } else {
      if (hasStart) start = start < 0 ? start + n : start;
      else start = n - 1;
      // Downwards, the missing stop is -1, one before the first character, so that index 0 is
      // included. A given -1 means the last character instead, as n is added to it.
      if (hasStop) stop = stop < 0 ? stop + n : stop;
      else stop = -1;
      // Both bounds are clamped to -1..n-1. With n = 5, step -2 and no bounds, start is 4 and stop
      // -1, which takes characters 4, 2 and 0.
      start = start < -1 ? -1 : (start > n - 1 ? n - 1 : start);
      stop = stop < -1 ? -1 : (stop > n - 1 ? n - 1 : stop);
      if (stop >= start) return rt::pd::emptyString();
      for (std::int64_t index = start; index > stop && index >= 0; index += step) {
        const rt::StringPosition at = rt::seekCodePoint(text, index);
        if (!at.found) break;
        bytes.append(text + at.byte, rt::utf8CharLengthAt(text, at.byte, byteLength));
        if (index < INT64_MIN - step) break;
      }
    }
    return rt::newRuntimeString(bytes);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

std::int64_t zolv_String_indexOf(const char *text, const char *needle, std::int64_t from) {
  if (text == nullptr || needle == nullptr) return -1;
  // Unlike an index, a negative start does not count from the end.
  if (from < 0) from = 0;
  const rt::StringPosition start = rt::seekCodePoint(text, from);
  const std::uint64_t needleLength = std::strlen(needle);
  // A start beyond the end finds only the empty needle, at the end of the text.
  if (!start.found) return needleLength == 0 ? rt::cachedCodePointCount(text) : -1;
  if (needleLength == 0) return from;
  const std::uint64_t byteLength = rt::cachedByteLength(text);
  const std::uint64_t match = rt::pd::findBytes(text, byteLength, start.byte, needle, needleLength);
  if (match == std::string::npos) return -1;
  // The search works on bytes, so the match is turned into a character index by walking from the
  // start position. In "aéb", "b" matches at byte 3 and two steps give index 2.
  std::uint64_t position = start.byte;
  std::int64_t index = from;
  while (position < match) {
    const std::uint64_t step = rt::utf8CharLengthAt(text, position, byteLength);
    if (step == 0) break;
    position += step;
    ++index;
  }
  if (position != match) return -1;
  // The pair is known to fit here, so a following access or search near the match starts from it
  // instead of walking there again.
  rt::moveStringCursor(text, index, match);
  return index;
}

std::int64_t zolv_String_lastIndexOf(const char *text, const char *needle, std::int64_t from) {
  if (text == nullptr || needle == nullptr) return -1;
  const std::int64_t n = rt::countCodePoints(text);
  // The empty needle matches at any position, so the start itself is the answer, or the end when
  // it is out of range.
  if (needle[0] == '\0') return from < 0 || from > n ? n : from;
  const std::int64_t m = rt::countCodePoints(needle);
  if (n == 0 || n < m) return -1;
  const std::int64_t last = n - m;
  // A negative start means the last place where the needle's characters fit.
  if (from < 0 || from > last) from = last;
  const rt::StringPosition start = rt::seekCodePoint(text, from);
  if (!start.found) return -1;
  const std::uint64_t textLength = std::strlen(text);
  const std::uint64_t needleLength = std::strlen(needle);
  // Keeps the unsigned subtraction below from wrapping.
  if (needleLength > textLength) return -1;
  // Fitting by characters does not ensure fitting by bytes. For "éa" and "é", character 1 starts
  // at byte 2, but a 2-byte needle in 3 bytes can start no later than byte 1; without the smaller
  // value memcmp would read beyond the text.
  std::uint64_t candidate = textLength - needleLength < start.byte ? textLength - needleLength : start.byte;
  for (;;) {
    if (std::memcmp(text + candidate, needle, needleLength) == 0)
      return rt::pd::characterIndexOfByte(text, textLength, candidate);
    // Tested before the decrement, because the unsigned candidate cannot go below 0.
    if (candidate == 0) return -1;
    --candidate;
  }
}

} // extern "C"
