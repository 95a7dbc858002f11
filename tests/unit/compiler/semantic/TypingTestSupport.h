// Helpers of the typing tests: sources parsed by the real parser with the
// real typing, the class loader answered by the parser doubles, generic
// specialisation by a double with chosen return types.
//
// A probe is an expression statement of the function or method named
// "probe"; tables type each probe and compare with the expected text.
#pragma once

#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zolv::compiler::testing {

// The return type the specialisation double gives a generic call: by the
// function name, or by "Owner.method" for methods. Calls are recorded as
// "function <name> <type arguments>" and "method <owner>.<name> static|instance".
std::map<std::string, std::string> &specializationReturnTypes();
std::vector<std::string> &specializationEvents();

}  // namespace zolv::compiler::testing

namespace zolv::compiler::test {

// Class-loader doubles for typing: the built-in and collection classes load,
// the short collection names resolve to their qualified names.
inline testing::ParserDoubles typingDoubles() {
  testing::ParserDoubles doubles;
  doubles.loadableClasses = {"Int",    "Long",  "Double", "Float",     "Bool",  "Boolean",  "String", "Char",
                             "Object", "Void",  "Byte",   "Exception", "Short", "UInt",     "ULong",  "UShort",
                             "SByte",  "CodeUnit", "Type"};
  for (const char *name : {"ArrayList", "ArrayListSync", "LinkedList", "List", "IList", "HashMap", "Map", "SortedMap",
                           "HashSet", "Set", "Tuple", "Array", "ImmutableList", "Collection", "HashMapSync"}) {
    const std::string qualified = std::string("zolv.collections.") + name;
    doubles.canonicalNames[name] = qualified;
    doubles.loadableClasses.insert(name);
    doubles.loadableClasses.insert(qualified);
  }
  return doubles;
}

inline void useTypingDoubles(const testing::ParserDoubles &doubles = typingDoubles()) {
  testing::setParserDoubles(doubles);
  testing::specializationReturnTypes().clear();
  testing::specializationEvents().clear();
}

inline void collectProbes(const std::shared_ptr<AbstractNode> &node,
                          std::vector<std::shared_ptr<ExpressionNode>> &probes) {
  if (!node) return;
  const bool isProbe = (dynamic_cast<const FunctionNode *>(node.get()) != nullptr ||
                        dynamic_cast<const MethodNode *>(node.get()) != nullptr) &&
                       node->text == "probe";
  for (const auto &child : node->children) {
    if (isProbe) {
      if (auto expression = std::dynamic_pointer_cast<ExpressionNode>(child)) probes.push_back(expression);
    } else {
      collectProbes(child, probes);
    }
  }
}

// A whole source parsed; its probes in order.
struct ParsedProgram {
  std::unique_ptr<TreeGenerator> parser;
  std::vector<std::shared_ptr<ExpressionNode>> probes;

  std::shared_ptr<Context> context() const { return parser->root->context; }
};

inline ParsedProgram parseProgram(const std::string &source, const std::string &name = "test.zv") {
  ParsedProgram program;
  program.parser = parserOver(source, name);
  program.parser->generateTree();
  collectProbes(program.parser->root, program.probes);
  return program;
}

// The type of an expression, or "!" + the message of the CompilerException
// that typing it throws.
inline std::string typeOrError(const std::shared_ptr<ExpressionNode> &expression) {
  try {
    return inferExpressionType(expression);
  } catch (const CompilerException &error) {
    return "!" + error.message();
  }
}

// One probe of a source and the type it must have.
struct ProbeCase {
  std::string expression;
  std::string type;
};

// Types each case's expression as a probe after the source's declarations
// (the probe's body is indented by `indent`).
inline void expectProbeTypes(const std::string &declarations, const std::string &probeHeader,
                             const std::vector<ProbeCase> &cases, const std::string &indent = "    ") {
  std::string source = declarations + probeHeader + "\n";
  for (const ProbeCase &c : cases) source += indent + c.expression + "\n";
  ParsedProgram program = parseProgram(source);
  ASSERT_EQ(program.probes.size(), cases.size()) << source;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(typeOrError(program.probes[i]), cases[i].type) << cases[i].expression;
  }
}

}  // namespace zolv::compiler::test
