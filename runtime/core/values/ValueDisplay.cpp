#include "runtime/core/values/ValueDisplay.h"

#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/StandardStreams.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/objects/NativeFields.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace display_detail {

constexpr std::uint64_t kSignBit = 0x8000000000000000ULL;
constexpr std::uint64_t kQuietBit = 0x0008000000000000ULL;
// The one NaN that x86 arithmetic makes for invalid operations: sign bit and
// quiet bit alone.
constexpr std::uint64_t kDefaultNaNBits = 0xFFF8000000000000ULL;

bool isIntegerName(std::string_view simple) { return isIntegerSimpleName(simple); }

std::string appendPointZeroIfIntegral(std::string text) {
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

// Writes out a standard text. A failed write (a full disk, a closed
// descriptor) raises IOException with the system's reason; a reader that
// has gone (a broken pipe) ends the output quietly, as the pipe's signal
// would have.
void writeAndFlush(std::string_view text) {
  if (text.empty()) return;
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return;
  const int reason = errno;
  if (reason == EPIPE) return;
  std::string message = "Unable to write to standard output";
  if (reason != 0) message.append(": ").append(std::strerror(reason));
  Zolv_raise(raised::IOException, message.c_str());
}

// The pieces of a print that this thread has not written yet. Once language
// threads have started, the pieces of a print gather here and go out with
// its end text in one write, so lines that threads print at once never mix;
// a piece ending in a line feed sends the whole lines out at once too. Until
// a thread starts, a piece goes out as it comes. What is left when the
// thread ends (a print left by an error) goes out then.
struct PendingPrint {
  std::string text;
  // Out as it is: no error can be raised where this runs.
  void writeOut() {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    text.clear();
  }
  ~PendingPrint() { writeOut(); }
};
thread_local PendingPrint pendingPrint;

// A piece of a print: a value or a separator (or the end text of a print
// that writes its values one by one).
void writePrintPiece(std::string_view text) {
  std::string &pending = pendingPrint.text;
  if (pending.empty() && !runtimeThreadsStarted()) {
    writeAndFlush(text);
    return;
  }
  pending.append(text);
  const std::size_t lastBreak = pending.rfind('\n');
  if (lastBreak == std::string::npos) return;
  std::string lines = pending.substr(0, lastBreak + 1);
  pending.erase(0, lastBreak + 1);
  writeAndFlush(lines);
}

// A print's last value and its end text, after the pieces before them, in
// one write; the end text only when the value raised nothing (a value whose
// text failed is null).
bool writePrintEnd(const char *value, const char *end) {
  std::string line = std::move(pendingPrint.text);
  pendingPrint.text.clear();
  if (value != nullptr) line += value;
  if (end != nullptr && std::strcmp(Zolv_lastErrorTypeName(), "None") == 0) line += end;
  writeAndFlush(line);
  return Zolv_hasPendingError() == 0;
}

char *runtimeStringOrNull(const std::string &text) {
  char *copy = newRuntimeString(text);
  if (copy == nullptr) raiseOutOfMemoryError();
  return copy;
}

// The pending error of the caller, kept across a `toString` attempt.
struct SavedError {
  bool pending = false;
  std::string type;
  std::string message;
  std::string trace;
  void *object = nullptr;
  static SavedError takeFrom() {
    SavedError saved;
    if (Zolv_hasPendingError() == 0) return saved;
    saved = {true, Zolv_lastErrorTypeName(), Zolv_lastErrorMessage(), Zolv_lastErrorStackTrace(), Zolv_lastErrorObject()};
    clearPendingError();
    return saved;
  }
  void restore() const {
    if (pending) Zolv_restoreLastErrorState(type.c_str(), message.c_str(), trace.c_str(), object);
  }
};

// The object's own `toString`; false when it has none or it failed.
bool callToString(const void *value, std::string &text) {
  const ReflectedDispatch target = reflectedDispatchOf(value, "toString", 0, "");
  if (!target.usable()) return false;
  void *result = nullptr;
  std::string errorText;
  if (!invokeReflectedDispatch(const_cast<void *>(value), target, nullptr, result, errorText) || result == nullptr ||
      Zolv_hasPendingError() != 0) {
    clearPendingError();
    return false;
  }
  text = isRuntimeObject(result) ? libraryServices().formatCollectionElement(result) : std::string(static_cast<const char *>(result));
  return true;
}

std::string typeObjectText(const void *value) {
  for (const char *field : {"_fullName", "_name"})
    if (const void *text = Zolv_getField_ptr(value, field)) return withoutFileKeys(static_cast<const char *>(text));
  return "Type";
}

std::string timeZoneDisplay(const void *zone) {
  std::string name;
  const void *nameValue = nf::readTextPointer<NativeField::Name>(zone);
  if (isRuntimeText(nameValue)) {
    name = static_cast<const char *>(nameValue);
  } else if (isRuntimeObject(nameValue)) {
    const void *buffer = Zolv_getField_ptr(nameValue, "buffer");
    if (isRuntimeText(buffer)) name = static_cast<const char *>(buffer);
  }
  bool hasMinutes = false;
  {
    auto lock = lockIfThreadsStarted();
    hasMinutes = findFieldSlot(asRuntimeObject(zone), std::string_view("_offsetMinutes")) != nullptr;
  }
  const std::int64_t minutes =
      hasMinutes ? nf::readInt<NativeField::TimeOffsetMinutes>(zone) : Zolv_getField_i64(zone, "_offsetHours") * 60;
  return "TimeZone:" + name + ":" + std::to_string(minutes);
}

} // namespace display_detail

