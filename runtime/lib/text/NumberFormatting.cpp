// Number and value formatting: plain conversions of numbers and Booleans to
// runtime strings, and the padded, based and precision forms of formatted
// strings. Finite numbers are written by the C library's printf conversions
// in the "C" locale; the texts of infinities and NaNs are written here, the
// same on every C library ("inf", "-inf", "nan", "-nan(ind)").
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/text/TextNatives.h"
#include "runtime/lib/text/Utf8Text.h"

namespace zolv::runtime {

namespace formatting_detail {

inline constexpr std::uint64_t kMaximumWidth = 1023;
inline constexpr std::uint64_t kPrecisionLimit = 100;
inline constexpr int kDefaultPrecision = 6;

// A width of 1..1023, or 0 for none.
int normalisedWidth(std::int64_t width) {
  return static_cast<std::uint64_t>(width) - 1 < kMaximumWidth ? static_cast<int>(width) : 0;
}

int normalisedPrecision(std::int64_t precision) {
  return static_cast<std::uint64_t>(precision) < kPrecisionLimit ? static_cast<int>(precision) : kDefaultPrecision;
}

char *emptyString() { return newRuntimeStringFromBytes("", 0); }

// snprintf into a stack buffer; a text of 256 bytes or more is formatted a
// second time straight into a runtime string of its length.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args> char *printfToRuntimeString(const char *format, Args... args) {
  char buffer[256];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  if (length < 0) return emptyString();
  if (length < static_cast<int>(sizeof buffer)) return newRuntimeStringFromBytes(buffer, static_cast<std::uint64_t>(length));
  char *block = newRuntimeStringBuffer(static_cast<std::uint64_t>(length));
  if (block == nullptr) return nullptr;
  std::snprintf(block, static_cast<std::size_t>(length) + 1, format, args...);
  return block;
}
#pragma GCC diagnostic pop

// A non-finite value as the conversions write it: its text, upper-cased for
// an upper-case conversion letter, then blanks in front up to the width.
char *nonFiniteText(double value, int width, char conversion, bool percent) {
  std::string text = formatNonFiniteDouble(value);
  if (percent) text += '%';
  if (std::isupper(static_cast<unsigned char>(conversion)))
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return newRuntimeString(text);
}

char *fixedDouble(double value, int width, int precision, bool zeroPad) {
  if (!std::isfinite(value)) return nonFiniteText(value, width, 'f', false);
  if (width == 0) return printfToRuntimeString("%.*f", precision, value);
  return printfToRuntimeString(zeroPad ? "%0*.*f" : "%*.*f", width, precision, value);
}

// The decimal text of a number, as "%lld" writes it, at the end of a
// 24-byte buffer (the sign and up to 19 digits); gives its length.
std::uint64_t decimalText(std::int64_t value, char (&buffer)[24]) {
  const bool negative = value < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char *end = buffer + sizeof buffer;
  char *start = end;
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--start = '-';
  return static_cast<std::uint64_t>(end - start);
}

template <typename Body> char *guardedText(Body body) {
  try {
    char *result = body();
    if (result == nullptr) raiseOutOfMemoryError();
    return result;
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
    return nullptr;
  }
}

// The digits of a magnitude in a base (bases outside 2 to 16 give 10), a
// sign before them when negative, padded on the left to the width with
// blanks, or with zeros after the sign.
char *integerDigits(std::uint64_t magnitude, bool negative, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                    std::int32_t upperCase) {
  return guardedText([&]() -> char * {
    if (base < 2 || base > 16) base = 10;
    const char *digitSet = upperCase != 0 ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[72];
    int count = 0;
    do {
      digits[count++] = digitSet[magnitude % static_cast<std::uint64_t>(base)];
      magnitude /= static_cast<std::uint64_t>(base);
    } while (magnitude != 0);
    std::string text = negative ? "-" : "";
    while (count > 0) text += digits[--count];
    bool zeros = zeroPad != 0;
    const std::size_t signLength = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (!zeros && base == 16 && width == 2 && text.size() - signLength < 2) zeros = true;
    if (width > 0 && text.size() < static_cast<std::uint64_t>(width)) {
      const std::uint64_t fill = static_cast<std::uint64_t>(width) - text.size();
      char *result = newRuntimeStringBuffer(static_cast<std::uint64_t>(width));
      if (result == nullptr) return nullptr;
      const std::size_t prefix = zeros ? signLength : 0;
      std::memcpy(result, text.data(), prefix);
      std::memset(result + prefix, zeros ? '0' : ' ', fill);
      std::memcpy(result + prefix + fill, text.data() + prefix, text.size() - prefix);
      return result;
    }
    return newRuntimeString(text);
  });
}

} // namespace formatting_detail

} // namespace zolv::runtime

namespace fmt = zolv::runtime::formatting_detail;
namespace rt = zolv::runtime;

