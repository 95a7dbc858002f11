// Loading libssl: OpenSSL 3 first, then 1.1, then the unversioned name
// (platform::libsslFiles). The entry points that libcrypto holds are found
// through libssl's handle, in the libcrypto that this libssl was built with.
#include "runtime/lib/net/TlsLibrary.h"

namespace zolv::runtime::net {

// The table is allocated once and never deleted, so threads that still run while the process exits
// do not find it destroyed. C++ runs the static's initialiser once even when several threads
// arrive together.
LibsslApi &libsslApi() {
  static auto *api = new LibsslApi(platform::dynamicLoader());
  return *api;
}

// Runs under once_ from load(). The outcome is whatever ends up in loadError_, since load() looks
// at nothing else.
void LibsslApi::loadOnce() {
  libssl_ = platform::openLibrary(loader_, platform::libsslFiles(), loadError_);
  if (libssl_ == nullptr) return;
  platform::FunctionTable table(loader_, libssl_, platform::libsslFiles().word, loadError_);
  table.required(OPENSSL_init_ssl, "OPENSSL_init_ssl");
  table.required(ERR_get_error, "ERR_get_error");
  table.required(ERR_error_string_n, "ERR_error_string_n");
  table.required(TLS_client_method, "TLS_client_method");
  table.required(SSL_CTX_new, "SSL_CTX_new");
  table.required(SSL_CTX_free, "SSL_CTX_free");
  table.required(SSL_CTX_set_default_verify_paths, "SSL_CTX_set_default_verify_paths");
  table.required(SSL_CTX_load_verify_locations, "SSL_CTX_load_verify_locations");
  table.required(SSL_CTX_set_verify, "SSL_CTX_set_verify");
  table.required(SSL_CTX_use_certificate_file, "SSL_CTX_use_certificate_file");
  table.required(SSL_CTX_use_PrivateKey_file, "SSL_CTX_use_PrivateKey_file");
  table.required(SSL_CTX_check_private_key, "SSL_CTX_check_private_key");
  table.required(SSL_CTX_ctrl, "SSL_CTX_ctrl");
  table.required(SSL_new, "SSL_new");
  table.required(SSL_free, "SSL_free");
  table.required(SSL_set_fd, "SSL_set_fd");
  table.required(SSL_ctrl, "SSL_ctrl");
  table.optional(SSL_set1_host, "SSL_set1_host");
  table.required(SSL_connect, "SSL_connect");
  table.required(SSL_write, "SSL_write");
  table.required(SSL_read, "SSL_read");
  table.required(SSL_get_error, "SSL_get_error");
  table.required(SSL_shutdown, "SSL_shutdown");
  table.required(SSL_get_version, "SSL_get_version");
  table.required(SSL_get_current_cipher, "SSL_get_current_cipher");
  table.required(SSL_CIPHER_get_name, "SSL_CIPHER_get_name");
  table.required(SSL_get_verify_result, "SSL_get_verify_result");
  // Callers compare the optional entries with null before use; certificateNames, for one, gives no
  // names when a call it needs is absent. SSL_set1_host is optional too, but establishTls refuses
  // a verifying connection without it.
  table.optional(ERR_clear_error, "ERR_clear_error");
  table.optional(X509_verify_cert_error_string, "X509_verify_cert_error_string");
  table.optional(SSL_get_peer_cert_chain, "SSL_get_peer_cert_chain");
  table.optional(OPENSSL_sk_num, "OPENSSL_sk_num");
  table.optional(OPENSSL_sk_value, "OPENSSL_sk_value");
  table.optional(X509_get_ext_d2i, "X509_get_ext_d2i");
  table.optional(GENERAL_NAMES_free, "GENERAL_NAMES_free");
  table.optional(ASN1_STRING_get0_data, "ASN1_STRING_get0_data");
  table.optional(ASN1_STRING_length, "ASN1_STRING_length");
  table.optional(X509_get_subject_name, "X509_get_subject_name");
  table.optional(X509_NAME_get_text_by_NID, "X509_NAME_get_text_by_NID");
  // The initialisation is itself a call through one of these pointers, so it must wait until the
  // table is known to be complete.
  if (!table.complete()) return;
  (void)OPENSSL_init_ssl(0, nullptr);
}

bool LibsslApi::load(std::string &error) {
  // Concurrent callers wait here until the first load has finished. Nothing writes loadError_
  // after that, so it is read below without a lock.
  std::call_once(once_, [this] { loadOnce(); });
  error = loadError_;
  return loadError_.empty();
}

std::string LibsslApi::errorText() {
  // Both pointers are null until a load fills them, so this also answers on an unloaded table.
  // ERR_get_error removes the entry it returns; a second call reports the next one.
  if (ERR_get_error != nullptr && ERR_error_string_n != nullptr) {
    if (const unsigned long code = ERR_get_error(); code != 0) {
      char buffer[256] = {0};
      ERR_error_string_n(code, buffer, sizeof buffer);
      return buffer;
    }
  }
  return "OpenSSL operation failed";
}

// The trimmed, upper-cased text is compared whole: " TLSv1.2\n" becomes "TLSV1.2" and gives "1.2".
// Blanks inside stay, so "TLS 1.2" gives "".
std::string normalizeTlsVersion(const std::string &text) {
  std::size_t start = 0, end = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  std::string upper = text.substr(start, end - start);
  for (char &c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Only 1.0 has spellings without a minor number ("TLSv1", "TLS1"), so it is compared apart from
  // the loop below.
  if (upper == "1.0" || upper == "TLSV1" || upper == "TLS1" || upper == "TLSV1.0" || upper == "TLS1.0") return "1.0";
  for (const char *version : {"1.1", "1.2", "1.3"}) {
    if (upper == version || upper == std::string("TLSV") + version || upper == std::string("TLS") + version) {
      return version;
    }
  }
  return {};
}

} // namespace zolv::runtime::net
