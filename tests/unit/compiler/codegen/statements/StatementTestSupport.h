// Small builders shared by the statement tests: tokens, value and call
// nodes, statements, functions, and a function's IR finished into a module
// that LLVM's tools judge.
#pragma once

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/ModuleStringConstants.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/ContinueNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/PassNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"
#include "tests/support/CodegenDoubles.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace zolv::compiler::testing {

// Builds small syntax trees for statement tests and judges the IR they emit. The builders wrap
// text in tokens and attach children to real statement nodes, and the if and while builders make
// their bodies through the block builder, so a test composes a tree from the inside out. Generated
// text is then collected as a string, joined with the string constants of the current pool into
// one module, and handed to the assembler and verifier, or compared with FileCheck patterns. The
// pool is state outside this header, so code must be generated before the module is finished.
inline TokenPtr keyword(const std::string &text, std::int32_t line = 1) {
  return codegenToken(TokenTypes::KEYWORD, text, line, 1);
}

// A value node of the real class naming a variable.
inline std::shared_ptr<ValueExpressionNode> name(const std::string &text, const std::string &irType,
                                                 const std::string &irValue) {
  return valueDouble(TokenTypes::IDENTIFIER, text, irType, irValue);
}

// The label serves twice, as the block's label and as the text of its token. Without a scope the
// block is built with a null context.
inline std::shared_ptr<BlockNode> block(const std::string &label, std::vector<std::shared_ptr<AbstractNode>> statements,
                                        std::shared_ptr<Context> scope = nullptr) {
  auto node = std::make_shared<BlockNode>(label, std::move(scope), keyword(label));
  for (auto &statement : statements) node->addChild(std::move(statement));
  return node;
}

// A null value adds no child, so the default call gives a bare return. The line goes into the
// return token.
inline std::shared_ptr<ReturnNode> returnOf(const std::shared_ptr<Context> &scope,
                                            std::shared_ptr<ExpressionNode> value = nullptr, std::int32_t line = 1) {
  auto node = std::make_shared<ReturnNode>(scope, keyword("return", line));
  if (value) node->addChild(std::move(value));
  return node;
}

inline std::shared_ptr<IfNode> ifOf(const std::shared_ptr<Context> &scope, std::shared_ptr<ExpressionNode> condition,
                                    std::vector<std::shared_ptr<AbstractNode>> thenStatements,
                                    std::shared_ptr<AbstractNode> elseBranch = nullptr) {
  auto node = std::make_shared<IfNode>(scope, keyword("if"));
  // The condition sits in a field of its own; the first child is the then block added next.
  node->condition = std::move(condition);
  // The then block receives the very Context the if node has; no nested scope is made here.
  node->addChild(block("then", std::move(thenStatements), scope));
  if (elseBranch) node->setElseBranch(std::move(elseBranch));
  return node;
}

inline std::shared_ptr<WhileNode> whileOf(const std::shared_ptr<Context> &scope,
                                          std::shared_ptr<ExpressionNode> condition,
                                          std::vector<std::shared_ptr<AbstractNode>> body) {
  // Same layout as the if builder: condition in a field, body as a child block that shares the
  // caller's scope.
  auto node = std::make_shared<WhileNode>(scope, keyword("while"));
  node->condition = std::move(condition);
  node->addChild(block("while", std::move(body), scope));
  return node;
}

// One string fills both type and typeText, so the type a parameter has and the type as written
// agree in these tests.
inline FunctionParam parameterOf(const std::string &name, const std::string &type, bool notnull = false) {
  FunctionParam parameter;
  parameter.name = name;
  parameter.type = type;
  parameter.typeText = type;
  parameter.notnull = notnull;
  parameter.token = codegenToken(TokenTypes::IDENTIFIER, name, 1, 7);
  return parameter;
}

// A file-level function; the body is built with the function's own scope.
inline std::shared_ptr<FunctionNode> functionOf(
    const std::string &name, std::vector<FunctionParam> parameters, const std::string &returnType,
    const std::function<std::vector<std::shared_ptr<AbstractNode>>(const std::shared_ptr<Context> &)> &body,
    std::shared_ptr<Context> file = std::make_shared<Context>(nullptr)) {
  // The body comes from a callback because its statements need node->context, which can be read
  // only once the node exists.
  auto node = std::make_shared<FunctionNode>(name, std::move(parameters), returnType, file,
                                             codegenToken(TokenTypes::IDENTIFIER, name, 3, 5));
  // The callback runs once; the vector it returns lives until the loop ends, so its elements can
  // be moved out.
  for (auto &statement : body(node->context)) node->addChild(std::move(statement));
  return node;
}

// Both generators write to a stream; the flag picks which one runs, and the text comes back as a
// string.
inline std::string definitionText(FunctionNode &function, bool weak = false) {
  std::ostringstream out;
  if (weak) function.generateWeakDefinition(out);
  else function.generateILCode(out);
  return out.str();
}

// The message of the CompilerException the action throws ("" when none).
inline std::string compilerError(const std::function<void()> &action, std::int32_t *kind = nullptr) {
  // Only CompilerException is caught; anything else passes on to the test runner.
  try {
    action();
  } catch (const CompilerException &error) {
    // Written only when an exception was caught. A caller that presets -1 can therefore tell
    // "nothing thrown" from an error with an empty message.
    if (kind) *kind = error.kind();
    return error.message();
  }
  return {};
}

// Definitions (and the pool's string constants) finished into a module
// that llvm-as and the verifier must accept.
inline std::string finishedModuleOf(const std::string &definitions) {
  std::ostringstream text;
  text << "target triple = \"x86_64-pc-linux-gnu\"\n\n" << definitions << "\n";
  // Reads the pool as it stands at this call, so constants registered while the definitions were
  // generated are included.
  writeStringConstants(text, currentStringConstantPool());
  zir::Module module = zir::Module::fromText(text.str());
  return finishModuleTextForCompile(module);
}

inline void expectVerified(const std::string &definitions) {
  const std::string finished = finishedModuleOf(definitions);
  // On failure the tool's output is printed first, followed by the whole finished module it
  // complained about.
  const ToolResult verified = assembleAndVerify(finished);
  EXPECT_EQ(verified.exitCode, 0) << verified.output << finished;
}

inline void expectFileCheck(const std::string &text, const std::string &patterns) {
  // The text is checked as given, without being finished into a module, so a single definition can
  // be matched.
  const ToolResult checked = fileCheck(text, patterns);
  EXPECT_EQ(checked.exitCode, 0) << checked.output << text;
}

} // namespace zolv::compiler::testing
