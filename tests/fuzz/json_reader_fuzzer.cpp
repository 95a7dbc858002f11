// libFuzzer target of the JSON reader: any bytes (cut at the first NUL, as a
// runtime string is) either parse or raise one JSONParseException with a
// message; a parsed value is written back, and that text parses to a value
// that is written the same way again.
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/io/IoNatives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kMaximumJsonInput = 1 << 16;

void requireJson(bool condition, const char *what, const std::string &text) {
  if (condition) return;
  std::fprintf(stderr, "json reader fuzzer: %s\ninput size %zu\n", what, text.size());
  std::abort();
}

// The pending error's type, cleared; empty when none.
std::string takeErrorType() {
  if (Zolv_hasPendingError() == 0) return {};
  std::string type = Zolv_lastErrorTypeName();
  const char *message = Zolv_lastErrorMessage();
  if (message == nullptr || message[0] == '\0') type += " without a message";
  Zolv_clearLastErrorState();
  return type;
}

} // namespace

// A map's text keys live in ordinary memory until the collector finalises the
// map; the maps of one input are garbage at its end but not yet finalised,
// which the leak checker would report as leaks.
extern "C" const char *__lsan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Zolv_gcInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > kMaximumJsonInput) return 0;
  const std::string input(reinterpret_cast<const char *>(data), size);
  char *text = zolv::runtime::newRuntimeString(std::string_view(input.c_str()));
  void *value = zolv_io_json_JSON__parseNative(text);
  const std::string parseError = takeErrorType();
  if (!parseError.empty()) {
    requireJson(parseError == "zolv.io.json.JSONParseException", "a failed parse raised something else", input);
    requireJson(value == nullptr, "a failed parse answered a value", input);
    return 0;
  }
  const char *written = zolv_io_json_JSON__stringifyNative(value, false, 0);
  requireJson(takeErrorType().empty(), "a parsed value cannot be written", input);
  void *again = zolv_io_json_JSON__parseNative(written);
  requireJson(takeErrorType().empty(), "written text does not parse", input);
  const char *rewritten = zolv_io_json_JSON__stringifyNative(again, true, 2);
  const char *compact = zolv_io_json_JSON__stringifyNative(zolv_io_json_JSON__parseNative(rewritten), false, 0);
  requireJson(takeErrorType().empty(), "indented text does not parse", input);
  requireJson(std::strcmp(written, compact) == 0, "the value changed on its way back", input);
  return 0;
}
