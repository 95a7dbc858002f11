// Paths as scripts see them and as the file system sees them.
//
// Scripts hold every path as a runtime string of UTF-8 text with "/" as its
// only separator (the portable form). On this system the file-system form is
// the same bytes: `pathFromUtf8` checks that the text is UTF-8 and changes
// nothing, `pathToPortableUtf8` renders the lexical normal form. A name that
// is not UTF-8 keeps its bytes: `pathToPortableUtf8` writes each stray byte as
// the character U+DC80 to U+DCFF of its value (textOfSystemBytes) and
// `pathFromUtf8` turns those back into the bytes. There are no
// root names; a path is absolute when it starts with "/". The keep-drive
// flags of the interfaces below are kept for their callers and change
// nothing here.
//
// Every new Path object ("zolv.io.Path", "zolv.io.FilePath" or
// "zolv.io.FolderPath", fields "_path" and "_hasParentTraversal") is made by
// `makePathObject`. A folder listing records the kind of each entry it
// returns in the calling thread's hint map, so wrapping the entries in Path
// objects right after costs no second status query.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zolv::runtime {

// What a path names on disk: 0 none (missing or unreadable), 1 file
// (anything that is not a folder), 2 folder.
enum class PathKind : std::uint8_t { None = 0, File = 1, Folder = 2 };

// Offset of the first byte that breaks UTF-8 well-formedness, or -1 when the
// bytes are well formed. A bad continuation byte is reported at its own
// offset, any other fault at the lead byte of its sequence.
std::int64_t utf8ErrorOffset(std::string_view bytes);

// The file-system path of a runtime path text; a null text is the empty path.
// Throws std::system_error (EILSEQ) when the text is not UTF-8 (apart from
// the characters that stand for bytes of a name).
std::filesystem::path pathFromUtf8(const char *text);
// The lexical normal form of the path as UTF-8 text, bytes that are not
// UTF-8 kept as characters of their own.
std::string pathToPortableUtf8(const std::filesystem::path &path, bool keepDrive);
// A new runtime string of pathToPortableUtf8.
char *portablePathString(const std::filesystem::path &path, bool keepDrive);

// The lexical normal form ("." for a path that normalises to nothing, the
// empty path stays empty).
std::filesystem::path lexicalNormalForm(const std::filesystem::path &path);
// Equal element by element, any run of separators counting as one.
bool pathEquality(const std::filesystem::path &a, const std::filesystem::path &b);
// The appended path when it is absolute, else the base, one separator and the
// appended path (no separator after an empty base or one ending in "/").
std::filesystem::path pathJoin(const std::filesystem::path &base, const std::filesystem::path &appended);

// A leading "/"; false for null and empty text.
bool isAbsolutePathString(const char *text);
// Some element between "/" or "\" separators is exactly "..".
bool containsParentTraversal(std::string_view text);
bool containsParentTraversal(const char *text);

// The "_path" field of a Path object; null for a null object or no field.
const char *pathFieldOf(const void *pathObject);
PathKind pathKindOf(const std::filesystem::path &path);
// Something (a link included, even one whose target is missing) is there.
bool pathEntryExists(const std::filesystem::path &path);
// Records the kind for the next makePathObject of the path on this thread.
void rememberPathKind(const std::filesystem::path &path, PathKind kind);
// Entries in the calling thread's hint map.
std::size_t pathKindHintCount();

// A new Path object for the path: the class from a hint or the disk
// ("zolv.io.FilePath" for a missing path when defaultToFile is set), "_path"
// its portable text, "_hasParentTraversal" 1 when traversal is set or the
// path has a ".." element. Throws std::system_error for a path whose bytes
// are not UTF-8.
void *makePathObject(const std::filesystem::path &path, bool defaultToFile, bool keepDrive, bool traversal);

// Converts a runtime path text; on a conversion failure raises IOException
// with the system's text and answers false.
bool convertPathOrRaise(const char *text, std::filesystem::path &out);
// pathToPortableUtf8 as a new runtime string; on a conversion failure raises
// IOException with the system's text and answers null.
char *portablePathOrRaise(const std::filesystem::path &path, bool keepDrive);

} // namespace zolv::runtime
