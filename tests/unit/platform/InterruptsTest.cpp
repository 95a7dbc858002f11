#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/Interrupts.h"

namespace zolv::platform {
namespace {

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void noteInterrupt() {}

bool becomesReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 10000) == 1;
}

// In a child process: a SIGINT that another thread sends ends the installing
// thread's sleep at once and no other thread's; once taken, that thread's
// sleeps are whole again. Each failed expectation ends the child with its
// own status.
TEST(InterruptsTest, TheFirstInterruptEndsTheWaitsOfTheInstallingThreadUntilItIsTaken) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installInterruptHandler(&noteInterrupt);
        if (!interruptCanEndWaitsHere() || interruptEndsWaitsHere() || interruptHasArrived()) ::_exit(11);
        if (interruptWaitDescriptor() < 0) ::_exit(12);
        std::thread sender([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          ::kill(::getpid(), SIGINT);
        });
        const Clock::time_point start = Clock::now();
        if (sleepUnlessInterrupted(30000)) ::_exit(13);
        if (millisecondsSince(start) > 10000) ::_exit(14);
        sender.join();
        if (!interruptEndsWaitsHere() || !interruptArrivedHere()) ::_exit(15);
        // Another thread's waits go on as before.
        bool otherSleptWhole = false;
        std::thread other([&] {
          const Clock::time_point begun = Clock::now();
          otherSleptWhole = !interruptCanEndWaitsHere() && interruptWaitDescriptor() == -1 && !interruptArrivedHere() &&
                            sleepUnlessInterrupted(50) && millisecondsSince(begun) >= 50;
        });
        other.join();
        if (!otherSleptWhole) ::_exit(16);
        // Taken, the interrupt no longer ends this thread's waits either.
        takeArrivedInterrupt();
        if (interruptEndsWaitsHere() || interruptCanEndWaitsHere() || interruptWaitDescriptor() != -1) ::_exit(17);
        const Clock::time_point again = Clock::now();
        if (!sleepUnlessInterrupted(50) || millisecondsSince(again) < 50) ::_exit(18);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// In a child process started without standard input and output: the wake
// pipe takes no standard stream's number, so they stay closed and a read of
// standard input fails instead of waiting on the pipe.
TEST(InterruptsTest, TheWakePipeLeavesClosedStandardStreamsClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        installInterruptHandler(&noteInterrupt);
        const int fd = interruptWaitDescriptor();
        if (fd <= STDERR_FILENO) ::_exit(11);
        if (::fcntl(STDIN_FILENO, F_GETFD) != -1 || ::fcntl(STDOUT_FILENO, F_GETFD) != -1) ::_exit(12);
        if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) ::_exit(13);
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) != -1) ::_exit(14);
        // The pipe still wakes the waits.
        ::kill(::getpid(), SIGINT);
        if (!becomesReadable(fd)) ::_exit(15);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A poll that no interrupt ends: ready when its descriptor is, timed out
// never before its time.
TEST(InterruptsTest, APollWaitsForItsDescriptorOrItsTime) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  pollfd entry{ends[0], POLLIN, 0};
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(pollUnlessInterrupted(&entry, 1, 60), PollOutcome::TimedOut);
  EXPECT_GE(millisecondsSince(start), 60);
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  EXPECT_EQ(pollUnlessInterrupted(&entry, 1, -1), PollOutcome::Ready);
  EXPECT_NE(entry.revents & POLLIN, 0);
  EXPECT_TRUE(sleepUnlessInterrupted(0));
  ::close(ends[0]);
  ::close(ends[1]);
}

} // namespace
} // namespace zolv::platform
