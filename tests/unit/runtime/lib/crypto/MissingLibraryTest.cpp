// libcrypto that cannot be loaded, through a loader of the tests' own: every
// libcrypto native raises the load error on every call and returns its
// failure value, while the codecs and the checks that come before loading
// still answer. A table whose library lacks an entry names it; one without
// OPENSSL_init_crypto loads without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SharedLibrary.h"
#include "runtime/lib/crypto/CryptoLibrary.h"
#include "runtime/lib/crypto/CryptoNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

using namespace zolv::runtime::crypto;

std::string textOf(void *value) { return value == nullptr ? "<null>" : static_cast<const char *>(value); }

class NoLibrary final : public platform::SharedLibraryLoader {
public:
  void *open(const std::vector<std::string> &) override {
    ++opens;
    return nullptr;
  }
  void *symbol(void *, const char *) override { return nullptr; }
  int opens = 0;
};

// The real library with some of its entries hidden.
class HidingLoader final : public platform::SharedLibraryLoader {
public:
  explicit HidingLoader(std::vector<std::string> hidden) : hidden_(std::move(hidden)) {}
  void *open(const std::vector<std::string> &fileNames) override { return platform::openSharedLibrary(fileNames); }
  void *symbol(void *library, const char *name) override {
    for (const std::string &hidden : hidden_) {
      if (hidden == name) return nullptr;
    }
    return platform::sharedLibrarySymbol(library, name);
  }

private:
  std::vector<std::string> hidden_;
};

constexpr const char *kLoadError =
    "zolv.cryptography.CryptoException: Unable to load libcrypto (libcrypto.so.3, libcrypto.so)";

TEST(CryptoMissingLibrary, EveryCallReportsTheLoadErrorAndCodecsStillWork) {
  static NoLibrary loader;
  useLibcryptoLoader(loader);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(zolv_cryptography_NativeCrypto__digest(nullptr, text("x")), nullptr);
    EXPECT_EQ(takeError(), kLoadError);
    EXPECT_EQ(zolv_cryptography_NativeCrypto__digestFile(nullptr, text("/etc/hostname")), nullptr);
    EXPECT_EQ(takeError(), kLoadError);
    EXPECT_EQ(zolv_cryptography_NativeCrypto__hmac(nullptr, text("k"), text("m"), nullptr, nullptr), nullptr);
    EXPECT_EQ(takeError(), kLoadError);
    EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__pbkdf2(text("p"), text("s"), nullptr, 16, 1, nullptr, nullptr)), "");
    EXPECT_EQ(takeError(), kLoadError);
    EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__randomHex(4)), "");
    EXPECT_EQ(takeError(), kLoadError);
    EXPECT_FALSE(zolv_cryptography_NativeCrypto__constantTimeEquals(text("ab"), text("ab")));
    EXPECT_EQ(takeError(), kLoadError);
  }
  EXPECT_EQ(loader.opens, 1);
  // What needs no library still answers.
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__base64EncodeText(text("A"), false)), "QQ==");
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__hexDecodeToText(text("41"))), "A");
  EXPECT_TRUE(zolv_cryptography_NativeCrypto__constantTimeEquals(text(""), text("")));
  EXPECT_FALSE(zolv_cryptography_NativeCrypto__constantTimeEquals(text("a"), text("ab")));
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__pbkdf2(text("p"), text("s"), nullptr, 0, 0, nullptr, nullptr)), "");
  EXPECT_EQ(takeError(), "zolv.cryptography.CryptoException: PBKDF2 output size must be positive");
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__randomBase64(-1, false)), "");
  EXPECT_EQ(takeError(), "zolv.cryptography.CryptoException: Random size cannot be negative");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(-1), nullptr);
  EXPECT_EQ(takeError(), "zolv.cryptography.CryptoException: RSA key size cannot be negative");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(16385), nullptr);
  EXPECT_EQ(takeError(), "zolv.cryptography.CryptoException: RSA key size exceeds the active crypto provider limit");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(2048), nullptr);
  EXPECT_EQ(takeError(), kLoadError);
  EXPECT_EQ(zolv_cryptography_NativeCrypto__aesEncrypt(nullptr, text("x"), text("k"), nullptr, nullptr, nullptr, nullptr,
                                                       nullptr),
            nullptr);
  EXPECT_EQ(takeError(), kLoadError);
  EXPECT_FALSE(zolv_cryptography_NativeCrypto__rsaVerify(text("x"), text("c2ln"), text("k"), nullptr, nullptr, nullptr,
                                                         nullptr));
  EXPECT_EQ(takeError(), kLoadError);
}

TEST(CryptoMissingLibrary, AMissingEntryIsNamedAndTheInitialiserIsOptional) {
  HidingLoader hidesVerify({"EVP_DigestVerifyFinal"});
  LibcryptoApi incomplete(hidesVerify);
  std::string error;
  EXPECT_FALSE(incomplete.ensureLoaded(error));
  EXPECT_EQ(error, "Unable to load libcrypto: no symbol EVP_DigestVerifyFinal");
  EXPECT_FALSE(incomplete.ensureLoaded(error));
  EXPECT_EQ(error, "Unable to load libcrypto: no symbol EVP_DigestVerifyFinal");

  HidingLoader hidesInit({"OPENSSL_init_crypto", "ERR_clear_error"});
  LibcryptoApi withoutInit(hidesInit);
  EXPECT_TRUE(withoutInit.ensureLoaded(error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(withoutInit.OPENSSL_init_crypto, nullptr);
  EXPECT_NE(withoutInit.EVP_DigestVerifyFinal, nullptr);
  EXPECT_EQ(withoutInit.errorText("HMAC failed"), "HMAC failed");
}

} // namespace
} // namespace zolv::runtime::testing
