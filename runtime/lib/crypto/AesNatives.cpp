// AES in GCM (authenticated, the default), CBC (PKCS #7 padding) and CTR
// with 128-, 192- and 256-bit keys over libcrypto. Encryption generates the
// IV when none is given (12 bytes for GCM, 16 for CBC and CTR) and returns
// every output in Base64 and hex; GCM tags are 16 bytes when made and must
// hold 12 to 16 bytes when checked.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/crypto/Codecs.h"
#include "runtime/lib/crypto/CryptoLibrary.h"
#include "runtime/lib/crypto/CryptoNatives.h"
#include "runtime/lib/crypto/CryptoSupport.h"

namespace zolv::runtime::crypto {

namespace aes_natives_detail {

// Two exported functions decode their text arguments, run one cipher pass through a libcrypto
// context and turn the outcome into runtime values. Both passes share the helpers that normalise
// the mode, name the cipher and check the IV and associated data, so encryption and decryption
// accept the same modes and key sizes. Encryption measures its ciphertext in advance and streams
// it into ready-made Base64 and hex texts, then reports them in a map with the IV and tag;
// decryption collects the plaintext in a string and releases it only after the final step
// succeeds. Helpers report failure by returning false or an empty name with `error` filled, and
// the exported function raises it once at the end.
constexpr int kCtrlSetGcmIvLength = 9, kCtrlGetGcmTag = 16, kCtrlSetGcmTag = 17;
constexpr std::size_t kGcmTagSize = 16, kShortestGcmTag = 12, kBlockIvSize = 16, kGcmIvSize = 12;
// Spare room in the output buffers beyond the input's length. CBC can add up to one 16-byte block
// of padding, so an output sized exactly like its input would be too short.
constexpr std::size_t kHeadroom = 32;

unsigned char *bytesOf(std::string &bytes) { return reinterpret_cast<unsigned char *>(bytes.data()); }
const unsigned char *bytesOf(std::string_view bytes) { return reinterpret_cast<const unsigned char *>(bytes.data()); }

// The libcrypto calls take their lengths as int, so this check has to come before the
// static_cast<int> conversions in both passes.
bool tooLarge(std::string_view bytes) {
  return static_cast<std::uint64_t>(bytes.size()) > static_cast<std::uint64_t>(kProviderLimit);
}

// An empty mode selects GCM. Every comparison of a mode goes through this key, so the buffer size,
// the cipher name and the reported mode agree.
std::string modeKey(std::string_view mode) { return mode.empty() ? std::string("GCM") : alphanumericKey(mode); }

// Builds the libcrypto name from key length and mode: a 32-byte key with an empty mode gives
// "aes-256-gcm", a 16-byte key with CBC gives "aes-128-cbc". An empty result means failure, with
// the reason in `error`.
std::string aesCipherName(std::string_view mode, std::size_t keyLength, std::string &error) {
  if (keyLength != 16 && keyLength != 24 && keyLength != 32) {
    error = "AES key must contain exactly 16, 24 or 32 bytes";
    return {};
  }
  const std::string key = modeKey(mode);
  if (key != "GCM" && key != "CBC" && key != "CTR") {
    error = "Unsupported AES mode: " + std::string(mode);
    return {};
  }
  std::string suffix = "-" + key;
  for (char &c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return "aes-" + std::to_string(keyLength * 8) + suffix;
}

// What CBC and CTR refuse: an IV of another length than their block (the
// cipher would read past its end) and associated data (only GCM uses it).
bool blockModeArguments(const std::string &key, std::string_view iv, std::string_view aad, std::string &error) {
  if (key == "GCM") return true;
  // An empty IV passes here because encryption still has to generate one; decryption has refused
  // it before this call.
  if (!iv.empty() && iv.size() != kBlockIvSize) {
    error = "AES IV must contain 16 bytes for CBC and CTR";
    return false;
  }
  if (!aad.empty()) {
    error = "AES associated data requires GCM mode";
    return false;
  }
  return true;
}

// Fills the caller's string in place, so the generated IV travels back to the result record, where
// the script needs it for decrypting later.
bool randomIv(LibcryptoApi &api, std::string &iv, std::size_t count, std::string &error) {
  iv.assign(count, '\0');
  if (api.RAND_bytes(bytesOf(iv), static_cast<int>(count)) == 1) return true;
  error = api.errorText("RAND_bytes failed");
  return false;
}

// Where the ciphertext goes as libcrypto writes it: straight into its Base64
// and hex texts, a piece at a time, so a large text is never held as bytes
// first. The lengths follow from the mode (GCM and CTR keep the plaintext's,
// CBC pads to the next whole block).
class CipherTextSink {
public:
  // Both texts are allocated at their full length at once, for example 224 hex characters for 112
  // ciphertext bytes. Either allocation can give null, so ready() must be checked before the first
  // take().
  explicit CipherTextSink(std::uint64_t size)
      : size_(size), base64_(newRuntimeStringBuffer(base64Length(size, false))),
        hex_(newRuntimeStringBuffer(size * 2)) {}

  bool ready() const { return base64_ != nullptr && hex_ != nullptr; }

  // Hex can be written for any piece, but Base64 works on groups of three bytes, so up to two
  // bytes wait in `carry_` between calls. Pieces of 5 and 4 bytes show it: the first writes one
  // group and carries 2 bytes; the second completes that group with 1 byte and writes its other 3
  // directly, giving 9 bytes as 12 characters.
  void take(const unsigned char *bytes, std::size_t count) {
    if (count == 0) return;
    // Bytes past the announced size would land outside both buffers. They are dropped and the flag
    // makes finish() fail, so the caller never sees a truncated text.
    if (written_ + count > size_) {
      overflow_ = true;
      return;
    }
    const std::string_view piece(reinterpret_cast<const char *>(bytes), count);
    encodeHexInto(piece, hex_ + written_ * 2);
    written_ += count;
    std::size_t used = 0;
    while (carried_ > 0 && carried_ < 3 && used < count) carry_[carried_++] = piece[used++];
    if (carried_ == 3) {
      encodeBase64Into(std::string_view(carry_, 3), false, base64_ + base64Written_);
      base64Written_ += 4;
      carried_ = 0;
    }
    // At this point the carry is empty or the piece is used up, so the whole groups can be encoded
    // straight from the piece and the remaining 0 to 2 bytes are kept for the next call.
    const std::size_t whole = (count - used) / 3 * 3;
    encodeBase64Into(piece.substr(used, whole), false, base64_ + base64Written_);
    base64Written_ += whole / 3 * 4;
    for (std::size_t i = used + whole; i < count; ++i) carry_[carried_++] = piece[i];
  }

  // The two texts once every byte came; false when libcrypto gave another
  // length than the mode's.
  bool finish(void *&base64, void *&hex) {
    // Too few bytes are as wrong as too many: the buffers were sized for exactly `size_` bytes,
    // and a shorter output would leave their ends unwritten.
    if (overflow_ || written_ != size_) return false;
    // The last group of 1 or 2 bytes can only be written here, since before the end another piece
    // might have completed it.
    encodeBase64Into(std::string_view(carry_, carried_), false, base64_ + base64Written_);
    base64 = base64_;
    hex = hex_;
    return true;
  }

private:
  std::uint64_t size_;
  char *base64_, *hex_;
  std::uint64_t written_ = 0, base64Written_ = 0;
  char carry_[3] = {};
  std::size_t carried_ = 0;
  bool overflow_ = false;
};

// One piece is 65520 bytes, divisible by both 3 and 16. Full pieces therefore leave neither a
// partial cipher block nor carried Base64 bytes behind, and only the last piece can be uneven.
constexpr std::size_t kSinkPiece = 3 * 16 * 1365; // whole Base64 groups and whole AES blocks

// With a sink the ciphertext goes there and `cipher` stays untouched; without one it is collected
// in `cipher`. `iv` is both input and output: an empty one is replaced by the generated IV.
bool aesEncryptBytes(LibcryptoApi &api, std::string_view mode, std::string_view plain, std::string_view key,
                     std::string &iv, std::string_view aad, std::string &cipherName, std::string &cipher,
                     std::string &tag, std::string &error, CipherTextSink *sink = nullptr) {
  if (tooLarge(plain) || tooLarge(aad) || tooLarge(iv)) {
    error = "AES input is too large for the active crypto provider";
    return false;
  }
  cipherName = aesCipherName(mode, key.size(), error);
  if (cipherName.empty()) return false;
  const std::string modeName = modeKey(mode);
  const bool gcm = modeName == "GCM";
  if (!blockModeArguments(modeName, iv, aad, error)) return false;
  // Generation comes after the argument checks, so a refused call draws no random bytes, and GCM
  // gets its own shorter length.
  if (iv.empty() && !randomIv(api, iv, gcm ? kGcmIvSize : kBlockIvSize, error)) return false;
  const void *algorithm = api.EVP_get_cipherbyname(cipherName.c_str());
  if (algorithm == nullptr) {
    error = "Cipher is unavailable in libcrypto: " + cipherName;
    return false;
  }
  OpenSslHandleGuard context(api.EVP_CIPHER_CTX_free, api.EVP_CIPHER_CTX_new());
  if (context.get() == nullptr) {
    error = "EVP_CIPHER_CTX_new failed";
    return false;
  }
  // The context is set up in two steps. This call picks only the cipher, because the GCM IV length
  // can be set only once the cipher is known and must be in place before the IV itself is read.
  if (api.EVP_EncryptInit_ex(context.get(), algorithm, nullptr, nullptr, nullptr) != 1) {
    error = api.errorText("EVP_EncryptInit_ex failed");
    return false;
  }
  if (gcm && api.EVP_CIPHER_CTX_ctrl(context.get(), kCtrlSetGcmIvLength, static_cast<int>(iv.size()), nullptr) != 1) {
    error = api.errorText("Failed to configure AES-GCM IV length");
    return false;
  }
  // CTR is a stream mode and needs no padding. CBC keeps libcrypto's default padding, which
  // produces the extra bytes that cipherTextSize counts.
  if (modeName == "CTR") (void)api.EVP_CIPHER_CTX_set_padding(context.get(), 0);
  if (api.EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytesOf(key), bytesOf(std::string_view(iv))) != 1) {
    error = api.errorText("EVP_EncryptInit_ex(key/iv) failed");
    return false;
  }
  int length = 0;
  // A null output pointer tells libcrypto that these bytes are associated data: authenticated but
  // not encrypted. They must be fed before any plaintext.
  if (!aad.empty() && api.EVP_EncryptUpdate(context.get(), nullptr, &length, bytesOf(aad), static_cast<int>(aad.size())) != 1) {
    error = api.errorText("EVP_EncryptUpdate(AAD) failed");
    return false;
  }
  if (sink != nullptr) {
    std::string piece(kSinkPiece + kHeadroom, '\0');
    // An empty plaintext skips the loop, yet the final call below still runs: CBC then emits one
    // full block of padding, and GCM still completes its tag.
    for (std::size_t offset = 0; offset < plain.size(); offset += kSinkPiece) {
      const std::size_t count = std::min(kSinkPiece, plain.size() - offset);
      int updated = 0;
      if (api.EVP_EncryptUpdate(context.get(), bytesOf(piece), &updated, bytesOf(plain) + offset, static_cast<int>(count)) != 1) {
        error = api.errorText("EVP_EncryptUpdate failed");
        return false;
      }
      sink->take(bytesOf(piece), static_cast<std::size_t>(updated));
    }
    int finished = 0;
    if (api.EVP_EncryptFinal_ex(context.get(), bytesOf(piece), &finished) != 1) {
      error = api.errorText("EVP_EncryptFinal_ex failed");
      return false;
    }
    sink->take(bytesOf(piece), static_cast<std::size_t>(finished));
  } else {
    // The final call writes directly behind the `updated` bytes, and the resize afterwards cuts
    // the string to what was really produced.
    cipher.assign(plain.size() + kHeadroom, '\0');
    int updated = 0, finished = 0;
    if (!plain.empty() &&
        api.EVP_EncryptUpdate(context.get(), bytesOf(cipher), &updated, bytesOf(plain), static_cast<int>(plain.size())) != 1) {
      error = api.errorText("EVP_EncryptUpdate failed");
      return false;
    }
    if (api.EVP_EncryptFinal_ex(context.get(), bytesOf(cipher) + updated, &finished) != 1) {
      error = api.errorText("EVP_EncryptFinal_ex failed");
      return false;
    }
    cipher.resize(static_cast<std::size_t>(updated) + static_cast<std::size_t>(finished));
  }
  // CBC and CTR return with an empty tag. For GCM the tag exists only after EVP_EncryptFinal_ex,
  // so this read cannot move up.
  tag.clear();
  if (!gcm) return true;
  tag.assign(kGcmTagSize, '\0');
  if (api.EVP_CIPHER_CTX_ctrl(context.get(), kCtrlGetGcmTag, static_cast<int>(kGcmTagSize), tag.data()) != 1) {
    error = api.errorText("Failed to read AES-GCM authentication tag");
    return false;
  }
  return true;
}

// Mirrors the set-up order of aesEncryptBytes: cipher, IV length, key and IV, associated data,
// then the text. The tag matters only to GCM; the other modes check nothing of it but its size
// limit.
bool aesDecryptBytes(LibcryptoApi &api, std::string_view mode, std::string_view cipher, std::string_view key,
                     std::string_view iv, std::string_view tag, std::string_view aad, std::string &plain,
                     std::string &error) {
  if (tooLarge(cipher) || tooLarge(aad) || tooLarge(iv) || tooLarge(tag)) {
    error = "AES input is too large for the active crypto provider";
    return false;
  }
  if (iv.empty()) {
    error = "AES IV cannot be empty";
    return false;
  }
  const std::string cipherName = aesCipherName(mode, key.size(), error);
  if (cipherName.empty()) return false;
  const std::string modeName = modeKey(mode);
  const bool gcm = modeName == "GCM";
  if (!blockModeArguments(modeName, iv, aad, error)) return false;
  const void *algorithm = api.EVP_get_cipherbyname(cipherName.c_str());
  if (algorithm == nullptr) {
    error = "Cipher is unavailable in libcrypto: " + cipherName;
    return false;
  }
  OpenSslHandleGuard context(api.EVP_CIPHER_CTX_free, api.EVP_CIPHER_CTX_new());
  if (context.get() == nullptr) {
    error = "EVP_CIPHER_CTX_new failed";
    return false;
  }
  if (api.EVP_DecryptInit_ex(context.get(), algorithm, nullptr, nullptr, nullptr) != 1) {
    error = api.errorText("EVP_DecryptInit_ex failed");
    return false;
  }
  if (gcm) {
    if (tag.empty()) {
      error = "AES-GCM requires a non-empty authentication tag";
      return false;
    }
    // A short tag makes forgery cheap: only 12 to 16 bytes are checked.
    if (tag.size() < kShortestGcmTag || tag.size() > kGcmTagSize) {
      error = "AES-GCM authentication tag must contain 12 to 16 bytes";
      return false;
    }
    if (api.EVP_CIPHER_CTX_ctrl(context.get(), kCtrlSetGcmIvLength, static_cast<int>(iv.size()), nullptr) != 1) {
      error = api.errorText("Failed to configure AES-GCM IV length");
      return false;
    }
  }
  if (modeName == "CTR") (void)api.EVP_CIPHER_CTX_set_padding(context.get(), 0);
  if (api.EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytesOf(key), bytesOf(iv)) != 1) {
    error = api.errorText("EVP_DecryptInit_ex(key/iv) failed");
    return false;
  }
  int length = 0;
  if (!aad.empty() && api.EVP_DecryptUpdate(context.get(), nullptr, &length, bytesOf(aad), static_cast<int>(aad.size())) != 1) {
    error = api.errorText("EVP_DecryptUpdate(AAD) failed");
    return false;
  }
  plain.assign(cipher.size() + kHeadroom, '\0');
  int updated = 0, finished = 0;
  if (!cipher.empty() &&
      api.EVP_DecryptUpdate(context.get(), bytesOf(plain), &updated, bytesOf(cipher), static_cast<int>(cipher.size())) != 1) {
    error = api.errorText("EVP_DecryptUpdate failed");
    return false;
  }
  // The expected tag has to be set before the final call, which does the comparison. It is copied
  // first because the control call takes a pointer to writable memory.
  if (gcm) {
    std::string expected(tag);
    if (api.EVP_CIPHER_CTX_ctrl(context.get(), kCtrlSetGcmTag, static_cast<int>(expected.size()), expected.data()) != 1) {
      error = api.errorText("Failed to configure AES-GCM authentication tag");
      return false;
    }
  }
  // For GCM this is where authentication succeeds or fails, for CBC where the padding is checked.
  // Until it returns 1, `plain` holds unverified bytes, so the failure path clears it.
  if (api.EVP_DecryptFinal_ex(context.get(), bytesOf(plain) + updated, &finished) != 1) {
    if (gcm) {
      (void)api.errorText("");
      // GCM failures give one fixed message in place of libcrypto's text, while CBC and CTR report
      // the library's own error.
      error = "AES-GCM authentication failed";
    } else {
      error = api.errorText("EVP_DecryptFinal_ex failed");
    }
    plain.clear();
    return false;
  }
  // Unpadding shortens CBC output: 112 ciphertext bytes of a 100-byte text give 96 bytes from the
  // update and 4 from the final call.
  plain.resize(static_cast<std::size_t>(updated) + static_cast<std::size_t>(finished));
  return true;
}

// The ciphertext's length for a plaintext of this size: CBC adds its
// padding (one to sixteen bytes), the stream modes keep the size.
std::uint64_t cipherTextSize(const std::string &modeName, std::uint64_t plainSize) {
  // The division rounds down to whole blocks and one more is added, so 100 bytes become 112, 32
  // become 48 and 0 become 16. The sink relies on this being exact, not an upper limit.
  return modeName == "CBC" ? plainSize / kBlockIvSize * kBlockIvSize + kBlockIvSize : plainSize;
}

bool sinkFinished(CipherTextSink &sink, void *&base64, void *&hex, std::string &error) {
  if (sink.finish(base64, hex)) return true;
  error = "AES produced a ciphertext of an unexpected length";
  return false;
}

// The two ciphertexts arrive as finished runtime texts and are stored as they are, while the IV
// and tag are still raw bytes and are encoded here. The tag entries are present in each mode, made
// from an empty tag for CBC and CTR.
void *newAesResultRecord(const std::string &mode, const std::string &cipherName, std::int64_t keyBits,
                         std::string_view iv, void *cipherBase64, void *cipherHex, std::string_view tag) {
  void *map = newResultMap();
  putStringEntry(map, "mode", mode);
  putStringEntry(map, "transformation", cipherName);
  putIntEntry(map, "keySizeBits", keyBits);
  putBase64Entry(map, "ivBase64", iv);
  putHexEntry(map, "ivHex", iv);
  putTextEntry(map, "cipherTextBase64", cipherBase64);
  putTextEntry(map, "cipherTextHex", cipherHex);
  putBase64Entry(map, "tagBase64", tag);
  putHexEntry(map, "tagHex", tag);
  return map;
}

using crypto::utf8TextEncoding;
using crypto::wipe;

} // namespace aes_natives_detail

} // namespace zolv::runtime::crypto

