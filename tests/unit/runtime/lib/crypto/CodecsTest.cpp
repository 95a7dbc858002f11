// The strict codecs: RFC 4648 section 10 vectors both ways, the refusals of
// malformed Base64 and hex, encoding names, the codec natives with their
// raised errors, and random bytes against python3's base64 and binascii.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/lib/crypto/Codecs.h"
#include "runtime/lib/crypto/CryptoNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

using namespace zolv::runtime::crypto;

// Keeps a null result apart from an empty one: null becomes "<null>", so a native that should
// return "" fails the comparison if it returns null. Building a std::string from a null pointer
// would be undefined behaviour.
std::string textOf(void *value) { return value == nullptr ? "<null>" : static_cast<const char *>(value); }

TEST(CryptoCodecs, Rfc4648VectorsBothWays) {
  // Lengths 0 to 6 reach each remainder modulo 3 at least twice. One left-over byte gives two
  // characters and "==", two give three characters and "=". None of the texts holds a plus sign or
  // a slash, so the same table also serves the URL-safe alphabet.
  const std::vector<std::pair<std::string, std::string>> base64 = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  const std::vector<std::pair<std::string, std::string>> hex = {
      {"", ""}, {"f", "66"}, {"fo", "666f"}, {"foo", "666f6f"}, {"foob", "666f6f62"}, {"fooba", "666f6f6261"},
      {"foobar", "666f6f626172"}};
  for (const auto &[bytes, text] : base64) {
    SCOPED_TRACE(text);
    EXPECT_EQ(encodeBase64(bytes, false), text);
    std::string decoded, error;
    ASSERT_TRUE(decodeBase64(text, false, decoded, error)) << error;
    EXPECT_EQ(decoded, bytes);
    // The URL-safe form is the same text without its padding, for example "Zg==" becomes "Zg".
    std::string unpadded = text;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    EXPECT_EQ(encodeBase64(bytes, true), unpadded);
    ASSERT_TRUE(decodeBase64(unpadded, true, decoded, error)) << error;
    // The string still held the first result when it was passed in again, so this also requires
    // decodeBase64 to replace its output and not append to it.
    EXPECT_EQ(decoded, bytes);
  }
  for (const auto &[bytes, text] : hex) {
    EXPECT_EQ(encodeHex(bytes), text);
    std::string decoded, error;
    ASSERT_TRUE(decodeHex(text, decoded, error)) << error;
    EXPECT_EQ(decoded, bytes);
  }
}

TEST(CryptoCodecs, MalformedTextsAreRefusedWithTheirMessage) {
  // One table holds accepted and refused texts; the last member decides whether result is compared
  // with the bytes or with the message.
  struct Case {
    const char *text;
    bool urlSafe;
    const char *result;  // decoded bytes, or the message when refused
    bool refused;
  };
  // Whitespace and absent padding are accepted, and padding is accepted in URL-safe text. One
  // character past a multiple of four carries only 6 bits, less than a byte, hence the length
  // refusals. Unused low bits must be zero: "QQ" is 010000 010000, giving 0x41 and four zero bits,
  // while "QR" ends in 0001 and is refused; "QUJ=" likewise leaves 01. "-_8" is 62, 63, 60, which
  // gives the bytes FB FF and two zero bits.
  const Case cases[] = {
      {"SGVsbG8=", false, "Hello", false},
      {"SGVsbG8", false, "Hello", false},
      {" SG\tVs\nbG\r\n8= ", false, "Hello", false},
      {"QQ==", false, "A", false},
      {"QQ", true, "A", false},
      {"QQ==", true, "A", false},
      {"-_8", true, "\xfb\xff", false},
      {"A", false, "Invalid Base64 length", true},
      {"AAAAA", false, "Invalid Base64 length", true},
      {"A===", false, "Invalid Base64 padding", true},
      {"AB=", false, "Invalid Base64 padding", true},
      {"QQ=A", false, "Invalid Base64 padding", true},
      {"QQ==QQ==", false, "Invalid Base64 padding", true},
      {"QR==", false, "Non-canonical Base64 input", true},
      {"QR", true, "Non-canonical Base64 input", true},
      {"QUJ=", false, "Non-canonical Base64 input", true},
      {"-_8=", false, "Invalid Base64 input", true},
      {"ab+c", true, "Invalid Base64URL input", true},
      {"ab/c", true, "Invalid Base64URL input", true},
      {"ab*c", false, "Invalid Base64 input", true},
  };
  for (const Case &c : cases) {
    // The rows share the same expectations, so only this trace tells which text failed; the suffix
    // separates rows such as "QQ==" that occur in both alphabets.
    SCOPED_TRACE(std::string(c.text) + (c.urlSafe ? " (url)" : ""));
    std::string bytes, error;
    const bool decoded = decodeBase64(c.text, c.urlSafe, bytes, error);
    EXPECT_EQ(decoded, !c.refused);
    EXPECT_EQ(c.refused ? error : bytes, c.result);
  }
  // Spaces are skipped and both letter cases count as digits. "41:42" has five characters and gets
  // the message about the even number, not the one about the digit, so the count is checked before
  // the digits. "0x41" has an even four and fails on the x.
  const std::vector<std::pair<std::string, std::string>> hexCases = {
      {"41", "A"}, {"4 1", "A"}, {"4a4B", "JK"}, {"414", "Hex input must contain an even number of digits"},
      {"4G", "Invalid hex digit"}, {"0x41", "Invalid hex digit"}, {"41:42", "Hex input must contain an even number of digits"}};
  for (const auto &[text, result] : hexCases) {
    SCOPED_TRACE(text);
    std::string bytes, error;
    // Success compares the bytes and failure the message, so a text that is wrongly accepted or
    // refused also shows up as a mismatch.
    EXPECT_EQ(decodeHex(text, bytes, error) ? bytes : error, result);
  }
}

