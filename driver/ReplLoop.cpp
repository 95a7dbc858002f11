/*
 * Feeds console lines to a ReplEngine one chunk at a time. Inside runReplLoop a line passes
 * through a fixed chain: an open triple-quoted string takes it first, then an open bracket run,
 * then an open block, and only what is left counts as top-level input. ReplLoopState carries the
 * unfinished chunk from line to line and so decides which prompt comes next. A finished chunk goes
 * through stripCommentsAndExecuteLines, which turns standard exceptions into printed text so that
 * the session survives them.
 */
#include "driver/ReplLoop.h"

#include "compiler/base/CompilerException.h"
#include "compiler/jit/UncaughtErrorReport.h"
#include "driver/ConsoleLineEditor.h"
#include "driver/ReplInput.h"
#include "driver/UsageText.h"
#include "driver/Version.h"
#include "platform/Terminal.h"
#include "repl/ReplEngine.h"
#include "repl/ReplUpdateCheck.h"

#include <cstdint>
#include <iostream>
#include <memory>

namespace zolv {

namespace {

bool isBlankLine(const std::string &line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The last character that is not a space or a tab, or 0.
char lastNonBlank(const std::string &line) {
  const std::size_t last = line.find_last_not_of(" \t");
  return last == std::string::npos ? '\0' : line[last];
}

// Non-overlapping occurrences of three double quotes in a row.
std::size_t countTripleQuotes(const std::string &line) {
  std::size_t count = 0;
  // The search resumes after the three quotes just found, so six in a row count as two and four as
  // one. Callers use only the parity: an odd count means the line leaves a string opened or
  // closed.
  for (std::size_t position = line.find("\"\"\""); position != std::string::npos;
       position = line.find("\"\"\"", position + 3)) {
    ++count;
  }
  return count;
}

// The loop's state between lines.
struct ReplLoopState {
  std::vector<std::string> blockLines;
  // Goes up by one for a block line ending in ':' and never down by one; only a blank line sets it
  // back to 0. It is therefore an upper bound, not the nesting of the current line.
  std::int32_t blockDepth = 0;
  std::vector<std::string> bracketLines;
  LineContinuationState continuation;
  bool inDelimitedString = false;
  std::string delimitedText;
  // Leading spaces cut from redirected lines. Once baseFixed is set, the value stays for the rest
  // of the session.
  std::uint64_t indentationBase = 0;
  bool baseFixed = false;

  bool continues() const { return blockDepth > 0 || inDelimitedString || !bracketLines.empty(); }
};

// A redirected session pasted with a common extra indentation is read as if
// it started at column 0.
void normalizeIndentation(ReplLoopState &state, std::string &line) {
  const std::size_t leading = line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                                : line.find_first_not_of(' ');
  // A line of blanks says nothing about the paste's indentation: it would
  // otherwise fix the base at its own width and cut into every block after.
  if (!state.baseFixed && !isBlankLine(line)) {
    // An open bracket run counts as one more level; a level stands for four spaces.
    const std::uint64_t depth = static_cast<std::uint64_t>(state.blockDepth) + (state.bracketLines.empty() ? 0 : 1);
    if (depth > 0 || leading > 0) {
      // Whatever exceeds the expected indentation belongs to the paste: 10 spaces at depth 1 give
      // 10 - 4 = 6, while 4 or fewer give 0. The comparison also keeps the unsigned subtraction
      // from wrapping.
      state.indentationBase = leading > 4 * depth ? leading - 4 * depth : 0;
      state.baseFixed = true;
    }
  }
  if (state.indentationBase > 0) {
    // A line with fewer leading spaces than the base loses just those it has, never any text.
    line.erase(0, std::min<std::uint64_t>(state.indentationBase, leading));
  }
}

} // namespace

bool isInteractiveConsole() { return platform::isStandardInputTerminal() && platform::isStandardOutputTerminal(); }

void printReplCompilerError(const compiler::CompilerException &exception) {
  std::cout << "\033[31m" << compiler::printUncaughtCompilerException(exception) << "\033[0m";
}

bool stripCommentsAndExecuteLines(compiler::ReplEngine &engine, const std::vector<std::string> &lines,
                                  bool showValue) {
  if (lines.empty()) return true;
  std::vector<std::string> kept;
  for (const std::string &line : lines) {
    std::string text = stripLineComment(line);
    // "# note" is cut to nothing and dropped, while "  # note" leaves two blanks and is kept.
    if (!text.empty()) kept.push_back(std::move(text));
  }
  try {
    return engine.executeLines(kept, showValue);
  } catch (const compiler::CompilerException &error) {
    printReplCompilerError(error);
  } catch (const std::exception &error) {
    std::string message = error.what() ? error.what() : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    std::cerr << "\033[31m" << compiler::printUncaughtException(message) << "\033[0m";
  }
  // Reached only after a caught exception; a normal run has already returned the engine's answer.
  std::cerr.flush();
  std::cout.flush();
  return false;
}

void runReplLoop() {
  // Start.
  const bool interactive = isInteractiveConsole();
  std::unique_ptr<runtime::ReplUpdateCheck> updateCheck;
  if (interactive) {
    versionBanner(std::cout) << "\n";
    std::cout.flush();
    updateCheck = std::make_unique<runtime::ReplUpdateCheck>(zolvVersion);
    updateCheck->start();
  }
  auto engine = std::make_unique<compiler::ReplEngine>();
  const bool terminalInput = platform::isStandardInputTerminal();
  std::ostream *savedTie = nullptr;
  // Untied, reads from std::cin no longer flush std::cout each time. The old tie is put back after
  // the loop.
  if (!terminalInput) savedTie = std::cin.tie(nullptr);

  ReplLoopState state;
  std::vector<std::string> history;
  const auto run = [&](const std::vector<std::string> &lines, bool showValue) {
    // The answer is ignored, so a failed chunk does not end the session.
    stripCommentsAndExecuteLines(*engine, lines, showValue);
  };
  for (;;) {
    // Prompt and one line.
    const bool continuation = state.continues();
    std::string line;
    if (terminalInput) {
      if (!readConsoleLine(continuation ? replColouredContinuationPrompt : replColouredPrimaryPrompt,
                           continuation ? replContinuationPrompt : replPrimaryPrompt, history, line,
                           updateCheck.get())) {
        break;
      }
    } else {
      if (!std::getline(std::cin, line)) break;
      normalizeIndentation(state, line);
      std::cout << (continuation ? replContinuationPrompt : replPrimaryPrompt) << line << "\n";
    }
    // "exit" ends the loop only at top level.
    if (line == "exit" && !continuation) break;
    // A carriage return left at the end would hide a final ':' from lastNonBlank and make an empty
    // line look non-blank to the checks below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Strings delimited by three double quotes.
    if (state.inDelimitedString) {
      state.delimitedText += "\n" + line;
      // An even count leaves the string open: two delimiters on one line close it and open
      // another.
      if (countTripleQuotes(line) % 2 == 0) continue;
      // The joined text, line feeds included, now goes on as if it were one line, so it can still
      // become part of a bracket run or a block.
      line = std::move(state.delimitedText);
      state.delimitedText.clear();
      state.inDelimitedString = false;
    } else {
      const std::size_t first = line.find_first_not_of(" \t");
      if (first != std::string::npos && line[first] != '#' && line.size() >= 3 && countTripleQuotes(line) % 2 == 1) {
        state.delimitedText = line;
        state.inDelimitedString = true;
        continue;
      }
    }
    // 8.1 A bracket run.
    if (!state.bracketLines.empty()) {
      state.bracketLines.push_back(line);
      state.continuation.scan(line);
      if (state.continuation.isOpen()) continue;
      std::vector<std::string> collected = std::move(state.bracketLines);
      state.bracketLines.clear();
      state.continuation = LineContinuationState{};
      // A header spread over lines, such as "if f(1," and "2):", is not complete when its brackets
      // close; its lines become the start of a block.
      if (lastNonBlank(collected.back()) == ':') {
        state.blockLines = std::move(collected);
        state.blockDepth = 1;
        continue;
      }
      run(collected, true);
      continue;
    }
    // 8.2 A block: a blank line closes and runs it.
    if (state.blockDepth > 0) {
      if (isBlankLine(line)) {
        state.blockDepth = 0;
        run(state.blockLines, false);
        state.blockLines.clear();
        continue;
      }
      state.blockLines.push_back(stripLineComment(line));
      if (lastNonBlank(line) == ':') ++state.blockDepth;
      continue;
    }
    // 8.3 Top level.
    if (isBlankLine(line)) continue;
    // The answer is read here, before anything runs. Rewriting comes before comment stripping, and
    // the answer is put in quotes, so a '#' typed by the user is kept.
    const std::string text = stripLineComment(rewriteInputAssignment(line));
    LineContinuationState scanned;
    scanned.scan(text);
    if (scanned.isOpen()) {
      state.bracketLines = {text};
      state.continuation = scanned;
      continue;
    }
    if (lastNonBlank(text) == ':') {
      state.blockLines = {text};
      state.blockDepth = 1;
      continue;
    }
    run({text}, true);
  }
  // End: what is still open is dropped.
  if (!terminalInput) std::cin.tie(savedTie);
  engine.reset();
  updateCheck.reset();
}

} // namespace zolv
