// Import statements and package visibility: an import names a package found
// as a directory below a lookup root; a package is visible from a scope when
// it is "zolv", the scope's own or an imported one.
#pragma once

#include "compiler/sources/ClassLoader.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;

// The fixed messages of import statements.
namespace import_messages {
inline constexpr std::string_view kEmpty = "import path is empty";
inline constexpr std::string_view kInvalid = "import path is invalid";
inline constexpr std::string_view kTypePrefix = "Cannot import type '";
inline constexpr std::string_view kTypeSuffix = "': import statements accept packages only";
inline constexpr std::string_view kNotFoundPrefix = "Cannot find import '";
} // namespace import_messages

// resolveImportStatement is declared with the facade (ClassLoader.h): the
// parser calls it. Every segment of the path must be an identifier.
// ClassLoader::isPackageVisible, as a free function, is declared with the facade.
// The non-empty segments between the dots.
std::vector<std::string> splitPackageSegments(std::string_view text);
// The segments joined by '/'.
std::string joinPackageDirectories(const std::vector<std::string> &segments);

} // namespace zolv::compiler
