#include <gtest/gtest.h>

#include <string>
#include <thread>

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
  };
  for (const Case &c : cases) EXPECT_EQ(Zolv_strEquals(c.a, c.b), c.equal) << (c.a ? "" : "null");
  EXPECT_STREQ(empty, "");
}

} // namespace
} // namespace zolv::runtime
