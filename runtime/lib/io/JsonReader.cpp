// The JSON reader: a strict recursive-descent parser with a nesting limit of
// 512. Objects become SortedMap objects, arrays ArrayList objects, strings
// runtime strings, numbers Int boxes (Long boxes beyond 32 bits, ULong boxes
// beyond a Long's range) or Double
// boxes, true and false the shared Boolean objects. Every syntax error is one JSONParseException.
//
// A string without escapes is copied once, from the text into its runtime
// string; one with escapes is decoded into the reader's scratch text first.
// An object's members are collected, then its map's storage is made in one
// block with them packed in name order (with the type hints its puts would
// record, in the order read); the first change of the map moves them into
// its sorted tree. A repeated name is refused as soon as it is read.
// An array's list is made at its final size once its elements are read.
#include "runtime/lib/io/IoNatives.h"
#include "runtime/lib/io/JsonText.h"

#include "compiler/base/Utf8.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/MapStorageOperations.h"
#include "runtime/lib/text/TextNatives.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zolv::runtime {

namespace {

// A syntax error; the message is the exception's text.
struct JsonSyntaxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void failJson(const char *message) { throw JsonSyntaxError(message); }

bool isJsonSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text is NUL-terminated: reading past its end yields 0.
class JsonReader {
public:
  explicit JsonReader(const char *text) : text_(reinterpret_cast<const unsigned char *>(text)) {}

  void *document() {
    void *value = parseValue(0);
    skipSpace();
    if (text_[position_] != 0) failJson("Unexpected trailing data");
    return value;
  }

private:
  struct ClassTypeName {
    InternedName className = nullptr;
    InternedName typeName = nullptr;
  };

  const unsigned char *text_;
  std::size_t position_ = 0;
  std::string scratch_;
  // The values of the arrays and the members of the objects being read,
  // innermost last; rooted, as nothing else refers to them yet.
  RootedValueVector elements_;
  // Two words a member: its name, then its value.
  RootedValueVector members_;
  ClassTypeName classTypeNames_[8];
  std::size_t nextClassTypeName_ = 0;

  void skipSpace() {
    while (isJsonSpace(text_[position_])) ++position_;
  }

  bool literal(const char *word, std::size_t length) {
    if (std::memcmp(text_ + position_, word, length) != 0) return false;
    position_ += length;
    return true;
  }

  void *parseValue(int depth) {
    if (depth > kJsonDepthLimit) failJson("JSON nesting depth exceeds 512");
    skipSpace();
    const unsigned char c = text_[position_];
    switch (c) {
    case '{': return parseObject(depth);
    case '[': return parseArray(depth);
    case '"': return parseStringValue();
    case 't':
      if (literal("true", 4)) return Zolv_boxBool(1);
      failJson("Invalid token");
    case 'f':
      if (literal("false", 5)) return Zolv_boxBool(0);
      failJson("Invalid token");
    case 'n':
      if (literal("null", 4)) return nullptr;
      failJson("Invalid token");
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return parseNumber();
      failJson("Unexpected token");
    }
  }

  void *parseArray(int depth) {
    ++position_;
    skipSpace();
    if (text_[position_] == ']') {
      ++position_;
      // The list and its storage in one block, as a list literal makes them.
      void *list = newArrayListObject(false, nullptr, true);
      if (list == nullptr) throw std::bad_alloc();
      return list;
    }
    // The elements wait on the reader's stack, so the list is made at its
    // final size.
    const std::size_t base = elements_.size();
    for (;;) {
      elements_.push_back(parseValue(depth + 1));
      skipSpace();
      const unsigned char c = text_[position_];
      if (c == 0) failJson("Expected ',' or ']'");
      ++position_;
      if (c == ']') break;
      if (c != ',') failJson("Expected ',' or ']'");
      skipSpace();
    }
    void *list = finishList(elements_.data() + base, elements_.size() - base);
    elements_.resize(base);
    return list;
  }

  // A new list of the values, in its slots as adding each would store them:
  // a list of Object never packs its numbers, as a list whose element type
  // is not declared may.
  static void *finishList(void *const *values, std::size_t count) {
    ListStorage *storage = nullptr;
    void *list = newArrayListObject(false, &storage, true);
    if (list == nullptr) throw std::bad_alloc();
    ensurePointerStorageCapacity(storage->buffers.slots, count);
    for (std::size_t i = 0; i < count; ++i) storage->buffers.slots.data[i] = reinterpret_cast<std::uint64_t>(values[i]);
    storage->buffers.slots.count = count;
    return list;
  }

