// Reading a whole file as raw bytes.
#pragma once

#include <filesystem>
#include <string>

namespace zolv::platform {

// Reads every byte of the regular file at path into out, untranslated. False
// when the file cannot be opened, is not a regular file (a directory, a pipe,
// a device), or yields fewer bytes than its size; out is left alone then.
bool readFileBytes(const std::filesystem::path &path, std::string &out);

// As readFileBytes, for a file whose content decides what gets loaded or
// where credentials go: also false when the file is owned by neither the
// calling user nor root, or is writable by its group or by others.
bool readOwnerOnlyWritableFileBytes(const std::filesystem::path &path, std::string &out);

} // namespace zolv::platform
