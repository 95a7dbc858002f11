// Helpers of the drawing-layer tests: scratch folders, files, the python3
// model of tests/gui/raster_model.py.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zolv::runtime::gui::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
  ScratchFolder() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("zolv-gui-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

inline void writeText(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs the model on a script and answers the BMP it wrote ("" on failure,
// with the command's output in `log`).
inline std::string modelBmp(const std::filesystem::path &folder, const std::string &name, const std::string &script,
                            std::string &log) {
  const std::filesystem::path scriptPath = folder / (name + ".txt");
  const std::filesystem::path bmpPath = folder / (name + "-model.bmp");
  writeText(scriptPath, script);
  const std::string command = std::string(ZOLV_TEST_PYTHON) + " '" + ZOLV_RASTER_MODEL + "' '" + scriptPath.string() +
                              "' '" + bmpPath.string() + "' 2>&1";
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) log.append(buffer, got);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return readBytes(bmpPath);
}

} // namespace zolv::runtime::gui::testing