void flushPendingPrint() { display_detail::pendingPrint.writeOut(); }

std::string formatNonFiniteDouble(double value) {
  const bool negative = (std::bit_cast<std::uint64_t>(value) & display_detail::kSignBit) != 0;
  if (std::isinf(value)) return negative ? "-inf" : "inf";
  return negative ? "-nan(ind)" : "nan";
}

std::string formatDoubleText(double value) {
  if (!std::isfinite(value)) return formatNonFiniteDouble(value);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return display_detail::appendPointZeroIfIntegral(std::string(buffer, result.ptr));
}

std::string formatDoubleForDisplay(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string text = (bits & display_detail::kSignBit) != 0 ? "-" : "";
  if (std::isinf(value)) return text + "inf";
  if (std::isnan(value)) {
    if (bits == display_detail::kDefaultNaNBits) return text + "nan(ind)";
    return text + ((bits & display_detail::kQuietBit) != 0 ? "nan" : "nan(snan)");
  }
  if (value == 0.0) return text + "0.0";
  // The shortest digits that read back exactly, then the notation by the
  // decimal exponent of the first digit.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0), scientific.data() + scientific.size(),
                  exponent);
  if (exponent >= -4 && exponent < 6) {
    if (exponent < 0) {
      text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
      text += digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      text += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
              digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
  } else {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    text += exponentText;
  }
  return display_detail::appendPointZeroIfIntegral(std::move(text));
}

std::string formatIntegerText(std::string_view typeName, std::int64_t value) {
  return typeName == "ULong" ? std::to_string(static_cast<std::uint64_t>(value)) : std::to_string(value);
}

std::string escapeForDisplay(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '\b': out += "\\b"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\f': out += "\\f"; break;
    case '\r': out += "\\r"; break;
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    default: out += c; break;
    }
  }
  return out;
}

