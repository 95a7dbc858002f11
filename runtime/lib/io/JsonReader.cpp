// The JSON reader: a strict recursive-descent parser with a nesting limit of
// 512. Objects become SortedMap objects, arrays ArrayList objects, strings
// runtime strings, numbers Int or Double boxes, true and false the shared
// Boolean objects. Every syntax error is one JSONParseException.
//
// A string without escapes is copied once, from the text into its runtime
// string; one with escapes is decoded into the reader's scratch text first.
// An object's members go straight into its map's sorted entries (as a put
// would store them, with the same type hints), each after the last when the
// names come in order, and the map's size is written once at its end. An
// array's list is made with its storage in one block.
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

#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>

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
  const unsigned char *text_;
  std::size_t position_ = 0;
  std::string scratch_;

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
    // The list and its storage in one block, as a list literal makes them.
    void *list = newArrayListObject(false, nullptr, true);
    if (list == nullptr) throw std::bad_alloc();
    skipSpace();
    if (text_[position_] == ']') {
      ++position_;
      return list;
    }
    for (;;) {
      zolv_collections_ArrayList_add(list, parseValue(depth + 1));
      skipSpace();
      const unsigned char c = text_[position_];
      if (c == 0) failJson("Expected ',' or ']'");
      ++position_;
      if (c == ']') return list;
      if (c != ',') failJson("Expected ',' or ']'");
      skipSpace();
    }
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
    MapStorage &storage = *mapStorageOf(map);
    SortedMapEntries &entries = storage.sortedEntries;
    for (;;) {
      skipSpace();
      void *key = parseStringValue();
      skipSpace();
      if (text_[position_] != ':') failJson("Expected ':'");
      ++position_;
      skipSpace();
      MapKeyValue record = toMapKeyValue(key);
      void *value = parseValue(depth + 1);
      map_storage_detail::recordTypeHints(storage, mapKeyTypeName(key), mapValueTypeName(value));
      registerKeyTextFinalizer(map, record);
      // Names in order go in after the last entry without a search.
      const bool last = entries.empty() || mapKeyValueLess(std::prev(entries.end())->first, record);
      const std::size_t before = entries.size();
      if (last) entries.emplace_hint(entries.end(), std::move(record), MapEntry(key, value));
      else entries.try_emplace(std::move(record), MapEntry(key, value));
      if (entries.size() == before)
        failJson(("Duplicate JSON object property '" + std::string(static_cast<const char *>(key)) + "'").c_str());
      skipSpace();
      const unsigned char c = text_[position_];
      if (c != 0) ++position_;
      if (c == '}') {
        map_storage_detail::writeSize(storage, map);
        return map;
      }
      if (c != ',') failJson("Expected ',' or '}'");
      skipSpace();
    }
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
      const auto result = std::from_chars(first, last, value);
      if (result.ec != std::errc() || result.ptr != last) failJson("Invalid number");
      return Zolv_boxDouble(value);
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || result.ptr != last) failJson("Invalid number");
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