TEST(CryptoCodecs, EncodingNamesAndTextDecoding) {
  // Known names ignore case, hyphens and underscores, and "text" is another name for utf8. The
  // second argument is used only when the name is empty. An unknown name comes back in lower case
  // with its hyphen kept, as "latin-1" shows.
  EXPECT_EQ(normalizeEncodingName("Base64-URL", "utf8"), "base64url");
  EXPECT_EQ(normalizeEncodingName("url_base64", "utf8"), "base64url");
  EXPECT_EQ(normalizeEncodingName("UTF-8", "hex"), "utf8");
  EXPECT_EQ(normalizeEncodingName("text", "hex"), "utf8");
  EXPECT_EQ(normalizeEncodingName("Hex", "utf8"), "hex");
  EXPECT_EQ(normalizeEncodingName("", "base64"), "base64");
  EXPECT_EQ(normalizeEncodingName("Latin-1", "utf8"), "latin-1");
  std::string bytes, error, text;
  // The last argument permits an empty value. It is then accepted before the encoding name is
  // looked at, so even an unknown name succeeds; with false the same empty value is refused.
  EXPECT_TRUE(decodeText("", "no such encoding", bytes, error, true));
  EXPECT_FALSE(decodeText("", "hex", bytes, error, false));
  EXPECT_EQ(error, "Missing encoded value");
  EXPECT_FALSE(decodeText("abc", "Latin-1", bytes, error, false));
  // The message quotes the name as the caller wrote it, not the normalized "latin-1".
  EXPECT_EQ(error, "Unsupported encoding: Latin-1");
  // An empty encoding name means base64 here.
  ASSERT_TRUE(encodeBytes("A", "", text, error));
  EXPECT_EQ(text, "QQ==");
  // Empty bytes do not bypass the name check when encoding, unlike the permitted empty value in
  // decodeText.
  EXPECT_FALSE(encodeBytes("", "Latin-1", text, error));
  EXPECT_EQ(error, "Unsupported encoding: Latin-1");
  // The explicit length 3 keeps the zero byte and the b; built from the bare literal, the string
  // would end after the a.
  EXPECT_FALSE(encodeBytes(std::string("a\0b", 3), "utf8", text, error));
  EXPECT_EQ(error, kNulByteMessage);
}

