// AES: CBC and CTR both ways against `openssl enc`, GCM both ways against
// python3-cryptography's AESGCM (12- and 16-byte IVs, AAD, empty text), the
// result record, generated IVs, and the refusals: key sizes, modes, IV
// lengths, AAD outside GCM, short tags, and changed tags, texts and AAD.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/crypto/Codecs.h"
#include "runtime/lib/crypto/CryptoNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// Null becomes a marker of its own, so a native that returned no value at all cannot pass for one
// that returned an empty string. The refusal tests rely on this when they compare a failed
// decryption with "".
std::string aesText(void *value) { return value == nullptr ? "<null>" : static_cast<const char *>(value); }

// Keeps an argument that is absent apart from one that is empty: nullptr stays null, while ""
// becomes an empty text.
void *orNull(const char *value) { return value == nullptr ? nullptr : text(value); }

// A null map yields "<null>", so a record that was not made shows up as a failed comparison
// instead of a null dereference. keySizeBits goes through rendered() because its value is not read
// as characters. A further field that is not text needs the same branch, or aesText would cast it
// to a string.
std::string field(void *map, const char *key) {
  if (map == nullptr) return "<null>";
  void *value = zolv_collections_Map__get(map, text(key));
  return key == std::string("keySizeBits") ? rendered(value) : aesText(value);
}

