#include "driver/FirstLaunchProgressDisplay.h"

#include "compiler/base/Utf8.h"
#include "platform/Terminal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace zolv::runtime {

namespace {

constexpr std::size_t firstLaunchBarWidth = 30;
// How long the key reader waits for a byte before it looks whether the
// display is ending.
constexpr int firstLaunchKeyPollMilliseconds = 50;

// Replaces control bytes (C0 and DEL) so that a text cannot move the cursor
// or change the terminal; UTF-8 sequences pass.
std::string printableTerminalText(const std::string &text) {
  std::string result = text;
  for (char &c : result) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return result;
}

// Cuts the text after `columns` - 1 characters (a UTF-8 sequence counts as
// one), so that the line never wraps and redraws stay on it.
std::string fitToTerminalColumns(const std::string &text, std::size_t columns) {
  if (columns == 0) return text;
  const std::size_t limit = columns > 1 ? columns - 1 : 1;
  std::size_t characters = 0;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (utf8::isContinuationByte(static_cast<unsigned char>(text[index]))) continue;
    if (characters == limit) return text.substr(0, index);
    ++characters;
  }
  return text;
}

void writeToStandardError(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The display on the terminal under standard error. The owner's updates and
// the key reader's toggles both redraw under `mutex`, which guards `latest`,
// `removeOldCaches`, `drawn` and the writes to standard error.
class TerminalFirstLaunchProgressDisplay final : public FirstLaunchProgressDisplay {
public:
  TerminalFirstLaunchProgressDisplay(std::string version, std::uint64_t oldCacheCount)
      : version(std::move(version)), oldCacheCount(oldCacheCount) {
    // Raw mode first, so that a key pressed once the display shows is read
    // as a key, not echoed. A process in the background would be stopped by
    // the terminal for changing its modes or reading it: it offers nothing.
    if (oldCacheCount != 0 && platform::isStandardInputTerminal() && platform::isStandardInputForeground()) {
      rawMode = std::make_unique<platform::RawTerminalMode>(platform::TerminalSignalKeys::Kept);
      offersRemoval = rawMode->active();
    }
    const std::size_t columns = platform::standardErrorColumns();
    writeToStandardError("\n" + fitToTerminalColumns("First launch detected for Zolv " + printableTerminalText(this->version), columns) +
                         "\n" +
                         fitToTerminalColumns("This is the first startup of this Zolv version on this computer.", columns) +
                         "\n" +
                         fitToTerminalColumns("The standard library is being prepared; future launches will reuse it.",
                                              columns) +
                         "\n");
    {
      std::lock_guard<std::mutex> lock(mutex);
      drawLocked();
    }
    if (offersRemoval) keyReader = std::thread([this] { readKeys(); });
  }

  ~TerminalFirstLaunchProgressDisplay() override {
    stopping.store(true);
    if (keyReader.joinable()) keyReader.join();
    rawMode.reset();
    std::lock_guard<std::mutex> lock(mutex);
    writeToStandardError("\n");
  }

  void update(const compiler::StandardLibraryBootstrapProgress &progress) override {
    std::lock_guard<std::mutex> lock(mutex);
    latest = progress;
    drawLocked();
  }

  bool wantsOldCacheRemoval() override {
    std::lock_guard<std::mutex> lock(mutex);
    return removeOldCaches;
  }

private:
  // Redraws the progress line and, when offered, the removal line under it;
  // the cursor rests at the end of the last line drawn.
  void drawLocked() {
    const std::size_t columns = platform::standardErrorColumns();
    std::string frame;
    if (drawn && offersRemoval) frame += "\x1b[1A";
    frame += "\r\x1b[2K" + firstLaunchProgressLine(latest, columns);
    if (offersRemoval) {
      frame += "\n\r\x1b[2K" + fitToTerminalColumns(firstLaunchRemovalLine(oldCacheCount, removeOldCaches), columns);
    }
    writeToStandardError(frame);
    drawn = true;
  }

  void readKeys() {
    while (!stopping.load()) {
      unsigned char byte = 0;
      const platform::TerminalReadResult result = platform::readTerminalByte(firstLaunchKeyPollMilliseconds, byte);
      if (result == platform::TerminalReadResult::EndOfInput) return;
      if (result != platform::TerminalReadResult::Byte || byte != ' ') continue;
      std::lock_guard<std::mutex> lock(mutex);
      removeOldCaches = !removeOldCaches;
      drawLocked();
    }
  }

  const std::string version;
  const std::uint64_t oldCacheCount;
  std::unique_ptr<platform::RawTerminalMode> rawMode;
  bool offersRemoval = false;
  std::mutex mutex;
  compiler::StandardLibraryBootstrapProgress latest;
  bool removeOldCaches = false;
  bool drawn = false;
  std::atomic<bool> stopping{false};
  std::thread keyReader;
};

// Without a terminal nothing is shown, and nobody can ask for the removal.
class SilentFirstLaunchProgressDisplay final : public FirstLaunchProgressDisplay {
public:
  void update(const compiler::StandardLibraryBootstrapProgress &) override {}
  bool wantsOldCacheRemoval() override { return false; }
};

} // namespace

int firstLaunchPercent(const compiler::StandardLibraryBootstrapProgress &progress) {
  if (progress.phase == 3) return 100;
  if (progress.total == 0) return 0;
  const double percent =
      std::floor(static_cast<double>(progress.completed) / static_cast<double>(progress.total) * 100.0);
  return static_cast<int>(std::clamp(percent, 0.0, 99.0));
}

std::string firstLaunchPhaseText(const compiler::StandardLibraryBootstrapProgress &progress) {
  switch (progress.phase) {
  case 0:
    return "Analyzing the Zolv standard library";
  case 2:
    return "Removing caches from older Zolv versions";
  case 3:
    return "The standard library cache is ready";
  default:
    return progress.detail.empty() ? "Building the standard library" : "Building " + progress.detail;
  }
}

std::string firstLaunchProgressLine(const compiler::StandardLibraryBootstrapProgress &progress, std::size_t columns) {
  const int percent = firstLaunchPercent(progress);
  const std::size_t filled = firstLaunchBarWidth * static_cast<std::size_t>(percent) / 100;
  std::string percentText = std::to_string(percent) + "%";
  percentText.insert(0, 4 - std::min<std::size_t>(percentText.size(), 4), ' ');
  const std::string line = "[" + std::string(filled, '#') + std::string(firstLaunchBarWidth - filled, '-') + "] " +
                           percentText + "  " + printableTerminalText(firstLaunchPhaseText(progress));
  return fitToTerminalColumns(line, columns);
}

std::string firstLaunchRemovalLine(std::uint64_t count, bool chosen) {
  return std::string(chosen ? "[x]" : "[ ]") + " Remove caches from " + std::to_string(count) + " older Zolv version" +
         (count == 1 ? "" : "s") + "  (Space to toggle)";
}

} // namespace zolv::runtime

namespace zolv {

std::unique_ptr<runtime::FirstLaunchProgressDisplay> createFirstLaunchProgressDisplay(std::string version,
                                                                                     std::uint64_t oldCacheCount) {
  if (!platform::isStandardErrorTerminal()) return std::make_unique<runtime::SilentFirstLaunchProgressDisplay>();
  return std::make_unique<runtime::TerminalFirstLaunchProgressDisplay>(std::move(version), oldCacheCount);
}

} // namespace zolv
