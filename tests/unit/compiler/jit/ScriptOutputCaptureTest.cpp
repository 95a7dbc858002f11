// Capture of what a script writes to descriptors 1 and 2.
#include "compiler/jit/ScriptOutputCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace zolv::compiler {
namespace {

TEST(ScriptOutputCapture, NothingWrittenGivesTwoEmptyTexts) {
  ScriptOutputCapture capture;
  capture.start();
  EXPECT_TRUE(capture.isActive());
  EXPECT_EQ(capture.finish(), std::make_pair(std::string(), std::string()));
}

// printf, std::cout and raw writes land in the order they reached the descriptor.
TEST(ScriptOutputCapture, StreamsAndDescriptorsAreCapturedInOrder) {
  ScriptOutputCapture capture;
  capture.start();
  std::printf("one ");
  std::cout << "two ";
  std::fflush(stdout);
  (void)::write(1, "three ", 6);
  std::cerr << "err1 ";
  std::fprintf(stderr, "err2");
  std::cout << "four";
  const auto [out, err] = capture.finish();
  EXPECT_EQ(out, "one two three four");
  EXPECT_EQ(err, "err1 err2");
  // A second finish returns the same texts and captures nothing more.
  std::cout << "" << std::flush;
  EXPECT_EQ(capture.finish(), std::make_pair(out, err));
}

TEST(ScriptOutputCapture, DestroyingAnUnfinishedCapturePutsTheStreamsBack) {
  const int before = ::dup(1);
  {
    ScriptOutputCapture capture;
    capture.start();
    std::printf("lost");
  }
  // Descriptor 1 names the same file as before the capture again.
  struct stat original {}, restored {};
  ASSERT_EQ(::fstat(before, &original), 0);
  ASSERT_EQ(::fstat(1, &restored), 0);
  EXPECT_EQ(original.st_ino, restored.st_ino);
  EXPECT_EQ(original.st_dev, restored.st_dev);
  ::close(before);
}

// Output beyond 2 GiB: the length is a 64-bit count (a sparse file here).
TEST(ScriptOutputCapture, LengthsBeyondTwoGibibytesAreKept) {
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const off_t size = (off_t{1} << 32) + 5;
  ASSERT_EQ(::ftruncate(::fileno(file), size), 0);
  EXPECT_EQ(captureFileLength(file), static_cast<std::int64_t>(size));
  std::fclose(file);
  EXPECT_EQ(captureFileLength(nullptr), -1);
  EXPECT_EQ(readCapturedFile(nullptr), "");
}

} // namespace
} // namespace zolv::compiler
