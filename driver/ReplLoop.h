// The interactive mode: lines read from standard input (the raw editor on a
// terminal, plain reads echoed after the prompt otherwise) are grouped into
// chunks (blocks, bracket runs, triple-quoted strings) and each chunk runs in
// the session's engine. Errors are printed in red and the loop goes on;
// "exit" at top level or the end of input ends it.
#pragma once

#include <string>
#include <vector>

namespace zolv {

namespace compiler {
class CompilerException;
class ReplEngine;
} // namespace compiler

inline constexpr const char *replPrimaryPrompt = ">>> ";
inline constexpr const char *replContinuationPrompt = "... ";
inline constexpr const char *replColouredPrimaryPrompt = "\033[94m>>> \033[0m";
inline constexpr const char *replColouredContinuationPrompt = "\033[94m... \033[0m";

// Standard input and standard output are both terminals.
bool isInteractiveConsole();

// Runs the interactive loop until "exit" or the end of input. What creating
// the engine throws leaves it.
void runReplLoop();

// One chunk: comments cut, empty lines dropped, the rest run with the value
// display flag. A CompilerException is printed in red on standard output,
// any other error in red on standard error; false then, else the engine's
// answer (true for nothing to run).
bool stripCommentsAndExecuteLines(compiler::ReplEngine &engine, const std::vector<std::string> &lines,
                                  bool showValue);

void printReplCompilerError(const compiler::CompilerException &exception);

} // namespace zolv
