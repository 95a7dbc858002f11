// The natives of the language's eval and compile (the runtime's side of them
// is runtime/core/eval/EvalSupport.h) and the reports they make of a failed
// snippet.
#pragma once

#include "runtime/core/frames/CallFrames.h"

#include <string>

extern "C" {
// The snippet's value, or null with the pending error set; never throws.
void *zolv_Application_eval(void *snippet);
// Leaves a pending error when the snippet does not compile; runs nothing.
void zolv_Application_compile(void *snippet);
}

namespace zolv::compiler {

class CompilerException;

// The exception as the pending error, its trace headed by the call site.
void reportCompileException(const CompilerException &error, const runtime::SourceLocation &site);
// Compiles the snippet as a unit of its own to checked IR text, which is
// dropped. Throws CompilerException or std::runtime_error.
void checkSnippetCompiles(const std::string &unitName, const std::string &text);

} // namespace zolv::compiler
