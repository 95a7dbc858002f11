// The identifier forms that every generated IR symbol is built from.
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

// Identifier form: "Void" for the empty text; "_" in front of a leading
// digit; every byte other than an ASCII letter, digit or "_" becomes "_".
void appendSanitizedIdentifier(std::string &destination, std::string_view text);
std::string sanitizeIdentifier(std::string_view text);

// Plain symbol form: the same byte mapping, nothing else (empty stays empty).
std::string sanitizeSymbolText(std::string_view text);

// Module identifier form of a unit name: the byte mapping, "unit" for an
// empty result, "_" in front of a leading digit.
std::string sanitizeModuleIdentifier(std::string_view text);

} // namespace zolv::compiler
