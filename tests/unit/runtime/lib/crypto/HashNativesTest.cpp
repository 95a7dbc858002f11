// Digests, HMAC, PBKDF2, random bytes and constant-time comparison: every
// digest name against `openssl dgst`, file digests at the block edges and of
// 100 MiB and of a FIFO, HMAC by RFC 4231 and `openssl mac`, PBKDF2 by RFC
// 6070 and `openssl kdf`, the checks that come before libcrypto, and the
// raised errors with their failure values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/crypto/CryptoLibrary.h"
#include "runtime/lib/crypto/CryptoNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// A null result becomes "<null>", so it cannot pass for the empty text that the text-returning
// natives give on failure.
std::string resultText(void *value) { return value == nullptr ? "<null>" : static_cast<const char *>(value); }

// Reads one entry of a result map as text, which is why a number such as sizeBits is compared with
// a decimal string. A null map is caught first, so a failed native shows up as "<null>" and is not
// passed on to the map lookup.
std::string entry(void *map, const char *key) {
  if (map == nullptr) return "<null>";
  return rendered(zolv_collections_Map__get(map, text(key)));
}

// Collects standard output only, in pieces of up to 4096 bytes, and strips the line ends at its
// end so that the result compares directly with a digest. If the pipe cannot be opened the result
// is empty.
std::string commandOutput(const std::string &command) {
  std::string output;
  if (FILE *pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// Used on the hex of `openssl mac` and `openssl kdf`, which is upper case while the natives write
// lower case. The cast matters because std::tolower is undefined for negative char values.
std::string lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Ties a file to a scope: the constructor writes it and the destructor removes it. The process id
// keeps test processes running at the same time apart, but within one process two live objects
// with the same name would share one path.
class TempFile {
public:
  TempFile(const std::string &name, const std::string &content)
      : path_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so a command started afterwards reads the whole content.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

// The hex digest that `openssl dgst` gives of a file.
std::string opensslDigest(const std::string &option, const std::string &path) {
  // With -r the digest comes first on the line and a space follows it, so the text up to the first
  // space is the digest. The quotes keep the path one shell word.
  const std::string line = commandOutput(std::string(ZOLV_TEST_OPENSSL) + " dgst -" + option + " -r '" + path + "'");
  return line.substr(0, line.find(' '));
}

// The natives' errors arrive as exception class, colon and message; the expectations below add
// only the message.
constexpr const char *kError = "zolv.cryptography.CryptoException: ";

TEST(CryptoDigests, EveryNameAgreesWithOpenssl) {
  // requested goes to the native, option is openssl's spelling of the same digest, and display is
  // the name the result map must report.
  struct Name {
    const char *requested, *option, *display;
    int bits;
  };
  // The requested names vary in case and in separator (none, hyphen, underscore, space) to show
  // that they are all accepted, while the displayed name stays the same fixed form.
  const Name names[] = {{"md5", "md5", "MD5", 128},           {"SHA-1", "sha1", "SHA-1", 160},
                        {"sha224", "sha224", "SHA-224", 224}, {"Sha_256", "sha256", "SHA-256", 256},
                        {"sha 384", "sha384", "SHA-384", 384}, {"SHA512", "sha512", "SHA-512", 512},
                        {"sha512/224", "sha512-224", "SHA-512/224", 224},
                        {"sha512/256", "sha512-256", "SHA-512/256", 256},
                        {"SHA3-224", "sha3-224", "SHA3-224", 224}, {"sha3_256", "sha3-256", "SHA3-256", 256},
                        {"SHA3-384", "sha3-384", "SHA3-384", 384}, {"sha3-512", "sha3-512", "SHA3-512", 512}};
  std::string mebibyte(1 << 20, 'x');
  // Only letters from a to z are produced, because the content is passed as a C string and a zero
  // byte would cut it short. The i / 13 term shifts the pattern every 13 characters.
  for (std::size_t i = 0; i < mebibyte.size(); ++i) mebibyte[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  for (const std::string &content : {std::string(), std::string("a"), mebibyte}) {
    const TempFile file("crypto_digest_input", content);
    for (const Name &name : names) {
      SCOPED_TRACE(std::string(name.requested) + " of " + std::to_string(content.size()) + " bytes");
      void *result = zolv_cryptography_NativeCrypto__digest(text(name.requested), text(content.c_str()));
      ASSERT_EQ(takeError(), "");
      // The native hashes the text in memory and openssl hashes a file with the same bytes.
      EXPECT_EQ(entry(result, "hex"), opensslDigest(name.option, file.path()));
      EXPECT_EQ(entry(result, "algorithm"), name.display);
      EXPECT_EQ(entry(result, "sizeBits"), std::to_string(name.bits));
    }
  }
  void *md5 = zolv_cryptography_NativeCrypto__digest(text("MD5"), text("abc"));
  EXPECT_EQ(entry(md5, "base64"), "kAFQmDzST7DWlj99KOF/cg==");
  // A null name selects SHA-256 and a null text counts as empty; the hex below is the SHA-256
  // digest of no bytes at all.
  void *fallback = zolv_cryptography_NativeCrypto__digest(nullptr, nullptr);
  EXPECT_EQ(entry(fallback, "algorithm"), "SHA-256");
  EXPECT_EQ(entry(fallback, "hex"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Loose spelling has limits: "SHA2-256" is not taken for SHA-256. The result is null and the
  // message quotes the name as given.
  EXPECT_EQ(zolv_cryptography_NativeCrypto__digest(text("SHA2-256"), text("x")), nullptr);
  EXPECT_EQ(takeError(), std::string(kError) + "Unsupported digest algorithm: SHA2-256");
}

TEST(CryptoDigests, FilesAtBlockEdgesFifosAndErrors) {
  // Sizes just below, at and just above 8192, then 24581 bytes, which is three times 8192 and a
  // remainder of 5. Zero covers an empty file.
  for (const std::size_t size : {0, 1, 8191, 8192, 8193, 3 * 8192 + 5}) {
    std::string content(size, '\0');
    // Since 31 is odd, 256 successive positions yield each byte value once, zero bytes included.
    // That is fine here because only the path is passed as text.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + 7);
    const TempFile file("crypto_digest_file", content);
    SCOPED_TRACE(size);
    void *result = zolv_cryptography_NativeCrypto__digestFile(text("sha256"), text(file.path().c_str()));
    ASSERT_EQ(takeError(), "");
    EXPECT_EQ(entry(result, "hex"), opensslDigest("sha256", file.path()));
  }
  {
    const std::string path = (std::filesystem::temp_directory_path() / ("crypto_big_" + std::to_string(::getpid()))).string();
    // The content is random, so the expected digest cannot be a constant; openssl computes it from
    // the same file below, before the file is removed.
    ASSERT_EQ(std::system(("head -c 104857600 /dev/urandom > '" + path + "'").c_str()), 0);
    void *result = zolv_cryptography_NativeCrypto__digestFile(text("SHA-512"), text(path.c_str()));
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(entry(result, "hex"), opensslDigest("sha512", path));
    std::filesystem::remove(path);
  }
  {
    const std::string fifo = (std::filesystem::temp_directory_path() / ("crypto_fifo_" + std::to_string(::getpid()))).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
    // thread while the native reads on this one. A FIFO has no size known in advance, so the data
    // must be read until its end.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "through a pipe"; });
    void *result = zolv_cryptography_NativeCrypto__digestFile(nullptr, text(fifo.c_str()));
    // The join has to come before the checks and the removal, as the thread uses the fifo string
    // of this block.
    writer.join();
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(entry(result, "hex"), commandOutput("printf 'through a pipe' | " + std::string(ZOLV_TEST_OPENSSL) +
                                                  " dgst -sha256 -r | cut -d' ' -f1"));
    std::filesystem::remove(fifo);
  }
  // An empty path and a null path are refused alike, with null as the result, before any message
  // about opening a file.
  EXPECT_EQ(zolv_cryptography_NativeCrypto__digestFile(nullptr, text("")), nullptr);
  EXPECT_EQ(takeError(), std::string(kError) + "File path cannot be empty");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__digestFile(nullptr, nullptr), nullptr);
  EXPECT_EQ(takeError(), std::string(kError) + "File path cannot be empty");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__digestFile(nullptr, text("/no/such/file")), nullptr);
  EXPECT_EQ(takeError(), std::string(kError) + "Cannot open file: /no/such/file");
}

TEST(CryptoHmac, Rfc4231VectorsAndOpensslMac) {
  struct Case {
    const char *algorithm, *keyHex, *message, *expected;
  };
  // 262 hex digits are 131 bytes of AA, longer than the 64-byte block of SHA-256, so HMAC must
  // hash the key first. The string has to outlive the table, which keeps only its pointer.
  const std::string longKey(262, 'a');
  const Case cases[] = {
      {"SHA-256", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"SHA-256", "4a656665", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"SHA-256", longKey.c_str(), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"SHA-512", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
      {"sha512", "4a656665", "what do ya want for nothing?",
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    void *result = zolv_cryptography_NativeCrypto__hmac(text(c.algorithm), text(c.keyHex), text(c.message), text("hex"),
                                                        nullptr);
    ASSERT_EQ(takeError(), "");
    EXPECT_EQ(entry(result, "hex"), c.expected);
  }
  for (const std::string &message : {std::string("short"), std::string(5000, 'm')}) {
    const TempFile file("crypto_hmac_input", message);
    // openssl gets the key as hex 00ff10 and the native gets it as Base64 "AP8Q", which is 0, 15,
    // 60, 16 and so the same three bytes. The leading zero byte would empty a key handled as a C
    // string.
    const std::string expected = lower(commandOutput(std::string(ZOLV_TEST_OPENSSL) +
                                                     " mac -digest SHA256 -macopt hexkey:00ff10 -in '" + file.path() +
                                                     "' HMAC"));
    void *result = zolv_cryptography_NativeCrypto__hmac(nullptr, text("AP8Q"), text(message.c_str()), text("base64"),
                                                        text("UTF-8"));
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(entry(result, "hex"), expected);
    EXPECT_EQ(entry(result, "algorithm"), "SHA-256");
  }
  // A null key is allowed and acts as an empty one; with no algorithm named, the size is that of
  // SHA-256.
  void *emptyKey = zolv_cryptography_NativeCrypto__hmac(nullptr, nullptr, text("m"), nullptr, nullptr);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(entry(emptyKey, "sizeBits"), "256");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__hmac(nullptr, text("abc"), text("m"), text("hex"), nullptr), nullptr);
  EXPECT_EQ(takeError(), std::string(kError) + "Hex input must contain an even number of digits");
  // The last argument describes the message, not the key. Only utf8 is taken there, although
  // Base64 is accepted as a key encoding.
  EXPECT_EQ(zolv_cryptography_NativeCrypto__hmac(nullptr, text("k"), text("bQ=="), nullptr, text("base64")), nullptr);
  EXPECT_EQ(takeError(), std::string(kError) + "Only utf8 text encoding is currently supported");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__hmac(text("whirlpool"), text("k"), text("m"), nullptr, nullptr), nullptr);
  EXPECT_EQ(takeError(), std::string(kError) + "Unsupported digest algorithm: whirlpool");
}

TEST(CryptoPbkdf2, Rfc6070VectorsOpensslKdfAndCheckOrder) {
  struct Case {
    const char *password, *salt;
    // Here iterations come before size, but the native takes the size first. Both are 64-bit
    // integers, so the compiler would not notice if they were swapped in the call.
    std::int64_t iterations, size;
    const char *expected;
  };
  // 20 bytes is exactly one SHA-1 output, so the first three rows need one block. The 25 bytes of
  // the last row need a second block, of which 5 bytes are used.
  const Case cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    // A null salt encoding takes the salt as plain text.
    EXPECT_EQ(resultText(zolv_cryptography_NativeCrypto__pbkdf2(text(c.password), text(c.salt), nullptr, c.size,
                                                            c.iterations, text("SHA1"), text("hex"))),
              c.expected);
    EXPECT_EQ(takeError(), "");
  }
  for (const std::int64_t iterations : {1, 1000}) {
    // openssl prints the key as upper-case pairs joined by colons; tr removes the colons and lower
    // folds the case. "cGVwcGVy" is Base64 for "pepper", so both sides use the same salt.
    const std::string expected = lower(commandOutput(
        std::string(ZOLV_TEST_OPENSSL) + " kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:secret -kdfopt salt:pepper " +
        "-kdfopt iter:" + std::to_string(iterations) + " PBKDF2 | tr -d ':'"));
    EXPECT_EQ(resultText(zolv_cryptography_NativeCrypto__pbkdf2(text("secret"), text("cGVwcGVy"), text("base64"), 32,
                                                            iterations, nullptr, text("HEX"))),
              expected);
    EXPECT_EQ(takeError(), "");
  }
  // A missing salt, salt encoding, digest name and output encoding are all accepted together.
  EXPECT_NE(resultText(zolv_cryptography_NativeCrypto__pbkdf2(text("p"), nullptr, nullptr, 16, 1, nullptr, nullptr)), "");
  EXPECT_EQ(takeError(), "");
  struct Refusal {
    std::int64_t size, iterations;
    const char *algorithm, *saltEncoding, *message;
  };
  // Several rows break more than one rule, and the message shows which check comes first: size
  // above zero, then iterations above zero, then the upper limits, then the digest name, then the
  // salt encoding. 2147483648 is one more than the largest signed 32-bit integer. With size
  // 2147483648 and 0 iterations the complaint is about the iterations.
  const Refusal refusals[] = {
      {0, 0, nullptr, nullptr, "PBKDF2 output size must be positive"},
      {16, 0, nullptr, nullptr, "PBKDF2 iterations must be positive"},
      {2147483648LL, 0, nullptr, nullptr, "PBKDF2 iterations must be positive"},
      {2147483648LL, 1, nullptr, nullptr, "PBKDF2 output size exceeds the active crypto provider limit"},
      {16, 2147483648LL, nullptr, nullptr, "PBKDF2 iteration count exceeds the active crypto provider limit"},
      {16, 1, "SHA2", "Latin-1", "Unsupported digest algorithm: SHA2"},
      {16, 1, nullptr, "Latin-1", "Unsupported encoding: Latin-1"},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.message);
    EXPECT_EQ(resultText(zolv_cryptography_NativeCrypto__pbkdf2(text("p"), text("s"), r.saltEncoding ? text(r.saltEncoding) : nullptr,
                                                            r.size, r.iterations,
                                                            r.algorithm ? text(r.algorithm) : nullptr, nullptr)),
              "");
    EXPECT_EQ(takeError(), std::string(kError) + r.message);
  }
  // 64 derived bytes as utf8: refused for a zero byte (at some salt) with the
  // NUL message, else (random bytes are no UTF-8 text) with the UTF-8 one.
  bool refusedNul = false;
  // A 64-byte key holds a zero byte with a chance of about 22 percent, so one is very likely to
  // turn up within 64 salts. PBKDF2 has no random part, so each run meets the same keys and ends
  // at the same salt.
  for (int salt = 0; salt < 64 && !refusedNul; ++salt) {
    // The key is derived as hex first, to learn whether it has a zero byte; the same inputs then
    // give the same key for the utf8 attempt.
    const std::string hex = resultText(zolv_cryptography_NativeCrypto__pbkdf2(
        text("p"), text(std::to_string(salt).c_str()), nullptr, 64, 1, nullptr, text("hex")));
    bool zero = false;
    // Steps by two so that only whole bytes are compared: in "1001" the middle "00" belongs to the
    // bytes 10 and 01 and must not count.
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) zero = zero || hex.compare(at, 2, "00") == 0;
    void *key = zolv_cryptography_NativeCrypto__pbkdf2(text("p"), text(std::to_string(salt).c_str()), nullptr, 64, 1,
                                                       nullptr, text("utf8"));
    const std::string error = takeError();
    EXPECT_EQ(resultText(key), "");
    if (zero) {
      EXPECT_EQ(error, std::string(kError) + "Binary data contains a NUL byte and cannot be represented as a Zolv String");
    } else {
      EXPECT_EQ(error.rfind(std::string(kError) + "Binary data is not valid UTF-8 at byte ", 0), 0u) << error;
    }
    // Ends the loop at the first key with a zero byte; the salts before it have exercised the
    // UTF-8 refusal.
    refusedNul = zero;
  }
  EXPECT_TRUE(refusedNul);
}

TEST(CryptoRandom, SizesAlphabetsAndComparison) {
  // Zero is a valid size and gives an empty text; only negative sizes are refused as such.
  EXPECT_EQ(resultText(zolv_cryptography_NativeCrypto__randomHex(0)), "");
  const std::string hex = resultText(zolv_cryptography_NativeCrypto__randomHex(16));
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two draws of 16 bytes coincide with a chance of 1 in 2^128, so equal texts would mean that the
  // output repeats.
  EXPECT_NE(hex, resultText(zolv_cryptography_NativeCrypto__randomHex(16)));
  // Three bytes fill four Base64 characters exactly. One byte needs two characters, followed by
  // "==" in the standard form and by nothing in the URL-safe form.
  EXPECT_EQ(std::string(resultText(zolv_cryptography_NativeCrypto__randomBase64(3, false))).size(), 4u);
  const std::string one = resultText(zolv_cryptography_NativeCrypto__randomBase64(1, false));
  EXPECT_EQ(one.size(), 4u);
  EXPECT_EQ(one.substr(2), "==");
  EXPECT_EQ(std::string(resultText(zolv_cryptography_NativeCrypto__randomBase64(1, true))).size(), 2u);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(resultText(zolv_cryptography_NativeCrypto__randomHex(-1)), "");
  EXPECT_EQ(takeError(), std::string(kError) + "Random size cannot be negative");
  // The size is one above the largest signed 32-bit integer. As with the negative size, the result
  // is an empty text and the reason is in the raised error.
  EXPECT_EQ(resultText(zolv_cryptography_NativeCrypto__randomBase64(2147483648LL, false)), "");
  EXPECT_EQ(takeError(), std::string(kError) + "Random size exceeds the active crypto provider limit");

  EXPECT_TRUE(zolv_cryptography_NativeCrypto__constantTimeEquals(text("secret"), text("secret")));
  EXPECT_FALSE(zolv_cryptography_NativeCrypto__constantTimeEquals(text("secret"), text("secreT")));
  EXPECT_FALSE(zolv_cryptography_NativeCrypto__constantTimeEquals(text("secret"), text("secrets")));
  // Null does not equal the empty text here, although the digest native treats a null text as
  // empty. Comparing two empty texts gives true.
  EXPECT_FALSE(zolv_cryptography_NativeCrypto__constantTimeEquals(nullptr, text("")));
  EXPECT_TRUE(zolv_cryptography_NativeCrypto__constantTimeEquals(text(""), text("")));
  EXPECT_EQ(takeError(), "");
}

// Queues libcrypto errors: a PEM read of a text that is no PEM.
void queueLibcryptoErrors(crypto::LibcryptoApi &api) {
  // The memory BIO reads this array in place, so the array must live until BIO_free. The size less
  // one leaves out the terminating zero.
  const char garbage[] = "not a key";
  void *bio = api.BIO_new_mem_buf(garbage, sizeof garbage - 1);
  ASSERT_NE(bio, nullptr);
  EXPECT_EQ(api.PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr), nullptr);
  api.BIO_free(bio);
}

TEST(CryptoLibrary, ErrorsOfEarlierCallsAreNeverReported) {
  crypto::LibcryptoApi &api = crypto::libcryptoApi();
  std::string error;
  // The function pointers used by the helper can be called only once the library is loaded.
  ASSERT_TRUE(api.ensureLoaded(error)) << error;
  queueLibcryptoErrors(api);
  const std::string oldest = api.errorText("fallback");
  // The argument is returned only when the queue is empty, so any other text proves that the
  // failed PEM read left an error behind.
  EXPECT_NE(oldest, "fallback");
  EXPECT_NE(oldest.find("error:"), std::string::npos);
  // Only the oldest was reported; the rest of the queue went with it.
  EXPECT_EQ(api.errorText("fallback"), "fallback");
  // The entry of a native drops what an earlier call left queued.
  queueLibcryptoErrors(api);
  // The library is already loaded by now, so this shows that a repeated call still clears the
  // queue; otherwise the PEM error would be reported below.
  ASSERT_TRUE(api.ensureLoaded(error));
  EXPECT_EQ(api.errorText("fallback"), "fallback");
}

} // namespace
} // namespace zolv::runtime::testing
