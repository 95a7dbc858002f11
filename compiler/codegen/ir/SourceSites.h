// The place a token stands for in call frames and raised errors: where the
// program's author wrote it. A token of a generated instance source (a
// generic class's block copied with its type arguments put in) stands for
// its place in the template, so that a trace names the user's file and line,
// never the cache's copy.
#pragma once

#include "compiler/base/Token.h"

#include <string>

namespace zolv::compiler {

// The token itself, or for a token of a generated instance source a copy at
// the template's unit, line and column.
TokenPtr sourceSiteToken(const TokenPtr &token);

// The frame name of a function or method whose name is a generated one, as
// the program writes it: "Crate__T_Int__<hash>.open" becomes "Crate<Int>.open".
// Names without a generated part are returned as they are.
std::string shownFrameName(const std::string &name);

} // namespace zolv::compiler
