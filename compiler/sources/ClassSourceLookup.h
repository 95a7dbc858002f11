// Class source lookup: the file that declares a class named as written in a
// Context, searched through the requesting source, its package and imports,
// the root package, the class path, the overlay of generated sources and the
// indexes of generated instances. Answers, negative ones included, are cached
// per thread. ClassLoader::sourceFileForClass is the public face. Internal to
// the class loader.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;

// The name; with a context "|pkg=" + its package; with imports "|imports="
// and each imported package (byte order) followed by ';'.
std::string instanceCacheKeyWithImports(const std::string &name, const std::shared_ptr<Context> &context);
// The key of classFileFor's answers: instanceCacheKeyWithImports, and for a
// name without a package asked from a source, "|from=" + that source's path.
// Such a name is looked for in and beside the requesting source first, so
// two sources (of two programs, in two directories) never share its answer.
std::string classLookupKey(const std::string &name, const std::shared_ptr<Context> &context);
// The source file of the class, or an empty path. The context may be empty.
std::filesystem::path classFileFor(const std::string &className, const std::shared_ptr<Context> &context);
// The generated source of an instance, or an empty path.
std::filesystem::path concreteGenericSourceFor(const std::string &instanceName,
                                               const std::shared_ptr<Context> &context);

// The source at a relative name (package directories, '/', class name; no
// extension) below the lookup roots, or beside the requesting unit for a bare name.
std::filesystem::path relativeSourceFor(const std::shared_ptr<Context> &context, const std::string &relativeName);
// The class-path probe behind relativeSourceFor: canonical key or empty.
std::string findRelativeSourceOnClassPath(const std::string &relativeName);
// simple + ".zv" in the directory of the unit's file.
std::filesystem::path siblingSourceFor(const std::shared_ptr<Context> &context, const std::string &simpleName,
                                       const std::string &unit);
// The class's file in the package, accepted only when it declares the class there.
std::filesystem::path packageRelativeSourceFor(const std::shared_ptr<Context> &context, const std::string &package,
                                               const std::string &simpleName);
// A qualified class from the overlay of generated sources or the package index.
std::filesystem::path qualifiedOverlaySourceFor(const std::string &qualifiedName);
// A package declares a non-private top-level type of that name, seen from the
// unit (a file beside it first) or on the class path.
bool isTypeDeclaredInPackage(const std::string &simpleName, const std::string &unit, const std::string &package);
bool isTypeDeclaredInPackage(const std::string &simpleName, const Context *context, const std::string &package);

// Brings a generated instance source found on a lookup path up to date;
// false when it is stale and cannot be regenerated (the file is then not used).
bool refreshGeneratedGenericSourceIfNeeded(const std::filesystem::path &path, const std::shared_ptr<Context> &context);
// The source of an instance found by probing the generated-generics
// directories and the indexes (the resolver of concreteGenericSourceFor).
std::string locateConcreteGenericSource(const std::string &instanceName, const std::shared_ptr<Context> &context);
// simpleName + ".zv" in the package's directory below the first directory
// that holds it; canonical key or empty.
std::string findConcreteSourceInDirectories(const std::vector<std::string> &directories, const std::string &simpleName,
                                            const std::string &package);

} // namespace zolv::compiler