// Returns what the command wrote to standard output, without the line ends at its tail. A pipe
// that cannot be opened gives an empty string, which then fails against the expected value in the
// caller.
std::string shellOutput(const std::string &command) {
  std::string output;
  if (FILE *pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// Key and IV go in as hex, and the IV is passed as a text even when empty. Tests that want a null
// IV, another encoding or a text encoding call the native directly. The plain text travels as a C
// string, so it must hold no zero byte.
void *encrypt(const char *mode, const std::string &plain, const std::string &keyHex, const std::string &ivHex,
              const char *aad = nullptr) {
  return zolv_cryptography_NativeCrypto__aesEncrypt(orNull(mode), text(plain.c_str()), text(keyHex.c_str()), text("hex"),
                                                    text(ivHex.c_str()), text("hex"), orNull(aad), nullptr);
}

// The tag is passed in every mode, as "" where the mode has none. A refusal comes back as "", the
// same as a decrypted empty text, so callers have to look at takeError() to tell the two apart.
std::string decrypt(const char *mode, const std::string &cipherHex, const std::string &keyHex, const std::string &ivHex,
                    const std::string &tagHex, const char *aad = nullptr) {
  return aesText(zolv_cryptography_NativeCrypto__aesDecrypt(
      orNull(mode), text(cipherHex.c_str()), text("hex"), text(keyHex.c_str()), text("hex"), text(ivHex.c_str()),
      text("hex"), text(tagHex.c_str()), text("hex"), orNull(aad), nullptr));
}

// The start of each expected error text: takeError() gives the exception's class name, a colon and
// a space, then the message.
constexpr const char *kAesError = "zolv.cryptography.CryptoException: ";
// These are the bytes 0 to 31 in order. The Python script of the long-text test builds the same
// key as bytes(range(32)), so the two must change together.
const std::string kKey256 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
// Sixteen bytes, the length CBC and CTR demand; also pasted into the Python script of the
// long-text test.
const std::string kIv16 = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

TEST(CryptoAes, CbcAndCtrAgreeWithOpensslEncBothWays) {
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's input file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("crypto_aes_" + std::to_string(::getpid()));
  // Lengths 1, 16, 19 and 1000 cover less than a block, exactly one, a little over one, and many.
  // CBC turns them into 16, 32, 32 and 1008 bytes, while CTR keeps the length as it is.
  for (const std::string &plain : {std::string("a"), std::string(16, 'b'), std::string("The quick brown fox"),
                                   std::string(1000, 'z')}) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before openssl opens it.
    std::ofstream(file, std::ios::binary) << plain;
    struct Mode {
      const char *name, *option;
      const std::string &key;
    };
    // The second mode is given in lower case on purpose of coverage: names are matched without
    // regard to case, and the pair also exercises both a 32-byte and a 16-byte key.
    for (const Mode &mode : {Mode{"CBC", "aes-256-cbc", kKey256}, Mode{"ctr", "aes-128-ctr", kKey128}}) {
      SCOPED_TRACE(std::string(mode.name) + " of " + std::to_string(plain.size()) + " bytes");
      // With -K and -iv openssl uses the key and IV as given instead of deriving them from a
      // password. od -v prints repeated rows in full rather than as "*", and tr strips the spaces
      // and line ends, leaving one run of hex digits to compare with the record.
      const std::string expected = shellOutput(std::string(ZOLV_TEST_OPENSSL) + " enc -" + mode.option + " -K " +
                                               mode.key + " -iv " + kIv16 + " -nosalt -in '" + file.string() +
                                               "' | od -An -v -tx1 | tr -d ' \\n'");
      void *record = encrypt(mode.name, plain, mode.key, kIv16);
      ASSERT_EQ(takeError(), "");
      EXPECT_EQ(field(record, "cipherTextHex"), expected);
      EXPECT_EQ(field(record, "tagHex"), "");
      // Decrypts the ciphertext openssl made rather than the record's, so this direction is held
      // to the outside tool as well.
      EXPECT_EQ(decrypt(mode.name, expected, mode.key, kIv16, ""), plain);
      EXPECT_EQ(takeError(), "");
    }
  }
  std::filesystem::remove(file);
  // CBC pads to the next block, a whole block for a multiple of 16.
  void *padded = encrypt("cbc", std::string(16, 'b'), kKey256, kIv16);
  // 16 bytes of text plus a whole block of padding make 32 bytes, which are 64 hex digits.
  EXPECT_EQ(field(padded, "cipherTextHex").size(), 64u);
  // Asked for as "cbc", reported in capitals: the record holds the normalised name, not the
  // caller's spelling.
  EXPECT_EQ(field(padded, "mode"), "CBC");
  EXPECT_EQ(field(padded, "transformation"), "aes-256-cbc");
  EXPECT_EQ(field(padded, "keySizeBits"), "256");
  EXPECT_EQ(field(padded, "ivHex"), kIv16);
}

TEST(CryptoAes, GcmAgreesWithPythonCryptographyBothWays) {
  struct Case {
    std::string plain, keyHex, ivHex, aad;
  };
  // Together the rows cover keys of 32, 16 and 24 bytes, IVs of 12 and 16 bytes, and text and AAD
  // each present and empty.
  const std::vector<Case> cases = {
      {"hello", kKey256, "cafebabefacedbaddecaf888", ""},
      {"with associated data", kKey128, "000000000000000000000001", "header v1"},
      {"", kKey256, "cafebabefacedbaddecaf888", "only aad"},
      {"a sixteen byte IV", "00112233445566778899aabbccddeeff0011223344556677", kIv16, ""},
  };
  std::vector<std::string> lines;
  // Text and AAD are sent in hex because the fields are separated by spaces and "with associated
  // data" holds some itself. An empty text leaves two spaces in a row, which the script's split('
  // ') keeps as an empty field.
  for (const Case &c : cases) lines.push_back(c.keyHex + " " + c.ivHex + " " + crypto::encodeHex(c.plain) + " " + crypto::encodeHex(c.aad));
  // AESGCM returns the ciphertext with the 16-byte tag appended, so the script cuts the last 16
  // bytes off and prints the two parts apart.
  const auto oracle = pythonOracle("crypto_aesgcm",
                                   "import sys\n"
                                   "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                                   "for line in sys.stdin:\n"
                                   "    k, iv, p, a = (line.rstrip('\\n').split(' ') + [''])[:4]\n"
                                   "    out = AESGCM(bytes.fromhex(k)).encrypt(bytes.fromhex(iv), bytes.fromhex(p),"
                                   " bytes.fromhex(a) or None)\n"
                                   "    print(out[:-16].hex(), out[-16:].hex())\n",
                                   lines);
  // The loop indexes the oracle by case number, so a short answer has to stop the test here.
  ASSERT_EQ(oracle.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.plain);
    // For the empty text the line starts with the space: find gives 0, the ciphertext is "" and
    // the tag begins at index 1.
    const std::string cipherHex = oracle[i].substr(0, oracle[i].find(' '));
    const std::string tagHex = oracle[i].substr(oracle[i].find(' ') + 1);
    // A null mode selects GCM, which the "mode" field below confirms. Empty AAD is passed as null,
    // matching the None the script uses.
    void *record = encrypt(nullptr, c.plain, c.keyHex, c.ivHex, c.aad.empty() ? nullptr : c.aad.c_str());
    ASSERT_EQ(takeError(), "");
    EXPECT_EQ(field(record, "cipherTextHex"), cipherHex);
    EXPECT_EQ(field(record, "tagHex"), tagHex);
    EXPECT_EQ(field(record, "mode"), "GCM");
    EXPECT_EQ(decrypt("gcm", cipherHex, c.keyHex, c.ivHex, tagHex, c.aad.empty() ? nullptr : c.aad.c_str()), c.plain);
    EXPECT_EQ(takeError(), "");
    // A 12-byte tag is the first 12 bytes of the full one.
    EXPECT_EQ(decrypt("gcm", cipherHex, c.keyHex, c.ivHex, tagHex.substr(0, 24), c.aad.empty() ? nullptr : c.aad.c_str()),
              c.plain);
    EXPECT_EQ(takeError(), "");
  }
}