std::string defaultObjectText(const void *object, std::string_view typeText) {
  char address[24];
  std::snprintf(address, sizeof address, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
  return (typeText.empty() ? std::string("Object") : shownRuntimeTypeName(typeText)) + " @ 0x" + address;
}

std::string textOfStringLike(const void *value) {
  if (value == nullptr) return {};
  if (!isRuntimeObject(value)) return static_cast<const char *>(value);
  const void *buffer = Zolv_getField_ptr(value, "buffer");
  return isRuntimeText(buffer) ? std::string(static_cast<const char *>(buffer)) : std::string();
}

std::string simpleTypeNameOfValue(const void *value) {
  if (isRawSmallValue(value)) return "Int";
  if (isRuntimeObject(value)) {
    std::string simple = objectSimpleTypeName(value);
    return simple.empty() ? std::string("Object") : simple;
  }
  return value == nullptr ? "Object" : "String";
}

std::string formatValueForDisplay(const void *value) {
  if (value == nullptr) return {};
  if (isRawSmallValue(value)) return std::to_string(reinterpret_cast<std::uintptr_t>(value));
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return static_cast<const char *>(value);
  const std::string &className = classNameText(object);
  if (className == "String") return textOfStringLike(value);
  if (className == "Boolean") return Zolv_getField_i1(value, "_value") != 0 ? "true" : "false";
  const std::string_view simpleClass = runtimeSimpleTypeNameView(className);
  if (isIntegerSimpleName(simpleClass)) return formatIntegerText(simpleClass, Zolv_getField_i64(value, "_value"));
  if (simpleClass == "Double" || simpleClass == "Float") return formatDoubleForDisplay(Zolv_getField_double(value, "_value"));
  const std::string shown = objectSimpleTypeName(value);
  if (shown == "TimeZone") return display_detail::timeZoneDisplay(value);
  if (shown == "DateTime") {
    const void *zone = nf::readReference<NativeField::TimeTimeZone>(value);
    return "DateTime:" + std::to_string(nf::readInt<NativeField::TimeEpochMillis>(value)) + ":" +
           std::to_string(nf::readInt<NativeField::TimeMicrosecond>(value)) + ":" + formatValueForDisplay(zone);
  }
  const char *text = Zolv_objectToString(value);
  return text == nullptr ? std::string() : std::string(text);
}

void raiseKeyNotFound(const void *key) {
  // Texts, numbers and Booleans as a collection shows them; other keys by
  // their toString.
  std::string text;
  const std::string simple = key != nullptr && isRuntimeObject(key) ? objectSimpleTypeName(key) : std::string();
  if (key == nullptr || !isRuntimeObject(key) || simple == "String" || simple == "Boolean" || simple == "Double" ||
      simple == "Float" || isIntegerSimpleName(simple)) {
    text = formatScalarElement(key);
  } else {
    const char *shown = Zolv_objectToString(key);
    text = shown == nullptr ? formatScalarElement(key) : std::string(shown);
  }
  // At most 80 characters, counted and cut between UTF-8 characters.
  constexpr std::size_t limit = 80;
  std::size_t characters = 0;
  std::size_t cut = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == limit - 3) cut = i;
    if (++characters > limit) {
      text = text.substr(0, cut) + "...";
      break;
    }
  }
  Zolv_raise(raised::KeyException, ("Key not found: " + text).c_str());
}

std::string formatScalarElement(const void *value) {
  if (value == nullptr) return "null";
  if (!isRuntimeObject(value)) return "\"" + escapeForDisplay(static_cast<const char *>(value)) + "\"";
  const std::string simple = objectSimpleTypeName(value);
  if (simple == "Boolean") return Zolv_getField_i1(value, "_value") != 0 ? "true" : "false";
  if (isIntegerSimpleName(simple)) return formatIntegerText(simple, Zolv_getField_i64(value, "_value"));
  if (simple == "Double" || simple == "Float") return formatDoubleText(Zolv_getField_double(value, "_value"));
  if (simple == "Type") return display_detail::typeObjectText(value);
  if (simple == "String") return "\"" + escapeForDisplay(textOfStringLike(value)) + "\"";
  // An instance of a generic class is shown by its source form
  // ("Crate<Int>"), which the registry keeps under the whole registered name
  // (with its file key and mangled arguments): its simple name finds none.
  if (simple.find("__T_") != std::string::npos) {
    const std::string source = shownRuntimeTypeName(objectTypeNameText(value));
    if (source.find("__T_") == std::string::npos) return defaultObjectText(value, source);
  }
  const std::size_t dollar = simple.rfind('$');
  return defaultObjectText(value, dollar == std::string::npos ? simple : simple.substr(dollar + 1));
}

