// Helpers of the archive tests: a fresh folder per test, raw file bytes,
// python3 and outside tools run through the shell.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zolv::runtime::archives::testing {

// Ends the test binary with a message when the scope it guards lasts longer
// than the seconds given: a test that could hang fails promptly instead.
class Deadline {
public:
  Deadline(int seconds, std::string what) : what_(std::move(what)) {
    watcher_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "%s: still running after %d s\n", what_.c_str(), seconds);
        std::fflush(stderr);
        std::_Exit(1);
      }
    });
  }
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    watcher_.join();
  }
  Deadline(const Deadline &) = delete;
  Deadline &operator=(const Deadline &) = delete;

private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watcher_;
};

// A folder of its own under the temporary directory, removed at the end.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string &name) {
    path_ = std::filesystem::temp_directory_path() / ("zolv-archives-" + name + "-" + std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &relative) const { return path_ / relative; }

private:
  std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path &path, const std::string &bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A shell command with a time limit of its own: an outside tool that a
// faulty archive sends into a long walk is ended after a minute (status 124).
inline std::string limitedCommand(const std::string &command) {
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "timeout -k 5 60 sh -c " + quoted + "'";
}

// Runs a shell command; its exit status (-1 when it could not run).
inline int runCommand(const std::string &command) {
  const int status = std::system(limitedCommand(command).c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs a shell command and answers its standard output.
inline std::string commandOutput(const std::string &command, int *exitCode = nullptr) {
  std::string output;
  FILE *pipe = ::popen(limitedCommand(command).c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = ::pclose(pipe);
  if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// The names of the folder's own entries, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string quoted(const std::filesystem::path &path) { return "'" + path.string() + "'"; }

// Gives the file, folder or link (not what it leads to) the modification time.
inline void setModificationTime(const std::filesystem::path &path, std::int64_t seconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Every entry below the folder, one line each in name order: the relative
// name, "/" for a folder, and its modification time in whole seconds.
inline std::string treeTimes(const std::filesystem::path &folder) {
  std::vector<std::string> lines;
  for (const auto &item : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat status {};
    ::lstat(item.path().c_str(), &status);
    lines.push_back(std::filesystem::relative(item.path(), folder).string() + (S_ISDIR(status.st_mode) ? "/" : "") +
                    " " + std::to_string(status.st_mtim.tv_sec));
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

inline std::string python() { return ZOLV_TEST_PYTHON; }
inline std::filesystem::path testSourceFolder() { return ZOLV_ARCHIVE_TEST_SOURCES; }

} // namespace zolv::runtime::archives::testing
