#include "runtime/lib/regex/RegexEngine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <stdexcept>
#include <vector>

#include "compiler/base/Utf8.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime {

namespace regex_engine_detail {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at `offset`, or -1.
long hexQuadAt(std::string_view text, std::size_t offset) {
  if (offset + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = hexDigitValue(text[offset + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void appendHexByte(std::string &out, unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

// A "\uXXXX" escape (a surrogate pair as two of them) at `offset`, which
// holds the backslash: the engine would read "\u" as a class, so the
// character's UTF-8 bytes stand in for it. A "\xHH" of 0x80 up is the
// character U+00HH the same way (the engine would take it for one byte of
// some other character's sequence); a lower one is kept as written. Gives
// the bytes consumed, 0 when no such escape starts there.
std::size_t translateUnicodeEscape(std::string_view pattern, std::size_t offset, bool inClass, std::string &out) {
  if (offset + 3 < pattern.size() && pattern[offset + 1] == 'x') {
    const int high = hexDigitValue(pattern[offset + 2]);
    const int low = hexDigitValue(pattern[offset + 3]);
    if (high < 0 || low < 0) return 0;
    const auto code = static_cast<char32_t>(high * 16 + low);
    if (code < 0x80) {
      out += pattern.substr(offset, 4);
    } else {
      if (!inClass) out += "(?:";
      utf8::appendUtf8(out, code);
      if (!inClass) out += ")";
    }
    return 4;
  }
  if (offset + 1 >= pattern.size() || pattern[offset + 1] != 'u') return 0;
  const long high = hexQuadAt(pattern, offset + 2);
  if (high < 0) return 0;
  unsigned long code = static_cast<unsigned long>(high);
  std::size_t used = 6;
  if (code >= 0xD800 && code <= 0xDBFF && offset + 7 < pattern.size() && pattern[offset + 6] == '\\' &&
      pattern[offset + 7] == 'u') {
    const long low = hexQuadAt(pattern, offset + 8);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned long>(low) - 0xDC00);
      used = 12;
    }
  }
  if (code >= 0xD800 && code <= 0xDFFF) {
    // A lone surrogate never occurs in UTF-8 text: outside a class, a class
    // of no byte; inside one it is left to the engine.
    if (inClass) return 0;
    out += "[^\\x00-\\xFF]";
    return used;
  }
  if (code < 0x80) {
    appendHexByte(out, static_cast<unsigned char>(code));
    return used;
  }
  if (!inClass) out += "(?:";
  utf8::appendUtf8(out, static_cast<char32_t>(code));
  if (!inClass) out += ")";
  return used;
}

struct ErrorDescription {
  boost::regex_constants::error_type kind;
  const char *text;
};

// The texts of the error kinds; kinds of this engine without a text of their
// own take the nearest one (see regexErrorDescription).
constexpr std::array<ErrorDescription, 13> errorDescriptions{{
    {boost::regex_constants::error_collate,
     "regex_error(error_collate): The expression contained an invalid collating element name."},
    {boost::regex_constants::error_ctype,
     "regex_error(error_ctype): The expression contained an invalid character class name."},
    {boost::regex_constants::error_escape,
     "regex_error(error_escape): The expression contained an invalid escaped character, or a trailing escape."},
    {boost::regex_constants::error_backref,
     "regex_error(error_backref): The expression contained an invalid back reference."},
    {boost::regex_constants::error_brack, "regex_error(error_brack): The expression contained mismatched [ and ]."},
    {boost::regex_constants::error_paren, "regex_error(error_paren): The expression contained mismatched ( and )."},
    {boost::regex_constants::error_brace, "regex_error(error_brace): The expression contained mismatched { and }."},
    {boost::regex_constants::error_badbrace,
     "regex_error(error_badbrace): The expression contained an invalid range in a {} expression."},
    {boost::regex_constants::error_range,
     "regex_error(error_range): The expression contained an invalid character range, such as [b-a] in most "
     "encodings."},
    {boost::regex_constants::error_space,
     "regex_error(error_space): There was insufficient memory to convert the expression into a finite state "
     "machine."},
    {boost::regex_constants::error_badrepeat,
     "regex_error(error_badrepeat): One of *?+{ was not preceded by a valid regular expression."},
    {boost::regex_constants::error_complexity,
     "regex_error(error_complexity): The complexity of an attempted match against a regular expression exceeded a "
     "pre-set level."},
    {boost::regex_constants::error_stack,
     "regex_error(error_stack): There was insufficient memory to determine whether the regular expression could "
     "match the specified character sequence."},
}};

template <class State> void unlinkOwner(State &state) {
  if (state.ownerLinked) (void)Zolv_gcUnregisterDisappearingLink(&state.owner);
  state.ownerLinked = false;
}

template <class State> void linkStateOwner(State &state, void *object) {
  unlinkOwner(state);
  state.owner = object;
  state.ownerLinked = object != nullptr && Zolv_gcRegisterDisappearingLink(&state.owner) != 0;
}

std::string_view runtimeText(const void *text) {
  return text == nullptr ? std::string_view() : std::string_view(static_cast<const char *>(text));
}

// The alternatives of every well-formed UTF-8 sequence of two to four bytes.
const std::string &multiByteAlternatives() {
  static const std::string alternatives =
      "[\\xC2-\\xDF][\\x80-\\xBF]|\\xE0[\\xA0-\\xBF][\\x80-\\xBF]|[\\xE1-\\xEC\\xEE-\\xEF][\\x80-"
      "\\xBF]{2}|\\xED[\\x80-\\x9F][\\x80-\\xBF]|\\xF0[\\x90-\\xBF][\\x80-\\xBF]{2}|[\\xF1-\\xF3][\\x80-\\xBF]{3}|"
      "\\xF4[\\x80-\\x8F][\\x80-\\xBF]{2}";
  return alternatives;
}

// "\W", "\D" or "\S" outside a class: one ASCII byte of the negated class,
// or one whole multi-byte character (no such character is a word character,
// a digit or a space here), never a lone byte of one.
std::string negatedEscapeAlternation(char letter) {
  const char positive = static_cast<char>(letter - 'A' + 'a');
  return std::string("(?:[^\\") + positive + "\\x80-\\xFF]|" + multiByteAlternatives() + ")";
}

// The byte classes of every UTF-8 sequence of the characters lo..hi (both
// at least U+0080; surrogates left out), one alternative per run of
// sequences whose bytes vary independently, appended to `alternatives`.
void appendUtf8RangeAlternatives(char32_t lo, char32_t hi, std::vector<std::string> &alternatives) {
  if (lo > hi) return;
  if (lo <= 0xDFFF && hi >= 0xD800) {
    appendUtf8RangeAlternatives(lo, 0xD7FF, alternatives);
    appendUtf8RangeAlternatives(0xE000, hi, alternatives);
    return;
  }
  // Ends of one encoded length.
  for (const char32_t limit : {char32_t{0x7FF}, char32_t{0xFFFF}}) {
    if (lo <= limit && hi > limit) {
      appendUtf8RangeAlternatives(lo, limit, alternatives);
      appendUtf8RangeAlternatives(limit + 1, hi, alternatives);
      return;
    }
  }
  std::string first;
  std::string last;
  utf8::appendUtf8(first, lo);
  utf8::appendUtf8(last, hi);
  // Split until every byte position runs over a range of its own.
  for (std::size_t k = 1; k < first.size(); ++k) {
    const char32_t low = (char32_t{1} << (6 * k)) - 1;
    if ((lo & ~low) == (hi & ~low)) continue;
    if ((lo & low) != 0) {
      appendUtf8RangeAlternatives(lo, lo | low, alternatives);
      appendUtf8RangeAlternatives((lo | low) + 1, hi, alternatives);
      return;
    }
    if ((hi & low) != low) {
      appendUtf8RangeAlternatives(lo, (hi & ~low) - 1, alternatives);
      appendUtf8RangeAlternatives(hi & ~low, hi, alternatives);
      return;
    }
  }
  std::string sequence;
  for (std::size_t j = 0; j < first.size(); ++j) {
    sequence += '[';
    appendHexByte(sequence, static_cast<unsigned char>(first[j]));
    sequence += '-';
    appendHexByte(sequence, static_cast<unsigned char>(last[j]));
    sequence += ']';
  }
  alternatives.push_back(std::move(sequence));
}

// The ASCII members of "\W", "\D" or "\S" as byte ranges, or null for
// another letter. Every multi-byte character belongs to all three.
const char *negatedEscapeMembers(char letter) {
  switch (letter) {
  case 'W':
    return "\\x00-\\x2F\\x3A-\\x40\\x5B-\\x5E\\x60\\x7B-\\x7F";
  case 'D':
    return "\\x00-\\x2F\\x3A-\\x7F";
  case 'S':
    return "\\x00-\\x08\\x0E-\\x1F\\x21-\\x7F";
  default:
    return nullptr;
  }
}

// The ASCII range lo..hi cut where the letters of one case begin and end,
// appended as byte ranges when it holds capitals and more; gives whether
// it did. The engine folds case by lowering both the text's byte and a
// range's ends, so a whole "[A-z]" would lose "_" and "[0-Z]" take "[";
// the pieces fold one by one.
bool appendCaseSplitRange(char32_t lo, char32_t hi, std::string &out) {
  if (lo > 0x5A || hi < 0x41 || (lo >= 0x41 && hi <= 0x5A)) return false;
  static constexpr char32_t cuts[] = {0x41, 0x5B, 0x61, 0x7B};
  for (const char32_t cut : cuts) {
    if (lo < cut && hi >= cut) {
      appendHexByte(out, static_cast<unsigned char>(lo));
      out += '-';
      appendHexByte(out, static_cast<unsigned char>(cut - 1));
      lo = cut;
    }
  }
  appendHexByte(out, static_cast<unsigned char>(lo));
  out += '-';
  appendHexByte(out, static_cast<unsigned char>(hi));
  return true;
}

// The character of a one-letter control escape in a class ("\t", "\b" for
// a backspace there), or 0.
char32_t controlEscapeValue(char letter) {
  switch (letter) {
  case 'a':
    return 0x07;
  case 'b':
    return 0x08;
  case 'e':
    return 0x1B;
  case 't':
    return 0x09;
  case 'n':
    return 0x0A;
  case 'v':
    return 0x0B;
  case 'f':
    return 0x0C;
  case 'r':
    return 0x0D;
  default:
    return 0;
  }
}

// One member of a class as written: a character (its code point, and the
// text that writes it in a class of ASCII bytes) or anything else (an escape
// such as "\d", a POSIX class), kept as text.
struct ClassItem {
  bool isCharacter = false;
  char32_t codePoint = 0;
  std::string text;
  // A set of characters ("\d", "[:alpha:]", "[=a=]"): never the end of a
  // range.
  bool isSet = false;
  // A negated set the engine tests itself ("\L", "[:^alpha:]"): it holds
  // every multi-byte character and its text is a whole atom.
  bool engineNegatedSet = false;
};

// The negated sets of letters, spaces and line breaks ("\L", "\U", "\H",
// "\V"): no multi-byte character is a lower- or upper-case letter, a blank
// or a line break under the engine's byte-wise traits, so each holds every
// one of them.
bool isEngineNegatedEscape(char letter) { return std::string_view("LUHV").find(letter) != std::string_view::npos; }

// The length of a negated set escape outside a class at `offset` (its
// backslash): "\L", "\U", "\H", "\V", "\PX" or "\P{name}"; 0 for
// another escape.
std::size_t engineNegatedEscapeLength(std::string_view pattern, std::size_t offset) {
  if (offset + 1 >= pattern.size()) return 0;
  const char letter = pattern[offset + 1];
  if (isEngineNegatedEscape(letter)) return 2;
  if (letter != 'P' || offset + 2 >= pattern.size()) return 0;
  if (pattern[offset + 2] == '{') {
    const std::size_t close = pattern.find('}', offset + 3);
    return close == std::string_view::npos ? 0 : close + 1 - offset;
  }
  return std::isalpha(static_cast<unsigned char>(pattern[offset + 2])) != 0 ? 3 : 0;
}

// Escapes that stand for a set of characters in a class.
bool isClassEscape(char letter) {
  return std::string_view("dwslhuDWSLHU").find(letter) != std::string_view::npos;
}

// The character a collating element's name stands for: one UTF-8
// character as written, or a name the engine knows ("hyphen", "NUL") that
// gives one byte. False for any other name, which the engine refuses.
bool collatingCharacter(std::string_view name, ClassItem &item) {
  if (!name.empty() && static_cast<unsigned char>(name[0]) >= 0x80) {
    const utf8::Character character = utf8::decodeAt(name, 0);
    if (!character.wellFormed || character.length != name.size()) {
      throw boost::regex_error(boost::regex_constants::error_collate);
    }
    item = {true, character.codePoint, std::string(name)};
    return true;
  }
  const boost::regex_traits<char> traits;
  const std::string bytes = traits.lookup_collatename(name.data(), name.data() + name.size());
  if (bytes.size() != 1 || static_cast<unsigned char>(bytes[0]) >= 0x80) return false;
  item = {true, static_cast<unsigned char>(bytes[0]), {}};
  appendHexByte(item.text, static_cast<unsigned char>(bytes[0]));
  return true;
}

// The member at `i` of a class, `i` moved past it; false for what the
// rewriting leaves to the engine (a stray byte, a collating element, an
// escaped non-ASCII byte, a class without its end).
bool readClassItem(std::string_view pattern, std::size_t &i, ClassItem &item, bool &negatedEscape) {
  const auto byte = static_cast<unsigned char>(pattern[i]);
  if (byte >= 0x80) {
    const utf8::Character character = utf8::decodeAt(pattern, i);
    if (!character.wellFormed) return false;
    item = {true, character.codePoint, std::string(pattern.substr(i, character.length))};
    i += character.length;
    return true;
  }
  if (byte == '\\') {
    if (i + 1 >= pattern.size()) return false;
    std::string character;
    if (const std::size_t used = translateUnicodeEscape(pattern, i, true, character)) {
      // A character of its UTF-8 bytes, or an ASCII one written "\xHH".
      char32_t codePoint = 0;
      if (static_cast<unsigned char>(character[0]) >= 0x80) {
        codePoint = utf8::decodeAt(character, 0).codePoint;
      } else if (pattern[i + 1] == 'x') {
        codePoint = static_cast<char32_t>(hexDigitValue(pattern[i + 2]) * 16 + hexDigitValue(pattern[i + 3]));
      } else {
        codePoint = static_cast<char32_t>(hexQuadAt(pattern, i + 2));
      }
      item = {true, codePoint, character};
      i += used;
      return true;
    }
    const auto escaped = static_cast<unsigned char>(pattern[i + 1]);
    if (escaped >= 0x80) return false;
    i += 2;
    if (const char *ascii = negatedEscapeMembers(static_cast<char>(escaped))) {
      // Written out as ranges: the engine takes two negated escapes in one
      // class ("[\W\D]") for the bytes outside both classes, not their union.
      negatedEscape = true;
      item = {false, 0, ascii, true};
      return true;
    }
    if (isEngineNegatedEscape(static_cast<char>(escaped))) {
      negatedEscape = true;
      item = {false, 0, std::string(pattern.substr(i - 2, 2)), true, true};
      return true;
    }
    if (isClassEscape(static_cast<char>(escaped))) {
      item = {false, 0, std::string(pattern.substr(i - 2, 2)), true};
      return true;
    }
    if (const char32_t control = controlEscapeValue(static_cast<char>(escaped))) {
      item = {true, control, std::string(pattern.substr(i - 2, 2))};
      return true;
    }
    // "\cX": the control character of X's low five bits.
    if (escaped == 'c' && i < pattern.size() && static_cast<unsigned char>(pattern[i]) < 0x80) {
      const auto control = static_cast<unsigned char>(pattern[i] & 0x1F);
      item = {true, control, {}};
      appendHexByte(item.text, control);
      ++i;
      return true;
    }
    // "\0" and up to three octal digits.
    if (escaped == '0') {
      unsigned value = 0;
      for (int digits = 0; digits < 3 && i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '7'; ++digits) {
        value = value * 8 + static_cast<unsigned>(pattern[i++] - '0');
      }
      if (value >= 0x80) return false;
      item = {true, value, {}};
      appendHexByte(item.text, static_cast<unsigned char>(value));
      return true;
    }
    // An escaped punctuation byte stands for itself.
    const bool punctuation = escaped > 0x20 && escaped < 0x7F && std::isalnum(escaped) == 0;
    item = {punctuation, punctuation ? static_cast<char32_t>(escaped) : 0, std::string(pattern.substr(i - 2, 2))};
    return true;
  }
  if (byte == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
    const std::size_t close = pattern.find(":]", i + 2);
    if (close == std::string_view::npos) return false;
    const bool complement = i + 2 < pattern.size() && pattern[i + 2] == '^';
    item = {false, 0, std::string(pattern.substr(i, close + 2 - i)), true};
    if (complement) {
      negatedEscape = true;
      item.text = "[" + item.text + "]";
      item.engineNegatedSet = true;
    }
    i = close + 2;
    return true;
  }
  // A collating element "[.x.]" is the character x; an equivalence class
  // "[=x=]" holds x and what sorts equal to it, which in the engine's locale
  // is x alone.
  if (byte == '[' && i + 1 < pattern.size() && (pattern[i + 1] == '=' || pattern[i + 1] == '.')) {
    const char mark = pattern[i + 1];
    const std::size_t close = pattern.find(std::string{mark, ']'}, i + 3);
    if (close == std::string_view::npos) return false;
    const std::string_view name = pattern.substr(i + 2, close - i - 2);
    const std::string written(pattern.substr(i, close + 2 - i));
    if (!collatingCharacter(name, item)) return false;
    if (mark == '=') {
      item.isSet = true;
      if (item.codePoint < 0x80) item.text = written;
    }
    i = close + 2;
    return true;
  }
  // A hyphen or caret that is a member is escaped, so that no member left
  // beside it makes a range or a negation of it.
  item = {true, byte, byte == '-' || byte == '^' ? std::string("\\") + static_cast<char>(byte)
                                                 : std::string(1, static_cast<char>(byte))};
  ++i;
  return true;
}

// A class holding non-ASCII characters, or a negated one: rewritten so that
// it matches whole characters. `offset` holds its "[". Gives the bytes
// consumed and appends the rewritten class, or gives 0 (nothing appended)
// for a class left to the engine as it stands: an ASCII class that is
// neither negated nor holds a negated escape ("\W") or a range reaching past
// the letters of one case ("[A-z]"), a range from or to a member that is no
// character, or what readClassItem refuses. A range whose ends are out of
// order throws the engine's range error. With `asciiSubject` the class appended is its ASCII
// members as one byte class, all a text without a byte from 0x80 up can
// meet of the whole-character class.
std::size_t translateCharacterClass(std::string_view pattern, std::size_t offset, bool asciiSubject,
                                    std::string &out) {
  std::size_t i = offset + 1;
  const bool negated = i < pattern.size() && pattern[i] == '^';
  if (negated) ++i;
  if (i < pattern.size() && pattern[i] == ']') return 0;
  std::string ascii;
  std::vector<std::string> wide;
  // Negated sets the engine tests one by one: in one class it would take two
  // of them for the bytes outside both, not their union.
  std::vector<std::string> engineSets;
  bool negatedEscape = false;
  bool caseSplit = false;
  const auto addCharacter = [&](const ClassItem &item) {
    if (item.codePoint < 0x80) {
      ascii += item.text;
    } else {
      wide.push_back(item.text);
    }
  };
  while (i < pattern.size() && pattern[i] != ']') {
    ClassItem low;
    if (!readClassItem(pattern, i, low, negatedEscape)) return 0;
    const bool range = i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']';
    if (!range) {
      if (low.isCharacter) {
        addCharacter(low);
      } else if (low.engineNegatedSet) {
        engineSets.push_back(low.text);
      } else {
        ascii += low.text;
      }
      continue;
    }
    ++i;
    ClassItem high;
    if (!readClassItem(pattern, i, high, negatedEscape)) return 0;
    // A set is no end of a range ("[\d-z]"), whatever the class holds.
    if (low.isSet || high.isSet) throw boost::regex_error(boost::regex_constants::error_range);
    if (!low.isCharacter || !high.isCharacter) return 0;
    // The engine refuses "[b-a]" itself; "[é-a]" would reach it as bytes.
    if (low.codePoint > high.codePoint) throw boost::regex_error(boost::regex_constants::error_range);
    if (low.codePoint < 0x80) {
      std::string pieces;
      const char32_t asciiEnd = std::min<char32_t>(high.codePoint, 0x7F);
      if (appendCaseSplitRange(low.codePoint, asciiEnd, pieces)) {
        caseSplit = true;
        ascii += pieces;
      } else {
        ascii += low.text + "-";
        if (high.codePoint < 0x80) {
          ascii += high.text;
        } else {
          appendHexByte(ascii, 0x7F);
        }
      }
      if (high.codePoint < 0x80) continue;
    }
    appendUtf8RangeAlternatives(std::max<char32_t>(low.codePoint, 0x80), high.codePoint, wide);
  }
  if (i >= pattern.size()) return 0;
  if (!negated && wide.empty() && !negatedEscape && !caseSplit) return 0;
  std::string engineAlternatives;
  for (const std::string &set : engineSets) {
    if (!engineAlternatives.empty()) engineAlternatives += '|';
    engineAlternatives += set;
  }
  // The ASCII members when the engine tests some of them: the other members
  // or one of those sets; negated, a byte in none of them.
  const auto asciiMembers = [&](bool wholeCharacters) {
    if (negated) {
      const std::string rest = ascii + (wholeCharacters ? "\\x80-\\xFF" : "");
      return "(?:(?!" + engineAlternatives + ")" + (rest.empty() ? std::string("[\\x00-\\x7F]") : "[^" + rest + "]") + ")";
    }
    std::string members = ascii.empty() ? std::string() : "[" + ascii + "]";
    if (!members.empty()) members += '|';
    return "(?:" + members + engineAlternatives + ")";
  };
  if (asciiSubject) {
    if (!engineSets.empty()) {
      out += asciiMembers(false);
    } else if (!ascii.empty()) {
      out += (negated ? "[^" : "[") + ascii + "]";
    } else {
      // Only multi-byte members: no ASCII byte, or every one when negated.
      out += negated ? "[\\x00-\\x7F]" : "[^\\x00-\\xFF]";
    }
    return i + 1 - offset;
  }
  std::string alternatives;
  for (const std::string &character : wide) {
    if (!alternatives.empty()) alternatives += '|';
    alternatives += character;
  }
  out += "(?:";
  if (negated) {
    // An ASCII byte outside the class, or a whole multi-byte character
    // that is not a member. A negated escape ("\W") holds every multi-byte
    // character, so none is taken then.
    out += engineSets.empty() ? "[^" + ascii + "\\x80-\\xFF]" : asciiMembers(true);
    if (!negatedEscape) {
      out += "|";
      if (!alternatives.empty()) out += "(?!" + alternatives + ")";
      out += "(?:" + multiByteAlternatives() + ")";
    }
  } else if (negatedEscape) {
    // Every multi-byte character is a member then: the ASCII bytes of the
    // class, or one whole multi-byte character.
    out += "(?![\\x80-\\xFF])" + (engineSets.empty() ? "[" + ascii + "]" : asciiMembers(false)) + "|" +
           multiByteAlternatives();
  } else {
    if (!ascii.empty()) out += "[" + ascii + "]" + (alternatives.empty() ? "" : "|");
    out += alternatives;
  }
  out += ")";
  return i + 1 - offset;
}

} // namespace regex_engine_detail

namespace red = regex_engine_detail;

RegexRuntimeState::~RegexRuntimeState() { red::unlinkOwner(*this); }
void RegexRuntimeState::linkOwner(void *object) { red::linkStateOwner(*this, object); }

const boost::regex &RegexRuntimeState::regexFor(bool asciiText) {
  if (!asciiText || asciiPattern.empty()) return regex;
  std::call_once(asciiOnce, [this] {
    // A form that does not compile leaves the texts to `regex`, which did.
    try {
      asciiRegex.assign(asciiPattern, options);
      asciiCompiled = true;
    } catch (const std::exception &) {
      asciiCompiled = false;
    }
  });
  return asciiCompiled ? asciiRegex : regex;
}
RegexMatcherRuntimeState::~RegexMatcherRuntimeState() { red::unlinkOwner(*this); }
void RegexMatcherRuntimeState::linkOwner(void *object) { red::linkStateOwner(*this, object); }

RegexStateMap<RegexRuntimeState> &regexStateCache() {
  static auto *cache = new RegexStateMap<RegexRuntimeState>();
  return *cache;
}

RegexStateMap<RegexMatcherRuntimeState> &regexMatcherRegistry() {
  static auto *registry = new RegexStateMap<RegexMatcherRuntimeState>();
  return *registry;
}

std::size_t utf8SequenceLengthAt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return 0;
  const std::size_t length = utf8::wellFormedLengthAt(text, offset);
  return length == 0 ? 1 : length;
}

const std::string &utf8DotAlternation() {
  static const std::string dot = "(?:[\\x00-\\x7F]|" + red::multiByteAlternatives() + ")";
  return dot;
}

bool isAsciiText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string translateRegexPatternForUtf8(std::string_view pattern, bool asciiSubject) {
  std::string out;
  out.reserve(pattern.size() + 16);
  bool inClass = false;
  bool escaped = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const auto byte = static_cast<unsigned char>(pattern[i]);
    // A non-ASCII character: grouped outside classes and escapes.
    if (byte >= 0x80) {
      const std::size_t length = std::max<std::size_t>(1, utf8SequenceLengthAt(pattern, i));
      const bool group = !inClass && !escaped;
      if (group) out += "(?:";
      out.append(pattern.substr(i, length));
      if (group) out += ")";
      escaped = false;
      i += length;
      continue;
    }
    // The character after a backslash.
    if (escaped) {
      out += static_cast<char>(byte);
      escaped = false;
      ++i;
      continue;
    }
    // A quoted span "\Q...\E" (to the end of the pattern when no "\E" closes
    // it) is literal text: written one character at a time, letters and
    // digits as they are, other ASCII bytes as "\xHH" and a non-ASCII
    // character grouped, so a quantifier after the span takes its last
    // character whole and nothing inside is read as pattern.
    if (byte == '\\' && !inClass && i + 1 < pattern.size() && pattern[i + 1] == 'Q') {
      const std::size_t close = pattern.find("\\E", i + 2);
      const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
      for (std::size_t at = i + 2; at < end;) {
        const auto c = static_cast<unsigned char>(pattern[at]);
        if (c >= 0x80) {
          const std::size_t length = std::min(end - at, std::max<std::size_t>(1, utf8SequenceLengthAt(pattern, at)));
          out += "(?:";
          out.append(pattern.substr(at, length));
          out += ")";
          at += length;
          continue;
        }
        if (std::isalnum(c) != 0) {
          out += static_cast<char>(c);
        } else {
          static const char digits[] = "0123456789ABCDEF";
          out += "\\x";
          out += digits[c >> 4];
          out += digits[c & 15];
        }
        ++at;
      }
      i = close == std::string_view::npos ? pattern.size() : close + 2;
      continue;
    }
    // A backslash; "\uXXXX" becomes the character itself.
    if (byte == '\\') {
      if (const std::size_t used = red::translateUnicodeEscape(pattern, i, inClass, out)) {
        i += used;
        continue;
      }
      if (!inClass && i + 1 < pattern.size() &&
          (pattern[i + 1] == 'W' || pattern[i + 1] == 'D' || pattern[i + 1] == 'S')) {
        if (asciiSubject) {
          out += pattern.substr(i, 2);
        } else {
          out += red::negatedEscapeAlternation(pattern[i + 1]);
        }
        i += 2;
        continue;
      }
      // "\L", "\U", "\H", "\V" and "\P" (a negated named class): an ASCII
      // byte of the engine's set, or one whole multi-byte character, which
      // every one of them holds.
      if (const std::size_t used = red::engineNegatedEscapeLength(pattern, i); used != 0 && !inClass) {
        if (asciiSubject) {
          out += pattern.substr(i, used);
        } else {
          out += "(?:(?![\\x80-\\xFF])";
          out += pattern.substr(i, used);
          out += "|" + red::multiByteAlternatives() + ")";
        }
        i += used;
        continue;
      }
      // "\X" (a character with what combines with it: nothing does under the
      // engine's traits) is one whole character, as "." is; "\R" (a line
      // break) takes NEL as the character U+0085, not as a byte of another
      // character.
      if (!inClass && !asciiSubject && i + 1 < pattern.size() && (pattern[i + 1] == 'X' || pattern[i + 1] == 'R')) {
        out += pattern[i + 1] == 'X' ? utf8DotAlternation()
                                     : std::string("(?:\\x0D\\x0A|[\\x0A-\\x0D]|\\xC2\\x85)");
        i += 2;
        continue;
      }
      // The engine's "\B" never holds at the start or the end of the text;
      // spelled out it holds there too when no word character is next to it.
      if (!inClass && i + 1 < pattern.size() && pattern[i + 1] == 'B') {
        out += "(?:(?<=\\w)(?=\\w)|(?<!\\w)(?!\\w))";
        i += 2;
        continue;
      }
      out += '\\';
      escaped = true;
      ++i;
      continue;
    }
    // A comment group, up to its first ")", is left out: what the translation
    // writes for a dot or an escape inside it would end it early, and the
    // engine's parser never returns from some comments after a possessive
    // "++". An empty group keeps the tokens on its two sides apart ("\1" and
    // "0" stay a reference and a digit); before a quantifier nothing is
    // written, so the quantifier takes the atom before the comment.
    if (byte == '(' && !inClass && pattern.substr(i, 3) == "(?#") {
      const std::size_t close = pattern.find(')', i + 3);
      if (close == std::string_view::npos) {
        // Unclosed: the engine refuses it as written.
        out.append(pattern.substr(i));
        i = pattern.size();
        continue;
      }
      i = close + 1;
      const char next = i < pattern.size() ? pattern[i] : '\0';
      if (next != '*' && next != '+' && next != '?' && next != '{' && pattern.substr(i, 3) != "(?#") out += "(?:)";
      continue;
    }
    // Classes, the dot and everything else.
    if (byte == '[' && !inClass) {
      if (const std::size_t used = red::translateCharacterClass(pattern, i, asciiSubject, out)) {
        i += used;
        continue;
      }
      inClass = true;
      out += '[';
    } else if (byte == '[') {
      // "[:alpha:]", "[.x.]" and "[=x=]" inside a class are copied whole:
      // their "]" does not end the class.
      const char mark = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
      const std::size_t close =
          mark == ':' || mark == '.' || mark == '=' ? pattern.find(std::string{mark, ']'}, i + 3) : std::string_view::npos;
      if (close != std::string_view::npos) {
        out.append(pattern.substr(i, close + 2 - i));
        i = close + 2;
        continue;
      }
      out += '[';
    } else if (byte == ']') {
      inClass = false;
      out += ']';
    } else if (byte == '.' && !inClass) {
      // Over ASCII texts only the dot's first alternative can match.
      out += asciiSubject ? "[\\x00-\\x7F]" : utf8DotAlternation();
    } else {
      out += static_cast<char>(byte);
    }
    ++i;
  }
  return out;
}

std::string regexErrorDescription(boost::regex_constants::error_type kind) {
  namespace rc = boost::regex_constants;
  // This engine's own kinds, mapped to the nearest description.
  if (kind == rc::error_right_paren || kind == rc::error_end) kind = rc::error_paren;
  if (kind == rc::error_size) kind = rc::error_space;
  for (const red::ErrorDescription &entry : red::errorDescriptions) {
    if (entry.kind == kind) return entry.text;
  }
  if (kind == rc::error_bad_pattern || kind == rc::error_perl_extension || kind == rc::error_empty) {
    return "regex_error(error_syntax)";
  }
  return "regex_error(error_parse)";
}

void raiseInvalidRegex(boost::regex_constants::error_type kind) {
  const std::string message = "Invalid regular expression: " + regexErrorDescription(kind);
  Zolv_raise(raised::RegExException, message.c_str());
}

void raiseRegexTooComplex(boost::regex_constants::error_type kind, const std::string *pattern) {
  constexpr std::size_t shownCharacters = 60;
  std::string message = "Regular expression ";
  if (pattern != nullptr) {
    std::size_t end = 0;
    std::size_t characters = 0;
    while (end < pattern->size() && characters < shownCharacters) {
      end += utf8SequenceLengthAt(*pattern, end);
      ++characters;
    }
    message += '"';
    message.append(*pattern, 0, end);
    if (end < pattern->size()) message += "...";
    message += "\" ";
  }
  message += "is too complex to match: " + regexErrorDescription(kind);
  Zolv_raise(raised::RegExException, message.c_str());
}

std::shared_ptr<RegexRuntimeState> compileRegexState(std::string_view pattern, std::int64_t flags) {
  auto state = std::make_shared<RegexRuntimeState>();
  state->pattern = std::string(pattern);
  state->flags = flags;
  boost::regex::flag_type options = boost::regex::ECMAScript | boost::regex::no_mod_m;
  if ((flags & 1) != 0) options |= boost::regex::icase;
  state->options = options;
  try {
    // The translation refuses what the engine would misread (a reversed
    // range of non-ASCII ends) with the engine's own errors.
    const std::string translated = translateRegexPatternForUtf8(pattern);
    if (std::string ascii = translateRegexPatternForUtf8(pattern, true); ascii != translated) {
      state->asciiPattern = std::move(ascii);
    }
    state->regex.assign(translated, options);
  } catch (const boost::regex_error &error) {
    raiseInvalidRegex(error.code());
    return nullptr;
  } catch (const std::bad_alloc &) {
    raiseInvalidRegex(boost::regex_constants::error_space);
    return nullptr;
  } catch (const std::exception &) {
    raiseInvalidRegex(boost::regex_constants::error_unknown);
    return nullptr;
  }
  return state;
}

std::shared_ptr<RegexRuntimeState> regexStateOf(void *regexObject) {
  if (regexObject == nullptr) return nullptr;
  const std::int64_t revision = nf::readInt<NativeField::RegexRevision>(regexObject);
  const std::uint64_t key = Zolv_gcHidePointerAsKey(regexObject);
  RegexStateMap<RegexRuntimeState> &cache = regexStateCache();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    purgeCollectedRegexStates(cache);
    std::shared_ptr<RegexRuntimeState> found = liveRegexStateOf(cache, key, regexObject);
    if (found && found->revision == revision) return found;
  }
  const std::string_view pattern = red::runtimeText(nf::readTextPointer<NativeField::RegexPattern>(regexObject));
  const std::int64_t flags = nf::readInt<NativeField::Flags>(regexObject);
  std::shared_ptr<RegexRuntimeState> state = compileRegexState(pattern, flags);
  if (!state) return nullptr;
  state->revision = revision;
  state->linkOwner(regexObject);
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.entries[key] = state;
  return state;
}

