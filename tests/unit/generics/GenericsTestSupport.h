// Helpers of the generic specialisation tests: units registered as in-memory
// sources under absolute paths, parsed by the real parser; the probes are the
// expression statements of the function named "probe".
#pragma once

#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/syntax/CompilerException.h"
#include "tests/unit/semantic/TypingTestSupport.h"

#include <functional>
#include <string>

namespace zolv::compiler::test {

// Registers the text under the path and parses it.
inline ParsedProgram parseUnit(const std::string &path, const std::string &text) {
  registerInMemorySourceText(path, text);
  return parseProgram(text, path);
}

// The action's CompilerException as "!" + message, or "" when none is thrown.
inline std::string failureOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const CompilerException &error) {
    return "!" + error.message();
  }
  return {};
}

}  // namespace zolv::compiler::test
