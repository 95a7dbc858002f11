// libFuzzer target of the text natives: the input is a text, a NUL, a
// second text (needle, separator, replacement) and the bytes that follow as
// numbers. Every native of positions, search, operations, formatting and
// parsing runs on it, and the invariants between them must hold: the size
// counts what indexing reaches, a whole slice is the text, a reversed one has
// no more characters, a found index
// reads back the needle, lengths add up, and nothing reads past the NUL or
// crashes on malformed UTF-8.
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/text/TextNatives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kMaximumInputLength = 4096;

void require(bool condition, const char *what, const std::string &text) {
  if (condition) return;
  std::fprintf(stderr, "text natives fuzzer: %s\ninput size %zu\n", what, text.size());
  std::abort();
}

std::int64_t numberAt(const std::string &bytes, std::size_t index) {
  if (bytes.empty()) return 0;
  return static_cast<std::int8_t>(bytes[index % bytes.size()]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Zolv_gcInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > kMaximumInputLength) return 0;
  const std::string input(reinterpret_cast<const char *>(data), size);
  const std::size_t first = input.find('\0');
  const std::string textBytes = input.substr(0, first);
  const std::size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
  const std::string otherBytes = first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
  const std::string numbers = second == std::string::npos ? std::string() : input.substr(second + 1);

  char *text = zolv::runtime::newRuntimeString(textBytes);
  char *other = zolv::runtime::newRuntimeString(otherBytes);
  const std::int64_t n = __zolv_propget_zolv_String_size(text);
  require(n >= 0 && static_cast<std::size_t>(n) <= textBytes.size(), "size out of range", textBytes);

  // Indexing: every index inside reads, the two outside raise.
  std::int64_t walked = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    (void)Zolv_stringCharAt(text, i);
    require(Zolv_hasPendingError() == 0, "index inside the text raised", textBytes);
    ++walked;
  }
  (void)Zolv_stringCharAt(text, n);
  require(Zolv_hasPendingError() != 0, "index past the end did not raise", textBytes);
  Zolv_clearLastErrorState();
  (void)Zolv_stringCharAt(text, -n - 1);
  require(Zolv_hasPendingError() != 0, "index before the start did not raise", textBytes);
  Zolv_clearLastErrorState();

  // Slices: the whole text, and any step walks inside it.
  require(std::strcmp(zolv_String__slice(text, 0, 0, 1, false, false), text) == 0, "whole slice differs", textBytes);
  const std::int64_t step = numberAt(numbers, 0) == 0 ? 1 : numberAt(numbers, 0);
  char *sliced = zolv_String__slice(text, numberAt(numbers, 1), numberAt(numbers, 2), step, numberAt(numbers, 3) & 1,
                                    numberAt(numbers, 4) & 1);
  require(sliced != nullptr && std::strlen(sliced) <= textBytes.size() * 4, "slice too long", textBytes);
  // Reversed, stray continuation bytes may join a stray lead byte: never more characters.
  require(__zolv_propget_zolv_String_size(zolv_String__slice(text, 0, 0, -1, false, false)) <= n,
          "reversed slice has more characters", textBytes);

  // Search: a found index starts the needle.
  const std::int64_t found = zolv_String_indexOf(text, other, numberAt(numbers, 5));
  if (found >= 0 && !otherBytes.empty()) {
    const char *rest = zolv_String__slice(text, found, 0, 1, true, false);
    require(std::strncmp(rest, other, otherBytes.size()) == 0, "indexOf does not point at the needle", textBytes);
  }
  const std::int64_t last = zolv_String_lastIndexOf(text, other, numberAt(numbers, 6));
  require(last >= -1 && last <= n, "lastIndexOf out of range", textBytes);
  require(zolv_String_contains(text, other) == (textBytes.find(otherBytes) != std::string::npos),
          "contains disagrees with find", textBytes);

  // Operations.
  char *joined = Zolv_stringConcat(text, other);
  require(std::strlen(joined) == textBytes.size() + otherBytes.size(), "concatenation length", textBytes);
  char *repeated = Zolv_stringRepeat(text, numberAt(numbers, 7) & 7);
  require(std::strlen(repeated) == textBytes.size() * static_cast<std::size_t>(numberAt(numbers, 7) & 7),
          "repetition length", textBytes);
  void *pieces = zolv_String_split(text, other);
  require(pieces != nullptr, "split gave nothing", textBytes);
  (void)zolv_String_replace(text, other, "~");
  (void)zolv_String_replaceFirst(text, other, nullptr);
  (void)zolv_String_replaceLast(text, other, text);
  (void)Zolv_stringToLower(text);
  (void)Zolv_stringToUpper(text);
  (void)Zolv_stringCapitalize(text);
  (void)Zolv_stringTitle(text);
  (void)Zolv_stringTrimTitle(text);
  (void)Zolv_stringRemoveAccents(text);
  (void)Zolv_stringRemoveSGR(text);
  const char *trimmed = Zolv_stringTrim(text);
  require(std::strlen(trimmed) <= textBytes.size(), "trim grew the text", textBytes);
  (void)zolv_String_hash(text);
  char *written = Zolv_stringSetCharAt(text, numberAt(numbers, 8), numberAt(numbers, 9) & 0x7F);
  Zolv_clearLastErrorState();
  require(written != text, "a character write returned its argument", textBytes);

  // Formatting and parsing.
  const std::int64_t width = numberAt(numbers, 10);
  require(__zolv_propget_zolv_String_size(Zolv_formatText(text, width, static_cast<std::int32_t>(numberAt(numbers, 11)))) >=
              (width > n ? width : n),
          "formatText narrower than its width", textBytes);
  (void)Zolv_formatIntBase(numberAt(numbers, 12) * 1000003, width, 1, static_cast<std::int32_t>(numberAt(numbers, 13)), 1);
  (void)Zolv_formatDoubleEx(static_cast<double>(numberAt(numbers, 14)) / 7.0, width, numberAt(numbers, 15), 0,
                            static_cast<std::int32_t>("eEfFgG%"[static_cast<std::uint8_t>(numberAt(numbers, 16)) % 7]));
  (void)Zolv_parseIntStrict(text);
  (void)Zolv_parseULongBits(text);
  (void)Zolv_parseDoubleStrict(text);
  (void)Zolv_parseFloatStrict(text);
  (void)Zolv_stringToBoolStrict(text);
  Zolv_clearLastErrorState();
  return 0;
}
