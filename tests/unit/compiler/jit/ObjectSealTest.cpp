// The seal of cached objects: which bytes it accepts.
#include "compiler/jit/ObjectSeal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zolv::compiler;

// The literal is split because a hex escape takes every hex digit after it, so the E would join
// \x7f. The zero bytes come from a counted constructor, as a C string would end at the first; the
// whole is 4 + 300 + 16 = 320 bytes.
const std::string object = std::string("\x7f" "ELF", 4) + std::string(300, '\0') + "code and symbols";

// Seals a copy, since appendObjectSeal changes its argument in place and the tests still compare
// against the bare object.
std::string sealed(const std::string &identity) {
  std::string bytes = object;
  appendObjectSeal(bytes, identity);
  return bytes;
}

// The values of the Python reader of the seal that the end-to-end tests use
// (tests/object_seal.py): both must agree on every byte.
TEST(ObjectSeal, TheChecksumAgreesWithThePythonReader) {
  // 768 bytes holding each value three times, so zero and values from 0x80 up, negative where char
  // is signed, count too.
  std::string bytes;
  for (int round = 0; round < 3; ++round)
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  EXPECT_EQ(objectChecksum(""), 0xfa54997e9246b5d8ULL);
  EXPECT_EQ(objectChecksum("a"), 0xb3fe3087f2641e6fULL);
  EXPECT_EQ(objectChecksum("app/root/home/u/my-app.o"), 0xe3faaf1203d8530fULL);
  EXPECT_EQ(objectChecksum(bytes), 0x4f5efad347efc16dULL);
}

TEST(ObjectSeal, TheSealedBytesOfTheirOwnIdentityAreIntact) {
  const std::string bytes = sealed("app/root/home/u/my-app.o");
  // Fatal on mismatch, because substr below throws if the bytes are shorter than the object.
  ASSERT_EQ(bytes.size(), object.size() + objectSealSize);
  EXPECT_EQ(bytes.substr(object.size(), objectSealMagic.size()), "ZOLVSEAL");
  EXPECT_TRUE(hasIntactObjectSeal(bytes, "app/root/home/u/my-app.o"));
  EXPECT_EQ(withoutObjectSeal(bytes), object);
}

TEST(ObjectSeal, AnyChangedByteOrAnotherIdentityBreaksIt) {
  const std::string identity = "lib/0123456789abcdef/zolv/io/FileReader.o";
  const std::string bytes = sealed(identity);
  // Every position, the seal's own bytes included.
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    // Flipping one bit guarantees a different byte, whatever it was: 'E' (0x45) becomes 'e'
    // (0x65).
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_FALSE(hasIntactObjectSeal(changed, identity)) << at;
  }
  // The bytes are unchanged here and this identity has the same length, so only its letters can
  // cause the refusal.
  EXPECT_FALSE(hasIntactObjectSeal(bytes, "lib/0123456789abcdef/zolv/io/FileWriter.o"));
  EXPECT_FALSE(hasIntactObjectSeal(bytes, ""));
}

TEST(ObjectSeal, BytesWithoutASealAreNeitherIntactNorCut) {
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"a plain object", object},
      {"nothing", ""},
      {"the seal alone", sealed("x").substr(object.size())},
      {"cut before the end of the seal", sealed("x").substr(0, object.size() + objectSealSize - 1)},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(hasIntactObjectSeal(c.bytes, "x")) << c.name;
    // Without a complete seal behind an object the input comes back whole, even when it is nothing
    // but a seal.
    EXPECT_EQ(withoutObjectSeal(c.bytes), c.bytes) << c.name;
  }
}

} // namespace
