// The clocks that file times are compared with: the fine clock bounds the
// times of files written before it is read, and the time between writes
// separates the files written before it from those written after it, however
// finely the kernel stamped them.
#include "platform/FileStat.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace zolv::platform {
namespace {

namespace fs = std::filesystem;

class FileTimes : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zolv-file-times-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(root, error);
  }
  // Writes the file and answers its write time as the kernel stamped it. Its
  // times are read once before, so that a kernel which stamps a file whose
  // times were read from the fine clock does so.
  std::int64_t written(const std::string &name, const std::string &text) const {
    const fs::path path = root / name;
    std::ofstream(path, std::ios::binary) << "first";
    FileStat status;
    EXPECT_TRUE(statFile(path, status));
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_TRUE(statFile(path, status));
    return status.writeTime;
  }
  static std::int64_t fineClock() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return fileTimeTicks(now.tv_sec, now.tv_nsec);
  }
  fs::path root;
};

TEST_F(FileTimes, NoFileWrittenBeforeTheLatestFileTimeIsLater) {
  for (int round = 0; round < 50; ++round) {
    const std::int64_t before = written("before", std::to_string(round));
    EXPECT_LE(before, latestFileTime()) << round;
  }
}

TEST_F(FileTimes, TheTimeBetweenWritesIsAfterEveryEarlierWriteAndNotAfterALaterOne) {
  for (int round = 0; round < 20; ++round) {
    const std::int64_t before = written("before", std::to_string(round));
    const std::int64_t fine = fineClock();
    const std::int64_t between = fileTimeBetweenWrites();
    const std::int64_t after = written("after", std::to_string(round));
    EXPECT_LT(before, between) << round;
    EXPECT_LT(fine, between) << round;
    EXPECT_LE(between, after) << round;
  }
}

} // namespace
} // namespace zolv::platform
