// Helpers of the io native tests: a fresh folder per test, files written and
// read back raw, runtime texts compared, Path objects built and read.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/io/IoNatives.h"
#include "runtime/lib/io/PathText.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {

// A folder of its own under the temporary directory, removed at the end.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string &name) {
    path_ = std::filesystem::temp_directory_path() / ("zolv-io-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path &path() const { return path_; }
  std::string at(const std::string &relative) const { return (path_ / relative).string(); }

private:
  std::filesystem::path path_;
};

inline void writeRaw(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readRaw(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string str(const char *text) { return text == nullptr ? std::string("<null>") : std::string(text); }

// A Path object for the text, made as the natives make them.
inline void *pathObject(const std::string &text) {
  return makePathObject(std::filesystem::path(text), false, false, false);
}

inline std::string classOf(void *object) {
  return object == nullptr ? std::string("<null>") : classNameText(asRuntimeObject(object));
}

inline std::string pathTextOf(void *object) { return str(pathFieldOf(object)); }

} // namespace zolv::runtime::testing
