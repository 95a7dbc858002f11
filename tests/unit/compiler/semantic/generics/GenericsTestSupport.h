// Helpers of the generic specialisation tests: units registered as in-memory
// sources under absolute paths, parsed by the real parser; the probes are the
// expression statements of the function named "probe".
#pragma once

#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/base/CompilerException.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler::test {

// Registers the text under the path and parses it.
inline ParsedProgram parseUnit(const std::string &path, const std::string &text) {
  registerInMemorySourceText(path, text);
  return parseProgram(text, path);
}

// A unit registered and parsed below another unit's scope (so that it sees
// that unit's declarations), with its probes.
struct UnitBelow {
  std::unique_ptr<TreeGenerator> parser;
  std::vector<std::shared_ptr<ExpressionNode>> probes;
};
inline UnitBelow parseUnitBelow(const std::string &path, const std::string &text,
                                const std::shared_ptr<Context> &scope) {
  registerInMemorySourceText(path, text);
  UnitBelow unit;
  unit.parser = std::make_unique<TreeGenerator>(path, tokenizerOver(text, path), scope, true);
  unit.parser->generateTree();
  collectProbes(unit.parser->root, unit.probes);
  return unit;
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
