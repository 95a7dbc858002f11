/*
 * Checks that executablePath gives a non-empty, absolute path ending in the test binary's own file
 * name.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

namespace zolv::platform {
namespace {

TEST(Process, ExecutablePathIsThisTestBinary) {
  const auto path = executablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "test_platform");
}

} // namespace
} // namespace zolv::platform