// The ciphertext is encoded a piece at a time as libcrypto writes it: sizes
// on both sides of the pieces' edges and of Base64's groups of three, in each
// mode, against python3-cryptography's bytes in hex and Base64.
TEST(CryptoAes, LongTextsEncodeAcrossPiecesAsPythonDoes) {
  // 65520 is a multiple of both 16 and 3, so a full piece ends on an AES block edge and on a
  // Base64 group edge at once. The sizes just beside it are the ones that leave a remainder to
  // carry over.
  constexpr std::size_t kPiece = 65520;
  // CBC padding moves the edge: kPiece - 1 bytes of text become exactly 65520 of ciphertext, and
  // kPiece bytes become 65536. The last two sizes run past two and three pieces.
  const std::vector<std::size_t> sizes = {1, 2, 3, 4, 15, 16, 17, kPiece - 1, kPiece, kPiece + 1, kPiece + 2,
                                          2 * kPiece + 1, 3 * kPiece + 47};
  const std::vector<const char *> modes = {"GCM", "CBC", "CTR"};
  std::vector<std::string> lines;
  std::vector<std::string> plains;
  for (std::size_t size : sizes) {
    std::string plain(size, ' ');
    // Gives codes 32 to 126, printable and without a zero byte, as the C string in encrypt()
    // needs. The script repeats this formula to rebuild the text, so both must change together.
    // For size 1 the only byte is 32 + 1 % 95 = 33, a "!".
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>(32 + (i * 7 + size) % 95);
    plains.push_back(plain);
    // Mode and size are enough for the script to rebuild the text, which keeps the input lines
    // short. Sizes run outside and modes inside, the order in which the checking loop advances
    // row.
    for (const char *mode : modes) lines.push_back(std::string(mode) + " " + std::to_string(size));
  }
  // CBC and CTR print "-" for the tag, so each answer has three columns that are not empty.
  const auto oracle = pythonOracle(
      "crypto_aes_pieces",
      "import sys, base64\n"
      "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
      "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
      "from cryptography.hazmat.primitives import padding\n"
      "key = bytes(range(32)); iv16 = bytes.fromhex('" + kIv16 + "'); iv12 = bytes.fromhex('cafebabefacedbaddecaf888')\n"
      "for line in sys.stdin:\n"
      "    mode, size = line.split(); size = int(size)\n"
      "    plain = bytes(32 + (i * 7 + size) % 95 for i in range(size))\n"
      "    if mode == 'GCM':\n"
      "        out = AESGCM(key).encrypt(iv12, plain, None)\n"
      "        cipher, tag = out[:-16], out[-16:].hex()\n"
      "    elif mode == 'CBC':\n"
      "        p = padding.PKCS7(128).padder(); padded = p.update(plain) + p.finalize()\n"
      "        e = Cipher(algorithms.AES(key), modes.CBC(iv16)).encryptor(); cipher = e.update(padded) + e.finalize(); tag = '-'\n"
      "    else:\n"
      "        e = Cipher(algorithms.AES(key), modes.CTR(iv16)).encryptor(); cipher = e.update(plain) + e.finalize(); tag = '-'\n"
      "    print(cipher.hex(), base64.b64encode(cipher).decode(), tag)\n",
      lines);
  ASSERT_EQ(oracle.size(), lines.size());
  std::size_t row = 0;
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    for (const char *mode : modes) {
      SCOPED_TRACE(lines[row]);
      const std::string &expected = oracle[row++];
      // The two spaces bound the columns: hex before the first, Base64 between them, the tag after
      // the second.
      const std::size_t first = expected.find(' '), second = expected.find(' ', first + 1);
      const bool gcm = std::string(mode) == "GCM";
      void *record = encrypt(mode, plains[s], kKey256, gcm ? "cafebabefacedbaddecaf888" : kIv16);
      ASSERT_EQ(takeError(), "");
      EXPECT_EQ(field(record, "cipherTextHex"), expected.substr(0, first));
      EXPECT_EQ(field(record, "cipherTextBase64"), expected.substr(first + 1, second - first - 1));
      // The "-" in the oracle's column merely fills the place; the record of a mode without a tag
      // holds an empty string.
      EXPECT_EQ(field(record, "tagHex"), gcm ? expected.substr(second + 1) : "");
    }
  }
}

