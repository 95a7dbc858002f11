#include "runtime/core/objects/RuntimeStrings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>

#include "compiler/base/Utf8.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"

namespace zolv::runtime {

namespace strings_detail {

// The thread's ring of recent allocations. The slots live in rooted memory,
// created on the first pin and freed when the thread ends; from then on the
// values they held are collectable, and the thread pins nothing more (what
// it makes while it ends is held by its callers' registers and stack).
thread_local constinit RecentAllocationRing recentAllocationRing [[gnu::tls_model("initial-exec")]]{nullptr, 0, false};
struct RecentAllocationRingOwner {
  bool armed = false;
  ~RecentAllocationRingOwner() {
    RecentAllocationRing &ring = recentAllocationRing;
    ring.retired = true;
    gcFreeRooted(ring.slots);
    ring.slots = nullptr;
  }
};
thread_local RecentAllocationRingOwner recentAllocationRingOwner;

bool setUpRecentAllocationRing() {
  RecentAllocationRing &ring = recentAllocationRing;
  if (ring.retired) return false;
  // The owner frees the slots when the thread ends; its first use makes it.
  recentAllocationRingOwner.armed = true;
  ring.slots = static_cast<void **>(gcAllocRooted(kRecentAllocationRingSize * sizeof(void *)));
  std::memset(ring.slots, 0, kRecentAllocationRingSize * sizeof(void *));
  ring.counter = 0;
  return true;
}

struct InternHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return fnv1a64(text); }
};
struct InternEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// Process-wide; entries are never removed, so every pointer handed out stays
// valid. Guarded by its reader/writer lock.
struct InternedNameTable {
  std::shared_mutex lock;
  std::unordered_set<std::string, InternHash, InternEqual> texts;
  InternedNameTable() {
    texts.max_load_factor(1.0f);
    texts.rehash(8);
  }
};

InternedNameTable &internedNameTable() {
  static InternedNameTable table;
  return table;
}

struct InternCacheEntry {
  std::uint64_t hash = 0;
  InternedName text = nullptr;
};
thread_local InternCacheEntry internedNameCache[64];

// A string block holding a copy of the bytes, sized for them and its NUL:
// no string is ever edited in place, so none needs room to grow. Null when
// the collector has no memory.
char *textBlockOf(const char *bytes, std::uint64_t length) {
  char *block = gcAllocStringBuffer(length, 0);
  if (block != nullptr && bytes != nullptr && length > 0) std::memcpy(block, bytes, length);
  return block;
}

} // namespace strings_detail

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= kFnvPrime;
  }
  return hash;
}

void strings_detail::pinInNewRecentAllocationRing(const void *value) {
  if (!setUpRecentAllocationRing()) return;
  RecentAllocationRing &ring = recentAllocationRing;
  ring.slots[ring.counter % kRecentAllocationRingSize] = const_cast<void *>(value);
  ++ring.counter;
}

void pinRecentAllocationTimes(const void *value, std::uint64_t times) {
  if (value == nullptr || times == 0) return;
  strings_detail::RecentAllocationRing &ring = strings_detail::recentAllocationRing;
  if (ring.slots == nullptr && !strings_detail::setUpRecentAllocationRing()) return;
  // More pins than the ring holds fill every slot.
  const std::uint64_t written = std::min(times, kRecentAllocationRingSize);
  for (std::uint64_t i = 0; i < written; ++i)
    ring.slots[(ring.counter + i) % kRecentAllocationRingSize] = const_cast<void *>(value);
  ring.counter += times;
}

void pinRecentAllocationBytes(const void *value, std::uint64_t bytes) {
  pinRecentAllocationTimes(value, bytes / kRecentAllocationPinBytes);
}

std::uint64_t recentAllocationCount() { return strings_detail::recentAllocationRing.counter; }

const void *recentAllocationSlot(std::uint64_t index) {
  const strings_detail::RecentAllocationRing &ring = strings_detail::recentAllocationRing;
  if (ring.slots == nullptr) return nullptr;
  return ring.slots[index % kRecentAllocationRingSize];
}

// A string the collector cannot make leaves the OutOfMemoryError pending:
// the null result never reads as an empty text without an error.
char *newRuntimeStringFromBytes(const char *bytes, std::uint64_t length) {
  char *text = strings_detail::textBlockOf(bytes, length);
  if (text == nullptr) {
    raiseOutOfMemoryError();
    return nullptr;
  }
  pinRecentAllocation(text);
  return text;
}