TEST(CryptoCodecs, NativesRaiseCryptoExceptionAndReturnEmptyText) {
  // The flag picks the URL-safe form, which also drops the padding. A null text is encoded like an
  // empty one and raises nothing.
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__base64EncodeText(text("A"), false)), "QQ==");
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__base64EncodeText(text("A"), true)), "QQ");
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__base64EncodeText(nullptr, false)), "");
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__hexEncodeText(text("A"))), "41");
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__hexDecodeToText(text("4 1"))), "A");
  EXPECT_EQ(takeError(), "");
  // "AA==" is well-formed Base64 for a single zero byte. The refusal comes from the conversion to
  // text, and the failure value is an empty text, not null.
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__base64DecodeToText(text("AA=="), false)), "");
  EXPECT_EQ(takeError(), std::string("zolv.cryptography.CryptoException: ") + kNulByteMessage);
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__hexDecodeToText(text("4G"))), "");
  EXPECT_EQ(takeError(), "zolv.cryptography.CryptoException: Invalid hex digit");
  // A pending error of an earlier call is dropped on entry.
  Zolv_raise("ValueException", "earlier");
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__base64DecodeToText(text("SGVsbG8"), false)), "Hello");
  EXPECT_EQ(takeError(), "");
}

// Decoding to text takes only UTF-8 (python3's strict decoder is the judge:
// no stray continuation byte, overlong form, surrogate or code point above
// U+10FFFF) without NUL bytes; decoding to bytes takes anything.
TEST(CryptoCodecs, DecodingToTextTakesOnlyUtf8) {
  // A fixed seed, with plain remainders in place of library distributions, gives the same inputs
  // on each run, so a failing one can be reproduced.
  std::mt19937 random(20261229);
  // Hand-picked edges: ED A0 80 would be the surrogate U+D800, C0 80 an overlong zero, F4 90 80 80
  // the value 0x110000, and E2 82 a sequence cut short. The literal before "BOM" is split because
  // B is a hex digit and would be read as part of the escape. The entry with a NUL needs its
  // length given.
  std::vector<std::string> inputs = {
      "\x80",         "\xc3\xa9",         "\xed\xa0\x80",     "\xc0\x80",       "\xf4\x90\x80\x80",
      "\xf0\x9f\x98\x80", "caf\xe9",          "\xe2\x82",         "\xe2\x82\xac x", "plain ASCII",
      "\xef\xbb\xbf" "BOM", "\xf8\x88\x80\x80\x80", std::string("a\0b", 3), "\xc2\xa0",       "\xfe\xff"};
  for (int i = 0; i < 300; ++i) {
    std::string bytes(static_cast<std::size_t>(1 + random() % 12), '\0');
    // Mostly text-like bytes: ASCII letters and the lead and continuation
    // ranges of UTF-8.
    for (char &c : bytes) {
      const unsigned pick = random() % 4;
      // The second range is 80 to BF, the continuation bytes. The third is C2 to F4, since 0xC2 +
      // 50 is 0xF4, the highest lead byte of valid UTF-8. Zero bytes and bytes that never occur in
      // UTF-8 can come only from the last choice.
      c = static_cast<char>(pick == 0 ? 'a' + random() % 26 : pick == 1 ? 0x80 + random() % 64
                                                          : pick == 2 ? 0xC2 + random() % 51
                                                                      : random() % 256);
    }
    inputs.push_back(bytes);
  }
  std::vector<std::string> lines;
  // Hex keeps each input on one line even when its bytes include a newline or a zero.
  for (const std::string &bytes : inputs) lines.push_back(encodeHex(bytes));
  // The script tests for a zero byte before it decodes, so an input that has a zero byte and is
  // also malformed counts as "nul". The natives must check in the same order, because the loop
  // below expects the NUL message for it.
  const auto oracle = pythonOracle("crypto_utf8",
                                   "import sys\n"
                                   "for line in sys.stdin:\n"
                                   "    b = bytes.fromhex(line.strip())\n"
                                   "    if 0 in b:\n"
                                   "        print('nul')\n"
                                   "        continue\n"
                                   "    try:\n"
                                   "        b.decode('utf-8', 'strict')\n"
                                   "        print('text')\n"
                                   "    except UnicodeDecodeError:\n"
                                   "        print('not utf-8')\n",
                                   lines);
  // Must stop the test on a mismatch, as the loop indexes both vectors with the same i.
  ASSERT_EQ(oracle.size(), inputs.size());
  const std::string refusal = "zolv.cryptography.CryptoException: ";
  int refused = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::string fromHex = textOf(zolv_cryptography_NativeCrypto__hexDecodeToText(text(lines[i].c_str())));
    // Taken before the Base64 native runs, since that call drops a pending error on entry. Both
    // routes must then give the same message and the same text.
    const std::string hexError = takeError();
    const std::string base64 = encodeBase64(inputs[i], false);
    const std::string fromBase64 =
        textOf(zolv_cryptography_NativeCrypto__base64DecodeToText(text(base64.c_str()), false));
    EXPECT_EQ(takeError(), hexError);
    EXPECT_EQ(fromBase64, fromHex);
    // The byte decoder has to accept each of these inputs, including those that are refused as
    // text.
    std::string bytes, error;
    EXPECT_TRUE(decodeBase64(base64, false, bytes, error)) << error;
    EXPECT_EQ(bytes, inputs[i]);
    if (oracle[i] == "text") {
      EXPECT_EQ(hexError, "");
      EXPECT_EQ(fromHex, inputs[i]);
    } else if (oracle[i] == "nul") {
      EXPECT_EQ(hexError, refusal + kNulByteMessage);
    } else {
      ++refused;
      // Searching backwards from position 0 makes this a test for the prefix; the offset that
      // follows differs from input to input.
      EXPECT_EQ(hexError.rfind(refusal + "Binary data is not valid UTF-8 at byte ", 0), 0u) << hexError;
      EXPECT_EQ(fromHex, "");
    }
  }
  // Shows that the refusal branch was really exercised; without it the test would pass even if
  // nearly all inputs were valid text.
  EXPECT_GT(refused, 50);
  // The offset is that of the byte that breaks the text.
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__base64DecodeToText(text("gA=="), false)), "");
  // "gA==" is 100000 000000, the single byte 80, a continuation byte with no lead before it.
  EXPECT_EQ(takeError(), refusal + "Binary data is not valid UTF-8 at byte 0 and cannot be represented as a Zolv String");
  EXPECT_EQ(textOf(zolv_cryptography_NativeCrypto__hexDecodeToText(text("6f6bff"))), "");
  // 6F and 6B are the letters o and k, so FF at index 2 is the first byte that breaks the text.
  EXPECT_EQ(takeError(), refusal + "Binary data is not valid UTF-8 at byte 2 and cannot be represented as a Zolv String");
}

