#include "repl/ReplUpdateCheck.h"

#include "compiler/context/TypeNameGrammar.h"
#include "platform/OutputChildProcess.h"
#include "platform/FileRead.h"

#include <cstdlib>
#include <vector>

namespace zolv::runtime {

using compiler::trimWhitespaceView;

namespace {

constexpr std::size_t maximumAnswerBytes = 132;
constexpr auto answerTimeLimit = std::chrono::nanoseconds(2'999'999'999);

std::string updateCheckCommand() {
  if (const char *configured = std::getenv("ZOLV_UPDATE_CHECK_COMMAND")) return configured;
  return std::string(defaultUpdateCheckCommand);
}

std::string operatingSystemReleaseText() {
  std::string text;
  if (!platform::readFileBytes("/etc/os-release", text)) platform::readFileBytes("/usr/lib/os-release", text);
  return text;
}

bool parseVersionPart(std::string_view part, std::uint64_t &value) {
  if (part.empty() || (part.front() == '0' && part.size() > 1)) return false;
  value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

} // namespace

UpdateCheckChild::~UpdateCheckChild() = default;

ReplUpdateCheck::ReplUpdateCheck(std::string installedVersion) : installedVersion_(std::move(installedVersion)) {}

ReplUpdateCheck::~ReplUpdateCheck() = default;

void ReplUpdateCheck::start() {
  if (started_) return;
  started_ = true;
  auto child = std::make_unique<UpdateCheckChild>();
  const std::string command = updateCheckCommand();
  if (command.empty()) return;
  // No configuration files, no progress or errors, failure on HTTP errors,
  // https only, 1 s to connect and 2 s in all, at most 128 bytes of body;
  // the status code follows the body on a line of its own.
  const std::vector<std::string> arguments = {
      command,   "--disable",    "--silent", "--fail",           "--proto",   "=https", "--connect-timeout", "1",
      "--max-time", "2",         "--max-filesize", "128",        "--write-out", "\\n%{http_code}",
      std::string(updateEndpointBase) + "/version.txt"};
  child->process = std::make_unique<platform::OutputChildProcess>(command, arguments);
  if (!child->process->started()) return;
  child_ = std::move(child);
}

std::string ReplUpdateCheck::poll() {
  if (!child_) return {};
  int exitCode = -1;
  const bool finished = child_->process->finished(exitCode);
  const bool succeeded = finished && exitCode == 0;
  child_->process->readAvailable(child_->output, maximumAnswerBytes + 1);
  if (child_->output.size() > maximumAnswerBytes) {
    child_.reset();
    return {};
  }
  // The answer: the body, a line end and "200".
  if (finished) {
    const std::string output = std::move(child_->output);
    child_.reset();
    if (!succeeded || output.size() <= 3 || !output.ends_with("\n200")) return {};
    const std::string_view fetched = std::string_view(output).substr(0, output.size() - 4);
    return buildUpdateNotice(installedVersion_, fetched, "linux", "x86_64", operatingSystemReleaseText());
  }
  // No answer in time.
  if (std::chrono::steady_clock::now() - child_->startTime > answerTimeLimit) child_.reset();
  return {};
}

std::optional<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> parseReleaseVersion(std::string_view text) {
  if (text.size() > 128) return std::nullopt;
  text = trimWhitespaceView(text);
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  std::uint64_t major = 0, minor = 0, patch = 0;
  if (!parseVersionPart(text.substr(0, first), major) ||
      !parseVersionPart(text.substr(first + 1, second - first - 1), minor) ||
      !parseVersionPart(text.substr(second + 1), patch)) {
    return std::nullopt;
  }
  return std::make_tuple(major, minor, patch);
}

std::string_view osReleaseValue(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimWhitespaceView(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=') continue;
    std::string_view value = trimWhitespaceView(line.substr(key.size() + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

bool wordListContains(std::string_view list, std::string_view word) {
  list = trimWhitespaceView(list);
  std::size_t position = 0;
  while (position <= list.size()) {
    const std::size_t end = list.find_first_of(" \t", position);
    const std::string_view piece =
        trimWhitespaceView(list.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position));
    if (!piece.empty() && piece == word) return true;
    if (end == std::string_view::npos) break;
    position = end + 1;
  }
  return false;
}

std::string buildUpdateNotice(std::string_view installed, std::string_view fetched, std::string_view osName,
                              std::string_view arch, std::string_view osRelease) {
  // Only a newer release.
  const auto installedVersion = parseReleaseVersion(installed);
  const auto fetchedVersion = parseReleaseVersion(fetched);
  if (!installedVersion || !fetchedVersion || *fetchedVersion <= *installedVersion) return {};
  const std::string fetchedText(trimWhitespaceView(fetched));
  std::string notice = "[zolv] Zolv " + fetchedText + " is available (installed: " +
                       std::string(trimWhitespaceView(installed)) + ").\n";
  const std::string base = std::string(updateEndpointBase) + "/dist/zolv-" + fetchedText;
  if (arch == "x86_64" && osName == "windows") return notice + "Download (Windows ZIP): " + base + "-win64.zip\n";
  if (arch == "x86_64" && osName == "linux") {
    const std::string_view id = osReleaseValue(osRelease, "ID");
    const std::string_view idLike = osReleaseValue(osRelease, "ID_LIKE");
    const bool deb = id == "debian" || id == "ubuntu" || wordListContains(idLike, "debian") ||
                     wordListContains(idLike, "ubuntu");
    const bool rpm = id == "fedora" || id == "rhel" || id == "centos" || id == "suse" ||
                     (id.size() >= 8 && id.starts_with("opensuse")) || wordListContains(idLike, "fedora") ||
                     wordListContains(idLike, "rhel") || wordListContains(idLike, "suse");
    if (deb || !rpm) notice += "Download (Linux DEB): " + base + "-Linux.deb\n";
    if (rpm || !deb) notice += "Download (Linux RPM): " + base + "-Linux.rpm\n";
    return notice;
  }
  return notice + "Available platforms: " + std::string(updateEndpointBase) + "/#download" + "\n";
}

} // namespace zolv::runtime
