// Finding a program on the search path, and making a private scratch
// directory. (Running one: ChildProcess.h.)
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zolv::platform {

// The program a command names: a command holding "/" names a path itself;
// otherwise the first directory of PATH (split at ':'; an empty entry is the
// current directory) holding an executable regular file of that name. Empty
// when there is none.
std::filesystem::path findProgram(const std::string &command);

// Creates a new directory of mode 0700 named prefix followed by six random
// characters inside parent, never reusing an existing entry. Empty with the
// error set on failure.
std::filesystem::path createUniqueDirectory(const std::filesystem::path &parent, const std::string &prefix,
                                            std::error_code &error);

} // namespace zolv::platform
