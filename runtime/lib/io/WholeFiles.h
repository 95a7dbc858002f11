// Routines that read or write a file in one call. Each takes the path as a
// runtime text, raises IOException "File path is empty" for a null or empty
// one before anything else, raises its other errors as pending runtime
// errors and answers false or the empty string after an error. Files are
// opened in binary mode: bytes pass unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zolv::runtime {

// The whole file, read to its end (so pipes and files of /proc read whole).
bool readFileBytes(const char *path, std::string &out);
// readFileBytes, then the UTF-8 check ("File is not valid UTF-8 at byte N").
bool readFileText(const char *path, std::string &out);
// Up to maximum bytes, a UTF-8 sequence cut at the end dropped, then checked.
bool readFilePrefixText(const char *path, std::int64_t maximum, std::string &out);
// readFileText straight into a new runtime string (a regular file is read
// into the string's own block, with no copy); the empty text after an error.
char *readFileRuntimeText(const char *path);
bool truncateFile(const char *path);
bool appendFileText(const char *path, const char *text);
bool appendFileBytes(const char *path, const void *byteArray);
bool writeFileBytesWithPrefix(const char *path, const char *prefix, const void *byteArray);

// Raises the failure of a Byte[] copy as "TypeError" ("Expected Byte[]" when
// the copy gave no text).
void raiseByteArrayError(const std::string &message);

// Whether recursive deletion refuses the path text: null or empty, a ".."
// element, the root, or one of the protected locations (ZOLV_HOME, HOME,
// USERPROFILE, also when the path resolves to one through links).
bool isUnsafeRecursiveDeletionTarget(const char *path);

} // namespace zolv::runtime
