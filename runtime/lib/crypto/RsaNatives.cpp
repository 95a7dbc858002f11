// RSA over libcrypto: key pairs as PEM texts (exponent 65537, 1,024 to
// 16,384 bits), OAEP (the default) and PKCS #1 v1.5 encryption, PSS (the
// default) and PKCS #1 v1.5 signatures. Keys are parsed from their PEM text
// on every call and freed before the call returns. An encrypted private key
// is refused at once (the pass-phrase callback answers no pass phrase), and
// a failed decryption says only "EVP_PKEY_decrypt failed", whatever the
// padding, so that its message tells nothing about the plaintext.
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/lib/crypto/Codecs.h"
#include "runtime/lib/crypto/CryptoLibrary.h"
#include "runtime/lib/crypto/CryptoNatives.h"
#include "runtime/lib/crypto/CryptoSupport.h"

namespace zolv::runtime::crypto {

namespace rsa_natives_detail {

// OpenSSL 3.0 searches primes for larger keys without end.
constexpr std::int64_t kLargestKeyBits = 16384;
// This exponent fits in one word, so BN_set_word can set it.
constexpr unsigned long kPublicExponent = 65537;

// libcrypto takes unsigned bytes where strings hold char. The overload on std::string gives a
// writable pointer for output buffers; the one on a view serves inputs.
unsigned char *bytesOf(std::string &bytes) { return reinterpret_cast<unsigned char *>(bytes.data()); }
const unsigned char *bytesOf(std::string_view bytes) { return reinterpret_cast<const unsigned char *>(bytes.data()); }

// Reads what a memory BIO holds in a single call, having asked for the pending size first. The
// limit is checked because BIO_read takes its size as an int.
bool readBioText(LibcryptoApi &api, void *bio, std::string &text, std::string &error) {
  const std::size_t pending = api.BIO_ctrl_pending(bio);
  if (pending > static_cast<std::size_t>(kProviderLimit)) {
    error = "PEM output is too large for the active crypto provider";
    return false;
  }
  std::string buffer(pending == 0 ? 1 : pending, '\0');
  const int count = api.BIO_read(bio, buffer.data(), static_cast<int>(buffer.size()));
  if (count < 0) {
    error = api.errorText("BIO_read failed");
    return false;
  }
  // The text takes the count that was read, not the size of the buffer.
  text.assign(buffer.data(), static_cast<std::size_t>(count));
  return true;
}

// Generates a key and writes both halves as PEM. The key passes through three holders: the RSA
// structure it is generated in, an EVP_PKEY that the PEM writers accept, and one memory BIO for
// each text. The bits must already be bounded above by the caller, since they are narrowed to int.
bool generateRsaKeyPairPem(LibcryptoApi &api, std::int64_t bits, std::string &privatePem, std::string &publicPem,
                           std::string &error) {
  if (bits < 1024) {
    error = "RSA key size must be at least 1024 bits";
    return false;
  }
  // The guards free their handles on every return, including the one taken when only one of the
  // two allocations worked.
  OpenSslHandleGuard rsa(api.RSA_free, api.RSA_new());
  OpenSslHandleGuard exponent(api.BN_free, api.BN_new());
  if (rsa.get() == nullptr || exponent.get() == nullptr) {
    error = "Failed to allocate RSA key structures";
    return false;
  }
  if (api.BN_set_word(exponent.get(), kPublicExponent) != 1) {
    error = api.errorText("BN_set_word failed");
    return false;
  }
  if (api.RSA_generate_key_ex(rsa.get(), static_cast<int>(bits), exponent.get(), nullptr) != 1) {
    error = api.errorText("RSA_generate_key_ex failed");
    return false;
  }
  OpenSslHandleGuard key(api.EVP_PKEY_free, api.EVP_PKEY_new());
  if (key.get() == nullptr) {
    error = "EVP_PKEY_new failed";
    return false;
  }
  // The set1 form takes its own reference to the RSA structure, so both guards can release what
  // they hold. The assigning form would hand over ownership and lead to a double free here.
  if (api.EVP_PKEY_set1_RSA(key.get(), rsa.get()) != 1) {
    error = api.errorText("EVP_PKEY_set1_RSA failed");
    return false;
  }
  // Separate BIOs keep the two texts apart, so each can be read out whole.
  OpenSslHandleGuard privateBio(api.BIO_free, api.BIO_new(api.BIO_s_mem()));
  OpenSslHandleGuard publicBio(api.BIO_free, api.BIO_new(api.BIO_s_mem()));
  if (privateBio.get() == nullptr || publicBio.get() == nullptr) {
    error = "BIO_new failed";
    return false;
  }
  // With no cipher and no pass phrase the private key is written unencrypted. readRsaKey depends
  // on that, as it refuses encrypted keys.
  if (api.PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    error = api.errorText("PEM_write_bio_PrivateKey failed");
    return false;
  }
  // This writes the general public-key form that PEM_read_bio_PUBKEY reads back in readRsaKey.
  if (api.PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
    error = api.errorText("PEM_write_bio_PUBKEY failed");
    return false;
  }
  // The private text is read first, so it may be filled even when this function fails. The caller
  // therefore has to wipe it on failure as well.
  return readBioText(api, privateBio.get(), privatePem, error) && readBioText(api, publicBio.get(), publicPem, error);
}

// Answers every pass-phrase request with none (so libcrypto never prompts)
// and notes that one was asked for.
int refusePassPhrase(char *, int, int, void *asked) {
  *static_cast<bool *>(asked) = true;
  return 0;
}

// A key read from PEM; null with the error set. The caller frees it.
void *readRsaKey(LibcryptoApi &api, std::string_view pem, bool privateKey, std::string &error) {
  const char *kind = privateKey ? "private" : "public";
  // The size is compared before the cast below, which would otherwise change the length of a huge
  // text.
  if (static_cast<std::uint64_t>(pem.size()) > static_cast<std::uint64_t>(kProviderLimit)) {
    error = std::string("RSA ") + kind + " key is too large for the active crypto provider";
    return nullptr;
  }
  // The BIO reads the caller's bytes in place, without a copy, so the PEM text must outlive it.
  // Here it does, as the BIO is freed on return.
  OpenSslHandleGuard bio(api.BIO_free, api.BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (bio.get() == nullptr) {
    error = "BIO_new_mem_buf failed";
    return nullptr;
  }
  // The callback receives this flag's address as its user data and sets it when the PEM turns out
  // to be encrypted.
  bool askedForPassPhrase = false;
  void *key = privateKey ? api.PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassPhrase, &askedForPassPhrase)
                         : api.PEM_read_bio_PUBKEY(bio.get(), nullptr, refusePassPhrase, &askedForPassPhrase);
  if (key == nullptr) {
    const std::string fixed = std::string("Invalid RSA ") + kind + " key";
    // The error text is fetched even if the next step replaces it, so that libcrypto's reason does
    // not stay queued for a later call.
    error = api.errorText(fixed.c_str());
    // An encrypted key is not supported: said plainly, not in libcrypto's words.
    if (askedForPassPhrase) error = fixed;
  }
  return key;
}

// Reduces the spellings of a padding to one name. Empty gives the caller's fallback, and PKCS1V15
// becomes PKCS1. Other names are returned in reduced form for the caller to accept or refuse,
// because encryption and signatures allow different ones.
std::string normalizeRsaPadding(std::string_view padding, const char *fallback) {
  if (padding.empty()) return fallback;
  const std::string key = alphanumericKey(padding);
  if (key == "PKCS1" || key == "PKCS1V15") return "PKCS1";
  return key;
}

// Sets the padding on a context already initialised for encryption or decryption. Both directions
// go through here, so equal arguments give matching settings. PSS is refused as unsupported, since
// it is a signature padding.
bool configureRsaEncryptionPadding(LibcryptoApi &api, void *context, std::string_view padding,
                                   std::string_view digest, std::string &error) {
  const std::string name = normalizeRsaPadding(padding, "OAEP");
  if (name == "OAEP") {
    // The mode has to come first: libcrypto accepts the OAEP digest only on a context that is
    // already in OAEP mode. These calls answer zero or a negative number on failure, hence the
    // comparison with zero.
    if (api.EVP_PKEY_CTX_ctrl_str(context, "rsa_padding_mode", "oaep") <= 0) {
      error = api.errorText("Failed to configure RSA OAEP padding");
      return false;
    }
    DigestNames names{};
    // An empty digest name means SHA-256 here too. The digest is looked at only for OAEP; with
    // PKCS1 it has no effect and even an unknown name is not reported.
    if (!normalizeDigestName(digest, names)) {
      error = "Unsupported digest algorithm: " + std::string(digest);
      return false;
    }
    if (api.EVP_PKEY_CTX_ctrl_str(context, "rsa_oaep_md", names.lowerCase) <= 0) {
      error = api.errorText("Failed to configure RSA OAEP digest");
      return false;
    }
    // The mask function is given the same digest as OAEP itself. A peer that uses another digest
    // for the mask, such as SHA-1, cannot exchange messages with this setting.
    if (api.EVP_PKEY_CTX_ctrl_str(context, "rsa_mgf1_md", names.lowerCase) <= 0) {
      error = api.errorText("Failed to configure RSA MGF1 digest");
      return false;
    }
    return true;
  }
  if (name == "PKCS1") {
    if (api.EVP_PKEY_CTX_ctrl_str(context, "rsa_padding_mode", "pkcs1") > 0) return true;
    error = api.errorText("Failed to configure RSA PKCS1 padding");
    return false;
  }
  error = "Unsupported RSA encryption padding: " + std::string(padding);
  return false;
}

// Sets the padding of a signature context for both signing and verifying. The digest is not set
// here because it was already given to the sign or verify initialisation.
bool configureRsaSignaturePadding(LibcryptoApi &api, void *context, std::string_view padding, std::string &error) {
  const std::string name = normalizeRsaPadding(padding, "PSS");
  if (name == "PSS") {
    if (api.EVP_PKEY_CTX_ctrl_str(context, "rsa_padding_mode", "pss") <= 0) {
      error = api.errorText("Failed to configure RSA-PSS padding");
      return false;
    }
    // The salt is as long as the digest, 32 bytes for SHA-256. Verification asks for the same
    // length, so a PSS signature made with another salt length does not match.
    if (api.EVP_PKEY_CTX_ctrl_str(context, "rsa_pss_saltlen", "digest") <= 0) {
      error = api.errorText("Failed to configure RSA-PSS salt length");
      return false;
    }
    return true;
  }
  if (name == "PKCS1") {
    if (api.EVP_PKEY_CTX_ctrl_str(context, "rsa_padding_mode", "pkcs1") > 0) return true;
    error = api.errorText("Failed to configure RSA PKCS1 signature padding");
    return false;
  }
  error = "Unsupported RSA signature padding: " + std::string(padding);
  return false;
}

// Encryption (public key) or decryption (private key) of the input.
bool rsaCrypt(LibcryptoApi &api, bool encrypting, std::string_view input, std::string_view pem,
              std::string_view padding, std::string_view digest, std::string &output, std::string &error) {
  // The direction decides which half of the key is parsed: public for encryption, private for
  // decryption. readRsaKey has set the error when the guard ends up holding null.
  OpenSslHandleGuard key(api.EVP_PKEY_free, readRsaKey(api, pem, !encrypting, error));
  if (key.get() == nullptr) return false;
  OpenSslHandleGuard context(api.EVP_PKEY_CTX_free, api.EVP_PKEY_CTX_new(key.get(), nullptr));
  if (context.get() == nullptr) {
    error = "EVP_PKEY_CTX_new failed";
    return false;
  }
  if ((encrypting ? api.EVP_PKEY_encrypt_init(context.get()) : api.EVP_PKEY_decrypt_init(context.get())) <= 0) {
    error = api.errorText(encrypting ? "EVP_PKEY_encrypt_init failed" : "EVP_PKEY_decrypt_init failed");
    return false;
  }
  // The padding must be set after the initialisation above and before the size query, because it
  // determines how the operation runs.
  if (!configureRsaEncryptionPadding(api, context.get(), padding, digest, error)) return false;
  // Both operations have the same signature, so a single pointer serves the size query and the
  // real call.
  const auto run = encrypting ? api.EVP_PKEY_encrypt : api.EVP_PKEY_decrypt;
  std::size_t length = 0;
  // With a null output the call only reports how large the buffer must be. That is an upper bound
  // for decryption: a 2,048-bit key reports up to 256 bytes whatever the plaintext's size.
  if (run(context.get(), nullptr, &length, bytesOf(input), input.size()) <= 0) {
    error = api.errorText(encrypting ? "EVP_PKEY_encrypt(size query) failed" : "EVP_PKEY_decrypt(size query) failed");
    return false;
  }
  output.assign(length, '\0');
  // The length goes in as the buffer's capacity and comes out as the bytes written. Encryption
  // fails here for a text that is too long: with a 2,048-bit key and OAEP over SHA-256 the most is
  // 256 - 2 * 32 - 2 = 190 bytes, with PKCS1 it is 256 - 11 = 245.
  if (run(context.get(), bytesOf(output), &length, bytesOf(input), input.size()) <= 0) {
    if (encrypting) {
      error = api.errorText("EVP_PKEY_encrypt failed");
    } else {
      // libcrypto's reason would tell a padding failure from others.
      (void)api.errorText("");
      error = "EVP_PKEY_decrypt failed";
    }
    return false;
  }
  // Cuts the buffer to the real result. A five-byte plaintext leaves 5 of the 256 bytes; without
  // this the text would end in padding zeros.
  output.resize(length);
  return true;
}

// Finds the digest for signing and verifying, with SHA-256 for an empty name. It needs the
// libcrypto spelling, whereas the OAEP settings use the lower-case one.
bool signatureDigest(LibcryptoApi &api, std::string_view digest, const void *&algorithm, std::string &error) {
  DigestNames names{};
  if (!normalizeDigestName(digest, names)) {
    error = "Unsupported digest algorithm: " + std::string(digest);
    return false;
  }
  algorithm = api.EVP_get_digestbyname(names.libcrypto);
  if (algorithm == nullptr) {
    error = std::string("Digest algorithm is unavailable in libcrypto: ") + names.display;
    return false;
  }
  return true;
}

bool rsaSignBytes(LibcryptoApi &api, std::string_view text, std::string_view pem, std::string_view padding,
                  std::string_view digest, std::string &signature, std::string &error) {
  const void *algorithm = nullptr;
  // The digest is resolved before the key is parsed, so a wrong digest name is reported even if
  // the key is bad as well.
  if (!signatureDigest(api, digest, algorithm, error)) return false;
  OpenSslHandleGuard key(api.EVP_PKEY_free, readRsaKey(api, pem, true, error));
  if (key.get() == nullptr) return false;
  OpenSslHandleGuard context(api.EVP_MD_CTX_free, api.EVP_MD_CTX_new());
  if (context.get() == nullptr) {
    error = "EVP_MD_CTX_new failed";
    return false;
  }
  // This context belongs to the digest context, which frees it. It has no guard of its own, as
  // that would free it twice.
  void *keyContext = nullptr;
  if (api.EVP_DigestSignInit(context.get(), &keyContext, algorithm, nullptr, key.get()) < 1) {
    error = api.errorText("EVP_DigestSignInit failed");
    return false;
  }
  // The padding can only be set between the initialisation, which provides the key context, and
  // the first update.
  if (!configureRsaSignaturePadding(api, keyContext, padding, error)) return false;
  if (api.EVP_DigestSignUpdate(context.get(), text.data(), text.size()) <= 0) {
    error = api.errorText("EVP_DigestSignUpdate failed");
    return false;
  }
  std::size_t length = 0;
  // The null buffer asks for the size without finishing the signature, so the second call can
  // still produce it.
  if (api.EVP_DigestSignFinal(context.get(), nullptr, &length) < 1) {
    error = api.errorText("EVP_DigestSignFinal(size query) failed");
    return false;
  }
  signature.assign(length, '\0');
  // The signature is as long as the key's modulus: 256 bytes for a 2,048-bit key, or 344
  // characters in Base64.
  if (api.EVP_DigestSignFinal(context.get(), bytesOf(signature), &length) <= 0) {
    error = api.errorText("EVP_DigestSignFinal failed");
    return false;
  }
  signature.resize(length);
  return true;
}

// Keeps two answers apart: the return value says whether the check could be carried out, and valid
// says whether the signature matches. A mismatch therefore returns true with valid false and
// leaves the error unset.
bool rsaVerifyBytes(LibcryptoApi &api, std::string_view text, std::string_view signature, std::string_view pem,
                    std::string_view padding, std::string_view digest, bool &valid, std::string &error) {
  // Set before anything can fail, so no error path leaves a caller's earlier value standing.
  valid = false;
  const void *algorithm = nullptr;
  if (!signatureDigest(api, digest, algorithm, error)) return false;
  OpenSslHandleGuard key(api.EVP_PKEY_free, readRsaKey(api, pem, false, error));
  if (key.get() == nullptr) return false;
  OpenSslHandleGuard context(api.EVP_MD_CTX_free, api.EVP_MD_CTX_new());
  if (context.get() == nullptr) {
    error = "EVP_MD_CTX_new failed";
    return false;
  }
  void *keyContext = nullptr;
  if (api.EVP_DigestVerifyInit(context.get(), &keyContext, algorithm, nullptr, key.get()) < 1) {
    error = api.errorText("EVP_DigestVerifyInit failed");
    return false;
  }
  // The padding and digest must be those of the signing. A PSS signature checked as PKCS1 does not
  // verify, even with the right key and text.
  if (!configureRsaSignaturePadding(api, keyContext, padding, error)) return false;
  if (api.EVP_DigestVerifyUpdate(context.get(), text.data(), text.size()) <= 0) {
    error = api.errorText("EVP_DigestVerifyUpdate failed");
    return false;
  }
  // The final call answers 1 for a match and 0 for a mismatch. Other values report a failure of
  // the operation itself, so the result must not be tested as a plain truth value.
  const int verdict = api.EVP_DigestVerifyFinal(context.get(), bytesOf(signature), signature.size());
  if (verdict == 1 || verdict == 0) {
    valid = verdict == 1;
    // A signature that does not match leaves libcrypto's reason queued.
    (void)api.errorText("");
    return true;
  }
  error = api.errorText("EVP_DigestVerifyFinal failed");
  return false;
}

using crypto::utf8TextEncoding;
using crypto::wipe;

} // namespace rsa_natives_detail

} // namespace zolv::runtime::crypto

