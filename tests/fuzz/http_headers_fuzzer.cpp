// libFuzzer target of the HTTP client's header-dump reader: any bytes fill a
// map without an error or a crash; every key it stores is a non-empty text
// without blanks at its ends, and reading the same text again gives the same
// map.
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/net/HttpClientNatives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kMaximumHeaderInput = 1 << 16;

void requireHeaders(bool condition, const char *what, std::size_t size) {
  if (condition) return;
  std::fprintf(stderr, "http headers fuzzer: %s\ninput size %zu\n", what, size);
  std::abort();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

// Map keys live in ordinary memory until the collector finalises the map.
extern "C" const char *__lsan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Zolv_gcInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > kMaximumHeaderInput) return 0;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  void *map = Zolv_allocObject("SortedMap");
  zolv::runtime::net::parseResponseHeaders(text, map);
  requireHeaders(Zolv_hasPendingError() == 0, "reading headers raised an error", size);
  const std::int64_t count = zolv_collections_Map_size(map);
  requireHeaders(count >= 0 && static_cast<std::size_t>(count) <= size / 2, "more entries than lines", size);
  void *keys = zolv_collections_Map_keys(map);
  for (std::int64_t i = 0; i < count; ++i) {
    const char *key = static_cast<const char *>(zolv::runtime::libraryServices().listElement(keys, i));
    requireHeaders(key != nullptr && key[0] != '\0', "an empty header name", size);
    const std::string_view name(key);
    requireHeaders(!isBlank(name.front()) && !isBlank(name.back()), "a header name with blanks at an end", size);
    requireHeaders(name.find(':') == std::string_view::npos, "a header name holding a colon", size);
  }
  void *again = Zolv_allocObject("SortedMap");
  zolv::runtime::net::parseResponseHeaders(text, again);
  requireHeaders(std::string_view(zolv_collections_Map_toString(map)) == zolv_collections_Map_toString(again),
                 "a second reading differs", size);
  return 0;
}
