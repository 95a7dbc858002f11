// Fixtures of the driver tests: the shared ones, and a strict JSON reader.
#pragma once

#include "SettingsTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace zolv::drivertest {

using testing::ArgumentVector;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::TempTree;
namespace fs = std::filesystem;

// A strict JSON reader (RFC 8259, UTF-8 checked) that re-writes a document
// compactly, with non-ASCII characters as \u escapes and every "durationMs"
// value as 0, so tests can compare whole reports.
class JsonNormalizer {
public:
  // The reader keeps only a view, so the text must outlive it; one object reads one document,
  // since the position, output and error are not reset.
  explicit JsonNormalizer(std::string_view text) : text_(text) {}

  // The normalised document, or "INVALID: " + the reason.
  std::string run() {
    // Blanks are allowed on both sides of the one top-level value, and anything else left over is
    // an error. A bare top-level number keeps its digits, because value() gets false here.
    skipBlanks();
    if (!value(false)) return "INVALID: " + error_ + " at byte " + std::to_string(at_);
    skipBlanks();
    if (at_ != text_.size()) return "INVALID: trailing text at byte " + std::to_string(at_);
    return out_;
  }

private:
  // Keeps the first reason, the one nearest the cause, and returns false so that callers can fail
  // and return in one statement. Callers stop at once, so at_ still marks where reading ended when
  // run() builds its message.
  bool fail(const char *reason) {
    if (error_.empty()) error_ = reason;
    return false;
  }
  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool literal(std::string_view word) {
    // substr() clips at the end of the text, so a cut-off "tru" compares unequal instead of
    // reading past the end.
    if (text_.substr(at_, word.size()) != word) return fail("bad literal");
    out_.append(word);
    at_ += word.size();
    return true;
  }
  // Chooses the reader by the first byte; callers have skipped blanks before. The zero flag
  // reaches number() only, so a "durationMs" that holds a string, object or array is written out
  // as it is.
  bool value(bool zero) {
    if (at_ >= text_.size()) return fail("missing value");
    const char c = text_[at_];
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') {
      std::string decoded;
      return string(decoded);
    }
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    // Any other first byte ends up here too, so a stray letter is reported as "bad number".
    return number(zero);
  }
  // Entered with at_ on the opening brace. Members keep their order and duplicates are not
  // rejected, so two reports compare equal only when their members are written in the same order.
  bool object() {
    ++at_;
    out_.push_back('{');
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      out_.push_back('}');
      return true;
    }
    while (true) {
      skipBlanks();
      // A comma leads back here, so {"a":1,} fails on the closing brace: a name must follow.
      if (at_ >= text_.size() || text_[at_] != '"') return fail("expected a member name");
      std::string name;
      if (!string(name)) return false;
      skipBlanks();
      if (at_ >= text_.size() || text_[at_] != ':') return fail("expected ':'");
      ++at_;
      out_.push_back(':');
      skipBlanks();
      if (!value(name == "durationMs")) return false;
      skipBlanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        out_.push_back(',');
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        out_.push_back('}');
        return true;
      }
      return fail("expected ',' or '}'");
    }
  }
  bool array() {
    ++at_;
    out_.push_back('[');
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      out_.push_back(']');
      return true;
    }
    while (true) {
      skipBlanks();
      // Elements always get false: numbers in an array keep their digits even when the array is
      // the value of "durationMs".
      if (!value(false)) return false;
      skipBlanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        out_.push_back(',');
        continue;
      }
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        out_.push_back(']');
        return true;
      }
      return fail("expected ',' or ']'");
    }
  }
  // Checks the whole number before replacing it, so a malformed duration still fails. With the
  // flag set, 12.5e3 is written as 0; without it the source spelling is copied, so 1.0 and 1 stay
  // different.
  bool number(bool zero) {
    const std::size_t start = at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // A leading zero stands alone: for 012 the reader stops after the 0, and the caller then fails
    // on the 1.
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return fail("bad number");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) return fail("bad fraction");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return fail("bad exponent");
    }
    out_.append(zero ? std::string_view("0") : text_.substr(start, at_ - start));
    return true;
  }
  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool hex4(std::uint32_t &unit) {
    if (at_ + 4 > text_.size()) return fail("short \\u escape");
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hexValue(text_[at_ + static_cast<std::size_t>(k)]);
      if (digit < 0) return fail("bad \\u escape");
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    at_ += 4;
    return true;
  }
  // One well-formed UTF-8 sequence; false for anything else.
  bool utf8(std::uint32_t &codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text_[at_ + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Bounds for the second byte, narrowed below for some leads: after E0 and F0 they shut out
    // overlong forms, after ED the surrogates, and after F4 anything above U+10FFFF. Leads C0 and
    // C1 could only start overlong forms and match no branch.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, codePoint = lead & 0x1F;
    else if (lead == 0xE0) length = 3, low = 0xA0, codePoint = lead & 0x0F;
    else if (lead == 0xED) length = 3, high = 0x9F, codePoint = lead & 0x0F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3, codePoint = lead & 0x0F;
    else if (lead == 0xF0) length = 4, low = 0x90, codePoint = lead & 0x07;
    else if (lead == 0xF4) length = 4, high = 0x8F, codePoint = lead & 0x07;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4, codePoint = lead & 0x07;
    else return fail("invalid UTF-8");
    // Must come before the loop, which reads the following bytes without a check of its own.
    if (at_ + length > text_.size()) return fail("truncated UTF-8");
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = byte(k);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return fail("invalid UTF-8");
      // Each further byte adds six bits: C3 A9 starts as 3, then (3 << 6) | 0x29 gives 0xE9.
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    at_ += length;
    return true;
  }
  void emit(std::uint32_t codePoint, std::string *decoded) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto escape = [&](std::uint32_t unit) {
      out_.append("\\u");
      for (int shift = 12; shift >= 0; shift -= 4) out_.push_back(hex[(unit >> shift) & 0xF]);
    };
    // Done before the switch, whose cases return; otherwise a quote or newline in a name would be
    // lost from the decoded text.
    if (decoded && codePoint < 0x80) decoded->push_back(static_cast<char>(codePoint));
    switch (codePoint) {
    case '"': out_.append("\\\""); return;
    case '\\': out_.append("\\\\"); return;
    case '\n': out_.append("\\n"); return;
    case '\r': out_.append("\\r"); return;
    case '\t': out_.append("\\t"); return;
    case '\b': out_.append("\\b"); return;
    case '\f': out_.append("\\f"); return;
    default: break;
    }
    if (codePoint < 0x20) return escape(codePoint);
    if (codePoint < 0x80) return out_.push_back(static_cast<char>(codePoint));
    if (codePoint < 0x10000) return escape(codePoint);
    // Above U+FFFF two escapes are needed. For U+1F600 the offset is 0xF600: the upper ten bits,
    // 0x3D, give d83d and the lower ten, 0x200, give de00.
    const std::uint32_t offset = codePoint - 0x10000;
    escape(0xD800 + (offset >> 10));
    escape(0xDC00 + (offset & 0x3FF));
  }
  // A string; `decoded` receives its ASCII characters (enough for member names).
  bool string(std::string &decoded) {
    ++at_;
    out_.push_back('"');
    while (true) {
      if (at_ >= text_.size()) return fail("unterminated string");
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        out_.push_back('"');
        return true;
      }
      if (c < 0x20) return fail("raw control character in string");
      // at_ is still on the lead byte here, because utf8() reads from there and advances by
      // itself; the ASCII path steps over its byte below.
      if (c >= 0x80) {
        std::uint32_t codePoint = 0;
        if (!utf8(codePoint)) return false;
        emit(codePoint, &decoded);
        continue;
      }
      ++at_;
      if (c != '\\') {
        emit(c, &decoded);
        continue;
      }
      if (at_ >= text_.size()) return fail("unterminated escape");
      const char kind = text_[at_++];
      std::uint32_t unit = 0;
      switch (kind) {
      case '"': emit('"', &decoded); break;
      case '\\': emit('\\', &decoded); break;
      case '/': emit('/', &decoded); break;
      case 'b': emit('\b', &decoded); break;
      case 'f': emit('\f', &decoded); break;
      case 'n': emit('\n', &decoded); break;
      case 'r': emit('\r', &decoded); break;
      case 't': emit('\t', &decoded); break;
      case 'u':
        if (!hex4(unit)) return false;
        // A low half may only follow a high one, where the next branch consumes it, so one met
        // here has no partner.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("unpaired low surrogate");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          std::uint32_t low = 0;
          if (text_.substr(at_, 2) != "\\u") return fail("unpaired high surrogate");
          at_ += 2;
          if (!hex4(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired high surrogate");
          // Joins the halves: d83d and de00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
          // emit() splits again in lower-case hex.
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        emit(unit, &decoded);
        break;
      default:
        return fail("bad escape");
      }
    }
  }

  std::string_view text_;
  // The next unread byte; it may equal the size of the text but does not pass it, which keeps the
  // substr() calls from throwing.
  std::size_t at_ = 0;
  std::string out_;
  std::string error_;
};

inline std::string normalizedJsonText(std::string_view text) { return JsonNormalizer(text).run(); }

// The report file, checked and normalised by JsonNormalizer.
inline std::string normalizedJson(const fs::path &path) { return normalizedJsonText(readFile(path)); }

// True when python3's strict UTF-8 decoding and JSON parser accept the file.
inline bool pythonAcceptsJson(const fs::path &path) {
  const std::string command = std::string(ZOLV_TEST_PYTHON) +
                              " -c 'import json,sys; json.loads(open(sys.argv[1],\"rb\").read().decode(\"utf-8\"))' '" +
                              path.string() + "' 2>/dev/null";
  // Zero means that the interpreter started and the script ended without an exception. A missing
  // interpreter therefore also gives false, and its message is discarded with the rest of standard
  // error.
  return std::system(command.c_str()) == 0;
}

} // namespace zolv::drivertest
