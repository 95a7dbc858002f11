// The bundle cache lock: nested holds of one thread, threads of one process,
// and other processes (util-linux flock(1) as the peer, a holder killed with
// SIGKILL), the failures, and the lock file names (hashes by python3).
#include "compiler/semantic/generics/GenericMethodCacheLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

// A fresh lock directory per test.
class CacheLockTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/zolv-lock-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    // Only named here, not made: some tests leave its creation to the lock, others put a directory
    // or a plain file there first.
    directory = (fs::path(root) / "locks").string();
  }
  void TearDown() override { fs::remove_all(root); }
  std::string lockFile(const std::string &path) const {
    return (fs::path(directory) / genericMethodCacheLockFileName(genericMethodCacheLockKey(path))).string();
  }
  // Descriptors of this process open on the file.
  static int openDescriptorsOn(const std::string &file) {
    int count = 0;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
      // The error code keeps a descriptor that closes between the listing and this read from
      // throwing; its empty link target matches no file.
      std::error_code error;
      if (fs::read_symlink(entry.path(), error) == file) ++count;
    }
    return count;
  }
  std::string root;
  std::string directory;
};

// flock(1) holding the file in a child process until its standard input
// gets a line; the child has written "held" (and its shell's pid) first.
struct FlockPeer {
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;

