// Loading libcurl (platform::libcurlFiles) and initialising it once.
#include "runtime/lib/net/CurlLibrary.h"

namespace zolv::runtime::net {

// The table is created on first use, which the language makes safe between threads, and is never
// deleted. The transfers kept per thread hold a reference to it and call it in their destructors,
// so it must outlive them.
LibcurlApi &libcurlApi() {
  static auto *api = new LibcurlApi(platform::dynamicLoader());
  return *api;
}

void useLibcurlLoader(platform::SharedLibraryLoader &loader) { libcurlApi().useLoader(loader); }

void LibcurlApi::loadOnce() {
  const platform::LibraryFiles &files = platform::libcurlFiles();
  library_ = platform::openLibrary(*loader_, files, loadError_);
  // load() reads an empty loadError_ as success, so each early return in this method depends on
  // that text having been set.
  if (library_ == nullptr) return;
  platform::FunctionTable table(*loader_, library_, files.word, loadError_);
  table.required(curl_global_init, "curl_global_init");
  table.required(curl_easy_init, "curl_easy_init");
  table.required(curl_easy_setopt, "curl_easy_setopt");
  table.required(curl_easy_perform, "curl_easy_perform");
  table.required(curl_easy_getinfo, "curl_easy_getinfo");
  table.required(curl_easy_reset, "curl_easy_reset");
  table.required(curl_easy_cleanup, "curl_easy_cleanup");
  table.required(curl_easy_strerror, "curl_easy_strerror");
  table.required(curl_slist_append, "curl_slist_append");
  table.required(curl_slist_free_all, "curl_slist_free_all");
  table.required(curl_version, "curl_version");
  if (!table.complete()) return;
  // Called through the table, so it has to follow the completeness test.
  if (curl_global_init(curl_abi::kGlobalDefault) != curl_abi::kOk) {
    loadError_ = "Unable to initialise libcurl";
    return;
  }
  // "libcurl/7.88.1 OpenSSL/..." gives "curl/7.88.1".
  const std::string version = curl_version() == nullptr ? "" : curl_version();
  const std::string prefix = "libcurl/";
  if (version.rfind(prefix, 0) != 0) {
    loadError_ = "Unable to load libcurl: no version";
    return;
  }
  // Without a blank, find gives npos and substr stops at the end of the text: "libcurl/8.5.0"
  // becomes "curl/8.5.0".
  userAgent_ = "curl/" + version.substr(prefix.size(), version.find(' ') - prefix.size());
}

bool LibcurlApi::load(std::string &error) {
  // Threads arriving during the first load wait here, so they read loadError_ only after it is
  // final.
  std::call_once(once_, [this] { loadOnce(); });
  error = loadError_;
  return loadError_.empty();
}

} // namespace zolv::runtime::net
