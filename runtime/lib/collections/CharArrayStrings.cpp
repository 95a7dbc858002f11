// Strings from character arrays: a Char[] or CodeUnit[] becomes a runtime
// string, each element checked as its character type, UTF-16 surrogate
// pairs of a CodeUnit[] joined, the result encoded as UTF-8. A synchronised
// array is read under its mutex for the whole conversion.
#include <string>

#include "compiler/base/Utf8.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/CharacterConversions.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/NativeGuard.h"
#include "runtime/lib/text/TextNatives.h"

namespace zolv::runtime {

namespace char_array_detail {

constexpr const char *kNulMessage = "U+0000 cannot be stored in a String";

char *emptyText() { return newRuntimeString(std::string_view()); }

char *fromChars(void *array) {
  ArrayStorage *storage = arrayStorageOf(array);
  std::unique_lock<std::mutex> lock = lockArrayStorage(storage);
  std::string text;
  for (std::uint64_t i = 0; i < storage->size(); ++i) {
    const std::int64_t value = elementAsLong(*storage, i);
    Zolv_intToChar(value);
    if (Zolv_hasPendingError() != 0) return emptyText();
    if (value == 0) {
      Zolv_raise(raised::ValueException, kNulMessage);
      return emptyText();
    }
    utf8::appendUtf8(text, static_cast<std::uint32_t>(value));
  }
  return newRuntimeString(text);
}

char *fromCodeUnits(void *array) {
  ArrayStorage *storage = arrayStorageOf(array);
  std::unique_lock<std::mutex> lock = lockArrayStorage(storage);
  std::string text;
  const std::uint64_t size = storage->size();
  for (std::uint64_t i = 0; i < size; ++i) {
    const auto unit = static_cast<std::uint64_t>(elementAsLong(*storage, i));
    if (unit == 0) {
      Zolv_raise(raised::ValueException, kNulMessage);
      return emptyText();
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      Zolv_raise(raised::ValueException, "Unpaired low surrogate in CodeUnit[]");
      return emptyText();
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const std::uint64_t next = i + 1 < size ? static_cast<std::uint64_t>(elementAsLong(*storage, i + 1)) : 0;
      if (i + 1 >= size || next < 0xDC00 || next > 0xDFFF) {
        Zolv_raise(raised::ValueException, "Unpaired high surrogate in CodeUnit[]");
        return emptyText();
      }
      utf8::appendUtf8(text, static_cast<std::uint32_t>(0x10000 + (unit - 0xD800) * 0x400 + (next - 0xDC00)));
      ++i;
      continue;
    }
    // A unit above 0xFFFF raises the code-unit error there, adds nothing,
    // and the conversion goes on.
    if (const char *piece = Zolv_codeUnitToString(static_cast<std::int64_t>(unit))) text += piece;
  }
  return newRuntimeString(text);
}

} // namespace char_array_detail

} // namespace zolv::runtime

namespace chars = zolv::runtime::char_array_detail;
namespace rt = zolv::runtime;

extern "C" {

char *Zolv_stringFromCharArray(void *array) {
  return rt::guardNative<char *>(nullptr, [&] { return array == nullptr ? chars::emptyText() : chars::fromChars(array); });
}

char *Zolv_stringFromCodeUnitArray(void *array) {
  return rt::guardNative<char *>(nullptr,
                                 [&] { return array == nullptr ? chars::emptyText() : chars::fromCodeUnits(array); });
}

} // extern "C"