// Each refusal changes one input and leaves the others as the encryption gave them. The untouched
// set decrypts at the end, which shows that the changes caused the failures and not the record.
TEST(CryptoAes, ChangedTagTextOrAadFailAuthentication) {
  void *record = encrypt("GCM", "attack at dawn", kKey256, "cafebabefacedbaddecaf888", "aad");
  ASSERT_EQ(takeError(), "");
  const std::string cipherHex = field(record, "cipherTextHex"), tagHex = field(record, "tagHex");
  // The first digit becomes "1" if it was "0" and "0" otherwise, so the result differs from the
  // input yet is still valid hex of the same length. The refusal therefore comes from
  // authentication and not from decoding. The input must not be empty.
  auto flipped = [](std::string hex) {
    hex[0] = hex[0] == '0' ? '1' : '0';
    return hex;
  };
  const std::string iv = "cafebabefacedbaddecaf888";
  EXPECT_EQ(decrypt("GCM", cipherHex, kKey256, iv, flipped(tagHex), "aad"), "");
  EXPECT_EQ(takeError(), std::string(kAesError) + "AES-GCM authentication failed");
  EXPECT_EQ(decrypt("GCM", flipped(cipherHex), kKey256, iv, tagHex, "aad"), "");
  EXPECT_EQ(takeError(), std::string(kAesError) + "AES-GCM authentication failed");
  EXPECT_EQ(decrypt("GCM", cipherHex, kKey256, iv, tagHex, "aae"), "");
  EXPECT_EQ(takeError(), std::string(kAesError) + "AES-GCM authentication failed");
  // Leaving the AAD out is a mismatch too, not a request to skip its check.
  EXPECT_EQ(decrypt("GCM", cipherHex, kKey256, iv, tagHex, nullptr), "");
  EXPECT_EQ(takeError(), std::string(kAesError) + "AES-GCM authentication failed");
  EXPECT_EQ(decrypt("GCM", cipherHex, kKey256, iv, tagHex, "aad"), "attack at dawn");
  EXPECT_EQ(takeError(), "");
}