char *applyFormatSpec(const void *spec, const void *value, std::string &errorMessage) {
  const auto plainText = [value] {
    const char *text = value == nullptr ? "null" : Zolv_objectToString(value);
    return display_detail::runtimeStringOrNull(text == nullptr ? "null" : text);
  };
  if (Zolv_getField_i64(spec, "_hasFormat") == 0) return plainText();
  const std::int64_t width = Zolv_getField_i64(spec, "_formatWidth");
  const std::int64_t precision = Zolv_getField_i64(spec, "_formatPrecision");
  const std::int32_t zeroPad = Zolv_getField_i64(spec, "_formatZeroPad") != 0 ? 1 : 0;
  const auto alignment = static_cast<char>(Zolv_getField_i64(spec, "_formatAlign"));
  auto type = static_cast<char>(Zolv_getField_i64(spec, "_formatType"));
  const std::string n = value == nullptr ? "null" : objectSimpleTypeName(value);
  if (type == 0) {
    if (isIntegerSimpleName(n) || n == "Boolean") type = 'd';
    else if (n == "Double" || n == "Float") type = 'f';
    else type = 's';
  }
  // formatText alignments: below 0 pads right, 0 left, above 0 both sides.
  const auto padded = [&](char *text, bool forStrings) -> char * {
    if (text == nullptr || width <= 0) return text;
    if (alignment == '<' || (forStrings && alignment == 0)) return libraryServices().formatText(text, width, -1);
    if (alignment == '^') return libraryServices().formatText(text, width, 1);
    if (forStrings && alignment == '>') return libraryServices().formatText(text, width, 0);
    return text;
  };
  // With "<" or "^" the number is written without width and then padded:
  // written at its width first it would already be right-aligned.
  const bool aligned = width > 0 && (alignment == '<' || alignment == '^');
  const std::int64_t numberWidth = aligned ? 0 : width;
  const auto invalid = [&] {
    errorMessage = std::string("Format specifier '") + type + "' is not valid for " + n;
    return nullptr;
  };
  switch (type) {
  case 's': return padded(plainText(), true);
  case 'd':
  case 'x':
  case 'X':
  case 'o':
  case 'b': {
    std::int64_t integer = 0;
    if (n == "Boolean") integer = Zolv_getField_i1(value, "_value");
    else if (isIntegerSimpleName(n)) integer = Zolv_getField_i64(value, "_value");
    else return invalid();
    // The 64 bits of a ULong are an unsigned number.
    if (n == "ULong") {
      const std::int32_t base = type == 'd' ? 10 : type == 'o' ? 8 : type == 'b' ? 2 : 16;
      return padded(libraryServices().formatUnsignedBase(integer, numberWidth, zeroPad, base, type == 'X' ? 1 : 0),
                    false);
    }
    if (type == 'd') return padded(libraryServices().formatInt(integer, numberWidth, zeroPad), false);
    const std::int32_t base = type == 'o' ? 8 : type == 'b' ? 2 : 16;
    return padded(libraryServices().formatIntBase(integer, numberWidth, zeroPad, base, type == 'X' ? 1 : 0), false);
  }
  case 'e':
  case 'f':
  case 'g':
  case 'E':
  case 'F':
  case 'G':
  case '%': {
    double number = 0.0;
    if (n == "Boolean") number = Zolv_getField_i1(value, "_value") != 0 ? 1.0 : 0.0;
    else if (n == "Double" || n == "Float") number = Zolv_getField_double(value, "_value");
    else if (n == "ULong") number = static_cast<double>(static_cast<std::uint64_t>(Zolv_getField_i64(value, "_value")));
    else if (isIntegerSimpleName(n)) number = static_cast<double>(Zolv_getField_i64(value, "_value"));
    else return invalid();
    return padded(libraryServices().formatDouble(number, numberWidth, precision, zeroPad, type), false);
  }
  default: errorMessage = "Unsupported f-string format specifier"; return nullptr;
  }
}

} // namespace zolv::runtime

namespace display = zolv::runtime::display_detail;
namespace rt = zolv::runtime;

