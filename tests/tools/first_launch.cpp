// zolv-first-launch: the first-launch step of zolvw with its real display and
// its real listing and removal of older versions, over a cache home given on
// the command line; only the library preparation is scripted, by lines read
// from a descriptor:
//   zolv-first-launch --cache-home DIR --commands FD
//   event PHASE COMPLETED TOTAL [DETAIL]   one progress event to the display
//   done COMPILED TOTAL                    the preparation returns
//   fail TEXT                              the preparation throws TEXT
// A failure is printed as "error: " + its text on standard error, exit 1;
// success prints "first launch done" on standard output, exit 0.
#include "driver/FirstLaunch.h"
#include "driver/FirstLaunchProgressDisplay.h"
#include "driver/Version.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One line of the command descriptor, without its line feed; false at its end.
bool readCommandLine(int descriptor, std::string &line) {
  line.clear();
  char c = 0;
  for (;;) {
    const ssize_t count = ::read(descriptor, &c, 1);
    if (count <= 0) return !line.empty();
    if (c == '\n') return true;
    line.push_back(c);
  }
}

class CommandedSteps final : public zolv::FirstLaunchSteps {
public:
  CommandedSteps(fs::path home, int commands) : home(std::move(home)), commands(commands) {}

  bool needsPreparation() override { return true; }
  std::vector<fs::path> listOldVersionCaches() override {
    return zolv::listOlderVersionDirectories(home, zolv::zolvVersion);
  }
  std::unique_ptr<zolv::runtime::FirstLaunchProgressDisplay> createDisplay(std::string version,
                                                                           std::uint64_t oldCacheCount) override {
    return zolv::createFirstLaunchProgressDisplay(std::move(version), oldCacheCount);
  }
  zolv::compiler::StandardLibraryBootstrapResult
  ensure(const zolv::compiler::StandardLibraryBootstrap::ProgressCallback &progress) override {
    std::string line;
    while (readCommandLine(commands, line)) {
      std::istringstream words(line);
      std::string command;
      words >> command;
      if (command == "event") {
        zolv::compiler::StandardLibraryBootstrapProgress event;
        words >> event.phase >> event.completed >> event.total;
        words >> std::ws;
        std::getline(words, event.detail);
        progress(event);
      } else if (command == "done") {
        zolv::compiler::StandardLibraryBootstrapResult result;
        int compiled = 0;
        words >> compiled >> result.total;
        result.compiled = compiled != 0;
        result.completed = result.total;
        return result;
      } else if (command == "fail") {
        std::string text;
        words >> std::ws;
        std::getline(words, text);
        throw std::runtime_error(text);
      } else {
        throw std::runtime_error("unknown command: " + line);
      }
    }
    throw std::runtime_error("the command descriptor ended");
  }
  std::uint64_t removeOldVersionCaches() override {
    return zolv::removeOlderVersionDirectories(home, zolv::zolvVersion);
  }

private:
  fs::path home;
  int commands;
};

} // namespace

int main(int argc, char **argv) {
  std::string home;
  int commands = -1;
  for (int index = 1; index + 1 < argc; index += 2) {
    if (std::strcmp(argv[index], "--cache-home") == 0) home = argv[index + 1];
    if (std::strcmp(argv[index], "--commands") == 0) commands = std::atoi(argv[index + 1]);
  }
  if (home.empty() || commands < 0) {
    std::fputs("usage: zolv-first-launch --cache-home DIR --commands FD\n", stderr);
    return 2;
  }
  try {
    CommandedSteps steps(home, commands);
    zolv::prepareStandardLibraryAfterFirstLaunch(true, steps);
  } catch (const std::exception &error) {
    std::cerr << "error: " << error.what() << std::endl;
    return 1;
  }
  std::cout << "first launch done" << std::endl;
  return 0;
}