void storeRegexState(void *regexObject, std::shared_ptr<RegexRuntimeState> state) {
  RegexStateMap<RegexRuntimeState> &cache = regexStateCache();
  const std::uint64_t key = Zolv_gcHidePointerAsKey(regexObject);
  std::lock_guard<std::mutex> lock(cache.mutex);
  purgeCollectedRegexStates(cache);
  cache.entries[key] = std::move(state);
}

void storeMatcherState(void *matcherObject, std::shared_ptr<RegexMatcherRuntimeState> state) {
  RegexStateMap<RegexMatcherRuntimeState> &registry = regexMatcherRegistry();
  const std::uint64_t key = Zolv_gcHidePointerAsKey(matcherObject);
  std::lock_guard<std::mutex> lock(registry.mutex);
  purgeCollectedRegexStates(registry);
  registry.entries[key] = std::move(state);
}

std::shared_ptr<RegexMatcherRuntimeState> matcherStateOf(void *matcherObject) {
  if (matcherObject != nullptr) {
    RegexStateMap<RegexMatcherRuntimeState> &registry = regexMatcherRegistry();
    const std::uint64_t key = Zolv_gcHidePointerAsKey(matcherObject);
    std::lock_guard<std::mutex> lock(registry.mutex);
    purgeCollectedRegexStates(registry);
    if (std::shared_ptr<RegexMatcherRuntimeState> found = liveRegexStateOf(registry, key, matcherObject)) return found;
  }
  Zolv_raise(raised::IllegalStateException, "RegExMatcher is not initialized");
  return nullptr;
}

