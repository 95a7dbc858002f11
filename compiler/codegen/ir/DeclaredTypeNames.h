// The type names a source text declares, read from the text alone. Snippet
// evaluation drops from its units to load every unit that declares a type
// the snippet declares itself.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace zolv::compiler {

// Every declared type's simple name and, with a package, its qualified form.
std::unordered_set<std::string> collectDeclaredTypeNames(std::string_view text, std::string_view package);
// Whether the file's first type declaration, or a generic-base directive
// before it, names one of the types.
bool sourceDeclaresAnyTypeName(const std::string &path, const std::unordered_set<std::string> &names);

// The name token of a type declaration starting in the first column; empty
// when the line declares no type.
std::string_view declaredTypeNameOfLine(std::string_view line);
// The token without generic parameters, base clause and package.
std::string_view bareDeclaredTypeName(std::string_view token);
void addDeclaredTypeName(std::unordered_set<std::string> &names, std::string_view token, std::string_view package);
// The first word of the view; the view continues after the word's separator.
std::string_view nextWord(std::string_view &text);

}  // namespace zolv::compiler