  // mapValueTypeName of a member's value; the name of an object's class is
  // kept for the rest of the document (no script code runs while it is read).
  InternedName valueTypeName(const void *value) {
    const RuntimeObject *object = asRuntimeObject(value);
    if (object == nullptr) return mapValueTypeName(value);
    for (const ClassTypeName &known : classTypeNames_)
      if (known.className == object->className()) return known.typeName;
    const InternedName name = mapValueTypeName(value);
    classTypeNames_[nextClassTypeName_] = ClassTypeName{object->className(), name};
    nextClassTypeName_ = (nextClassTypeName_ + 1) % std::size(classTypeNames_);
    return name;
  }

  // Sorts (name, value) pairs by name; the names are distinct.
  static void sortMembers(void **pairs, std::size_t count) {
    struct Pair {
      void *name;
      void *value;
    };
    std::vector<Pair, RootedAllocator<Pair>> sorted(count);
    for (std::size_t i = 0; i < count; ++i) sorted[i] = Pair{pairs[2 * i], pairs[2 * i + 1]};
    std::sort(sorted.begin(), sorted.end(), [](const Pair &a, const Pair &b) {
      return std::strcmp(static_cast<const char *>(a.name), static_cast<const char *>(b.name)) < 0;
    });
    for (std::size_t i = 0; i < count; ++i) {
      pairs[2 * i] = sorted[i].name;
      pairs[2 * i + 1] = sorted[i].value;
    }
  }

  [[noreturn]] static void failDuplicate(const void *key) {
    failJson(("Duplicate JSON object property '" + std::string(static_cast<const char *>(key)) + "'").c_str());
  }

  void *parseObject(int depth) {
    ++position_;
    void *map = Zolv_allocObject("SortedMap");
    if (map == nullptr) throw std::bad_alloc();
    skipSpace();
    if (text_[position_] == '}') {
      ++position_;
      return map;
    }
    // The members wait on the reader's stack in the order read; the map's
    // storage is made with them once the object ends, sorted by name. While
    // the names come in ascending order each is checked against the last
    // only; after the first out of order, against a set of those read.
    const std::size_t base = members_.size();
    InternedName keyHint = nullptr;
    InternedName valueHint = nullptr;
    bool ascending = true;
    std::unordered_set<std::string_view> names;
    for (;;) {
      skipSpace();
      void *key = parseStringValue();
      const char *name = static_cast<const char *>(key);
      if (ascending && members_.size() > base) {
        const int order = std::strcmp(static_cast<const char *>(members_[members_.size() - 2]), name);
        if (order == 0) failDuplicate(key);
        if (order > 0) {
          ascending = false;
          for (std::size_t i = base; i < members_.size(); i += 2)
            names.insert(std::string_view(static_cast<const char *>(members_[i])));
        }
      }
      if (!ascending && !names.insert(std::string_view(name)).second) failDuplicate(key);
      skipSpace();
      if (text_[position_] != ':') failJson("Expected ':'");
      ++position_;
      skipSpace();
      void *value = parseValue(depth + 1);
      map_storage_detail::recordTypeHints(keyHint, valueHint, mapKeyTypeName(key), valueTypeName(value));
      members_.push_back(key);
      members_.push_back(value);
      skipSpace();
      const unsigned char c = text_[position_];
      if (c != 0) ++position_;
      if (c == '}') break;
      if (c != ',') failJson("Expected ',' or '}'");
      skipSpace();
    }
    const std::size_t count = (members_.size() - base) / 2;
    if (!ascending) sortMembers(members_.data() + base, count);
    MapStorage *storage = attachPackedMapStorage(map, members_.data() + base, count);
    storage->keyTypeName = keyHint;
    storage->valueTypeName = valueHint;
    map_storage_detail::writeSize(*storage, map);
    members_.resize(base);
    return map;
  }