// An IV the encryption makes is fresh each time: of the mode's length, not
// zero, random-looking (no IV with many zero bytes, many byte values across
// them), so one text under one key never encrypts the same way twice; each
// record decrypts with python3-cryptography to the text.
TEST(CryptoAes, GeneratedIvsAreFreshAndDecryptElsewhere) {
  const std::string plain = "the same message, sixteen times over";
  struct Mode {
    const char *name;
    std::size_t ivBytes;
  };
  // Gathers the records of the three modes, 48 in all, so that Python is started once.
  std::vector<std::string> lines;
  for (const Mode mode : {Mode{"GCM", 12}, Mode{"CBC", 16}, Mode{"CTR", 16}}) {
    SCOPED_TRACE(mode.name);
    // Declared inside the mode loop, so IVs and ciphertexts are counted for each mode on its own.
    std::set<std::string> ivs, ciphers;
    std::set<char> byteValues;
    for (int i = 0; i < 16; ++i) {
      // Called directly because the helper passes an IV; a null IV with a null encoding makes the
      // native generate one.
      void *record = zolv_cryptography_NativeCrypto__aesEncrypt(text(mode.name), text(plain.c_str()),
                                                                text(kKey256.c_str()), text("hex"), nullptr, nullptr,
                                                                nullptr, nullptr);
      ASSERT_EQ(takeError(), "");
      const std::string ivHex = field(record, "ivHex"), cipherHex = field(record, "cipherTextHex");
      ASSERT_EQ(ivHex.size(), 2 * mode.ivBytes);
      std::string iv, error;
      ASSERT_TRUE(crypto::decodeHex(ivHex, iv, error)) << error;
      // A random byte is zero once in 256, so one or two zeros in an IV are ordinary. Five or more
      // in 16 bytes come up a few times in a billion, while a buffer left partly unfilled would
      // show them at once.
      EXPECT_LT(std::count(iv.begin(), iv.end(), '\0'), 5) << ivHex;
      byteValues.insert(iv.begin(), iv.end());
      ivs.insert(ivHex);
      ciphers.insert(cipherHex);
      // For CBC and CTR the tag is empty and the line ends in a space, which the script reads as
      // an empty fifth field.
      lines.push_back(std::string(mode.name) + " " + kKey256 + " " + ivHex + " " + cipherHex + " " +
                      field(record, "tagHex"));
    }
    EXPECT_EQ(ivs.size(), 16u);
    EXPECT_EQ(ciphers.size(), 16u);
    // Sixteen random 12-byte IVs hold 192 bytes with about 135 different values, so 80 leaves a
    // wide margin. IVs that differed in one counting byte would pass the uniqueness check but show
    // at most 11 + 16 = 27 values.
    EXPECT_GT(byteValues.size(), 80u);
  }
  // AESGCM.decrypt expects the tag behind the ciphertext and raises if it does not match, so a bad
  // record prints no line of its own.
  const auto oracle = pythonOracle("crypto_aes_fresh",
                                   "import sys\n"
                                   "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
                                   "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                                   "from cryptography.hazmat.primitives import padding\n"
                                   "for line in sys.stdin:\n"
                                   "    m, k, iv, c, t = (line.rstrip('\\n').split(' ') + [''])[:5]\n"
                                   "    k, iv, c, t = (bytes.fromhex(x) for x in (k, iv, c, t))\n"
                                   "    if m == 'GCM':\n"
                                   "        p = AESGCM(k).decrypt(iv, c + t, None)\n"
                                   "    elif m == 'CBC':\n"
                                   "        d = Cipher(algorithms.AES(k), modes.CBC(iv)).decryptor()\n"
                                   "        u = padding.PKCS7(128).unpadder()\n"
                                   "        p = u.update(d.update(c) + d.finalize()) + u.finalize()\n"
                                   "    else:\n"
                                   "        d = Cipher(algorithms.AES(k), modes.CTR(iv)).decryptor()\n"
                                   "        p = d.update(c) + d.finalize()\n"
                                   "    print(p.decode())\n",
                                   lines);
  ASSERT_EQ(oracle.size(), lines.size());
  for (const std::string &decrypted : oracle) EXPECT_EQ(decrypted, plain);
}

