// Helpers of the block, statement and declaration tests: the built-in types
// of the class-loader doubles, and a parse of a whole file. The statement and
// registration dumps are TreeDump.h's.
#pragma once

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ContinueNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PassNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zolv::compiler::test {

// Class-loader doubles that know the built-in types the sources use; the
// typing double answers the given expression types (see ParserDoubles).
inline void useBuiltinTypes(std::map<std::string, std::string> expressionTypes = {}) {
  testing::ParserDoubles doubles;
  doubles.expressionTypes = std::move(expressionTypes);
  doubles.loadableClasses = {"Int",  "Long",   "Double", "Float",     "Bool",    "Boolean", "String",
                             "Char", "Object", "Void",   "Exception", "Byte",    "Short"};
  testing::setParserDoubles(doubles);
}

// Parses the whole text; the error, if any.
inline std::optional<ParseError> parseFile(TreeGenerator &parser) {
  return errorOf([&] { parser.generateTree(); });
}

inline std::optional<ParseError> fileError(const std::string &text, const std::string &name = "test.zv") {
  auto parser = parserOver(text, name);
  return parseFile(*parser);
}

// A whole file and the statement dump it parses to.
struct DumpCase {
  std::string source;
  std::string dump;
};

inline void expectStatementDumps(const std::vector<DumpCase> &cases, const std::string &fileName = "test.zv") {
  for (const DumpCase &c : cases) {
    auto parser = parserOver(c.source, fileName);
    const auto error = parseFile(*parser);
    EXPECT_FALSE(error.has_value()) << c.source << ": " << (error ? error->message + " " + error->where() : "");
    if (!error) {
      EXPECT_EQ(describeStatements(parser->root), c.dump) << c.source;
    }
  }
}

constexpr int Syntax = CompilerException::SyntaxErrorKind;
constexpr int Type = CompilerException::TypeErrorKind;
constexpr int General = CompilerException::GeneralErrorKind;

// Each source, parsed as a whole file, fails with the case's error (the kind
// is checked unless it is -1).
inline void expectFileErrors(const std::vector<ErrorCase> &cases, const std::string &fileName = "test.zv") {
  for (const ErrorCase &c : cases) {
    const auto error = fileError(c.source, fileName);
    if (!error) {
      ADD_FAILURE() << c.source << ": no error, expected \"" << c.message << "\"";
      continue;
    }
    EXPECT_EQ(error->message, c.message) << c.source;
    EXPECT_EQ(error->where(), c.where) << c.source;
    if (c.kind != -1) EXPECT_EQ(error->kind, c.kind) << c.source;
  }
}

// Checks a parse outcome: accepted when the expected message is empty, else a
// syntax error with that message at that position. label names the case.
inline void expectSyntaxOutcome(const std::optional<ParseError> &error, const std::string &message,
                                const std::string &where, const std::string &label) {
  if (message.empty()) {
    EXPECT_FALSE(error.has_value()) << label << ": " << (error ? error->message : "");
    return;
  }
  if (!error) {
    ADD_FAILURE() << label << ": no error, expected \"" << message << "\"";
    return;
  }
  EXPECT_EQ(error->message, message) << label;
  EXPECT_EQ(error->where(), where) << label;
  EXPECT_EQ(error->kind, CompilerException::SyntaxErrorKind) << label;
}

} // namespace zolv::compiler::test
