// The update check: version parsing, the notice and its download lines, the
// os-release reader, and the check itself with local stand-in commands
// (never the network).
#include "repl/ReplUpdateCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace zolv::runtime {
namespace {

namespace fs = std::filesystem;

TEST(ParseReleaseVersionTest, ThreePlainDecimalParts) {
  using Version = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  EXPECT_EQ(parseReleaseVersion("0.1.7"), Version(0, 1, 7));
  EXPECT_EQ(parseReleaseVersion(" \t0.1.7\r\n"), Version(0, 1, 7));
  EXPECT_EQ(parseReleaseVersion("10.20.18446744073709551615"), Version(10, 20, UINT64_MAX));
  for (const std::string bad : {"0.1", "0.1.7.1", "01.1.7", "0.01.7", "0.1.a", "0.1.+7", "-0.1.7", "0..7",
                                "0.1.18446744073709551616", "", "0.1.7 x"}) {
    EXPECT_FALSE(parseReleaseVersion(bad)) << bad;
  }
  // 128 characters before trimming are allowed, 129 are not.
  EXPECT_TRUE(parseReleaseVersion(std::string(123, ' ') + "0.1.7"));
  EXPECT_FALSE(parseReleaseVersion(std::string(124, ' ') + "0.1.7"));
}

TEST(BuildUpdateNoticeTest, OnlyANewerReleaseWithThePlatformsDownloads) {
  const std::string base = "https://releases.zolv.dev/dist/zolv-0.1.7";
  const std::string notice = "[zolv] Zolv 0.1.7 is available (installed: 0.1.6).\n";
  const std::string deb = "Download (Linux DEB): " + base + "-Linux.deb\n";
  const std::string rpm = "Download (Linux RPM): " + base + "-Linux.rpm\n";
  struct Case {
    std::string fetched, os, release, expected;
  };
  const Case cases[] = {
      {"0.1.7\n", "windows", "", notice + "Download (Windows ZIP): " + base + "-win64.zip\n"},
      {"0.1.6", "windows", "", ""},
      {"0.1.5", "windows", "", ""},
      {"0.0.9", "linux", "ID=debian", ""},
      {"0.1.7", "linux", "ID=ubuntu\n", notice + deb},
      {"0.1.7", "linux", "ID=fedora", notice + rpm},
      {"0.1.7", "linux", "ID=arch\nID_LIKE=\"rhel fedora\"", notice + rpm},
      {"0.1.7", "linux", "ID=opensuse-leap", notice + rpm},
      {"0.1.7", "linux", "NAME=x", notice + deb + rpm},
      {"0.1.7", "linux", "ID=\"debian\"", notice + deb},
      {"0.1.7", "linux", "ID='debian'", notice + deb},
      {"0.1.7", "linux", "ID_LIKE=debian", notice + deb},      // ID_LIKE is no ID line
      {"0.1.7", "linux", "  ID = debian", notice + deb + rpm}, // the key must meet '=' at once
      {"0.1.7", "plan9", "", notice + "Available platforms: https://releases.zolv.dev/#download\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(buildUpdateNotice("0.1.6", c.fetched, c.os, "x86_64", c.release), c.expected) << c.fetched << c.release;
  }
  EXPECT_EQ(osReleaseValue("ID_LIKE=ubuntu\nID=mint\n", "ID"), "mint");
  EXPECT_TRUE(wordListContains(" suse\topensuse ", "opensuse"));
  EXPECT_FALSE(wordListContains("opensuse", "suse"));
}

// A stand-in for curl: a shell script that writes its answer.
class UpdateCheckRun : public ::testing::Test {
protected:
  void SetUp() override {
    directory = fs::temp_directory_path() / ("zolv-update-check-" + std::to_string(::getpid()));
    fs::create_directories(directory);
  }
  void TearDown() override {
    ::unsetenv("ZOLV_UPDATE_CHECK_COMMAND");
    fs::remove_all(directory);
  }
  void useCommand(const std::string &body) {
    const fs::path script = directory / "stand-in";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("ZOLV_UPDATE_CHECK_COMMAND", script.c_str(), 1);
  }
  // Polls until the check is done or the limit passes; the notices seen.
  static std::vector<std::string> pollUntilDone(ReplUpdateCheck &check, std::chrono::milliseconds limit) {
    std::vector<std::string> notices;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (check.pending() && std::chrono::steady_clock::now() < end) {
      const std::string notice = check.poll();
      if (!notice.empty()) notices.push_back(notice);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return notices;
  }
  fs::path directory;
};

TEST_F(UpdateCheckRun, ANewerVersionGivesOneNoticeAndArgumentsAskForHttpsOnly) {
  const fs::path arguments = directory / "arguments";
  useCommand("printf '%s\\n' \"$@\" > '" + arguments.string() + "'\nprintf '0.1.7\\n\\n200'");
  ReplUpdateCheck check("0.1.6");
  check.start();
  const std::vector<std::string> notices = pollUntilDone(check, std::chrono::seconds(5));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].starts_with("[zolv] Zolv 0.1.7 is available (installed: 0.1.6).\n")) << notices[0];
  EXPECT_EQ(check.poll(), "");
  std::ifstream in(arguments);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "--disable\n--silent\n--fail\n--proto\n=https\n--connect-timeout\n1\n--max-time\n2\n"
                 "--max-filesize\n128\n--write-out\n\\n%{http_code}\nhttps://releases.zolv.dev/version.txt\n");
  // A second start runs nothing.
  check.start();
  EXPECT_FALSE(check.pending());
}

TEST_F(UpdateCheckRun, FailuresGiveNoNotice) {
  struct Case {
    std::string name, body;
  };
  const Case cases[] = {
      {"same version", "printf '0.1.6\\n200'"},
      {"error status", "printf '0.1.7\\n404'"},
      {"failing command", "printf '0.1.7\\n200'; exit 22"},
      {"over-long answer", "printf '%0133d' 0; sleep 10"},
      {"no status line", "printf '0.1.7'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    useCommand(c.body);
    ReplUpdateCheck check("0.1.6");
    check.start();
    const auto began = std::chrono::steady_clock::now();
    // Well before the over-long answer's command would end by itself, with
    // room for a loaded machine.
    EXPECT_TRUE(pollUntilDone(check, std::chrono::seconds(9)).empty());
    EXPECT_FALSE(check.pending());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
  }
  // A missing command and the check turned off: nothing runs at all.
  ::setenv("ZOLV_UPDATE_CHECK_COMMAND", (directory / "missing").c_str(), 1);
  ReplUpdateCheck missing("0.1.6");
  missing.start();
  EXPECT_FALSE(missing.pending());
  ::setenv("ZOLV_UPDATE_CHECK_COMMAND", "", 1);
  ReplUpdateCheck off("0.1.6");
  off.start();
  EXPECT_FALSE(off.pending());
}

TEST_F(UpdateCheckRun, ASlowAnswerIsGivenUpAfterThreeSeconds) {
  useCommand("sleep 20; printf '0.1.7\\n200'");
  ReplUpdateCheck check("0.1.6");
  // The time limit counts from the moment start() launches the check, so
  // the clock is read before it: on a loaded machine start() itself can
  // take a good part of a second.
  const auto began = std::chrono::steady_clock::now();
  check.start();
  EXPECT_TRUE(pollUntilDone(check, std::chrono::seconds(18)).empty());
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_FALSE(check.pending());
  // Given up at three seconds, long before the answer would come; the upper
  // bound leaves room for a loaded machine.
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  EXPECT_LT(took, std::chrono::seconds(15));
}

} // namespace
} // namespace zolv::runtime
