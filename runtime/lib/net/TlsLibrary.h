// libssl (with its libcrypto) loaded at run time: the entry points the TLS
// natives call, filled once per process; a failed load is kept and reported
// to every later caller without a retry. The program is not linked against
// OpenSSL, and these declarations are its ABI as the natives use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SharedLibrary.h"

namespace zolv::runtime::net {

class LibsslApi {
public:
  // The dynamic loader in the product; tests give a loader of their own.
  explicit LibsslApi(platform::SharedLibraryLoader &loader) : loader_(loader) {}
  LibsslApi(const LibsslApi &) = delete;
  LibsslApi &operator=(const LibsslApi &) = delete;

  // Loads once; every call then answers the stored outcome (error: its text).
  bool load(std::string &error);
  // The oldest queued OpenSSL error as text, "OpenSSL operation failed" when
  // there is none.
  std::string errorText();

  int (*OPENSSL_init_ssl)(std::uint64_t, const void *) = nullptr;
  unsigned long (*ERR_get_error)() = nullptr;
  void (*ERR_error_string_n)(unsigned long, char *, std::size_t) = nullptr;
  const void *(*TLS_client_method)() = nullptr;
  void *(*SSL_CTX_new)(const void *) = nullptr;
  void (*SSL_CTX_free)(void *) = nullptr;
  int (*SSL_CTX_set_default_verify_paths)(void *) = nullptr;
  int (*SSL_CTX_load_verify_locations)(void *, const char *, const char *) = nullptr;
  void (*SSL_CTX_set_verify)(void *, int, void *) = nullptr;
  int (*SSL_CTX_use_certificate_file)(void *, const char *, int) = nullptr;
  int (*SSL_CTX_use_PrivateKey_file)(void *, const char *, int) = nullptr;
  int (*SSL_CTX_check_private_key)(const void *) = nullptr;
  long (*SSL_CTX_ctrl)(void *, int, long, void *) = nullptr;
  void *(*SSL_new)(void *) = nullptr;
  void (*SSL_free)(void *) = nullptr;
  int (*SSL_set_fd)(void *, int) = nullptr;
  long (*SSL_ctrl)(void *, int, long, void *) = nullptr;
  int (*SSL_set1_host)(void *, const char *) = nullptr;  // optional
  int (*SSL_connect)(void *) = nullptr;
  int (*SSL_write)(void *, const void *, int) = nullptr;
  int (*SSL_read)(void *, void *, int) = nullptr;
  int (*SSL_get_error)(const void *, int) = nullptr;
  int (*SSL_shutdown)(void *) = nullptr;
  const char *(*SSL_get_version)(const void *) = nullptr;
  const void *(*SSL_get_current_cipher)(const void *) = nullptr;
  const char *(*SSL_CIPHER_get_name)(const void *) = nullptr;
  long (*SSL_get_verify_result)(const void *) = nullptr;

  // Optional: emptying the thread's error queue before a call whose failure
  // is reported, and the verifier's reason and the peer certificate's names
  // for a refused peer. Without them the messages say less.
  void (*ERR_clear_error)() = nullptr;
  const char *(*X509_verify_cert_error_string)(long) = nullptr;
  void *(*SSL_get_peer_cert_chain)(const void *) = nullptr;
  int (*OPENSSL_sk_num)(const void *) = nullptr;
  void *(*OPENSSL_sk_value)(const void *, int) = nullptr;
  void *(*X509_get_ext_d2i)(const void *, int, int *, int *) = nullptr;
  void (*GENERAL_NAMES_free)(void *) = nullptr;
  const unsigned char *(*ASN1_STRING_get0_data)(const void *) = nullptr;
  int (*ASN1_STRING_length)(const void *) = nullptr;
  void *(*X509_get_subject_name)(const void *) = nullptr;
  int (*X509_NAME_get_text_by_NID)(void *, int, char *, int) = nullptr;

  // Empties this thread's OpenSSL error queue (when the library has the
  // call), so that a failure reports its own error, not an earlier one.
  void clearErrors() {
    if (ERR_clear_error != nullptr) ERR_clear_error();
  }

private:
  void loadOnce();

  platform::SharedLibraryLoader &loader_;
  std::once_flag once_;
  void *libssl_ = nullptr;
  std::string loadError_;
};

// The process's table, over the dynamic loader.
LibsslApi &libsslApi();

// "1.0", "1.1", "1.2", "1.3" for the spellings of a TLS version (trimmed,
// any letter case: "1.2", "TLSv1.2", "TLS1.2"); "" for anything else.
std::string normalizeTlsVersion(const std::string &text);

} // namespace zolv::runtime::net
