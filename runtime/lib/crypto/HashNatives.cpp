// The codec natives (no libcrypto) and the digests, HMAC, PBKDF2, random
// bytes and constant-time comparison over libcrypto.
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/FileStat.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/lib/crypto/Codecs.h"
#include "runtime/lib/crypto/CryptoLibrary.h"
#include "runtime/lib/crypto/CryptoNatives.h"
#include "runtime/lib/crypto/CryptoSupport.h"

namespace zolv::runtime::crypto {

namespace hash_natives_detail {

constexpr std::size_t kFileBlock = 8192;
// SHA-512 and SHA3-512 give 64 bytes, the longest of the digest table. This sizes the fixed output
// buffers, so a longer digest added there needs a larger value here.
constexpr std::size_t kLongestDigest = 64;

// Turns a requested name into libcrypto's digest. The two failures differ: a name outside the
// table is unsupported, while a known name can still be missing from the loaded libcrypto. The
// names are filled in before the lookup, which lets the second message use the display spelling.
bool digestOf(LibcryptoApi &api, std::string_view name, DigestNames &names, const void *&digest, std::string &error) {
  if (!normalizeDigestName(name, names)) {
    error = "Unsupported digest algorithm: " + std::string(name);
    return false;
  }
  digest = api.EVP_get_digestbyname(names.libcrypto);
  if (digest == nullptr) {
    error = std::string("Digest algorithm is unavailable in libcrypto: ") + names.display;
    return false;
  }
  return true;
}

// Feeds a digest context; `feed` passes the input through the update
// callback and answers false after a failed update.
template <typename Feed>
bool digestWith(LibcryptoApi &api, const void *digest, Feed feed, std::string &bytes, std::string &error) {
  // The guard owns the context, so every return below releases it.
  OpenSslHandleGuard context(api.EVP_MD_CTX_free, api.EVP_MD_CTX_new());
  if (context.get() == nullptr) {
    error = "EVP_MD_CTX_new failed";
    return false;
  }
  if (api.EVP_DigestInit_ex(context.get(), digest, nullptr) != 1) {
    error = api.errorText("EVP_DigestInit_ex failed");
    return false;
  }
  // The callback sets the error itself, so a feed only has to pass a false answer on.
  const auto update = [&](const void *data, std::size_t size) {
    if (api.EVP_DigestUpdate(context.get(), data, size) == 1) return true;
    error = api.errorText("EVP_DigestUpdate failed");
    return false;
  };
  // A feed that stops early must have set the error, either through the callback or by itself. No
  // digest is finished then and the caller's bytes stay as they were.
  if (!feed(update)) return false;
  unsigned char buffer[kLongestDigest] = {0};
  unsigned int written = 0;
  if (api.EVP_DigestFinal_ex(context.get(), buffer, &written) != 1) {
    error = api.errorText("EVP_DigestFinal_ex failed");
    return false;
  }
  // Only the bytes libcrypto reports as written are kept: 32 of the 64 for SHA-256.
  bytes.assign(reinterpret_cast<const char *>(buffer), written);
  return true;
}

bool digestBytes(LibcryptoApi &api, std::string_view name, std::string_view input, DigestNames &names,
                 std::string &bytes, std::string &error) {
  const void *digest = nullptr;
  if (!digestOf(api, name, names, digest, error)) return false;
  // Empty input skips the update, since a null argument reads as a view without a data pointer.
  // The context is still finished, which gives the digest of the empty message rather than an
  // error.
  return digestWith(
      api, digest,
      [&](const auto &update) { return input.empty() || update(input.data(), input.size()); }, bytes, error);
}

// Hashes the file block by block, so memory use does not grow with the file. The algorithm is
// resolved before the file is opened, so a bad name is reported ahead of a bad path.
bool digestFile(LibcryptoApi &api, std::string_view name, const std::string &path, DigestNames &names,
                std::string &bytes, std::string &error) {
  const void *digest = nullptr;
  if (!digestOf(api, name, names, digest, error)) return false;
  const platform::FileDescriptor file = platform::openForReading(path);
  // A folder opens for reading here but is no file: its digest would be
  // that of no bytes.
  platform::FileStat status;
  // A status that cannot be read does not refuse the file; only a descriptor known to be a folder
  // is turned away.
  if (!file || (platform::descriptorStatus(file.get(), status) && status.isDirectory)) {
    error = "Cannot open file: " + path;
    return false;
  }
  return digestWith(
      api, digest,
      [&](const auto &update) {
        // One block serves all reads. A file of 10,000 bytes read in full blocks gives 8,192
        // bytes, then 1,808, then 0, which ends the loop.
        std::vector<char> block(kFileBlock, 0);
        for (;;) {
          const std::int64_t count = platform::readSome(file.get(), block.data(), block.size());
          if (count == 0) return true;
          // A failed read ends the digest: the bytes read so far are not the file.
          if (count < 0) {
            error = "Cannot read file: " + path;
            return false;
          }
          // Only the bytes of this read are hashed. Passing the whole block would add leftovers of
          // the previous read after a short one.
          if (!update(block.data(), static_cast<std::size_t>(count))) return false;
        }
      },
      bytes, error);
}

// Builds the map shared by the digest and HMAC natives. For SHA-256 the 32 bytes give 64 hex
// digits, 44 Base64 characters and a sizeBits of 256.
void *digestResult(const DigestNames &names, std::string_view bytes) {
  void *map = newResultMap();
  putStringEntry(map, "algorithm", names.display);
  putHexEntry(map, "hex", bytes);
  putBase64Entry(map, "base64", bytes);
  putIntEntry(map, "sizeBits", static_cast<std::int64_t>(bytes.size()) * 8);
  return map;
}

// The count must not exceed kProviderLimit, because it is narrowed to an int for libcrypto;
// randomForNative checks that before it calls.
bool randomBytes(LibcryptoApi &api, std::int64_t count, std::string &bytes, std::string &error) {
  if (count < 0) {
    error = "Random size cannot be negative";
    return false;
  }
  bytes.assign(static_cast<std::size_t>(count), '\0');
  // Zero bytes are a valid request and give an empty result without asking the generator.
  if (count == 0) return true;
  if (api.RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<int>(count)) != 1) {
    error = api.errorText("RAND_bytes failed");
    return false;
  }
  return true;
}

// The random natives' bytes: the count checked before libcrypto is loaded.
bool randomForNative(std::int64_t count, std::string &bytes) {
  std::string error;
  if (count < 0) error = "Random size cannot be negative";
  else if (count > kProviderLimit) error = "Random size exceeds the active crypto provider limit";
  LibcryptoApi *api = nullptr;
  // A bad count leaves the error set and skips the load, so the caller hears about the argument
  // even where libcrypto cannot be loaded. After a failed load the exception is already raised,
  // hence the plain return.
  if (error.empty() && !loadedLibcrypto(api)) return false;
  // The pointer is still null when the count was refused; testing the error first keeps it from
  // being used.
  if (error.empty() && randomBytes(*api, count, bytes, error)) return true;
  raiseCrypto(error);
  return false;
}

// Finishes both decoding natives. The error comes from whichever step failed: the decoder, or the
// conversion of its bytes to text. Any failure is raised and answered with an empty text.
void *decodedToText(bool decoded, const std::string &bytes, std::string &error) {
  std::string text;
  // The conversion runs only after a successful decode, so it cannot replace the decoder's
  // message.
  if (decoded && bytesToText(bytes, text, error)) return toRuntimeString(text);
  raiseCrypto(error);
  return emptyText();
}

} // namespace hash_natives_detail

} // namespace zolv::runtime::crypto