TEST(CryptoCodecs, RandomBytesAgreeWithPython) {
  std::mt19937 random(20261219);
  std::vector<std::string> lines;
  std::vector<std::string> inputs;
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 69, so empty input and all three padding cases can occur.
    std::string bytes(static_cast<std::size_t>(random() % 70), '\0');
    for (char &c : bytes) c = static_cast<char>(random() & 255);
    inputs.push_back(bytes);
    lines.push_back(encodeHex(bytes));
  }
  // Each answer is one line of three fields: padded Base64, URL-safe Base64 without padding, and
  // hex. None of these alphabets contains a comma, so the fields stay separable; an empty input
  // gives ",,".
  const auto oracle = pythonOracle("crypto_codecs",
                                   "import sys, base64, binascii\n"
                                   "for line in sys.stdin:\n"
                                   "    b = binascii.unhexlify(line.strip())\n"
                                   "    print(base64.b64encode(b).decode(), base64.urlsafe_b64encode(b).decode().rstrip('='),"
                                   " binascii.hexlify(b).decode(), sep=',')\n",
                                   lines);
  ASSERT_EQ(oracle.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string expected =
        encodeBase64(inputs[i], false) + "," + encodeBase64(inputs[i], true) + "," + encodeHex(inputs[i]);
    ASSERT_EQ(oracle[i], expected);
    std::string bytes, error;
    // Decodes the first field of python's answer, up to the first comma, and expects the original
    // bytes back.
    ASSERT_TRUE(decodeBase64(oracle[i].substr(0, oracle[i].find(',')), false, bytes, error)) << error;
    EXPECT_EQ(bytes, inputs[i]);
  }
}

} // namespace
} // namespace zolv::runtime::testing