std::ptrdiff_t regexStateBudget(std::ptrdiff_t textBytes) {
  constexpr std::ptrdiff_t fixedSteps = 8'000'000;
  constexpr std::ptrdiff_t stepsPerByte = 1'000;
  constexpr std::ptrdiff_t largest = std::numeric_limits<std::ptrdiff_t>::max() / 2;
  if (textBytes <= 0) return fixedSteps;
  if (textBytes > (largest - fixedSteps) / stepsPerByte) return largest;
  return fixedSteps + textBytes * stepsPerByte;
}

std::vector<std::uint64_t> charOffsetCheckpoints(std::string_view text) {
  std::vector<std::uint64_t> checkpoints;
  checkpoints.reserve(text.size() / 64 + 1);
  checkpoints.push_back(0);
  std::size_t offset = 0;
  std::uint64_t characters = 0;
  while (offset < text.size()) {
    offset += utf8SequenceLengthAt(text, offset);
    if (++characters % 64 == 0) checkpoints.push_back(offset);
  }
  return checkpoints;
}

std::int64_t byteOffsetToCharIndex(std::string_view text, const std::vector<std::uint64_t> &checkpoints,
                                   std::uint64_t offset) {
  if (offset > text.size() || checkpoints.empty()) return -1;
  const auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), offset);
  const auto k = static_cast<std::int64_t>(after - checkpoints.begin()) - 1;
  std::uint64_t at = checkpoints[static_cast<std::size_t>(k)];
  std::int64_t index = k * 64;
  while (at < offset) {
    at += utf8SequenceLengthAt(text, at);
    ++index;
  }
  return at == offset ? index : -1;
}

} // namespace zolv::runtime

template <>
void boost::BOOST_REGEX_DETAIL_NS::perl_matcher<
    const char *, zolv::runtime::RegexMatchAllocator<boost::sub_match<const char *>>,
    boost::regex_traits<char>>::estimate_max_state_count(std::random_access_iterator_tag *) {
  max_state_count = zolv::runtime::regexStateBudget(last - base);
}
