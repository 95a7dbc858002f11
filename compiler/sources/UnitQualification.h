// Qualifying type text through what one source unit declares and imports,
// and through the classes of the sources this thread has used. Every result
// keeps the input's "[]" suffix. Internal to the class loader.
#pragma once

#include <string>

namespace zolv::compiler {

// The qualified name of a type the unit records as declared in it (generic
// arguments likewise); empty when the unit declares no such type.
std::string qualifyThroughUnitDeclarations(const std::string &typeText, const std::string &unit);
// The type qualified through the unit's declarations, package and imports
// (in import order); the text itself when nothing applies.
std::string qualifyThroughUnitImports(const std::string &typeText, const std::string &unit);
// A simple name qualified by the used sources of this thread; the text itself otherwise.
std::string qualifyThroughUsedSources(const std::string &typeText);
// The qualified name a used source gives the simple name; empty when unknown or ambiguous.
std::string usedSourceQualifiedName(const std::string &simpleName);

} // namespace zolv::compiler
