// The class loader's lookup roots and class-path indexes: the ordered
// directories searched for classes, the keys of the loader's indexes in the
// process-wide ClasspathIndex, the two built indexes (classes of a package,
// generated instance sources), and the small questions asked of one source
// file. Per-thread caches; internal to the class loader.
#pragma once

#include "compiler/sources/ClasspathIndex.h"
#include "compiler/sources/SourceDeclarationMetadata.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

using DirectoryList = std::shared_ptr<const std::vector<std::string>>;

// The class-path entries, then the standard-library root, its cache
// directory and the generics cache directory; empty and repeated entries dropped.
DirectoryList classPathRoots();
// The standard-library cache directory and the generics cache directory.
DirectoryList generatedGenericsDirectories();

// label + "\n" + each lookup root's canonical path + "\n"; kept per thread until its reset.
const std::string &classpathIndexKey(std::string_view label);
const std::string &qualifiedPackageIndexKey(std::string_view package);
const std::string &qualifiedOverlayIndexKey();
// "concrete-generics\n" + each generated-generics directory's canonical path + "\n".
const std::string &concreteGenericIndexKey();

// Qualified class name -> canonical path of the file that declares it, for
// the package's directory below every lookup root outside the cache directories.
std::shared_ptr<const ClasspathIndex::Map> qualifiedPackageSourceIndex(const std::string &package);
// Instance name (and package + "." + name) -> canonical path of every
// generated instance source below the generated-generics directories.
std::shared_ptr<const ClasspathIndex::Map> concreteGenericSourceIndex();
// The builders behind the two indexes (files read in byte order of their names).
ClasspathIndex::Map scanQualifiedPackage(const std::string &package);
ClasspathIndex::Map buildConcreteGenericIndex();

// Enters a generated source into the "relative-sources" index.
void recordRelativeSource(const std::filesystem::path &path);
// A ".zv" file the directory index does not list is absent without a file
// system call; otherwise the file must exist and be regular.
bool isExistingSourceFile(const std::filesystem::path &path);
// The declaration metadata of a source; a shared empty record when there is none.
std::shared_ptr<const SourceDeclarationMetadata> sourceMetadataFor(std::string_view pathText);
std::shared_ptr<const SourceDeclarationMetadata> sourceMetadataForPath(const std::filesystem::path &path);
// The file declares a non-private top-level type of that name in exactly that package.
bool fileDeclaresClassInPackage(const std::filesystem::path &path, std::string_view package,
                                std::string_view simpleName);
// The source declares a type whose name (or registered name) is the type's simple name.
bool sourceDeclaresType(std::string_view typeName, std::string_view sourcePath);
// package/Simple.zv below some lookup root declares that class in that package.
bool classFileExistsInPackage(std::string_view package, std::string_view simpleName);
// Adds the file's non-private declared types (qualified) -> its canonical path,
// keeping names already in the map.
void collectDeclaredTypeSources(const std::filesystem::path &path, ClasspathIndex::Map &map);

} // namespace zolv::compiler
