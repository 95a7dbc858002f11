// Test data that the project does not keep: public suites used as they are,
// from the folder `shared/` that CI lays beside the checkout. A test finds its
// data when it runs, where an environment variable points, else beside the
// source tree. Without it the test is skipped outside CI, with a line that
// says where it looked, and fails in CI (CI=true), where the data must be.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::testing {

struct OutsideTestData {
  std::filesystem::path folder;  // empty when found nowhere
  std::vector<std::filesystem::path> looked;

  bool found() const { return !folder.empty(); }
  std::string lookedAt() const {
    std::string text;
    for (const std::filesystem::path &place : looked) text += (text.empty() ? "" : ", ") + place.string();
    return text;
  }
};

// The folder `relative` inside `shared/` beside the source tree, unless the
// environment variable names another one; found when it holds `marker`.
inline OutsideTestData findOutsideTestData(const char *variable, const std::filesystem::path &sourceRoot,
                                           const std::filesystem::path &relative, const std::string &marker) {
  OutsideTestData data;
  if (const char *named = std::getenv(variable); named != nullptr && *named != '\0')
    data.looked.emplace_back(named);
  data.looked.push_back((sourceRoot.parent_path() / "shared" / relative).lexically_normal());
  for (const std::filesystem::path &place : data.looked) {
    std::error_code error;
    if (std::filesystem::is_regular_file(place / marker, error)) {
      data.folder = place;
      break;
    }
  }
  return data;
}

inline bool runsInCi() {
  const char *ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

} // namespace zolv::testing

// In a test body: ends the test when the data was found nowhere, skipped
// outside CI and failed in CI.
#define ZOLV_NEED_OUTSIDE_TEST_DATA(data, what)                                                                        \
  do {                                                                                                                 \
    if (!(data).found()) {                                                                                             \
      if (::zolv::testing::runsInCi()) FAIL() << what << " not found at " << (data).lookedAt();                       \
      GTEST_SKIP() << "skipped: " << what << " not found at " << (data).lookedAt();                                  \
    }                                                                                                                  \
  } while (false)
