// Arguments, errors, results and digest names of the cryptography natives.
#include "runtime/lib/crypto/CryptoSupport.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/crypto/Codecs.h"

namespace zolv::runtime::crypto {

// The view points into the runtime string and ends at its first zero byte, so it is usable only as
// long as that string is. Only null takes the fallback: an empty text stays empty.
std::string_view textArgument(const void *text, std::string_view fallback) {
  return text == nullptr ? fallback : std::string_view(static_cast<const char *>(text));
}

// Control comes back after the raise, so a native must still return its own failure value.
void raiseCrypto(const std::string &message) { Zolv_raise(raised::CryptoException, message.c_str()); }

void *toRuntimeString(std::string_view bytes) { return newRuntimeStringFromBytes(bytes.data(), bytes.size()); }

void *emptyText() { return newRuntimeStringFromBytes("", 0); }

void *newResultMap() { return Zolv_allocObject("SortedMap"); }

void putStringEntry(void *map, const char *key, std::string_view text) {
  zolv_collections_Map__set(map, toRuntimeString(key), toRuntimeString(text));
}

void putTextEntry(void *map, const char *key, void *text) {
  zolv_collections_Map__set(map, toRuntimeString(key), text);
}

void putIntEntry(void *map, const char *key, std::int64_t value) {
  zolv_collections_Map__set(map, toRuntimeString(key), Zolv_boxInt(value));
}

namespace {

// A runtime string of `length` ASCII characters that `write` fills; null with
// the OutOfMemoryError pending.
template <typename Write> void *asciiRuntimeString(std::uint64_t length, Write write) {
  // The buffer has its final length from the start, so the writer must fill exactly that many
  // characters. It is not run when the allocation failed.
  char *text = newRuntimeStringBuffer(length);
  if (text != nullptr) write(text);
  return text;
}

} // namespace

void putBase64Entry(void *map, const char *key, std::string_view bytes) {
  // The length and the encoder must get the same alphabet flag, or the buffer would not fit the
  // characters. A 32-byte digest takes 44 characters, the last one padding.
  void *text = asciiRuntimeString(base64Length(bytes.size(), false),
                                  [&](char *out) { encodeBase64Into(bytes, false, out); });
  zolv_collections_Map__set(map, toRuntimeString(key), text);
}

void putHexEntry(void *map, const char *key, std::string_view bytes) {
  // The size is widened to 64 bits before it is doubled. A 20-byte digest gives 40 characters.
  void *text = asciiRuntimeString(std::uint64_t{bytes.size()} * 2, [&](char *out) { encodeHexInto(bytes, out); });
  zolv_collections_Map__set(map, toRuntimeString(key), text);
}

// Each row gives one digest three spellings: for results and messages, for the lookup by name, and
// for the padding settings. SHA512256, for example, gives SHA-512/256, SHA512-256 and sha512-256.
// The names are left untouched when no row matches.
bool normalizeDigestName(std::string_view name, DigestNames &names) {
  struct Row {
    const char *key;
    DigestNames names;
  };
  static constexpr Row kRows[] = {
      {"MD5", {"MD5", "MD5", "md5"}},
      {"SHA1", {"SHA-1", "SHA1", "sha1"}},
      {"SHA224", {"SHA-224", "SHA224", "sha224"}},
      {"SHA256", {"SHA-256", "SHA256", "sha256"}},
      {"SHA384", {"SHA-384", "SHA384", "sha384"}},
      {"SHA512", {"SHA-512", "SHA512", "sha512"}},
      {"SHA512224", {"SHA-512/224", "SHA512-224", "sha512-224"}},
      {"SHA512256", {"SHA-512/256", "SHA512-256", "sha512-256"}},
      {"SHA3224", {"SHA3-224", "SHA3-224", "sha3-224"}},
      {"SHA3256", {"SHA3-256", "SHA3-256", "sha3-256"}},
      {"SHA3384", {"SHA3-384", "SHA3-384", "sha3-384"}},
      {"SHA3512", {"SHA3-512", "SHA3-512", "sha3-512"}},
  };
  // The name is reduced before the comparison, so new rows need keys in the form alphanumericKey
  // returns.
  const std::string key = name.empty() ? std::string("SHA256") : alphanumericKey(name);
  for (const Row &row : kRows) {
    if (key == row.key) {
      names = row.names;
      return true;
    }
  }
  return false;
}

// Sets the error without raising it, so that callers can chain this check with the later steps and
// raise once.
bool utf8TextEncoding(const void *textEncoding, std::string &error) {
  if (normalizeEncodingName(textArgument(textEncoding), "utf8") == "utf8") return true;
  error = "Only utf8 text encoding is currently supported";
  return false;
}

void wipe(std::string &bytes) {
  // The writes go through a volatile pointer because the compiler could otherwise drop them as
  // stores to a buffer nobody reads again.
  volatile char *data = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) data[i] = 0;
}

bool loadedLibcrypto(LibcryptoApi *&api) {
  // The pointer is set even when loading fails, so callers may use it only after true. The load
  // error is raised here; a caller that gets false returns without raising again.
  api = &libcryptoApi();
  std::string error;
  if (api->ensureLoaded(error)) return true;
  raiseCrypto(error);
  return false;
}

} // namespace zolv::runtime::crypto