namespace crypto = zolv::runtime::crypto;
namespace zca = zolv::runtime::crypto::aes_natives_detail;

extern "C" {

// Returns the result map, or null with an error raised. The conditions run left to right and stop
// at the first failure, so `error` holds the reason of the step that failed.
void *zolv_cryptography_NativeCrypto__aesEncrypt(void *mode, void *plainText, void *key, void *keyEncoding, void *iv,
                                                 void *ivEncoding, void *associatedData, void *textEncoding) {
  Zolv_clearLastErrorState();
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return nullptr;
  std::string error, keyBytes, ivBytes, cipherName, cipher, tag;
  void *result = nullptr;
  const std::string_view modeText = crypto::textArgument(mode);
  const std::string_view plain = crypto::textArgument(plainText);
  std::optional<zca::CipherTextSink> sink;
  void *cipherBase64 = nullptr, *cipherHex = nullptr;
  if (zca::utf8TextEncoding(textEncoding, error) &&
      crypto::decodeText(crypto::textArgument(key), crypto::textArgument(keyEncoding, "base64"), keyBytes, error, false) &&
      crypto::decodeText(crypto::textArgument(iv), crypto::textArgument(ivEncoding, "base64"), ivBytes, error, true)) {
    // The result texts are made before the cipher runs; without room for
    // them the OutOfMemoryError is already raised.
    sink.emplace(zca::cipherTextSize(zca::modeKey(modeText), plain.size()));
    // This path returns without raiseCrypto because the OutOfMemoryError is already pending, and
    // it wipes the key itself since it skips the common wipe below.
    if (!sink->ready()) {
      zca::wipe(keyBytes);
      return nullptr;
    }
  }
  // `sink` has a value only if every argument decoded, so it also stands for the success of the
  // block above. An unsupported mode gets this far and is refused by aesEncryptBytes.
  if (sink.has_value() &&
      zca::aesEncryptBytes(*api, modeText, plain, keyBytes, ivBytes, crypto::textArgument(associatedData), cipherName,
                           cipher, tag, error, &*sink) &&
      zca::sinkFinished(*sink, cipherBase64, cipherHex, error)) {
    // `ivBytes` now holds the IV that was really used, given or generated. A 32-byte key is
    // reported as 256 bits.
    result = zca::newAesResultRecord(zca::modeKey(modeText), cipherName, static_cast<std::int64_t>(keyBytes.size()) * 8,
                                     ivBytes, cipherBase64, cipherHex, tag);
  }
  zca::wipe(keyBytes);
  if (result == nullptr) crypto::raiseCrypto(error);
  return result;
}

// Failure gives the empty text with an error raised, and an empty plaintext gives the empty text
// too, so only the pending error tells them apart.
void *zolv_cryptography_NativeCrypto__aesDecrypt(void *mode, void *cipherText, void *cipherTextEncoding, void *key,
                                                 void *keyEncoding, void *iv, void *ivEncoding, void *tag,
                                                 void *tagEncoding, void *associatedData, void *textEncoding) {
  Zolv_clearLastErrorState();
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return crypto::emptyText();
  std::string error, cipherBytes, keyBytes, ivBytes, tagBytes, plain, text;
  void *result = nullptr;
  if (zca::utf8TextEncoding(textEncoding, error) &&
      // An empty text's GCM or CTR ciphertext is empty: it decrypts to the
      // empty text (GCM still checks its tag).
      crypto::decodeText(crypto::textArgument(cipherText), crypto::textArgument(cipherTextEncoding, "base64"), cipherBytes, error,
                     true) &&
      crypto::decodeText(crypto::textArgument(key), crypto::textArgument(keyEncoding, "base64"), keyBytes, error, false) &&
      crypto::decodeText(crypto::textArgument(iv), crypto::textArgument(ivEncoding, "base64"), ivBytes, error, false) &&
      crypto::decodeText(crypto::textArgument(tag), crypto::textArgument(tagEncoding, "base64"), tagBytes, error, true) &&
      zca::aesDecryptBytes(*api, crypto::textArgument(mode), cipherBytes, keyBytes, ivBytes, tagBytes,
                           crypto::textArgument(associatedData), plain, error) &&
      crypto::bytesToText(plain, text, error)) {
    result = crypto::toRuntimeString(text);
  }
  // The wipes come before both returns, so the key and the decrypted bytes are cleared on success
  // and on failure alike.
  zca::wipe(keyBytes);
  zca::wipe(plain);
  zca::wipe(text);
  if (result != nullptr) return result;
  crypto::raiseCrypto(error);
  return crypto::emptyText();
}

} // extern "C"
