// The per-thread index cache of runtime strings: for the 16 most recently
// indexed strings of a thread, the byte length, the character count once it
// is known and a cursor (a character index and its byte offset), so that
// sequential access forwards or backwards costs one character step.
//
// Each thread's cache is created zeroed on its first use; its 16 keys sit in
// a collector root range (a cached string stays alive, and its address cannot
// be taken by another string, while it has an entry), unregistered when the
// thread ends. No lock: nothing is shared between threads.
#pragma once

#include <cstdint>

namespace zolv::runtime {

struct StringPosition {
  bool found = false;
  std::uint64_t byte = 0;
  std::uint64_t length = 0; // bytes of the character there (locateCodePoint)
};

// Moves the text's cursor to a character index; found when the index lies in
// 0..count (the count itself is the end of the text).
StringPosition seekCodePoint(const char *text, std::int64_t index);
// A character index with negative values counted from the end; found only for
// a character inside the text.
StringPosition locateCodePoint(const char *text, std::int64_t index);
// Number of characters, through the cache; 0 for null.
std::int64_t cachedCodePointCount(const char *text);
// Byte length of the text as its cache entry measured it.
std::uint64_t cachedByteLength(const char *text);
// Makes a byte offset (at the character index) the text's cursor.
void moveStringCursor(const char *text, std::int64_t index, std::uint64_t byte);
// True while the calling thread's cache has an entry for the text (tests).
bool hasStringIndexEntry(const char *text);

} // namespace zolv::runtime