extern "C" {

char *Zolv_intToString(std::int64_t value) {
  return fmt::guardedText([&] {
    char buffer[24];
    const std::uint64_t length = fmt::decimalText(value, buffer);
    return rt::newRuntimeStringFromBytes(buffer + sizeof buffer - length, length);
  });
}

char *Zolv_stringJoinInt(const char *text, std::int64_t number, std::int32_t numberFirst) {
  return fmt::guardedText([&]() -> char * {
    char buffer[24];
    const std::uint64_t digits = fmt::decimalText(number, buffer);
    const char *digitText = buffer + sizeof buffer - digits;
    const std::uint64_t length = text == nullptr ? 0 : std::strlen(text);
    if (length > UINT64_MAX - 1 - digits) throw std::bad_alloc();
    char *result = rt::newRuntimeStringBuffer(length + digits);
    if (result == nullptr) return nullptr;
    char *at = result;
    if (numberFirst != 0) {
      std::memcpy(at, digitText, digits);
      at += digits;
    }
    if (length != 0) std::memcpy(at, text, length);
    at += length;
    if (numberFirst == 0) std::memcpy(at, digitText, digits);
    return result;
  });
}

char *Zolv_ulongToString(std::int64_t value) {
  return fmt::guardedText([&] { return rt::newRuntimeString(rt::formatIntegerText("ULong", value)); });
}

char *Zolv_doubleToString(double value) {
  return fmt::guardedText([&] { return rt::newRuntimeString(rt::formatDoubleText(value)); });
}

char *Zolv_boolToString(bool value) { return fmt::guardedText([&] { return Zolv_stringDuplicate(value ? "true" : "false"); }); }

char *Zolv_formatDouble(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad) {
  return fmt::guardedText([&] {
    return fmt::fixedDouble(value, fmt::normalisedWidth(width), fmt::normalisedPrecision(precision), zeroPad != 0);
  });
}

char *Zolv_formatDoubleEx(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad,
                          std::int32_t conversion) {
  return fmt::guardedText([&]() -> char * {
    const int w = fmt::normalisedWidth(width);
    const int p = fmt::normalisedPrecision(precision);
    if (conversion == '%') {
      const double scaled = value * 100;
      if (!std::isfinite(scaled)) return fmt::nonFiniteText(scaled, w, 'f', true);
      if (w == 0) return fmt::printfToRuntimeString("%.*f%%", p, scaled);
      return fmt::printfToRuntimeString(zeroPad != 0 ? "%0*.*f%%" : "%*.*f%%", w - 1, p, scaled);
    }
    if (conversion == 'F') {
      char *text = fmt::fixedDouble(value, w, p, zeroPad != 0);
      if (text != nullptr)
        for (char *c = text; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
      return text;
    }
    const char letter = static_cast<char>(conversion);
    if (!std::isfinite(value)) return fmt::nonFiniteText(value, w, letter, false);
    char format[16];
    if (w == 0) {
      std::snprintf(format, sizeof format, "%%.*%c", letter);
      return fmt::printfToRuntimeString(format, p, value);
    }
    std::snprintf(format, sizeof format, zeroPad != 0 ? "%%0*.*%c" : "%%*.*%c", letter);
    return fmt::printfToRuntimeString(format, w, p, value);
  });
}

char *Zolv_formatInt(std::int64_t value, std::int64_t width, std::int32_t zeroPad) {
  return fmt::guardedText([&] {
    const int w = fmt::normalisedWidth(width);
    const auto v = static_cast<long long>(value);
    if (w == 0) return fmt::printfToRuntimeString("%lld", v);
    return fmt::printfToRuntimeString(zeroPad != 0 ? "%0*lld" : "%*lld", w, v);
  });
}

char *Zolv_formatIntBase(std::int64_t value, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                         std::int32_t upperCase) {
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return fmt::integerDigits(magnitude, negative, width, zeroPad, base, upperCase);
}

char *Zolv_formatUnsignedBase(std::int64_t bits, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                              std::int32_t upperCase) {
  // In decimal the width follows Zolv_formatInt's rule (1 to 1023, else
  // none), so a ULong is padded as a Long of the same digits is.
  const bool decimal = base != 2 && base != 8 && base != 16;
  return fmt::integerDigits(static_cast<std::uint64_t>(bits), false, decimal ? fmt::normalisedWidth(width) : width,
                            zeroPad, base, upperCase);
}

char *Zolv_formatText(const char *text, std::int64_t width, std::int32_t alignment) {
  return fmt::guardedText([&]() -> char * {
    const char *source = text == nullptr ? "" : text;
    const std::uint64_t byteLength = std::strlen(source);
    const std::int64_t characters = rt::countCodePoints(source);
    if (width <= 0 || characters >= width) return rt::newRuntimeStringFromBytes(source, byteLength);
    const auto padding = static_cast<std::uint64_t>(width - characters);
    const std::uint64_t left = alignment < 0 ? 0 : (alignment == 0 ? padding : padding / 2);
    if (byteLength > UINT64_MAX - 1 - padding) throw std::bad_alloc();
    char *result = rt::newRuntimeStringBuffer(byteLength + padding);
    if (result == nullptr) return nullptr;
    std::memset(result, ' ', left);
    std::memcpy(result + left, source, byteLength);
    std::memset(result + left + byteLength, ' ', padding - left);
    return result;
  });
}

} // extern "C"
