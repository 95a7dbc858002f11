// RSA: a generated 2048-bit pair passes `openssl pkey -check`; OAEP-SHA256
// and PKCS #1 v1.5 encryption and PSS signatures across `openssl pkeyutl`
// and `openssl dgst` both ways; an encrypted private key refused at once;
// the size checks before libcrypto; padding names; fixed decryption
// messages; verification that answers false without an error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/crypto/CryptoNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

std::string rsaText(void *value) { return value == nullptr ? "<null>" : static_cast<const char *>(value); }

constexpr const char *kRsaError = "zolv.cryptography.CryptoException: ";

std::filesystem::path scratch(const std::string &name) {
  return std::filesystem::temp_directory_path() / ("crypto_rsa_" + std::to_string(::getpid()) + "_" + name);
}

void writeFile(const std::filesystem::path &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

int run(const std::string &command) { return std::system((command + " 2>/dev/null").c_str()); }

const std::string openssl = ZOLV_TEST_OPENSSL;

// One generated pair for the whole binary: key generation is slow.
struct KeyPair {
  std::string privatePem, publicPem;
  std::filesystem::path privateFile, publicFile;
};

const KeyPair &pair2048() {
  static const KeyPair pair = [] {
    KeyPair made;
    void *record = zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(2048);
    EXPECT_EQ(takeError(), "");
    made.privatePem = rsaText(zolv_collections_Map__get(record, text("privateKeyPem")));
    made.publicPem = rsaText(zolv_collections_Map__get(record, text("publicKeyPem")));
    EXPECT_EQ(rendered(zolv_collections_Map__get(record, text("bits"))), "2048");
    made.privateFile = scratch("private.pem");
    made.publicFile = scratch("public.pem");
    writeFile(made.privateFile, made.privatePem);
    writeFile(made.publicFile, made.publicPem);
    return made;
  }();
  // The pair's files go with the binary's end: nothing is left in the
  // temporary folder.
  static const struct FileRemoval {
    const KeyPair &files;
    ~FileRemoval() {
      std::error_code ignored;
      std::filesystem::remove(files.privateFile, ignored);
      std::filesystem::remove(files.publicFile, ignored);
    }
  } removal{pair};
  return pair;
}

TEST(CryptoRsa, GeneratedPairPassesOpensslCheck) {
  const KeyPair &pair = pair2048();
  EXPECT_EQ(pair.privatePem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  EXPECT_EQ(pair.publicPem.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
  EXPECT_EQ(run(openssl + " pkey -check -noout -in '" + pair.privateFile.string() + "'"), 0);
  EXPECT_EQ(run(openssl + " pkey -pubin -noout -in '" + pair.publicFile.string() + "'"), 0);
}

TEST(CryptoRsa, EncryptionAcrossOpensslPkeyutlBothWays) {
  const KeyPair &pair = pair2048();
  struct Padding {
    const char *name, *options;
  };
  const Padding paddings[] = {
      {"OAEP", "-pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256"},
      {"PKCS#1 v1.5", "-pkeyopt rsa_padding_mode:pkcs1"},
  };
  const std::filesystem::path plainFile = scratch("plain"), cipherFile = scratch("cipher"), outFile = scratch("out");
  for (const Padding &padding : paddings) {
    SCOPED_TRACE(padding.name);
    const std::string message = std::string("secret for ") + padding.name;
    // Ours to openssl.
    const std::string cipher = rsaText(zolv_cryptography_NativeCrypto__rsaEncrypt(
        text(message.c_str()), text(pair.publicPem.c_str()), text(padding.name), nullptr, text("hex"), nullptr));
    ASSERT_EQ(takeError(), "");
    ASSERT_EQ(cipher.size(), 512u);
    ASSERT_EQ(run("echo " + cipher + " | xxd -r -p > '" + cipherFile.string() + "'"), 0);
    ASSERT_EQ(run(openssl + " pkeyutl -decrypt -inkey '" + pair.privateFile.string() + "' " + padding.options +
                  " -in '" + cipherFile.string() + "' -out '" + outFile.string() + "'"),
              0);
    EXPECT_EQ(readFile(outFile), message);
    // Openssl to ours.
    writeFile(plainFile, message);
    ASSERT_EQ(run(openssl + " pkeyutl -encrypt -pubin -inkey '" + pair.publicFile.string() + "' " + padding.options +
                  " -in '" + plainFile.string() + "' -out '" + cipherFile.string() + "'"),
              0);
    const std::string theirs = readFile(cipherFile);
    std::string hex;
    for (const unsigned char c : theirs) {
      static const char *digits = "0123456789abcdef";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    EXPECT_EQ(rsaText(zolv_cryptography_NativeCrypto__rsaDecrypt(text(hex.c_str()), text(pair.privatePem.c_str()),
                                                                 text(padding.name), text("sha-256"), text("hex"),
                                                                 text("utf8"))),
              message);
    EXPECT_EQ(takeError(), "");
    // A changed ciphertext: the one fixed message, whatever the padding.
    hex[10] = hex[10] == '0' ? '1' : '0';
    EXPECT_EQ(rsaText(zolv_cryptography_NativeCrypto__rsaDecrypt(text(hex.c_str()), text(pair.privatePem.c_str()),
                                                                 text(padding.name), nullptr, text("hex"), nullptr)),
              "");
    EXPECT_EQ(takeError(), std::string(kRsaError) + "EVP_PKEY_decrypt failed");
  }
  for (const auto &path : {plainFile, cipherFile, outFile}) std::filesystem::remove(path);
}

TEST(CryptoRsa, PssSignaturesAcrossOpensslDgstBothWays) {
  const KeyPair &pair = pair2048();
  const std::string options = " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest";
  const std::filesystem::path dataFile = scratch("data"), signatureFile = scratch("signature");
  const std::string message = "a text to sign";
  writeFile(dataFile, message);
  const std::string signature = rsaText(zolv_cryptography_NativeCrypto__rsaSign(
      text(message.c_str()), text(pair.privatePem.c_str()), nullptr, nullptr, text("hex"), nullptr));
  ASSERT_EQ(takeError(), "");
  ASSERT_EQ(run("echo " + signature + " | xxd -r -p > '" + signatureFile.string() + "'"), 0);
  EXPECT_EQ(run(openssl + " dgst -sha256" + options + " -verify '" + pair.publicFile.string() + "' -signature '" +
                signatureFile.string() + "' '" + dataFile.string() + "' > /dev/null"),
            0);
  ASSERT_EQ(run(openssl + " dgst -sha256" + options + " -sign '" + pair.privateFile.string() + "' -out '" +
                signatureFile.string() + "' '" + dataFile.string() + "'"),
            0);
  const std::string theirs = readFile(signatureFile);
  std::string hex;
  for (const unsigned char c : theirs) {
    static const char *digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_TRUE(zolv_cryptography_NativeCrypto__rsaVerify(text(message.c_str()), text(hex.c_str()),
                                                        text(pair.publicPem.c_str()), text("PSS"), text("SHA256"),
                                                        text("hex"), nullptr));
  EXPECT_EQ(takeError(), "");
  // Another text: false, with no error pending.
  EXPECT_FALSE(zolv_cryptography_NativeCrypto__rsaVerify(text("another text"), text(hex.c_str()),
                                                         text(pair.publicPem.c_str()), nullptr, nullptr, text("hex"),
                                                         nullptr));
  EXPECT_EQ(takeError(), "");
  // PKCS #1 v1.5 signatures round trip; a PSS check of one fails.
  const std::string pkcs1 = rsaText(zolv_cryptography_NativeCrypto__rsaSign(
      text(message.c_str()), text(pair.privatePem.c_str()), text("pkcs1-v1_5"), text("SHA-512"), nullptr, nullptr));
  EXPECT_TRUE(zolv_cryptography_NativeCrypto__rsaVerify(text(message.c_str()), text(pkcs1.c_str()),
                                                        text(pair.publicPem.c_str()), text("PKCS1"), text("SHA-512"),
                                                        nullptr, nullptr));
  EXPECT_FALSE(zolv_cryptography_NativeCrypto__rsaVerify(text(message.c_str()), text(pkcs1.c_str()),
                                                         text(pair.publicPem.c_str()), nullptr, text("SHA-512"),
                                                         nullptr, nullptr));
  EXPECT_EQ(takeError(), "");
  for (const auto &path : {dataFile, signatureFile}) std::filesystem::remove(path);
}

TEST(CryptoRsa, EncryptedKeysAreRefusedAtOnce) {
  const std::filesystem::path encrypted = scratch("encrypted.pem");
  ASSERT_EQ(run(openssl + " pkey -in '" + pair2048().privateFile.string() + "' -aes256 -passout pass:hunter2 -out '" +
                encrypted.string() + "'"),
            0);
  const std::string pem = readFile(encrypted);
  ASSERT_NE(pem.find("ENCRYPTED"), std::string::npos);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rsaText(zolv_cryptography_NativeCrypto__rsaSign(text("x"), text(pem.c_str()), nullptr, nullptr, nullptr,
                                                            nullptr)),
            "");
  EXPECT_EQ(takeError(), std::string(kRsaError) + "Invalid RSA private key");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::filesystem::remove(encrypted);
}

TEST(CryptoRsa, ChecksAndRefusals) {
  const KeyPair &pair = pair2048();
  EXPECT_EQ(zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(-1), nullptr);
  EXPECT_EQ(takeError(), std::string(kRsaError) + "RSA key size cannot be negative");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(16385), nullptr);
  EXPECT_EQ(takeError(), std::string(kRsaError) + "RSA key size exceeds the active crypto provider limit");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(2147483648LL), nullptr);
  EXPECT_EQ(takeError(), std::string(kRsaError) + "RSA key size exceeds the active crypto provider limit");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(512), nullptr);
  EXPECT_EQ(takeError(), std::string(kRsaError) + "RSA key size must be at least 1024 bits");

  const char *publicPem = pair.publicPem.c_str();
  const char *privatePem = pair.privatePem.c_str();
  struct Case {
    std::function<void *()> call;
    std::string message;
  };
  const Case cases[] = {
      {[&] { return zolv_cryptography_NativeCrypto__rsaEncrypt(text("m"), text(publicPem), text("PSS"), nullptr, nullptr,
                                                          nullptr); },
       "Unsupported RSA encryption padding: PSS"},
      {[&] { return zolv_cryptography_NativeCrypto__rsaSign(text("m"), text(privatePem), text("oaep"), nullptr, nullptr,
                                                       nullptr); },
       "Unsupported RSA signature padding: oaep"},
      {[&] { return zolv_cryptography_NativeCrypto__rsaEncrypt(text("m"), text(publicPem), nullptr, text("SHA2"), nullptr,
                                                          nullptr); },
       "Unsupported digest algorithm: SHA2"},
      {[&] { return zolv_cryptography_NativeCrypto__rsaSign(text("m"), text("broken"), nullptr, text("SHA2"), nullptr,
                                                       nullptr); },
       "Unsupported digest algorithm: SHA2"},
      {[&] { return zolv_cryptography_NativeCrypto__rsaEncrypt(text("m"), text(publicPem), nullptr, nullptr, nullptr,
                                                          text("latin1")); },
       "Only utf8 text encoding is currently supported"},
      {[&] { return zolv_cryptography_NativeCrypto__rsaEncrypt(text("m"), text(publicPem), nullptr, nullptr, text("Latin-1"),
                                                          nullptr); },
       "Unsupported encoding: Latin-1"},
      {[&] { return zolv_cryptography_NativeCrypto__rsaDecrypt(text(""), text(privatePem), nullptr, nullptr, nullptr,
                                                          nullptr); },
       "Missing encoded value"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rsaText(c.call()), "");
    EXPECT_EQ(takeError(), std::string(kRsaError) + c.message);
  }
  // PKCS #1 v1.5 does not look at the digest.
  const std::string cipher = rsaText(zolv_cryptography_NativeCrypto__rsaEncrypt(text("m"), text(publicPem),
                                                                                text("PKCS1V15"), text("nonsense"),
                                                                                text("base64url"), nullptr));
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(rsaText(zolv_cryptography_NativeCrypto__rsaDecrypt(text(cipher.c_str()), text(privatePem), text("pkcs1"),
                                                               nullptr, text("base64url"), nullptr)),
            "m");
  EXPECT_EQ(takeError(), "");
  // Broken and empty keys.
  EXPECT_EQ(rsaText(zolv_cryptography_NativeCrypto__rsaEncrypt(text("m"), text(""), nullptr, nullptr, nullptr, nullptr)),
            "");
  const std::string emptyKey = takeError();
  EXPECT_EQ(emptyKey.rfind(kRsaError, 0), 0u);
  EXPECT_FALSE(zolv_cryptography_NativeCrypto__rsaVerify(text("m"), text(""), text(publicPem), nullptr, nullptr, nullptr,
                                                         nullptr));
  EXPECT_EQ(takeError(), std::string(kRsaError) + "Missing encoded value");
}

} // namespace
} // namespace zolv::runtime::testing
