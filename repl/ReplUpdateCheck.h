// The background version check of the interactive loop: a curl child asks
// the release server for its newest version while the line editor waits for
// keys; the editor polls it and shows a notice once when a newer release
// exists. Every failure (no command, an error status, a slow or over-long
// answer, a version that does not parse) simply gives no notice.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace zolv::platform {
class OutputChildProcess;
}

namespace zolv::runtime {

// The release server: the check reads "/version.txt" below it; the notice
// points below "/dist/" and to "/#download".
inline constexpr std::string_view updateEndpointBase = "https://releases.zolv.dev";
// The command the check runs. The environment variable
// ZOLV_UPDATE_CHECK_COMMAND names another program (tests give a local
// stand-in); an empty value turns the check off.
inline constexpr std::string_view defaultUpdateCheckCommand = "/usr/bin/curl";

struct UpdateCheckChild {
  std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
  std::string output;
  std::unique_ptr<platform::OutputChildProcess> process;
  ~UpdateCheckChild();
};

class ReplUpdateCheck {
public:
  explicit ReplUpdateCheck(std::string installedVersion);
  ~ReplUpdateCheck();
  ReplUpdateCheck(const ReplUpdateCheck &) = delete;
  ReplUpdateCheck &operator=(const ReplUpdateCheck &) = delete;

  // Starts the child once per object; later calls do nothing.
  void start();
  // The notice to show now, or ""; never blocks. A notice comes at most once.
  std::string poll();
  // A child is still running or unread.
  bool pending() const { return child_ != nullptr; }

private:
  std::unique_ptr<UpdateCheckChild> child_;
  std::string installedVersion_;
  bool started_ = false;
};

// (major, minor, patch) of a text of three dot-separated decimal parts
// without leading zeros, at most 128 characters before trimming.
std::optional<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> parseReleaseVersion(std::string_view text);
// The value of the first "KEY=value" line (quotes around the value removed).
std::string_view osReleaseValue(std::string_view text, std::string_view key);
// The blank- or tab-separated list holds the word.
bool wordListContains(std::string_view list, std::string_view word);
// The notice for a fetched version newer than the installed one, with the
// download lines that suit the platform; "" otherwise.
std::string buildUpdateNotice(std::string_view installed, std::string_view fetched, std::string_view osName,
                              std::string_view arch, std::string_view osRelease);

} // namespace zolv::runtime
