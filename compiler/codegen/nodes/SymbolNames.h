// The identifier forms that every generated IR symbol is built from.
#pragma once

#include <cstdint>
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

// "@global_" + name, or "@global_" + plain symbol form of the declaring
// file's source path + "_" + name. Every module global bears the "@global"
// prefix: module finishing registers object stores into such slots as roots.
std::string globalSymbolName(std::string_view name, std::string_view sourcePath);
// "__dup" + the index for the second and later overloads; empty for 0 and 1.
std::string duplicateSuffix(std::uint64_t overloadIndex);

// The word of an operator symbol inside IR symbols ("[]" index, "+" plus,
// "&" bitand, ...); other symbols keep letters, digits and '_' and turn every
// other byte into '_' ("op" for the empty symbol).
std::string operatorWord(std::string_view symbol);
// "operator_" + the operator's word for an operator method ("operator+"
// gives operator_plus); every other name unchanged.
std::string operatorMethodName(std::string_view name);

} // namespace zolv::compiler
