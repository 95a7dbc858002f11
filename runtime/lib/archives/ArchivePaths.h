// Entry names and the file-system paths they stand for, shared by the ZIP
// and TAR readers and writers (and the source and binary archive builders).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zolv::runtime::archives {

// The path of UTF-8 bytes (the bytes themselves on this system). Throws
// std::system_error (EILSEQ) when they are not UTF-8; a NUL byte ends the
// text, so callers refuse names holding one first.
std::filesystem::path pathFromUtf8Bytes(const char *text, std::size_t length);

// The path's text with "/" separators, as archives store names. This
// system's separator already is "/": the text is returned as it is (a "\"
// stays a "\" and is refused by the writers, see isPortableArchiveName).
std::string pathToSlashUtf8(const std::filesystem::path &path);

// A name the writers may store, one the readers take back: no "\" (another
// system would read it as a separator), no ":" (a drive or a stream there),
// no control character, and well-formed UTF-8. Otherwise they refuse it with
// "Archive source name is not portable: " + its displayEntryName.
bool isPortableArchiveName(std::string_view name);
inline constexpr const char *kArchiveNameNotPortable = "Archive source name is not portable: ";
// An entry of a folder being archived whose status cannot be read (a link to
// nothing): this text, the entry's name, ": " and the system's reason.
inline constexpr const char *kSourceEntryNotInspectable = "Cannot inspect archive source entry: ";

// A C0 control character (a line feed, an escape) anywhere in the name: such
// names mislead listings and terminals, so the readers refuse them.
bool hasControlCharacter(std::string_view name);
// The name for a message: control characters, DEL and each byte that is not
// part of a well-formed UTF-8 character written as "\xNN".
std::string displayEntryName(std::string_view name);

// The order of entries in written ZIP and TAR archives: plain byte order of
// the names, a proper prefix first (so "d-x" < "d/" < "d/x").
bool archiveEntryNameLess(std::string_view a, std::string_view b);

// The bytes as code page 437 text, in UTF-8.
std::string decodeCp437Name(std::string_view raw);

// The destination key of a relative path: its slash form with ASCII letters
// in lower case. Two entries with one key would reach one file here or on a
// system that ignores letter case.
std::string destinationKey(const std::filesystem::path &relativePath);

// The safe relative path of an entry name, lexically normalised; false for a
// name that is empty, absolute, holds "\", ":" or NUL, or climbs out with "..".
// Trailing "/" are dropped first.
bool entryNameToRelativePath(std::string_view name, std::filesystem::path &relativePath);

} // namespace zolv::runtime::archives