extern "C" {

char *Zolv_objectToString(const void *value) {
  try {
    if (value == nullptr) return display::runtimeStringOrNull("null");
    if (!rt::isRuntimeObject(value)) return display::runtimeStringOrNull(static_cast<const char *>(value));
    const std::string simple = rt::objectSimpleTypeName(value);
    if (simple == "Type") return display::runtimeStringOrNull(display::typeObjectText(value));
    // A boxed character held as an Object prints as the character itself.
    if (simple == "Char" || simple == "CodeUnit") {
      return rt::libraryServices().characterText(Zolv_getField_i64(value, "_value"), simple == "CodeUnit");
    }
    // An error pending before the call is kept across the attempt.
    const display::SavedError saved = display::SavedError::takeFrom();
    std::string text;
    if (!display::callToString(value, text)) text = rt::libraryServices().formatCollectionElement(value);
    saved.restore();
    return display::runtimeStringOrNull(text);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

char *zolv_Object_toString(const void *value) {
  try {
    // A String's text is the string itself and a character's its character,
    // whatever type they are held as: the quotes and escapes of
    // formatCollectionElement belong to the rendering of collections.
    if (value != nullptr && !rt::isRawSmallValue(value)) {
      if (!rt::isRuntimeObject(value)) return display::runtimeStringOrNull(static_cast<const char *>(value));
      const std::string simple = rt::objectSimpleTypeName(value);
      if (simple == "String") return display::runtimeStringOrNull(rt::textOfStringLike(value));
      if (simple == "Char" || simple == "CodeUnit")
        return rt::libraryServices().characterText(Zolv_getField_i64(value, "_value"), simple == "CodeUnit");
    }
    return display::runtimeStringOrNull(rt::libraryServices().formatCollectionElement(value));
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

void Zolv_printText(const char *text) {
  if (text != nullptr) display::writePrintPiece(text);
}

void Zolv_printObject(const void *value) {
  const char *text = Zolv_objectToString(value);
  if (text != nullptr) display::writePrintPiece(text);
}

void Zolv_printInt(std::int64_t value) { display::writePrintPiece(std::to_string(value)); }

void Zolv_printULong(std::int64_t value) { display::writePrintPiece(std::to_string(static_cast<std::uint64_t>(value))); }

void Zolv_printDouble(double value) { display::writePrintPiece(rt::formatDoubleText(value)); }

// The end text goes out when no error is pending by the test a print makes
// before each of its texts (the pending error's type name is "None"); the
// result tells whether no error is pending after the print. The value, the
// end text and the pieces of the print before them go out in one write.
bool Zolv_printTextThen(const char *text, const char *end) { return display::writePrintEnd(text, end); }

bool Zolv_printObjectThen(const void *value, const char *end) {
  return display::writePrintEnd(Zolv_objectToString(value), end);
}

bool Zolv_printIntThen(std::int64_t value, const char *end) {
  return display::writePrintEnd(std::to_string(value).c_str(), end);
}

bool Zolv_printULongThen(std::int64_t value, const char *end) {
  return display::writePrintEnd(std::to_string(static_cast<std::uint64_t>(value)).c_str(), end);
}

bool Zolv_printDoubleThen(double value, const char *end) {
  return display::writePrintEnd(rt::formatDoubleText(value).c_str(), end);
}

// A line comes whole, however long (handing it back in pieces would make one
// line of input several), and with every byte: one holding a NUL, or bytes
// that are not UTF-8, raises.
// An interrupt that ends the wait gives an empty line and is the program's
// next error.
char *Zolv_readLine() {
  rt::flushPendingPrint();
  std::string text;
  if (!zolv::platform::readStandardInputLine(text)) text.clear();
  std::size_t length = text.size();
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  if (!rt::holdsNoNul(std::string_view(text.data(), length)) ||
      !rt::standardInputIsUtf8(std::string_view(text.data(), length)))
    length = 0;
  char *line = rt::newRuntimeStringFromBytes(text.data(), length);
  if (line == nullptr) rt::raiseOutOfMemoryError();
  return line;
}

void Zolv_stringBuilderSetCharAt(void *builder, std::int64_t index, std::int64_t character) {
  if (builder == nullptr) {
    Zolv_raise(raised::NullReferenceException, "StringBuilder is null");
    return;
  }
  const char *text = Zolv_objectToString(builder);
  char *replaced = rt::libraryServices().setCharacterAt(text == nullptr ? "" : text, index, character);
  if (Zolv_hasPendingError() != 0) return;
  // The new text is the builder's whole text: the block its appends went to
  // is given up (the next append makes one from the text).
  zolv::runtime::nf::writeText<zolv::runtime::NativeField::TextBuilderCache>(builder, replaced);
  zolv::runtime::nf::writeInt<zolv::runtime::NativeField::TextBuilderCurrentLength>(builder, rt::libraryServices().textSize(replaced));
  zolv::runtime::nf::writeText<zolv::runtime::NativeField::TextBuilderBuffer>(builder, nullptr);
  zolv::runtime::nf::writeInt<zolv::runtime::NativeField::Bytes>(builder, 0);
}

} // extern "C"
