// Random argument lists against the real zolvw: every run ends with exit code
// 0 or 1 and a message, never by a signal or a hang.
#include "DriverTestSupport.h"
#include "tests/support/TestTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace zolv {
namespace {

using drivertest::readFile;
using drivertest::ScopedEnvironment;
using drivertest::TempTree;

struct ChildRun {
  bool finished = false;
  int exitCode = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

// A run that has not ended after this long counts as hung. Generous: the
// machine may be loaded and the runs compile and run scripts.
constexpr auto hangTimeout = std::chrono::seconds(60);

ChildRun runZolvw(const std::vector<std::string> &words, const TempTree &directory) {
  std::vector<char *> argv;
  std::string program = zolv::test::buildTreePath("bin/zolvw").string();
  argv.push_back(program.data());
  std::vector<std::string> copies(words);
  for (std::string &word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string outPath = (directory / "stdout").string();
  const std::string errPath = (directory / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, directory.root().c_str());
  pid_t child = 0;
  ChildRun run;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + hangTimeout;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.finished = true;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

// Words the generator picks from: every option, values that fit and do not,
// file names and garbage.
const std::vector<std::string> &vocabulary() {
  static const std::vector<std::string> words{
      "--help", "-h", "--version", "-v", "--log-min-level", "--log-min-level=warn", "--log-min-level=", "--log-min-level=x",
      "-zp", "--zlasspath", "--run-list", "--test-report", "--language-server", "--stdio", "--port", "-x",
      "--executable", "-c", "--compile-object", "--build-zar", "--build-zab", "-o", "--output", "--clean",
      "--rebuild", "--debug", "OFF", "Warn", "trace", "0", "1", "65535", "65536", "80x", "port", "-1", "", "-", "--", "-q",
      "app.zv", "notes--version.zv", "list.txt", "missing.txt", "dir", "report.json", "out/report.json", "a:b:c",
      "x.o", "a.zab", "\xff\xfe", "\xc3\xa9t\xc3\xa9.zv", "--HELP", "-V", "=", "--port=80", "-zp=", " ", "\t"};
  return words;
}

std::string garbage(std::mt19937 &random) {
  std::uniform_int_distribution<int> length(1, 24), byte(1, 255);
  std::string text(static_cast<std::size_t>(length(random)), ' ');
  for (char &c : text) c = static_cast<char>(byte(random));
  return text;
}

TEST(RandomCommandLine, EveryRunEndsWithZeroOrOneAndAMessage) {
  TempTree directory;
  ScopedEnvironment environment;
  environment.set("ZOLV_CACHE_HOME", (directory / "cache").string());
  environment.set("HOME", directory.root().string());
  for (const char *name : {"ZOLV_HOME", "ZLASSPATH", "ZOLVPATH", "XDG_CACHE_HOME"}) environment.unset(name);
  directory.file("list.txt", "app.zv\nother.zv\n");
  directory.file("app.zv", "print(1)\n");
  directory.file("dir/keep", "");

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> count(1, 7), pickGarbage(0, 9);
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary().size() - 1);
  // A fixed amount of work, whatever the machine's load: the same 150 argument
  // lists on every run.
  for (int runs = 0; runs < 150; ++runs) {
    std::vector<std::string> words;
    for (int i = count(random); i > 0; --i) words.push_back(pickGarbage(random) == 0 ? garbage(random) : vocabulary()[pick(random)]);
    const ChildRun run = runZolvw(words, directory);
    const std::string shown = ::testing::PrintToString(words);
    ASSERT_TRUE(run.finished) << "hung: " << shown;
    ASSERT_EQ(run.signal, 0) << shown << run.err;
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << shown << " exit " << run.exitCode;
    if (run.exitCode == 0) {
      EXPECT_FALSE(run.out.empty()) << shown;
      EXPECT_EQ(run.err, "") << shown;
    } else {
      // The uncaught-error head line (a message may quote an argument with line breaks).
      EXPECT_EQ(run.err.rfind("Exception in thread \"main\" Exception: ", 0), 0u) << shown << run.err;
      EXPECT_TRUE(run.err.ends_with('\n')) << shown << run.err;
    }
  }
}

} // namespace
} // namespace zolv