namespace crypto = zolv::runtime::crypto;
namespace zch = zolv::runtime::crypto::hash_natives_detail;

extern "C" {

void *zolv_cryptography_NativeCrypto__hexEncodeText(void *text) {
  // The error state is cleared before any work. Clearing it later would discard an error raised by
  // this same call.
  Zolv_clearLastErrorState();
  return crypto::toRuntimeString(crypto::encodeHex(crypto::textArgument(text)));
}

void *zolv_cryptography_NativeCrypto__hexDecodeToText(void *text) {
  Zolv_clearLastErrorState();
  std::string bytes, error;
  // The decoder's answer is passed on untested, because decodedToText handles success and failure
  // alike.
  const bool decoded = crypto::decodeHex(crypto::textArgument(text), bytes, error);
  return zch::decodedToText(decoded, bytes, error);
}

void *zolv_cryptography_NativeCrypto__base64EncodeText(void *text, bool urlSafe) {
  Zolv_clearLastErrorState();
  return crypto::toRuntimeString(crypto::encodeBase64(crypto::textArgument(text), urlSafe));
}

void *zolv_cryptography_NativeCrypto__base64DecodeToText(void *text, bool urlSafe) {
  Zolv_clearLastErrorState();
  std::string bytes, error;
  // The flag selects the alphabet expected in the input, so it should be the one the text was
  // encoded with.
  const bool decoded = crypto::decodeBase64(crypto::textArgument(text), urlSafe, bytes, error);
  return zch::decodedToText(decoded, bytes, error);
}

// A null text is hashed as the empty message. The algorithm of the result is the table's display
// name, not the caller's spelling: a request for SHA256 is reported as SHA-256.
void *zolv_cryptography_NativeCrypto__digest(void *algorithm, void *text) {
  Zolv_clearLastErrorState();
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return nullptr;
  crypto::DigestNames names{};
  std::string bytes, error;
  if (!zch::digestBytes(*api, crypto::textArgument(algorithm), crypto::textArgument(text), names, bytes, error)) {
    crypto::raiseCrypto(error);
    return nullptr;
  }
  return zch::digestResult(names, bytes);
}

void *zolv_cryptography_NativeCrypto__digestFile(void *algorithm, void *path) {
  Zolv_clearLastErrorState();
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return nullptr;
  const std::string file(crypto::textArgument(path));
  // This check follows the load, so a libcrypto that cannot be loaded is reported before an empty
  // path.
  if (file.empty()) {
    crypto::raiseCrypto("File path cannot be empty");
    return nullptr;
  }
  crypto::DigestNames names{};
  std::string bytes, error;
  if (!zch::digestFile(*api, crypto::textArgument(algorithm), file, names, bytes, error)) {
    crypto::raiseCrypto(error);
    return nullptr;
  }
  return zch::digestResult(names, bytes);
}

// The checks form one chain in which the first failure sets the error and skips the rest. Success
// returns from inside the chain, so reaching the raise at the end means that some step failed.
void *zolv_cryptography_NativeCrypto__hmac(void *algorithm, void *key, void *message, void *keyEncoding,
                                           void *messageEncoding) {
  Zolv_clearLastErrorState();
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return nullptr;
  std::string error, keyBytes;
  const std::string_view name = crypto::textArgument(algorithm);
  const std::string_view text = crypto::textArgument(message);
  crypto::DigestNames names{};
  const void *digest = nullptr;
  // The MAC is as long as the digest's output, so the longest digest bounds this buffer too.
  unsigned char mac[zch::kLongestDigest] = {0};
  unsigned int written = 0;
  if (crypto::normalizeEncodingName(crypto::textArgument(messageEncoding), "utf8") != "utf8") {
    error = "Only utf8 text encoding is currently supported";
  } else if (!crypto::decodeText(crypto::textArgument(key), crypto::textArgument(keyEncoding, "utf8"), keyBytes, error, true) ||
             !zch::digestOf(*api, name, names, digest, error)) {
    // error set
  } else if (static_cast<std::uint64_t>(keyBytes.size()) > static_cast<std::uint64_t>(crypto::kProviderLimit)) {
    error = "HMAC key is too large for the active crypto provider";
  } else if (api->HMAC(digest, keyBytes.data(), static_cast<int>(keyBytes.size()),
                       reinterpret_cast<const unsigned char *>(text.data()), text.size(), mac, &written) == nullptr) {
    error = api->errorText("HMAC failed");
  } else {
    // The result names the digest only: an HMAC over SHA-256 has the algorithm SHA-256 and a
    // sizeBits of 256.
    return zch::digestResult(names, std::string_view(reinterpret_cast<const char *>(mac), written));
  }
  crypto::raiseCrypto(error);
  return nullptr;
}

// Derives outputSize bytes and returns them encoded. With an output size of 32 and the default
// encoding the caller gets 44 Base64 characters. Failures return an empty text here, not null as
// in the digest natives.
void *zolv_cryptography_NativeCrypto__pbkdf2(void *password, void *salt, void *saltEncoding, std::int64_t outputSize,
                                             std::int64_t iterations, void *algorithm, void *outputEncoding) {
  Zolv_clearLastErrorState();
  std::string error;
  // The signs and limits are checked on the 64-bit values. Narrowing first could turn an oversized
  // number into a small or negative int that looks valid.
  if (outputSize <= 0) error = "PBKDF2 output size must be positive";
  else if (iterations <= 0) error = "PBKDF2 iterations must be positive";
  else if (outputSize > crypto::kProviderLimit) error = "PBKDF2 output size exceeds the active crypto provider limit";
  else if (iterations > crypto::kProviderLimit) error = "PBKDF2 iteration count exceeds the active crypto provider limit";
  if (!error.empty()) {
    crypto::raiseCrypto(error);
    return crypto::emptyText();
  }
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return crypto::emptyText();
  crypto::DigestNames names{};
  const void *digest = nullptr;
  std::string saltBytes, derived, text;
  // The password has no encoding argument: its text bytes are used directly, while the salt is
  // decoded.
  const std::string_view passwordText = crypto::textArgument(password);
  if (!zch::digestOf(*api, crypto::textArgument(algorithm), names, digest, error) ||
      !crypto::decodeText(crypto::textArgument(salt), crypto::textArgument(saltEncoding, "utf8"), saltBytes, error, true)) {
    // error set
  } else if (static_cast<std::uint64_t>(saltBytes.size()) > static_cast<std::uint64_t>(crypto::kProviderLimit)) {
    error = "PBKDF2 salt is too large for the active crypto provider";
  } else {
    // libcrypto writes straight into this string, so it must have its full size before the call.
    derived.assign(static_cast<std::size_t>(outputSize), '\0');
    // The length of -1 makes libcrypto measure the password up to its terminating zero, the same
    // end textArgument uses. It reads a null pointer as an empty password.
    if (api->PKCS5_PBKDF2_HMAC(passwordText.data(), -1, reinterpret_cast<const unsigned char *>(saltBytes.data()),
                               static_cast<int>(saltBytes.size()), static_cast<int>(iterations), digest,
                               static_cast<int>(outputSize), reinterpret_cast<unsigned char *>(derived.data())) != 1) {
      error = api->errorText("PKCS5_PBKDF2_HMAC failed");
    } else if (crypto::encodeBytes(derived, crypto::textArgument(outputEncoding, "base64"), text, error)) {
      return crypto::toRuntimeString(text);
    }
  }
  crypto::raiseCrypto(error);
  return crypto::emptyText();
}

void *zolv_cryptography_NativeCrypto__randomHex(std::int64_t count) {
  Zolv_clearLastErrorState();
  std::string bytes;
  // The helper has already raised whatever went wrong, so only the failure value is returned.
  if (!zch::randomForNative(count, bytes)) return crypto::emptyText();
  return crypto::toRuntimeString(crypto::encodeHex(bytes));
}

void *zolv_cryptography_NativeCrypto__randomBase64(std::int64_t count, bool urlSafe) {
  Zolv_clearLastErrorState();
  std::string bytes;
  if (!zch::randomForNative(count, bytes)) return crypto::emptyText();
  // The count is of bytes before encoding: 16 bytes give 24 characters in the padded standard
  // form.
  return crypto::toRuntimeString(crypto::encodeBase64(bytes, urlSafe));
}

// Compares two texts with CRYPTO_memcmp, whose running time does not depend on where the contents
// differ. False can also mean that libcrypto failed to load, and then the exception is pending.
bool zolv_cryptography_NativeCrypto__constantTimeEquals(void *a, void *b) {
  Zolv_clearLastErrorState();
  if (a == nullptr || b == nullptr) return false;
  const std::string_view left = crypto::textArgument(a), right = crypto::textArgument(b);
  // CRYPTO_memcmp takes a single length for both sides, so unequal sizes have to be settled before
  // it.
  if (left.size() != right.size()) return false;
  // Two empty texts are equal without needing libcrypto.
  if (left.empty()) return true;
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return false;
  return api->CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

} // extern "C"
