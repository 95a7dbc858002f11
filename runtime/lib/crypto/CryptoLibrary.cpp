// Loading libcrypto: the OpenSSL 3 file name first, then the unversioned one
// (platform::libcryptoFiles).
#include "runtime/lib/crypto/CryptoLibrary.h"

namespace zolv::runtime::crypto {

// Holds the one libcrypto table of the process, loads it on demand and turns queued OpenSSL errors
// into messages. The table is allocated on first use and never deleted, so it stays usable while
// other static objects are being destroyed. Callers go through ensureLoaded before using an entry
// point; it runs loadOnce a single time and afterwards repeats the stored outcome. When an OpenSSL
// call fails, errorText must be called on the same thread, because OpenSSL keeps a separate error
// queue for each thread.
LibcryptoApi &libcryptoApi() {
  static auto *api = new LibcryptoApi(platform::dynamicLoader());
  return *api;
}

// Has to come before the first ensureLoaded: once the load has run, the loader is not consulted
// again and the change has no effect.
void useLibcryptoLoader(platform::SharedLibraryLoader &loader) { libcryptoApi().useLoader(loader); }

// Runs inside call_once. Each early return leaves available_ false and the load counts as done, so
// the failure is final for this table.
void LibcryptoApi::loadOnce() {
  ++loadAttempts_;
  library_ = platform::openLibrary(*loader_, platform::libcryptoFiles(), loadError_);
  if (library_ == nullptr) return;
  platform::FunctionTable table(*loader_, library_, platform::libcryptoFiles().word, loadError_);
  // Both optional entries may stay null, so every use of them tests the pointer first.
  table.optional(OPENSSL_init_crypto, "OPENSSL_init_crypto");
  table.optional(ERR_clear_error, "ERR_clear_error");
  // The required entries, in the order they are resolved: the first missing
  // one is the one reported.
#define ZOLV_LIBCRYPTO_REQUIRED(name) table.required(name, #name);
  // The macro uses one name for both the member and the symbol looked up, so a member must be
  // spelled exactly like its libcrypto export.
  ZOLV_LIBCRYPTO_REQUIRED(CRYPTO_memcmp)
  ZOLV_LIBCRYPTO_REQUIRED(ERR_get_error)
  ZOLV_LIBCRYPTO_REQUIRED(ERR_error_string_n)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_get_digestbyname)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_MD_CTX_new)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_MD_CTX_free)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DigestInit_ex)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DigestUpdate)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DigestFinal_ex)
  ZOLV_LIBCRYPTO_REQUIRED(HMAC)
  ZOLV_LIBCRYPTO_REQUIRED(RAND_bytes)
  ZOLV_LIBCRYPTO_REQUIRED(PKCS5_PBKDF2_HMAC)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_get_cipherbyname)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_CIPHER_CTX_new)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_CIPHER_CTX_free)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_EncryptInit_ex)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_EncryptUpdate)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_EncryptFinal_ex)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DecryptInit_ex)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DecryptUpdate)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DecryptFinal_ex)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_CIPHER_CTX_ctrl)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_CIPHER_CTX_set_padding)
  ZOLV_LIBCRYPTO_REQUIRED(BIO_new_mem_buf)
  ZOLV_LIBCRYPTO_REQUIRED(BIO_new)
  ZOLV_LIBCRYPTO_REQUIRED(BIO_s_mem)
  ZOLV_LIBCRYPTO_REQUIRED(BIO_read)
  ZOLV_LIBCRYPTO_REQUIRED(BIO_ctrl_pending)
  ZOLV_LIBCRYPTO_REQUIRED(BIO_free)
  ZOLV_LIBCRYPTO_REQUIRED(PEM_read_bio_PUBKEY)
  ZOLV_LIBCRYPTO_REQUIRED(PEM_read_bio_PrivateKey)
  ZOLV_LIBCRYPTO_REQUIRED(PEM_write_bio_PrivateKey)
  ZOLV_LIBCRYPTO_REQUIRED(PEM_write_bio_PUBKEY)
  ZOLV_LIBCRYPTO_REQUIRED(RSA_new)
  ZOLV_LIBCRYPTO_REQUIRED(RSA_free)
  ZOLV_LIBCRYPTO_REQUIRED(BN_new)
  ZOLV_LIBCRYPTO_REQUIRED(BN_free)
  ZOLV_LIBCRYPTO_REQUIRED(BN_set_word)
  ZOLV_LIBCRYPTO_REQUIRED(RSA_generate_key_ex)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_new)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_free)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_set1_RSA)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_CTX_new)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_CTX_free)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_encrypt_init)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_encrypt)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_decrypt_init)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_decrypt)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_PKEY_CTX_ctrl_str)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DigestSignInit)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DigestSignUpdate)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DigestSignFinal)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DigestVerifyInit)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DigestVerifyUpdate)
  ZOLV_LIBCRYPTO_REQUIRED(EVP_DigestVerifyFinal)
#undef ZOLV_LIBCRYPTO_REQUIRED
  if (!table.complete()) return;
  // Zero options and null settings ask for the default initialization, and OpenSSL returns 1 on
  // success.
  if (OPENSSL_init_crypto != nullptr && OPENSSL_init_crypto(0, nullptr) != 1) {
    loadError_ = "OpenSSL initialization failed";
    return;
  }
  // Set last, so that it is true only when the table is complete and initialization has not
  // failed.
  available_ = true;
}

// call_once makes concurrent first callers wait for the load, and its synchronization lets
// available_ and loadError_ be read here without a lock.
bool LibcryptoApi::ensureLoaded(std::string &error) {
  std::call_once(once_, [this] { loadOnce(); });
  if (!available_) {
    error = loadError_;
    return false;
  }
  error.clear();
  if (ERR_clear_error != nullptr) ERR_clear_error();
  return true;
}

// The pointer tests allow a call even when the load failed and left entries null; the fallback is
// then returned.
std::string LibcryptoApi::errorText(const char *fallback) {
  std::string text;
  if (ERR_get_error != nullptr && ERR_error_string_n != nullptr) {
    // ERR_get_error removes the entry it returns and gives 0 for an empty queue.
    if (const unsigned long code = ERR_get_error(); code != 0) {
      char buffer[256] = {0};
      // Passing the buffer size makes OpenSSL cut a long message short and still terminate it.
      ERR_error_string_n(code, buffer, sizeof buffer);
      text = buffer;
    }
  }
  // Drops the remaining entries, so that a later failure on this thread does not report them as
  // its own.
  if (ERR_clear_error != nullptr) ERR_clear_error();
  return text.empty() ? std::string(fallback) : text;
}

} // namespace zolv::runtime::crypto
