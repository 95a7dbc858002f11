// libcrypto loaded at run time for the zolv.cryptography natives: one table
// of entry points per process, filled once; a failed load is kept and
// reported to every later caller without a retry. The program is not linked
// against libcrypto, and these declarations are its ABI as the natives use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SharedLibrary.h"

namespace zolv::runtime::crypto {

using PassPhraseCallback = int (*)(char *, int, int, void *);

class LibcryptoApi {
public:
  // The dynamic loader in the product; tests give a loader of their own.
  explicit LibcryptoApi(platform::SharedLibraryLoader &loader) : loader_(&loader) {}
  LibcryptoApi(const LibcryptoApi &) = delete;
  LibcryptoApi &operator=(const LibcryptoApi &) = delete;

  // Loads once per table; every call then answers the stored outcome (error:
  // the load error, empty on success). On success the thread's queue of
  // libcrypto errors is emptied, so that a failure reports its own error.
  bool ensureLoaded(std::string &error);
  // The oldest queued libcrypto error as text, or the fallback when none is
  // queued; the rest of the queue is dropped.
  std::string errorText(const char *fallback);
  // Replaces the loader; only before the first load.
  void useLoader(platform::SharedLibraryLoader &loader) { loader_ = &loader; }

  int (*OPENSSL_init_crypto)(std::uint64_t, const void *) = nullptr;  // optional
  void (*ERR_clear_error)() = nullptr;                                 // optional
  int (*CRYPTO_memcmp)(const void *, const void *, std::size_t) = nullptr;
  unsigned long (*ERR_get_error)() = nullptr;
  void (*ERR_error_string_n)(unsigned long, char *, std::size_t) = nullptr;
  const void *(*EVP_get_digestbyname)(const char *) = nullptr;
  void *(*EVP_MD_CTX_new)() = nullptr;
  void (*EVP_MD_CTX_free)(void *) = nullptr;
  int (*EVP_DigestInit_ex)(void *, const void *, void *) = nullptr;
  int (*EVP_DigestUpdate)(void *, const void *, std::size_t) = nullptr;
  int (*EVP_DigestFinal_ex)(void *, unsigned char *, unsigned int *) = nullptr;
  unsigned char *(*HMAC)(const void *, const void *, int, const unsigned char *, std::size_t, unsigned char *,
                         unsigned int *) = nullptr;
  int (*RAND_bytes)(unsigned char *, int) = nullptr;
  int (*PKCS5_PBKDF2_HMAC)(const char *, int, const unsigned char *, int, int, const void *, int,
                           unsigned char *) = nullptr;
  const void *(*EVP_get_cipherbyname)(const char *) = nullptr;
  void *(*EVP_CIPHER_CTX_new)() = nullptr;
  void (*EVP_CIPHER_CTX_free)(void *) = nullptr;
  int (*EVP_EncryptInit_ex)(void *, const void *, void *, const unsigned char *, const unsigned char *) = nullptr;
  int (*EVP_EncryptUpdate)(void *, unsigned char *, int *, const unsigned char *, int) = nullptr;
  int (*EVP_EncryptFinal_ex)(void *, unsigned char *, int *) = nullptr;
  int (*EVP_DecryptInit_ex)(void *, const void *, void *, const unsigned char *, const unsigned char *) = nullptr;
  int (*EVP_DecryptUpdate)(void *, unsigned char *, int *, const unsigned char *, int) = nullptr;
  int (*EVP_DecryptFinal_ex)(void *, unsigned char *, int *) = nullptr;
  int (*EVP_CIPHER_CTX_ctrl)(void *, int, int, void *) = nullptr;
  int (*EVP_CIPHER_CTX_set_padding)(void *, int) = nullptr;
  void *(*BIO_new_mem_buf)(const void *, int) = nullptr;
  void *(*BIO_new)(const void *) = nullptr;
  const void *(*BIO_s_mem)() = nullptr;
  int (*BIO_read)(void *, void *, int) = nullptr;
  std::size_t (*BIO_ctrl_pending)(void *) = nullptr;
  int (*BIO_free)(void *) = nullptr;
  void *(*PEM_read_bio_PUBKEY)(void *, void **, PassPhraseCallback, void *) = nullptr;
  void *(*PEM_read_bio_PrivateKey)(void *, void **, PassPhraseCallback, void *) = nullptr;
  int (*PEM_write_bio_PrivateKey)(void *, const void *, const void *, const unsigned char *, int, PassPhraseCallback,
                                  void *) = nullptr;
  int (*PEM_write_bio_PUBKEY)(void *, const void *) = nullptr;
  void *(*RSA_new)() = nullptr;
  void (*RSA_free)(void *) = nullptr;
  void *(*BN_new)() = nullptr;
  void (*BN_free)(void *) = nullptr;
  int (*BN_set_word)(void *, unsigned long) = nullptr;
  int (*RSA_generate_key_ex)(void *, int, void *, void *) = nullptr;
  void *(*EVP_PKEY_new)() = nullptr;
  void (*EVP_PKEY_free)(void *) = nullptr;
  int (*EVP_PKEY_set1_RSA)(void *, void *) = nullptr;
  void *(*EVP_PKEY_CTX_new)(void *, void *) = nullptr;
  void (*EVP_PKEY_CTX_free)(void *) = nullptr;
  int (*EVP_PKEY_encrypt_init)(void *) = nullptr;
  int (*EVP_PKEY_encrypt)(void *, unsigned char *, std::size_t *, const unsigned char *, std::size_t) = nullptr;
  int (*EVP_PKEY_decrypt_init)(void *) = nullptr;
  int (*EVP_PKEY_decrypt)(void *, unsigned char *, std::size_t *, const unsigned char *, std::size_t) = nullptr;
  int (*EVP_PKEY_CTX_ctrl_str)(void *, const char *, const char *) = nullptr;
  int (*EVP_DigestSignInit)(void *, void **, const void *, void *, void *) = nullptr;
  int (*EVP_DigestSignUpdate)(void *, const void *, std::size_t) = nullptr;
  int (*EVP_DigestSignFinal)(void *, unsigned char *, std::size_t *) = nullptr;
  int (*EVP_DigestVerifyInit)(void *, void **, const void *, void *, void *) = nullptr;
  int (*EVP_DigestVerifyUpdate)(void *, const void *, std::size_t) = nullptr;
  int (*EVP_DigestVerifyFinal)(void *, const unsigned char *, std::size_t) = nullptr;

  // How many times the library was opened (0 or 1): for the tests of the
  // one-time load.
  int loadAttempts() const { return loadAttempts_; }

private:
  void loadOnce();

  platform::SharedLibraryLoader *loader_;
  std::once_flag once_;
  void *library_ = nullptr;
  bool available_ = false;
  int loadAttempts_ = 0;
  std::string loadError_;
};

// The process's table, over the dynamic loader.
LibcryptoApi &libcryptoApi();
// Makes the process's table load through the given loader (tests only; before
// any native has loaded libcrypto).
void useLibcryptoLoader(platform::SharedLibraryLoader &loader);

// Frees one libcrypto object through the table's free function when the scope
// ends, on every path.
template <typename Free> class OpenSslHandleGuard {
public:
  OpenSslHandleGuard(Free free, void *handle) : free_(free), handle_(handle) {}
  OpenSslHandleGuard(const OpenSslHandleGuard &) = delete;
  OpenSslHandleGuard &operator=(const OpenSslHandleGuard &) = delete;
  ~OpenSslHandleGuard() {
    if (handle_ != nullptr) free_(handle_);
  }
  void *get() const { return handle_; }

private:
  Free free_;
  void *handle_;
};

} // namespace zolv::runtime::crypto
