// Facts about the running process.
#pragma once

#include <filesystem>

namespace zolv::platform {

// Absolute path of the running executable (from /proc/self/exe); empty when unknown.
std::filesystem::path executablePath();

} // namespace zolv::platform
