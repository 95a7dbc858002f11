// Running another program to its end, finding one on the search path, and
// making a private scratch directory.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zolv::platform {

// Starts the program at arguments[0] (a path; no search) with the arguments,
// the process's environment, standard streams and working directory, and
// waits for it. Returns its exit code, or 128 + the signal that ended it.
// Returns -1 with the error set when it cannot be started.
int runProgramToEnd(const std::vector<std::string> &arguments, std::error_code &error);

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