namespace crypto = zolv::runtime::crypto;
namespace zcr = zolv::runtime::crypto::rsa_natives_detail;

extern "C" {

// The size is checked in two places. Negative and oversized values are refused here, before
// libcrypto is loaded, while 0 to 1,023 are refused by generateRsaKeyPairPem with its own message.
void *zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(std::int64_t bits) {
  Zolv_clearLastErrorState();
  if (bits < 0) {
    crypto::raiseCrypto("RSA key size cannot be negative");
    return nullptr;
  }
  // This bound also makes the later narrowing to int lossless.
  if (bits > zcr::kLargestKeyBits) {
    crypto::raiseCrypto("RSA key size exceeds the active crypto provider limit");
    return nullptr;
  }
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return nullptr;
  std::string privatePem, publicPem, error;
  if (!zcr::generateRsaKeyPairPem(*api, bits, privatePem, publicPem, error)) {
    // The private text may already be filled when the failure came from reading the public one.
    zcr::wipe(privatePem);
    crypto::raiseCrypto(error);
    return nullptr;
  }
  void *map = crypto::newResultMap();
  crypto::putStringEntry(map, "privateKeyPem", privatePem);
  crypto::putStringEntry(map, "publicKeyPem", publicPem);
  crypto::putIntEntry(map, "bits", bits);
  // The wipe has to follow the map entry, which is made from these bytes. It clears this local
  // text only; the private key in the returned map is the caller's to protect.
  zcr::wipe(privatePem);
  return map;
}

void *zolv_cryptography_NativeCrypto__rsaEncrypt(void *text, void *publicKeyPem, void *padding, void *digest,
                                                 void *outputEncoding, void *textEncoding) {
  Zolv_clearLastErrorState();
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return crypto::emptyText();
  std::string error, cipher, encoded;
  // The steps are chained so that each runs only if the one before it worked, and the error holds
  // the message of the one that failed. The encoding is checked first, before any key is parsed.
  if (zcr::utf8TextEncoding(textEncoding, error) &&
      zcr::rsaCrypt(*api, true, crypto::textArgument(text), crypto::textArgument(publicKeyPem), crypto::textArgument(padding),
                    crypto::textArgument(digest), cipher, error) &&
      crypto::encodeBytes(cipher, crypto::textArgument(outputEncoding, "base64"), encoded, error)) {
    return crypto::toRuntimeString(encoded);
  }
  crypto::raiseCrypto(error);
  return crypto::emptyText();
}

// Reverses rsaEncrypt: the input is decoded, decrypted with the private key and turned back into
// text. A null cipherTextEncoding means base64, which matches the default output of the
// encryption.
void *zolv_cryptography_NativeCrypto__rsaDecrypt(void *cipherText, void *privateKeyPem, void *padding, void *digest,
                                                 void *cipherTextEncoding, void *textEncoding) {
  Zolv_clearLastErrorState();
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return crypto::emptyText();
  std::string error, cipher, plain, text;
  // The result is held here instead of being returned from inside the condition, so that the wipes
  // below run on success and on failure.
  void *result = nullptr;
  if (zcr::utf8TextEncoding(textEncoding, error) &&
      crypto::decodeText(crypto::textArgument(cipherText), crypto::textArgument(cipherTextEncoding, "base64"), cipher, error,
                     false) &&
      zcr::rsaCrypt(*api, false, cipher, crypto::textArgument(privateKeyPem), crypto::textArgument(padding),
                    crypto::textArgument(digest), plain, error) &&
      crypto::bytesToText(plain, text, error)) {
    result = crypto::toRuntimeString(text);
  }
  // Both copies of the plaintext are cleared: the decrypted bytes and the text made from them.
  // This must come after the runtime string is built, as it is made from the second one.
  zcr::wipe(plain);
  zcr::wipe(text);
  if (result != nullptr) return result;
  crypto::raiseCrypto(error);
  return crypto::emptyText();
}

// The text itself is passed in, not its digest, because signing hashes it. A caller that hashes
// first gets a signature over the hash text, which verifies only against that same text.
void *zolv_cryptography_NativeCrypto__rsaSign(void *text, void *privateKeyPem, void *padding, void *digest,
                                              void *outputEncoding, void *textEncoding) {
  Zolv_clearLastErrorState();
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return crypto::emptyText();
  std::string error, signature, encoded;
  // The chain mirrors rsaEncrypt, with the private key in place of the public one. The signature
  // is raw bytes until encodeBytes turns it into text, as base64 when the encoding is null.
  if (zcr::utf8TextEncoding(textEncoding, error) &&
      zcr::rsaSignBytes(*api, crypto::textArgument(text), crypto::textArgument(privateKeyPem), crypto::textArgument(padding),
                        crypto::textArgument(digest), signature, error) &&
      crypto::encodeBytes(signature, crypto::textArgument(outputEncoding, "base64"), encoded, error)) {
    return crypto::toRuntimeString(encoded);
  }
  crypto::raiseCrypto(error);
  return crypto::emptyText();
}

// The signature is decoded with its own encoding, base64 for null, which must be the one rsaSign
// wrote. A signature that cannot be decoded raises an exception instead of counting as a mismatch.
bool zolv_cryptography_NativeCrypto__rsaVerify(void *text, void *signature, void *publicKeyPem, void *padding,
                                               void *digest, void *signatureEncoding, void *textEncoding) {
  Zolv_clearLastErrorState();
  crypto::LibcryptoApi *api = nullptr;
  if (!crypto::loadedLibcrypto(api)) return false;
  std::string error, signatureBytes;
  bool valid = false;
  if (zcr::utf8TextEncoding(textEncoding, error) &&
      crypto::decodeText(crypto::textArgument(signature), crypto::textArgument(signatureEncoding, "base64"), signatureBytes, error,
                     false) &&
      zcr::rsaVerifyBytes(*api, crypto::textArgument(text), signatureBytes, crypto::textArgument(publicKeyPem),
                          crypto::textArgument(padding), crypto::textArgument(digest), valid, error)) {
    // The check was carried out, so a false returned here is an ordinary mismatch and nothing is
    // raised.
    return valid;
  }
  crypto::raiseCrypto(error);
  return false;
}

} // extern "C"
