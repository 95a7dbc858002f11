// Loading libssl: OpenSSL 3 first, then 1.1, then the unversioned name.
#include "runtime/lib/net/TlsLibrary.h"

#include <utility>

#include "platform/SharedLibrary.h"

namespace zolv::runtime::net {

namespace tls_library_detail {

class DynamicLoader final : public SharedLibraryLoader {
public:
  void *open(const std::vector<std::string> &fileNames) override { return platform::openSharedLibrary(fileNames); }
  void *symbol(void *library, const char *name) override { return platform::sharedLibrarySymbol(library, name); }
};

template <typename Function> bool fill(LibsslApi &, Function &slot, void *address) {
  slot = reinterpret_cast<Function>(address);
  return address != nullptr;
}

} // namespace tls_library_detail

SharedLibraryLoader &dynamicLoader() {
  static auto *loader = new tls_library_detail::DynamicLoader();
  return *loader;
}

LibsslApi &libsslApi() {
  static auto *api = new LibsslApi(dynamicLoader());
  return *api;
}

bool LibsslApi::resolve(const char *name, void *&slot) {
  slot = nullptr;
  if (libssl_ != nullptr) slot = loader_.symbol(libssl_, name);
  if (slot == nullptr && libcrypto_ != nullptr) slot = loader_.symbol(libcrypto_, name);
  return slot != nullptr;
}

void LibsslApi::loadOnce() {
  libssl_ = loader_.open({"libssl.so.3", "libssl.so.1.1", "libssl.so"});
  libcrypto_ = loader_.open({"libcrypto.so.3", "libcrypto.so.1.1", "libcrypto.so"});
  if (libssl_ == nullptr) {
    loadError_ = "Unable to load libssl. OpenSSL SSL runtime library not found.";
    return;
  }
  struct Slot {
    const char *name;
    void **address;
  };
  void *addresses[27] = {nullptr};
  const Slot required[] = {
      {"OPENSSL_init_ssl", &addresses[0]},
      {"ERR_get_error", &addresses[1]},
      {"ERR_error_string_n", &addresses[2]},
      {"TLS_client_method", &addresses[3]},
      {"SSL_CTX_new", &addresses[4]},
      {"SSL_CTX_free", &addresses[5]},
      {"SSL_CTX_set_default_verify_paths", &addresses[6]},
      {"SSL_CTX_load_verify_locations", &addresses[7]},
      {"SSL_CTX_set_verify", &addresses[8]},
      {"SSL_CTX_use_certificate_file", &addresses[9]},
      {"SSL_CTX_use_PrivateKey_file", &addresses[10]},
      {"SSL_CTX_check_private_key", &addresses[11]},
      {"SSL_CTX_ctrl", &addresses[12]},
      {"SSL_new", &addresses[13]},
      {"SSL_free", &addresses[14]},
      {"SSL_set_fd", &addresses[15]},
      {"SSL_ctrl", &addresses[16]},
      {"SSL_connect", &addresses[18]},
      {"SSL_write", &addresses[19]},
      {"SSL_read", &addresses[20]},
      {"SSL_get_error", &addresses[21]},
      {"SSL_shutdown", &addresses[22]},
      {"SSL_get_version", &addresses[23]},
      {"SSL_get_current_cipher", &addresses[24]},
      {"SSL_CIPHER_get_name", &addresses[25]},
      {"SSL_get_verify_result", &addresses[26]},
  };
  for (const Slot &slot : required) {
    if (!resolve(slot.name, *slot.address)) {
      loadError_ = std::string("OpenSSL symbol missing: ") + slot.name;
      return;
    }
  }
  (void)resolve("SSL_set1_host", addresses[17]);
  const std::pair<const char *, void **> optional[] = {
      {"ERR_clear_error", reinterpret_cast<void **>(&ERR_clear_error)},
      {"X509_verify_cert_error_string", reinterpret_cast<void **>(&X509_verify_cert_error_string)},
      {"SSL_get_peer_cert_chain", reinterpret_cast<void **>(&SSL_get_peer_cert_chain)},
      {"OPENSSL_sk_num", reinterpret_cast<void **>(&OPENSSL_sk_num)},
      {"OPENSSL_sk_value", reinterpret_cast<void **>(&OPENSSL_sk_value)},
      {"X509_get_ext_d2i", reinterpret_cast<void **>(&X509_get_ext_d2i)},
      {"GENERAL_NAMES_free", reinterpret_cast<void **>(&GENERAL_NAMES_free)},
      {"ASN1_STRING_get0_data", reinterpret_cast<void **>(&ASN1_STRING_get0_data)},
      {"ASN1_STRING_length", reinterpret_cast<void **>(&ASN1_STRING_length)},
      {"X509_get_subject_name", reinterpret_cast<void **>(&X509_get_subject_name)},
      {"X509_NAME_get_text_by_NID", reinterpret_cast<void **>(&X509_NAME_get_text_by_NID)},
  };
  for (const auto &[name, slot] : optional) (void)resolve(name, *slot);
  using tls_library_detail::fill;
  fill(*this, OPENSSL_init_ssl, addresses[0]);
  fill(*this, ERR_get_error, addresses[1]);
  fill(*this, ERR_error_string_n, addresses[2]);
  fill(*this, TLS_client_method, addresses[3]);
  fill(*this, SSL_CTX_new, addresses[4]);
  fill(*this, SSL_CTX_free, addresses[5]);
  fill(*this, SSL_CTX_set_default_verify_paths, addresses[6]);
  fill(*this, SSL_CTX_load_verify_locations, addresses[7]);
  fill(*this, SSL_CTX_set_verify, addresses[8]);
  fill(*this, SSL_CTX_use_certificate_file, addresses[9]);
  fill(*this, SSL_CTX_use_PrivateKey_file, addresses[10]);
  fill(*this, SSL_CTX_check_private_key, addresses[11]);
  fill(*this, SSL_CTX_ctrl, addresses[12]);
  fill(*this, SSL_new, addresses[13]);
  fill(*this, SSL_free, addresses[14]);
  fill(*this, SSL_set_fd, addresses[15]);
  fill(*this, SSL_ctrl, addresses[16]);
  fill(*this, SSL_set1_host, addresses[17]);
  fill(*this, SSL_connect, addresses[18]);
  fill(*this, SSL_write, addresses[19]);
  fill(*this, SSL_read, addresses[20]);
  fill(*this, SSL_get_error, addresses[21]);
  fill(*this, SSL_shutdown, addresses[22]);
  fill(*this, SSL_get_version, addresses[23]);
  fill(*this, SSL_get_current_cipher, addresses[24]);
  fill(*this, SSL_CIPHER_get_name, addresses[25]);
  fill(*this, SSL_get_verify_result, addresses[26]);
  (void)OPENSSL_init_ssl(0, nullptr);
}

bool LibsslApi::load(std::string &error) {
  std::call_once(once_, [this] { loadOnce(); });
  error = loadError_;
  return loadError_.empty();
}

std::string LibsslApi::errorText() {
  if (ERR_get_error != nullptr && ERR_error_string_n != nullptr) {
    if (const unsigned long code = ERR_get_error(); code != 0) {
      char buffer[256] = {0};
      ERR_error_string_n(code, buffer, sizeof buffer);
      return buffer;
    }
  }
  return "OpenSSL operation failed";
}

std::string normalizeTlsVersion(const std::string &text) {
  std::size_t start = 0, end = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  std::string upper = text.substr(start, end - start);
  for (char &c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "1.0" || upper == "TLSV1" || upper == "TLS1" || upper == "TLSV1.0" || upper == "TLS1.0") return "1.0";
  for (const char *version : {"1.1", "1.2", "1.3"}) {
    if (upper == version || upper == std::string("TLSV") + version || upper == std::string("TLS") + version) {
      return version;
    }
  }
  return {};
}

} // namespace zolv::runtime::net