TEST(CryptoAes, GeneratedIvsAndRefusals) {
  // The defaults and spellings under test: a null mode means GCM, the key encoding is accepted as
  // "HEX", and the text encoding as "UTF-8".
  void *gcm = zolv_cryptography_NativeCrypto__aesEncrypt(nullptr, text("x"), text(kKey128.c_str()), text("HEX"), nullptr,
                                                         nullptr, nullptr, text("UTF-8"));
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(field(gcm, "ivHex").size(), 24u);
  EXPECT_EQ(field(gcm, "tagHex").size(), 32u);
  EXPECT_EQ(field(gcm, "transformation"), "aes-128-gcm");
  // "c-t-r" is accepted as CTR, and an empty IV counts as none given, so one of 16 bytes is
  // generated.
  void *ctr = zolv_cryptography_NativeCrypto__aesEncrypt(text("c-t-r"), text("x"), text(kKey128.c_str()), text("hex"),
                                                         text(""), nullptr, nullptr, nullptr);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(field(ctr, "ivHex").size(), 32u);
  // CTR adds no padding: one byte of text gives one byte of ciphertext, two hex digits.
  EXPECT_EQ(field(ctr, "cipherTextHex").size(), 2u);
  // The generated IV decrypts what it encrypted, from the record's Base64.
  EXPECT_EQ(aesText(zolv_cryptography_NativeCrypto__aesDecrypt(
                text("GCM"), text(field(gcm, "cipherTextBase64").c_str()), nullptr, text(kKey128.c_str()), text("hex"),
                text(field(gcm, "ivBase64").c_str()), nullptr, text(field(gcm, "tagBase64").c_str()), nullptr, nullptr,
                nullptr)),
            "x");
  EXPECT_EQ(takeError(), "");

  // tagHex is used in the decrypting rows alone, since encrypt() takes no tag.
  struct Refusal {
    const char *mode;
    std::string keyHex, ivHex, tagHex;
    const char *aad;
    bool decrypting;
    const char *message;
  };
  // tag16 is 16 bytes in hex. Cut to 22 digits it is 11 bytes, and with "aa" added it is 17, one
  // step outside each end of the accepted 12 to 16.
  const std::string tag16(32, 'a'), iv12 = "cafebabefacedbaddecaf888";
  // The three AES-GCM rows fix the order of checks: an undecodable key is reported first, then a
  // key of the wrong length, and the unknown mode once the key is good. The last row shows that a
  // tag is decoded even for CBC, which does not use it.
  const Refusal refusals[] = {
      {"GCM", "00112233", iv12, "", nullptr, false, "AES key must contain exactly 16, 24 or 32 bytes"},
      {"AES-GCM", "0011223", iv12, "", nullptr, false, "Hex input must contain an even number of digits"},
      {"AES-GCM", "00112233", iv12, "", nullptr, false, "AES key must contain exactly 16, 24 or 32 bytes"},
      {"AES-GCM", kKey128, iv12, "", nullptr, false, "Unsupported AES mode: AES-GCM"},
      {"--", kKey128, iv12, "", nullptr, false, "Unsupported AES mode: --"},
      {"CBC", kKey128, iv12, "", nullptr, false, "AES IV must contain 16 bytes for CBC and CTR"},
      {"CTR", kKey128, "00", "", nullptr, true, "AES IV must contain 16 bytes for CBC and CTR"},
      {"CBC", kKey128, kIv16, "", "aad", false, "AES associated data requires GCM mode"},
      {"CTR", kKey128, kIv16, "", "aad", true, "AES associated data requires GCM mode"},
      {"GCM", kKey128, iv12, "", nullptr, true, "AES-GCM requires a non-empty authentication tag"},
      {"GCM", kKey128, iv12, tag16.substr(0, 22), nullptr, true, "AES-GCM authentication tag must contain 12 to 16 bytes"},
      {"GCM", kKey128, iv12, "aa", nullptr, true, "AES-GCM authentication tag must contain 12 to 16 bytes"},
      {"GCM", kKey128, iv12, tag16 + "aa", nullptr, true, "AES-GCM authentication tag must contain 12 to 16 bytes"},
      {"GCM", kKey128, iv12, tag16, nullptr, true, "AES-GCM authentication failed"},
      {"CBC", kKey128, kIv16, "zz", nullptr, true, "Invalid hex digit"},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(std::string(r.mode) + ": " + r.message);
    if (r.decrypting) {
      // The ciphertext is valid hex of one whole block, so it gives no reason of its own to
      // refuse. A refused decryption returns an empty text, a refused encryption null.
      EXPECT_EQ(decrypt(r.mode, "00112233445566778899aabbccddeeff", r.keyHex, r.ivHex, r.tagHex, r.aad), "");
    } else {
      EXPECT_EQ(encrypt(r.mode, "plain", r.keyHex, r.ivHex, r.aad), nullptr);
    }
    EXPECT_EQ(takeError(), std::string(kAesError) + r.message);
  }
  // Decryption cannot make up an IV, so the empty one that encryption takes as a request to
  // generate is an error here.
  EXPECT_EQ(decrypt("GCM", "00", kKey128, "", tag16), "");
  EXPECT_EQ(takeError(), std::string(kAesError) + "Missing encoded value");
  // An empty ciphertext is the empty text's: its tag is still checked.
  EXPECT_EQ(decrypt("GCM", "", kKey128, iv12, tag16), "");
  EXPECT_EQ(takeError(), std::string(kAesError) + "AES-GCM authentication failed");
  EXPECT_EQ(zolv_cryptography_NativeCrypto__aesEncrypt(nullptr, text("x"), text(kKey128.c_str()), text("hex"), nullptr,
                                                       nullptr, nullptr, text("base64")),
            nullptr);
  EXPECT_EQ(takeError(), std::string(kAesError) + "Only utf8 text encoding is currently supported");
  // CBC with another key: a padding failure, in libcrypto's words or the fixed ones.
  void *cbc = encrypt("CBC", "secret text", kKey128, kIv16);
  const std::string otherKey = "ffeeddccbbaa99887766554433221100";
  // Key, IV and text are fixed, so the wrongly decrypted last block is the same in each run. A
  // wrong key can by chance yield valid padding, about once in 256, so after changing these
  // constants check that this still fails.
  EXPECT_EQ(decrypt("CBC", field(cbc, "cipherTextHex"), otherKey, kIv16, ""), "");
  const std::string error = takeError();
  EXPECT_EQ(error.rfind(kAesError, 0), 0u) << error;
  // The message must not carry any of the plain text along.
  EXPECT_EQ(error.find("secret"), std::string::npos);
}

} // namespace
} // namespace zolv::runtime::testing
