/*
 * Converts UTF-16 to UTF-8, turning away negative lengths before the cast makes them huge.
 */
#include "driver/TextConversion.h"

#include "compiler/base/Utf8.h"

namespace zolv {

std::string toUtf8(const char16_t *text, int length) {
  if (!text || length <= 0) return {};
  return utf8::fromUtf16(std::u16string_view(text, static_cast<std::size_t>(length)));
}

} // namespace zolv
