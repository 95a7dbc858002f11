// Reading a generic method bundle file: a header-only ".zv" text of directive
// lines that names an owner, its type arguments, the parameter types its
// specialisations share, the unit whose call caused it, and one block per
// specialisation with the IR symbol it is compiled under. Bundles are read
// back defensively: a malformed or corrupt file is an invalid bundle (a cache
// miss), never an exception. The class loader asks whether a generated file
// is one; generics (compiler/semantic/generics/GenericMethodBundleFormat.h)
// writes them and reads them back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// The directive lines of a bundle, as written and read.
namespace generic_method_bundle_lines {
inline constexpr std::string_view versionPrefix = "# @zolv-generic-method-bundle-version ";
inline constexpr std::string_view ownerPrefix = "# @zolv-generic-method-owner ";
inline constexpr std::string_view callerPrefix = "# @zolv-generic-caller-source-unit ";
inline constexpr std::string_view argumentPrefix = "# @zolv-generic-method-arg ";
inline constexpr std::string_view parameterTypePrefix = "# @zolv-generic-method-param-type ";
inline constexpr std::string_view beginLine = "# @zolv-generic-method-spec-begin";
inline constexpr std::string_view endLine = "# @zolv-generic-method-spec-end";
inline constexpr std::string_view namePrefix = "# @zolv-generic-method-name ";
inline constexpr std::string_view overloadPrefix = "# @zolv-generic-method-overload ";
inline constexpr std::string_view staticPrefix = "# @zolv-generic-method-static ";
inline constexpr std::string_view variadicPrefix = "# @zolv-generic-method-variadic ";
inline constexpr std::string_view variadicIndexPrefix = "# @zolv-generic-method-variadic-index ";
inline constexpr std::string_view namedVariadicPrefix = "# @zolv-generic-method-named-variadic ";
inline constexpr std::string_view namedVariadicIndexPrefix = "# @zolv-generic-method-named-variadic-index ";
inline constexpr std::string_view returnPrefix = "# @zolv-generic-method-return ";
inline constexpr std::string_view symbolPrefix = "# @zolv-generic-method-symbol ";
inline constexpr std::string_view specParameterTypePrefix = "# @zolv-generic-method-spec-param-type ";
// The version written; versions 6 and 7 are read.
inline constexpr int writtenVersion = 7;
} // namespace generic_method_bundle_lines

// One specialisation block as read back.
struct GenericMethodSpecialization {
  std::string name;
  std::uint64_t overload = 1;
  bool isStatic = false;
  bool isVariadic = false;
  std::int32_t variadicIndex = -1;
  bool isNamedVariadic = false;
  std::int32_t namedVariadicIndex = -1;
  std::string returnType;
  std::string symbol;
  std::vector<std::string> parameterTypes;
};

// A parsed bundle file.
struct GenericMethodBundle {
  bool valid = false;
  std::string path;
  std::string owner;
  std::string callerSourceUnit;  // "" when shared by every caller
  std::vector<std::string> typeArguments;
  std::vector<std::string> parameterTypes;
  std::vector<GenericMethodSpecialization> specializations;
};

// The bundle in a text; path is recorded as given.
GenericMethodBundle parseGenericMethodBundle(std::string_view text, const std::string &path);
// The bundle in the file (in-memory source first, else the source manager).
GenericMethodBundle readGenericMethodBundle(const std::string &path);
bool isGenericMethodBundleFile(const std::string &path);
// The file stem contains "__GM_" (or "__gm_").
bool hasGenericMethodBundleName(const std::string &path);
// The non-empty symbols of a valid bundle, sorted, each once.
std::vector<std::string> declaredBundleSymbols(const std::string &path);

}  // namespace zolv::compiler
