// Naming generic class instances and the texts their identity is built from:
// the instance key, the instance class name with its argument mangling, the
// location-independent key of a source path, the requesting unit an instance
// keeps, the argument-count rules of a parameter list, and the tests over the
// type texts written into generated sources. Internal to the class loader.
#pragma once

#include "compiler/sources/DeclarationTextScanners.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;

// ---- Names ------------------------------------------------------------------------
// The argument's part of an instance name: the simple name with every other
// character than letters, digits and '_' made '_', "Arr" per "[]" pair,
// generic arguments after "__" joined by '_'; "T" when nothing is left.
std::string mangleTypeArgument(std::string_view typeText);
// simple + "__T_" + the mangled arguments ("Args" for none; at most 96
// characters) + "__" + the first 16 characters of the hash text.
std::string genericInstanceClassName(const std::string &simpleBase, const std::vector<std::string> &arguments,
                                     const std::string &hashText);
// "@zolv-stdlib/..." below the library root, "@zolv-stdlib-cache/..." below
// its cache, else the normalised absolute path; empty for an empty path.
std::string portableSourceKey(const std::filesystem::path &path);
// The text that stands for one type argument in an instance key: classes
// outside the standard library carry "@[" + their source + "]".
std::string typeIdentityKey(const std::string &typeName, const std::string &requesterPath);
// portableSourceKey(template) + "#" (when given) + base + "<" + the
// typeIdentityKey of each argument joined by "," + ">".
std::string genericInstanceKey(const std::string &qualifiedBase, const std::vector<std::string> &arguments,
                               const std::string &keptUnit, const std::string &templatePath);
// The unit of the first argument that names a nested type of one unit, else
// the hint's unit (empty without a hint).
std::string instanceCallerUnit(const std::vector<std::string> &arguments, const std::string &requesterHint);
// The parameters' count, one less with a variadic parameter.
std::size_t minimumGenericArgumentCount(const std::vector<GenericParamSpec> &parameters);
// At least the minimum, and exactly the parameters' count without a variadic one.
bool acceptsGenericArgumentCount(const std::vector<GenericParamSpec> &parameters, std::size_t count);
// The arguments of an instance name's mangled segment: count pieces split at
// '_' (count > 1), or the segment as one; arguments untouched on failure.
bool decodeInstanceArguments(const std::string &name, std::size_t count, std::vector<std::string> &arguments);

// ---- Type-text tests ----------------------------------------------------------------
// An undotted class-like name is left in the text (function types and
// generic arguments looked into; undotted "__T_" names count as resolved).
bool mentionsUnqualifiedClassName(std::string_view typeText);
// The same without looking into function types, "__T_" names tested like any name.
bool mentionsUnqualifiedTypeName(std::string_view typeText);
// Built only from built-in types and standard-library classes.
bool isStandardLibraryTypeText(const std::string &typeText);
// The file is a standard-library source or lies in the standard-library cache.
bool isStandardLibraryFile(const std::filesystem::path &path);
// The standard-library cache for a standard-library source whose arguments
// are all standard-library types; the generics cache otherwise.
std::string generatedSourceDirectoryFor(const std::string &declaringSourcePath,
                                        const std::vector<std::string> &typeArguments);
// The area of the generated sources of the class a type name denotes.
std::string generatedSourceDirectoryForType(const std::string &typeName, const std::vector<std::string> &typeArguments,
                                            const std::shared_ptr<Context> &context,
                                            const std::shared_ptr<Token> &token);
// The argument is concrete enough to instantiate (no generic parameter left).
bool isConcreteTypeArgument(const std::string &typeText, const std::shared_ptr<Context> &context,
                            const std::shared_ptr<Token> &token);
// The text uses a type only the unit can see.
bool referencesSourceUnitType(const std::string &typeText, const std::string &unit);
// The unit that declares a nested type (Outer$Inner) named in the text; empty when none.
std::string nestedTypeSourceUnit(const std::string &typeText);

// ---- Qualification for generated sources -------------------------------------------
// The type text written so that it resolves in a generated source as it does
// for the requester: function types part by part, arguments one by one,
// simple class names qualified through the units, the context and the used sources.
std::string qualifyGeneratedTypeText(const std::string &typeText, const std::shared_ptr<Context> &context,
                                     const std::string &callerUnit, const std::string &declaringUnit);
// A simple name qualified through the context's unit, package and imports
// (imports tried in byte order); the text itself when nothing applies.
std::string qualifyThroughContextImports(const std::string &typeText, const std::shared_ptr<Context> &context);

} // namespace zolv::compiler
