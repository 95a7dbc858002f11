// libcurl loaded at run time for the HTTP client's transfers in process: the
// entry points it calls, filled once per process; a failed load is kept and
// answered to every later caller without a retry (the client then runs the
// curl program). The program is not linked against libcurl, and these
// declarations, with the option numbers below, are its ABI as the client
// uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/SharedLibrary.h"

namespace zolv::runtime::net {

namespace curl_abi {
// Option numbers: a type's base plus the option's own number.
constexpr int kLong = 0, kPointer = 10000, kFunction = 20000, kOffset = 30000;
constexpr int kWriteData = kPointer + 1;
constexpr int kUrl = kPointer + 2;
constexpr int kErrorBuffer = kPointer + 10;
constexpr int kWriteFunction = kFunction + 11;
constexpr int kPostFields = kPointer + 15;
constexpr int kUserAgent = kPointer + 18;
constexpr int kHttpHeader = kPointer + 23;
constexpr int kSslCert = kPointer + 25;
constexpr int kHeaderData = kPointer + 29;
constexpr int kSslVersion = kLong + 32;
constexpr int kCustomRequest = kPointer + 36;
constexpr int kVerbose = kLong + 41;
constexpr int kNoProgress = kLong + 43;
constexpr int kFollowLocation = kLong + 52;
constexpr int kXferInfoData = kPointer + 57;
constexpr int kSslVerifyPeer = kLong + 64;
constexpr int kCaInfo = kPointer + 65;
constexpr int kMaxRedirs = kLong + 68;
constexpr int kHeaderFunction = kFunction + 79;
constexpr int kSslVerifyHost = kLong + 81;
constexpr int kSslKey = kPointer + 87;
constexpr int kDebugFunction = kFunction + 94;
constexpr int kDebugData = kPointer + 95;
constexpr int kCaPath = kPointer + 97;
constexpr int kBufferSize = kLong + 98;
constexpr int kNoSignal = kLong + 99;
constexpr int kPostFieldSizeLarge = kOffset + 120;
constexpr int kSocketOptionFunction = kFunction + 148;
constexpr int kSocketOptionData = kPointer + 149;
constexpr int kTimeoutMs = kLong + 155;
constexpr int kConnectTimeoutMs = kLong + 156;
constexpr int kProtocols = kLong + 181;
constexpr int kRedirProtocols = kLong + 182;
constexpr int kCloseSocketFunction = kFunction + 208;
constexpr int kCloseSocketData = kPointer + 209;
constexpr int kTcpKeepAlive = kLong + 213;
constexpr int kXferInfoFunction = kFunction + 219;
constexpr int kProtocolsText = kPointer + 318;
constexpr int kRedirProtocolsText = kPointer + 319;
constexpr int kInfoResponseCode = 0x200000 + 2;
// What a debug callback is told about: request headers and body sent.
constexpr int kDebugHeaderOut = 2, kDebugDataOut = 4;
constexpr long kProtocolHttp = 1, kProtocolHttps = 2;
constexpr long kGlobalDefault = 3;
constexpr std::size_t kErrorBufferSize = 256;
// Results.
constexpr int kOk = 0, kUnknownOption = 48, kAbortedByCallback = 42;
// TLS versions: the lowest in the low half, the highest shifted up.
constexpr long kTlsV1_0 = 4, kTlsV1_1 = 5, kTlsV1_2 = 6, kTlsV1_3 = 7, kTlsMaxShift = 16;
} // namespace curl_abi

class LibcurlApi {
public:
  // The dynamic loader in the product; tests give a loader of their own.
  explicit LibcurlApi(platform::SharedLibraryLoader &loader) : loader_(&loader) {}
  LibcurlApi(const LibcurlApi &) = delete;
  LibcurlApi &operator=(const LibcurlApi &) = delete;

  // Loads and initialises the library once; every call then answers the
  // stored outcome (error: its text).
  bool load(std::string &error);
  // Replaces the loader; only before the first load.
  void useLoader(platform::SharedLibraryLoader &loader) { loader_ = &loader; }

  int (*curl_global_init)(long) = nullptr;
  void *(*curl_easy_init)() = nullptr;
  int (*curl_easy_setopt)(void *, int, ...) = nullptr;
  int (*curl_easy_perform)(void *) = nullptr;
  int (*curl_easy_getinfo)(void *, int, ...) = nullptr;
  void (*curl_easy_reset)(void *) = nullptr;
  void (*curl_easy_cleanup)(void *) = nullptr;
  const char *(*curl_easy_strerror)(int) = nullptr;
  void *(*curl_slist_append)(void *, const char *) = nullptr;
  void (*curl_slist_free_all)(void *) = nullptr;
  const char *(*curl_version)() = nullptr;

  // "curl/7.88.1": the user agent the curl program of this library sends.
  const std::string &userAgent() const { return userAgent_; }

private:
  void loadOnce();

  platform::SharedLibraryLoader *loader_;
  std::once_flag once_;
  void *library_ = nullptr;
  std::string loadError_;
  std::string userAgent_;
};

// The process's table, over the dynamic loader.
LibcurlApi &libcurlApi();
// Gives the process's table a loader of a test's own; only before its first load.
void useLibcurlLoader(platform::SharedLibraryLoader &loader);

} // namespace zolv::runtime::net
