// Where a test finds files of the source tree and programs of the build tree.
// Nothing absolute is compiled into a test: the test binary finds its build
// tree from its own place in it (<build>/tests/), and the build tree holds a
// link back to the sources (<build>/source-tree). So an object compiled in one
// clone is correct in every other, and the compiler cache can share it.
#pragma once

#include <filesystem>

namespace zolv::test {

// A path inside the build tree, e.g. buildTreePath("bin/zolvw").
std::filesystem::path buildTreePath(const std::filesystem::path &relative);

// A path inside the source tree, e.g. sourceTreePath("tests/unit/compiler/syntax/parser/golden").
std::filesystem::path sourceTreePath(const std::filesystem::path &relative);

} // namespace zolv::test
