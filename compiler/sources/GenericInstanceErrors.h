// Errors inside generated instance sources, told in the program's terms: an
// instance source is its template's class block copied line for line with
// the type arguments put in, so a position in it is a position in the
// template. Where each instance was first asked for is kept, so that the error
// can also name the instantiation. Internal to the class loader and the
// compile pipeline.
#pragma once

#include "compiler/base/CompilerException.h"
#include "compiler/base/Token.h"

#include <string>

namespace zolv::compiler {

// Records where source code (not a generated source) first asked for the
// instance. Process-wide, guarded by a mutex of its own; cheap when already
// recorded.
void noteGenericInstantiationSite(const std::string &instanceName, const TokenPtr &token);

// The frame description that names an instantiation ("while instantiating
// Pair<Int, String>"); frames that begin with it stand for the compile
// dependency they replace.
inline constexpr std::string_view instantiationFrameDescription = "while instantiating ";

// When the error's position lies in the generated instance source at
// instancePath, fills relocated with the same error at the template's line
// (the column moved to the same text on that line when the line was
// rewritten), the error's frames, then the instantiation frame at the first
// recorded site (without a position when none is known), and returns true.
// False, with relocated untouched, for any other error or path.
bool relocateGenericInstanceError(const CompilerException &error, const std::string &instancePath,
                                  CompilerException &relocated);

} // namespace zolv::compiler