char *newUnpinnedRuntimeString(std::string_view text) {
  char *block = strings_detail::textBlockOf(text.data(), text.size());
  if (block == nullptr) raiseOutOfMemoryError();
  return block;
}

char *newRuntimeString(const std::string &text) { return newRuntimeStringFromBytes(text.data(), text.size()); }

std::string textOfSystemBytes(std::string_view bytes) {
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8::wellFormedLengthAt(bytes, i);
    if (length > 0) {
      text.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    // U+DC00 + byte, for a byte of 0x80 to 0xFF.
    text.push_back(static_cast<char>(0xED));
    text.push_back(static_cast<char>(0xB0 | (data[i] >> 6)));
    text.push_back(static_cast<char>(0x80 | (data[i] & 0x3F)));
    ++i;
  }
  return text;
}

bool systemBytesOfText(std::string_view text, std::string &bytes) {
  const auto *data = reinterpret_cast<const unsigned char *>(text.data());
  bytes.clear();
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8::wellFormedLengthAt(text, i);
    if (length > 0) {
      bytes.append(text.substr(i, length));
      i += length;
      continue;
    }
    // ED B2 80 to ED B3 BF: U+DC80 to U+DCFF.
    if (i + 3 > text.size() || data[i] != 0xED || (data[i + 1] != 0xB2 && data[i + 1] != 0xB3) ||
        (data[i + 2] & 0xC0) != 0x80)
      return false;
    bytes.push_back(static_cast<char>(((data[i + 1] & 0x03) << 6) | (data[i + 2] & 0x3F)));
    i += 3;
  }
  return true;
}

bool holdsNoNul(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return true;
  Zolv_raise(raised::ValueException, kNulInStringMessage);
  return false;
}

bool standardInputIsUtf8(std::string_view text) {
  const std::size_t offset = utf8::reportedErrorOffset(text);
  if (offset == std::string_view::npos) return true;
  Zolv_raise(raised::IOException, ("Standard input is not valid UTF-8 at byte " + std::to_string(offset)).c_str());
  return false;
}

char *newRuntimeStringOfInput(std::string_view text) {
  return newRuntimeString(holdsNoNul(text) ? text : std::string_view());
}

char *newRuntimeString(std::string_view text) { return newRuntimeStringFromBytes(text.data(), text.size()); }

char *newRuntimeStringBuffer(std::uint64_t byteLength) {
  char *block = gcAllocStringBuffer(byteLength, 0);
  if (block == nullptr) {
    raiseOutOfMemoryError();
    return nullptr;
  }
  pinRecentAllocation(block);
  return block;
}

const std::string &sharedEmptyText() {
  static const std::string empty;
  return empty;
}

InternedName internName(std::string_view text) {
  if (text.empty()) return &sharedEmptyText();
  const std::uint64_t hash = fnv1a64(text);
  strings_detail::InternCacheEntry &entry = strings_detail::internedNameCache[hash % 64];
  if (entry.text != nullptr && entry.hash == hash && *entry.text == text) return entry.text;

  strings_detail::InternedNameTable &table = strings_detail::internedNameTable();
  {
    std::shared_lock shared(table.lock);
    auto found = table.texts.find(text);
    if (found != table.texts.end()) {
      entry = {hash, &*found};
      return entry.text;
    }
  }
  std::unique_lock exclusive(table.lock);
  auto inserted = table.texts.emplace(text).first;
  entry = {hash, &*inserted};
  return entry.text;
}

void internStringInto(InternedName &slot, const std::string &text) {
  slot = text.empty() ? nullptr : internName(text);
}

const std::string &internedNameText(InternedName slot) { return slot == nullptr ? sharedEmptyText() : *slot; }

std::size_t internedNameCount() {
  strings_detail::InternedNameTable &table = strings_detail::internedNameTable();
  std::shared_lock shared(table.lock);
  return table.texts.size();
}

} // namespace zolv::runtime

extern "C" {

char *Zolv_stringDuplicate(const char *text) {
  return zolv::runtime::strings_detail::textBlockOf(text, text == nullptr ? 0 : std::strlen(text));
}

std::int32_t Zolv_strEquals(const char *a, const char *b) {
  if (a == b) return 1;
  const auto inRange = [](const char *p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return address > 0x10000 && address <= 0x7FFFFFFFFFFFULL;
  };
  if (!inRange(a) || !inRange(b)) return 0;
  // Most unequal texts differ in their first byte (and a test against the
  // empty text needs no more).
  if (*a != *b) return 0;
  if (*a == '\0') return 1;
  return std::strcmp(a, b) == 0 ? 1 : 0;
}

} // extern "C"
