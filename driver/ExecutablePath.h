// Where the running executable lives.
#pragma once

#include <filesystem>

namespace zolv {

// The absolute, lexically normal path of the running executable: the
// platform's answer; else argument 0 found on PATH (when it is a bare name) or
// made absolute; else "zolv" in the current directory.
std::filesystem::path locateExecutablePath(const char *argument0);

} // namespace zolv
