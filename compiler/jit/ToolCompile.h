// Compiling a document for tools: the whole front end and the IR generation
// of one source text, with LLVM's parser as the last check, and nothing
// emitted or run. The language server reads failures as diagnostic records;
// the compile native calls the check directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;

// One failure of a document.
struct CompilerDiagnostic {
  std::int32_t severity = 1;  // always 1 (error)
  std::string errorType;      // "SyntaxError", "TypeError", an explicit type name or "CompilerError"
  std::string message;
  std::string path;           // display path; may be empty
  std::int32_t line = 0;      // 1-based; 0 when unknown
  std::int32_t column = 0;    // 1-based; 0 when unknown
  std::string nearText;       // the token's text; empty when unknown
};

// Compiles text as the document at documentPath (under a new child of
// parentContext when one is given) up to LLVM's parse of the finished IR
// text. Throws CompilerException for compiler errors, std::runtime_error
// "Invalid ZIR module: ..." for an inconsistent module and std::runtime_error
// with LLVM's rendered diagnostic when LLVM rejects the text. documentPath
// stays registered as an in-memory source holding text.
void compileUnitToIrText(const std::string &documentPath, const std::string &text,
                         const std::shared_ptr<Context> &parentContext);

// compileUnitToIrText inside the thread's generated-source scope (generic
// instances made for the document stay in memory): no record when the
// document compiles, else the one failure. Exceptions not derived from
// std::exception pass through.
std::vector<CompilerDiagnostic> collectCompilerDiagnostics(const std::string &documentPath, const std::string &text,
                                                           const std::shared_ptr<Context> &parentContext);

} // namespace zolv::compiler