  // With -o, flock closes the lock descriptor before it starts the script, so the lock ends with
  // the flock process even if the script lives on. If a pipe cannot be made, readLine returns an
  // empty string and the caller's ASSERT on "held" fails.
  FlockPeer(const std::string &file, const char *script) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execlp("flock", "flock", "-o", "-x", file.c_str(), "sh", "-c", script, static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent's copy of out[1] is closed by now; were it open, readLine would block after the
    // child's death instead of seeing end of file.
    toChild = in[1];
    fromChild = out[0];
  }
  // Reads byte by byte so that nothing after the newline is swallowed and a second call gets the
  // next line. End of file or an error returns what was read so far.
  std::string readLine() const {
    std::string line;
    char c = 0;
    while (::read(fromChild, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // The write end is closed before the wait: a script still in its read then sees end of file and
  // exits, flock follows, and waitpid can return.
  ~FlockPeer() {
    if (toChild >= 0) ::close(toChild);
    if (fromChild >= 0) ::close(fromChild);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
};

TEST_F(CacheLockTest, NestedHoldsOfOneThreadOpenTheFileOnce) {
  const std::string path = root + "/a.zv";
  {
    GenericMethodCacheLock outer(path, directory);
    const std::string file = lockFile(path);
    EXPECT_EQ(openDescriptorsOn(file), 1);
    {
      GenericMethodCacheLock inner(path, directory);
      EXPECT_EQ(openDescriptorsOn(file), 1);
      // Held locks are counted, not holds: two nested holds on one path make 1.
      EXPECT_EQ(heldGenericMethodCacheLocks(), 1u);
    }
    EXPECT_EQ(openDescriptorsOn(file), 1);
    EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_EQ(openDescriptorsOn(lockFile(path)), 0);
  EXPECT_EQ(heldGenericMethodCacheLocks(), 0u);
}

TEST_F(CacheLockTest, ThreadsOfOneProcessTakeTurns) {
  const std::string path = root + "/b.zv";
  auto held = std::make_unique<GenericMethodCacheLock>(path, directory);
  std::atomic<bool> acquired = false;
  // Starts true so that the wait loop below cannot end before the other thread has stored the
  // result of its try, unless that thread already has the lock.
  std::atomic<bool> triedWhileHeld = true;
  std::thread other([&] {
    triedWhileHeld = GenericMethodCacheLock::tryAcquire(path, directory) != nullptr;
    GenericMethodCacheLock lock(path, directory);
    acquired = true;
  });
  while (triedWhileHeld && !acquired) std::this_thread::yield();
  EXPECT_FALSE(acquired);
  // Must come before the join, since the other thread sits in the lock's constructor until this
  // hold is gone.
  held.reset();
  other.join();
  EXPECT_FALSE(triedWhileHeld);
  EXPECT_TRUE(acquired);
}

TEST_F(CacheLockTest, AnotherProcessHoldingTheFileIsWaitedFor) {
  const std::string path = root + "/c.zv";
  fs::create_directory(directory);
  // create_directory follows the umask, and a lock directory writable by others would be refused.
  fs::permissions(directory, fs::perms::owner_all);
  const std::string file = lockFile(path);
  FlockPeer peer(file, "echo held; read line");
  // flock starts the script only once it has the lock, so reading "held" proves that the try below
  // meets a taken file.
  ASSERT_EQ(peer.readLine(), "held");
  std::thread tryer([&] { EXPECT_EQ(GenericMethodCacheLock::tryAcquire(path, directory), nullptr); });
  tryer.join();
  std::atomic<bool> acquired = false;
  std::thread waiter([&] {
    GenericMethodCacheLock lock(path, directory);
    acquired = true;
  });
  // The newline ends the script's read and with it flock's hold. The waiter may or may not be
  // blocked by then; the test passes in either order.
  ASSERT_EQ(::write(peer.toChild, "\n", 1), 1);
  waiter.join();
  EXPECT_TRUE(acquired);
}

TEST_F(CacheLockTest, AKilledHolderFreesTheLock) {
  const std::string path = root + "/d.zv";
  fs::create_directory(directory);
  fs::permissions(directory, fs::perms::owner_all);
  // exec keeps the shell's pid, so the number printed by $$ is also the pid of the sleep.
  FlockPeer peer(lockFile(path), "echo held; echo $$; exec sleep 60");
  ASSERT_EQ(peer.readLine(), "held");
  const pid_t sleeper = static_cast<pid_t>(std::atoi(peer.readLine().c_str()));
  std::thread tryer([&] { EXPECT_EQ(GenericMethodCacheLock::tryAcquire(path, directory), nullptr); });
  tryer.join();
  ::kill(peer.pid, SIGKILL);
  // Blocks until the kernel drops the dead process's lock; a lock that stayed would show as a hang
  // here.
  GenericMethodCacheLock lock(path, directory);
  EXPECT_EQ(heldGenericMethodCacheLocks(), 1u);
  // The sleep outlives the killed flock, so it is ended separately. atoi gives 0 for a line
  // without a number, and kill with pid 0 would signal the test's own process group.
  if (sleeper > 0) ::kill(sleeper, SIGKILL);
}

TEST_F(CacheLockTest, ALockDirectoryThatIsAFileFailsAndFreesTheStripe) {
  const std::string path = root + "/e.zv";
  std::ofstream(directory) << "not a directory";
  try {
    GenericMethodCacheLock lock(path, directory);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error &error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Unable to create generic-method cache lock directory '" +
                                                      directory + "': "))
        << error.what();
  }
  EXPECT_EQ(heldGenericMethodCacheLocks(), 0u);
  bool freed = false;
  // Another thread has to try, because a stripe left taken by this thread could pass as a nested
  // hold. The path is the same, the directory a usable one.
  std::thread other([&] { freed = GenericMethodCacheLock::tryAcquire(path, root + "/good") != nullptr; });
  other.join();
  EXPECT_TRUE(freed);
}

// The lock directory is a cache directory: what it makes is 0700 whatever the
// umask, and a lock directory or parent open to others is refused (nothing is
// made inside such a parent).
TEST_F(CacheLockTest, LockDirectoriesArePrivate) {
  struct Case {
    const char *name;
    const char *parentMode;  // mode of an existing parent, or null for a missing one
    const char *leafMode;    // mode of an existing lock directory, or null
    const char *refused;     // the directory named in the refusal, or null
  };
  // The write bits decide: 755 has neither 020 nor 002 and passes, 770 has 020, 703 and 777 have
  // 002.
  const Case cases[] = {
      {"both made here", nullptr, nullptr, nullptr},
      {"a private parent", "700", nullptr, nullptr},
      {"a parent readable by others", "755", nullptr, nullptr},
      {"a parent writable by group", "770", nullptr, "parent"},
      {"a parent writable by others", "703", nullptr, "parent"},
      {"a lock directory writable by others", "700", "777", "leaf"},
  };
  // With no mask a new directory shows the exact mode it was made with, so the 0700 expected below
  // cannot come from a strict umask.
  const mode_t savedMask = ::umask(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path parent = fs::path(root) / c.name;
    const fs::path leaf = parent / "0.1.6";
    if (c.parentMode) {
      fs::create_directory(parent);
      fs::permissions(parent, static_cast<fs::perms>(std::stoi(c.parentMode, nullptr, 8)));
    }
    if (c.leafMode) {
      fs::create_directory(leaf);
      fs::permissions(leaf, static_cast<fs::perms>(std::stoi(c.leafMode, nullptr, 8)));
    }
    try {
      GenericMethodCacheLock lock(root + "/f.zv", leaf.string());
      EXPECT_EQ(c.refused, nullptr) << "no refusal";
    } catch (const std::runtime_error &error) {
      ASSERT_NE(c.refused, nullptr) << error.what();
      const fs::path named = std::string(c.refused) == "parent" ? parent : leaf;
      EXPECT_TRUE(std::string(error.what()).starts_with("Refusing to use the cache directory '" + named.string() + "': "))
          << error.what();
      EXPECT_NE(std::string(error.what()).find("writable by group or others"), std::string::npos) << error.what();
    }
    EXPECT_EQ(heldGenericMethodCacheLocks(), 0u);
    if (!c.parentMode) EXPECT_EQ(fs::status(parent).permissions(), fs::perms::owner_all);
    const bool parentRefused = c.refused != nullptr && std::string(c.refused) == "parent";
    if (parentRefused) EXPECT_FALSE(fs::exists(leaf)) << "made inside a refused parent";
    if (!c.leafMode && !parentRefused) EXPECT_EQ(fs::status(leaf).permissions(), fs::perms::owner_all);
  }
  ::umask(savedMask);
}

TEST(CacheLockNames, FileNamesHaveSixteenHexDigits) {
  // This hash starts with a zero, which the file name keeps to fill sixteen digits.
  EXPECT_EQ(genericMethodCacheLockFileName("/k/400"), "generic-method-083e20b5ab4f8e96.lock");
  EXPECT_EQ(genericMethodCacheLockFileName("/tmp/a.zv"), "generic-method-5af402d3efd85bcd.lock");
  // Keys keep their case.
  EXPECT_NE(genericMethodCacheLockKey("/tmp/A.zv"), genericMethodCacheLockKey("/tmp/a.zv"));
}

}  // namespace
}  // namespace zolv::compiler
