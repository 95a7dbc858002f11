// Where the dependencies that compiled objects name are found on this
// machine now: recorded source paths moved onto this installation's standard
// library, the sources that define symbols an object needs, the source behind
// a cached object, and which sources belong to the shared caches.
// Nothing here throws for a missing file: lookups that find nothing answer
// empty, or the given path.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

// The source to use for a dependency recorded under `recorded`: a recorded
// standard-library path ("/lib/" + package path + ".zv") moves onto this
// installation's library cache or library root when such a file exists; a
// path that exists stays; a vanished library path is looked up by its class
// name in the Context.
std::string resolveDependencySourcePath(const std::string &recorded, const std::shared_ptr<Context> &context);

// A dependency recorded in another cache's library cache ("/<version>/lib/
// <key>/..."), as the objects of an installation's cache seed record the
// instances generated while it was built: the canonical path of the file of
// the same name in this cache's library cache when that file exists; empty
// for every other path.
std::string relocatedLibraryCacheSourcePath(const std::string &recorded);

// Whether the source's object belongs to the shared caches (standard
// library, its cache directory, generated sources not made for a snippet),
// which must not depend on a caller's private Context.
bool isSharedCacheSource(const std::string &sourcePath);
// Whether the source is the standard library's own or lies in its cache
// directory: a unit of the library, built and rebuilt with it as a whole.
bool isStandardLibraryUnitSource(const std::string &sourcePath);
// Whether the source lies in the standard library's cache directory or the
// generics cache directory: a generated source.
bool isCacheGeneratedSource(const std::string &sourcePath);

// The canonical source that defines an IR symbol the object needs: the class
// loader's answer, the owner class of a member symbol, else a sibling source
// of the object's own source; empty when none is found.
std::string sourceFileDefiningSymbol(const std::string &objectPath, const std::string &symbol);
// The owner class's file beside the object's source, when it exists.
std::string siblingSourceForSymbol(const std::string &objectPath, const std::string &symbol);
// The source whose cached object lies at the path; empty for an empty path.
std::filesystem::path sourcePathOfObject(const std::string &objectPath);

// The source whose object is cached at `key`, a path relative to the
// application cache directory: "root/a/X.o" gives "/a/X.zv"; empty when the
// key does not begin with the mirrored root.
std::filesystem::path sourcePathFromCacheKey(const std::filesystem::path &key);
// The class a source below a "lib" directory declares: the text between the
// last "/lib/" and the final ".zv", '/' read as '.'; empty otherwise.
std::string classNameFromLibrarySourcePath(const std::string &text);
// The canonical path of the class's source when that file exists; empty
// otherwise. Never throws.
std::string existingSourcePathForClass(const std::shared_ptr<Context> &context, const std::string &className);

// The value of the first "# @zolv-generic-caller-source-unit " directive in
// the header of a generated source; empty when absent or unreadable.
std::string readCallerSourceUnitDirective(const std::filesystem::path &source);

} // namespace zolv::compiler
