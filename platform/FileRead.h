// Reading a whole file as raw bytes.
#pragma once

#include <filesystem>
#include <string>

#include "platform/FileStat.h"

namespace zolv::platform {

// Reads every byte of the regular file at path into out, untranslated. False
// when the file cannot be opened, is not a regular file (a directory, a pipe,
// a device), or yields fewer bytes than its size; out is left alone then.
bool readFileBytes(const std::filesystem::path &path, std::string &out);
// The same, with the status of the file that was read (as statFile gives it
// for that file, at the time it was opened) in status when it succeeds.
bool readFileBytes(const std::filesystem::path &path, std::string &out, FileStat &status);

// As readFileBytes, for a file whose content decides what gets loaded or
// where credentials go: also false when the file is owned by neither the
// calling user nor root, or is writable by its group or by others.
bool readOwnerOnlyWritableFileBytes(const std::filesystem::path &path, std::string &out);

// Whether a reader of the path (links followed) would read a file that
// readOwnerOnlyWritableFileBytes trusts: Missing when no regular file can be
// found there, Trusted or Untrusted otherwise.
enum class FileTrust { Missing, Trusted, Untrusted };
FileTrust ownerOnlyWritableFileTrust(const std::filesystem::path &path);

} // namespace zolv::platform
