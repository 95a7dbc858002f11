/*
 * Derives both paths from the running executable's location, so the working directory plays no
 * part.
 */
#include "tests/support/TestTree.h"

#include "platform/Process.h"

#include <stdexcept>

namespace zolv::test {

// Given /b/tests/t, two parent steps leave /b; an absolute argument would replace that base.
std::filesystem::path buildTreePath(const std::filesystem::path &relative) {
  const std::filesystem::path executable = platform::executablePath();
  if (executable.empty()) throw std::runtime_error("the test binary cannot find its own path");
  // Test binaries live in <build>/tests/.
  return executable.parent_path().parent_path() / relative;
}

std::filesystem::path sourceTreePath(const std::filesystem::path &relative) {
  return buildTreePath("source-tree") / relative;
}

} // namespace zolv::test
