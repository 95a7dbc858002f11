// The natives of Char and CodeUnit and the conversions between characters,
// code units and runtime strings. The two range checks themselves
// (Zolv_intToChar, Zolv_intToCodeUnit) belong to the runtime core.
#include <string>

#include "compiler/base/Utf8.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/CharacterConversions.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/text/TextNatives.h"
#include "runtime/lib/text/UnicodeTables.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace character_detail {

inline constexpr const char *kSupplementaryCharMessage = "A supplementary Char requires two UTF-16 code units";
inline constexpr const char *kNulCharacterMessage = "U+0000 cannot be stored in a String";
inline constexpr const char *kIsolatedSurrogateMessage = "An isolated UTF-16 surrogate cannot be converted to String";

inline bool isUnicodeScalar(std::int64_t value) {
  // A negative number turns into a huge one, so a single comparison rejects both ends of the
  // range: -1 fails just as 0x110000 does. Surrogates fail too, while their neighbours 0xD7FF and
  // 0xE000 pass.
  const auto code = static_cast<std::uint64_t>(value);
  return code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// Surrogates pass here, unlike in isUnicodeScalar, since each is a valid code unit by itself.
inline bool isCodeUnit(std::int64_t value) { return static_cast<std::uint64_t>(value) <= 0xFFFF; }

// The string of one character, or the empty string (null when the collector
// has no memory).
char *characterString(std::uint32_t codePoint) {
  std::string bytes;
  utf8::appendUtf8(bytes, codePoint);
  return newRuntimeString(bytes);
}

char *emptyString() { return newRuntimeStringFromBytes("", 0); }

} // namespace character_detail

} // namespace zolv::runtime

namespace chars = zolv::runtime::character_detail;

extern "C" {

// The result 0 is ambiguous: it stands for U+0000 as well as for a failure, so only the pending
// error tells them apart. 0xFFFF comes back unchanged, and 0x10000 raises a ValueException.
std::int64_t Zolv_charToCodeUnit(std::int64_t value) {
  value = Zolv_intToChar(value);
  if (Zolv_hasPendingError() != 0) return 0;
  if (value < 0x10000) return value;
  Zolv_raise(raised::ValueException, chars::kSupplementaryCharMessage);
  return 0;
}

// On failure the result is the empty string with an error pending. A supplementary character is
// fine here, unlike in Zolv_charToCodeUnit: 0x1F600 becomes four UTF-8 bytes.
char *Zolv_charToString(std::int64_t value) {
  value = Zolv_intToChar(value);
  if (Zolv_hasPendingError() != 0) return chars::emptyString();
  if (value == 0) {
    Zolv_raise(raised::ValueException, chars::kNulCharacterMessage);
    return chars::emptyString();
  }
  return chars::characterString(static_cast<std::uint32_t>(value));
}

char *Zolv_codeUnitToString(std::int64_t value) {
  value = Zolv_intToCodeUnit(value);
  if (Zolv_hasPendingError() != 0) return chars::emptyString();
  if (value == 0) {
    Zolv_raise(raised::ValueException, chars::kNulCharacterMessage);
    return chars::emptyString();
  }
  // The function sees one unit at a time, so it refuses even a half of a valid pair, such as
  // 0xD83D.
  if (value >= 0xD800 && value <= 0xDFFF) {
    Zolv_raise(raised::ValueException, chars::kIsolatedSurrogateMessage);
    return chars::emptyString();
  }
  return chars::characterString(static_cast<std::uint32_t>(value));
}

bool zolv_Char_isAlpha(std::int64_t value) {
  // The test must come before the cast below, which keeps only 32 bits: 0x100000041 would be
  // looked up as 0x41, the letter A. A value out of range goes to Zolv_intToChar instead, the
  // range check of the runtime core.
  if (!chars::isUnicodeScalar(value)) return Zolv_intToChar(value) != 0;
  return zolv::runtime::isUnicodeLetter(static_cast<std::uint32_t>(value));
}

bool zolv_Char_isDigit(std::int64_t value) {
  if (!chars::isUnicodeScalar(value)) return Zolv_intToChar(value) != 0;
  return zolv::runtime::isUnicodeDigit(static_cast<std::uint32_t>(value));
}

bool zolv_Char_isAlnum(std::int64_t value) {
  // One range test serves both lookups, so a value out of range reaches the check once, not twice.
  if (!chars::isUnicodeScalar(value)) return Zolv_intToChar(value) != 0;
  const auto code = static_cast<std::uint32_t>(value);
  return zolv::runtime::isUnicodeLetter(code) || zolv::runtime::isUnicodeDigit(code);
}

std::int64_t zolv_Char_toInt(std::int64_t value) { return Zolv_intToChar(value); }

std::int64_t zolv_Char_toLower(std::int64_t value) {
  // The range check runs on the full 64 bits before the cast narrows its result. A pending error
  // does not stop the mapping here, so the caller has to look for one.
  return zolv::runtime::toLowerCodePoint(static_cast<std::uint32_t>(Zolv_intToChar(value)));
}

std::int64_t zolv_Char_toUpper(std::int64_t value) {
  return zolv::runtime::toUpperCodePoint(static_cast<std::uint32_t>(Zolv_intToChar(value)));
}

bool zolv_CodeUnit_isAlpha(std::int64_t value) {
  // A surrogate is within range and is looked up as a code point of its own; two units are not
  // joined into one character.
  if (!chars::isCodeUnit(value)) return Zolv_intToCodeUnit(value) != 0;
  return zolv::runtime::isUnicodeLetter(static_cast<std::uint32_t>(value));
}

bool zolv_CodeUnit_isDigit(std::int64_t value) {
  if (!chars::isCodeUnit(value)) return Zolv_intToCodeUnit(value) != 0;
  return zolv::runtime::isUnicodeDigit(static_cast<std::uint32_t>(value));
}

bool zolv_CodeUnit_isAlnum(std::int64_t value) {
  if (!chars::isCodeUnit(value)) return Zolv_intToCodeUnit(value) != 0;
  const auto code = static_cast<std::uint32_t>(value);
  return zolv::runtime::isUnicodeLetter(code) || zolv::runtime::isUnicodeDigit(code);
}

std::int64_t zolv_CodeUnit_toLower(std::int64_t value) {
  const auto unit = static_cast<std::uint32_t>(Zolv_intToCodeUnit(value));
  const std::uint32_t mapped = zolv::runtime::toLowerCodePoint(unit);
  // A mapping that does not fit in 16 bits is dropped and the unit returned as it was, so the
  // result is still a code unit.
  return mapped < 0x10000 ? mapped : unit;
}

std::int64_t zolv_CodeUnit_toUpper(std::int64_t value) {
  const auto unit = static_cast<std::uint32_t>(Zolv_intToCodeUnit(value));
  const std::uint32_t mapped = zolv::runtime::toUpperCodePoint(unit);
  // The same limit as in zolv_CodeUnit_toLower: a result of 0x10000 or more gives back the unit
  // itself.
  return mapped < 0x10000 ? mapped : unit;
}

} // extern "C"
