// Stable text dumps of what the parser produced: token runs, expression
// trees, the statement tree of a file and the declarations a parse registered
// in its Context. Golden files, the zolv-parse-dump tool and the parser tests
// compare these texts.
//
// Expressions: a value is its text; a call is name(arguments, ...); an
// operator is (op operands ...), with "++:post"/"--:post" for the postfix
// forms; the inline conditional is (?: value condition other); a value
// evaluated once is (once operand); a comprehension binding is bind[x,y]; a
// lambda with declared types is __zolv_lambda_expr__[T1,T2->R](...).
//
// Statements: one line per statement, bodies indented by four spaces.
#pragma once

#include "compiler/syntax/TokenRuns.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class TreeGenerator;
struct FunctionParam;
struct GenericTypeParam;
struct MethodOverload;

// While one is installed on the calling thread, every expression of the
// dumps is followed by ":" and the annotator's text for it (its static type,
// for instance). The guard restores the previous annotator.
using ExpressionAnnotator = std::string (*)(const std::shared_ptr<AbstractNode> &expression);
class ExpressionAnnotation {
public:
  explicit ExpressionAnnotation(ExpressionAnnotator annotator);
  ExpressionAnnotation(const ExpressionAnnotation &) = delete;
  ExpressionAnnotation &operator=(const ExpressionAnnotation &) = delete;
  ~ExpressionAnnotation();

private:
  ExpressionAnnotator previous_;
};

std::string describeToken(const Token &token);
std::string describeRun(const TokenRun &run);
std::string describeTree(const std::shared_ptr<AbstractNode> &node);

std::string joinTexts(const std::vector<std::string> &items, const char *separator = ", ");
// "(name as T, rest... as T2 = default)".
std::string describeParameters(const std::vector<FunctionParam> &parameters);
// "<T extends B = D, ...V>"; empty without parameters.
std::string describeGenerics(const std::vector<GenericTypeParam> &parameters);
std::string describeMethodOverload(const MethodOverload &overload);

// The statements of a tree, from the given node down.
std::string describeStatements(const std::shared_ptr<AbstractNode> &node);
// The classes of the file with what the Context holds about their members.
std::string describeRegistrations(const TreeGenerator &parser);

} // namespace zolv::compiler