  std::uint32_t parseHex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned char c = text_[position_];
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        failJson("Invalid unicode escape");
      }
      value = value * 16 + digit;
      ++position_;
    }
    return value;
  }

  // A string at the position as a new runtime string: a run of plain bytes
  // up to the closing quote is copied straight from the text.
  void *parseStringValue() {
    if (text_[position_] != '"') failJson("Expected string");
    const std::size_t start = position_ + 1;
    std::size_t end = start;
    while (text_[end] >= 0x20 && text_[end] != '"' && text_[end] != '\\') ++end;
    if (text_[end] == '"') {
      position_ = end + 1;
      void *text = newRuntimeStringFromBytes(reinterpret_cast<const char *>(text_ + start), end - start);
      if (text == nullptr) throw std::bad_alloc();
      return text;
    }
    parseString(scratch_);
    void *text = newRuntimeString(scratch_);
    if (text == nullptr) throw std::bad_alloc();
    return text;
  }

  void parseString(std::string &out) {
    if (text_[position_] != '"') failJson("Expected string");
    ++position_;
    out.clear();
    for (;;) {
      // A run of plain bytes at once.
      const std::size_t start = position_;
      while (text_[position_] >= 0x20 && text_[position_] != '"' && text_[position_] != '\\') ++position_;
      out.append(reinterpret_cast<const char *>(text_ + start), position_ - start);
      const unsigned char b = text_[position_];
      if (b == 0) failJson("Unterminated string");
      ++position_;
      if (b == '"') return;
      if (b != '\\') failJson("Invalid control character in string");
      const unsigned char e = text_[position_];
      if (e != 0) ++position_;
      switch (e) {
      case '"': out.push_back('"'); break;
      case '/': out.push_back('/'); break;
      case '\\': out.push_back('\\'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': appendEscapedCodePoint(out); break;
      default: failJson("Invalid escape sequence");
      }
    }
  }

  void appendEscapedCodePoint(std::string &out) {
    std::uint32_t code = parseHex4();
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (text_[position_] != '\\' || text_[position_ + 1] != 'u') failJson("Missing low unicode surrogate");
      position_ += 2;
      const std::uint32_t low = parseHex4();
      if (low < 0xDC00 || low > 0xDFFF) failJson("Invalid low unicode surrogate");
      code = (code - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      failJson("Invalid unicode surrogate");
    }
    if (code > 0x10FFFF) failJson("Invalid unicode code point");
    // A runtime string ends at its first zero byte: a decoded U+0000 would
    // cut the text short without a word, so it is refused.
    if (code == 0) failJson("U+0000 is not allowed in JSON strings");
    utf8::appendUtf8(out, code);
  }

  void skipDigits() {
    while (text_[position_] >= '0' && text_[position_] <= '9') ++position_;
  }

  void *parseNumber() {
    const std::size_t start = position_;
    if (text_[position_] == '-') ++position_;
    if (text_[position_] < '0' || text_[position_] > '9') failJson("Invalid number");
    if (text_[position_] == '0') {
      ++position_;
      if (text_[position_] >= '0' && text_[position_] <= '9') failJson("Leading zeros are not allowed");
    } else {
      skipDigits();
    }
    bool floating = false;
    if (text_[position_] == '.') {
      floating = true;
      ++position_;
      if (text_[position_] < '0' || text_[position_] > '9') failJson("Expected digit after decimal point");
      skipDigits();
    }
    if (text_[position_] == 'e' || text_[position_] == 'E') {
      floating = true;
      ++position_;
      if (text_[position_] == '+' || text_[position_] == '-') ++position_;
      if (text_[position_] < '0' || text_[position_] > '9') failJson("Expected digit after exponent");
      skipDigits();
    }
    const char *first = reinterpret_cast<const char *>(text_ + start);
    const char *last = reinterpret_cast<const char *>(text_ + position_);
    if (floating) {
      double value = 0;
      if (!parseDoubleText(std::string(first, last).c_str(), value)) failJson("Invalid number");
      return Zolv_boxDouble(value);
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(first, last, value);
    // A whole number above a Long's range but within 64 unsigned bits (as
    // the writer writes a ULong) is a ULong; one beyond is refused.
    if (result.ec == std::errc::result_out_of_range && *first != '-') {
      std::uint64_t word = 0;
      const auto wide = std::from_chars(first, last, word);
      if (wide.ec != std::errc() || wide.ptr != last) failJson("Invalid number");
      return Zolv_boxIntegerAs(static_cast<std::int64_t>(word), "ULong");
    }
    if (result.ec != std::errc() || result.ptr != last) failJson("Invalid number");
    // An Int holds 32 bits: a larger number is a Long, so that reading it as
    // an Int (or a list of them as ArrayList<Int>) is refused, not cut.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
      return Zolv_boxIntegerAs(value, "Long");
    return Zolv_boxInt(value);
  }
};

} // namespace

void *parseJsonDocument(const char *text, std::string &error) {
  error.clear();
  if (text == nullptr) return nullptr;
  try {
    JsonReader reader(text);
    return reader.document();
  } catch (const JsonSyntaxError &failure) {
    error = failure.what();
  } catch (const std::bad_alloc &) {
    error = "Out of memory";
  }
  return nullptr;
}

extern "C" void *zolv_io_json_JSON__parseNative(const char *text) {
  std::string error;
  void *value = parseJsonDocument(text, error);
  if (!error.empty()) {
    Zolv_raise(raised::JSONParseException, error.c_str());
    return nullptr;
  }
  return value;
}

} // namespace zolv::runtime
