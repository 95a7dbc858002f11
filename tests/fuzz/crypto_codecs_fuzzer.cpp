// libFuzzer target of the strict Base64, Base64URL and hex decoders: any
// bytes, decoded in the three forms. A refusal carries a message; an
// accepted text re-encodes to its canonical form, which is the input without
// whitespace (and, for Base64, with the padding completed or dropped), and
// decodes back to the same bytes.
#include "runtime/lib/crypto/Codecs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void requireCodec(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "crypto codecs fuzzer: %s\n", what);
  std::abort();
}

std::string withoutWhitespace(const std::string &text) {
  std::string kept;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') kept.push_back(c);
  }
  return kept;
}

std::string lowerCase(std::string text) {
  for (char &c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void checkBase64(const std::string &input, bool urlSafe) {
  using namespace zolv::runtime::crypto;
  std::string bytes, error;
  if (!decodeBase64(input, urlSafe, bytes, error)) {
    requireCodec(!error.empty(), "a Base64 refusal without a message");
    return;
  }
  const std::string encoded = encodeBase64(bytes, urlSafe);
  std::string canonical = withoutWhitespace(input);
  if (urlSafe) {
    while (!canonical.empty() && canonical.back() == '=') canonical.pop_back();
  } else if (canonical.size() % 4 != 0) {
    canonical.append(4 - canonical.size() % 4, '=');
  }
  requireCodec(encoded == canonical, "a decoded Base64 value does not re-encode to its canonical text");
  std::string again;
  requireCodec(decodeBase64(encoded, urlSafe, again, error) && again == bytes, "a Base64 round trip differs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zolv::runtime::crypto;
  const std::string input(reinterpret_cast<const char *>(data), size);
  checkBase64(input, false);
  checkBase64(input, true);
  std::string bytes, error;
  if (decodeHex(input, bytes, error)) {
    requireCodec(encodeHex(bytes) == lowerCase(withoutWhitespace(input)), "a decoded hex value does not re-encode");
  } else {
    requireCodec(!error.empty(), "a hex refusal without a message");
  }
  return 0;
}
