#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

TEST(StringsTest, EqualTextsInternToOneNameAcrossThreads) {
  const std::string text = testing::uniqueName("pkg.Interned");
  InternedName fromWorker = nullptr;
  std::thread worker([&] { fromWorker = internName(text); });
  worker.join();
  EXPECT_EQ(internName(text), fromWorker);
  EXPECT_EQ(*fromWorker, text);
  // A second text of the same bytes, from another buffer, finds the same name.
  const std::string copy(text.begin(), text.end());
  EXPECT_EQ(internName(copy), fromWorker);
}

TEST(StringsTest, TheEmptyTextIsSharedAndNeverEntered) {
  const std::size_t before = internedNameCount();
  EXPECT_EQ(internName(""), &sharedEmptyText());
  EXPECT_EQ(internedNameCount(), before);
  InternedName slot = internName("x");
  internStringInto(slot, "");
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(&internedNameText(nullptr), &sharedEmptyText());
}

// Every constructor gives a block of the text's bytes and its NUL (as large
// as the collector makes a plain block of that size), whatever characters they hold:
// one byte each, two, three or four. The pinned ones pin once, the others not.
TEST(StringsTest, StringBlocksHoldTheirBytesOnly) {
  const struct {
    const char *character;
    int times;
  } rows[] = {{"a", 2047}, {"a", 2048}, {"\xc3\xa9", 1000}, {"\xe2\x82\xac", 700}, {"\xf0\x9f\x98\x80", 9}, {"", 1}};
  for (const auto &row : rows) {
    std::string text;
    for (int i = 0; i < row.times; ++i) text += row.character;
    SCOPED_TRACE(text.size());
    const std::uint64_t pins = recentAllocationCount();
    char *made[] = {newRuntimeString(text), newRuntimeStringFromBytes(text.data(), text.size()),
                    newUnpinnedRuntimeString(text), Zolv_stringDuplicate(text.c_str()),
                    newRuntimeStringBuffer(text.size())};
    EXPECT_EQ(recentAllocationCount(), pins + 3);
    // What the collector gives for a plain block of that many bytes.
    const std::uint64_t plain = gcBlockCapacity(Zolv_gcAllocAtomic(text.size() + 1));
    for (char *block : made) {
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block[text.size()], '\0');
      EXPECT_EQ(gcBlockCapacity(block), plain);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(made[i]), text);
  }
}

TEST(StringsTest, StrEqualsComparesTextsAndNeverReadsRawValues) {
  char *left = Zolv_stringDuplicate("same");
  char *right = Zolv_stringDuplicate("same");
  char *other = Zolv_stringDuplicate("other");
  char *empty = Zolv_stringDuplicate(nullptr);
  const auto raw = [](std::uintptr_t value) { return reinterpret_cast<const char *>(value); };
  struct Case {
    const char *a;
    const char *b;
    std::int32_t equal;
  };
  const Case cases[] = {
      {nullptr, nullptr, 1},    {left, left, 1},         {left, right, 1},     {left, other, 0},
      {nullptr, empty, 0},      {empty, "", 1},          {raw(5), raw(5), 1},  {raw(0x10000), "", 0},
      {raw(0x800000000000), "x", 0},
      // Against the empty text either way, one first byte alike, one byte long.
      {left, "", 0},            {"", left, 0},           {"samE", left, 0},    {"sam", left, 0},
      {"x", "x", 1},            {"x", "y", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(Zolv_strEquals(c.a, c.b), c.equal) << (c.a ? "" : "null");
  EXPECT_STREQ(empty, "");
}

} // namespace
} // namespace zolv::runtime
