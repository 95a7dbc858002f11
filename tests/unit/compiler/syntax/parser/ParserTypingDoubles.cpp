// Double of expression typing, installed into its seam for every test of the
// binary: types from the table, literal types for literals; function
// signatures from the table, "Object" for lambdas.
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/syntax/DeclarationRules.h"
#include "tests/support/SeamDoubles.h"

namespace zolv::compiler {

namespace {

// Cuts a table text at its commas and drops the blanks, so "A, B " gives {"A", "B"}. An empty or
// blank text gives no entry rather than one empty name, which lets " | Int" describe a function
// without parameters.
std::vector<std::string> splitList(const std::string &text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == ',') {
      parts.push_back(current);
      current.clear();
    } else if (c != ' ') {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Answers type and signature queries from parserDoubleTables() and logs them, while the helpers
// shared with code generation go to the real typing object held below. The tables are read at each
// call, so whatever setParserDoubles installed last is what counts.
class ParserTypingDouble final : public ExpressionTyping {
public:
std::string inferExpressionType(const std::shared_ptr<ExpressionNode> &expression) override {
  const std::string text = expression ? expression->text : std::string("<null>");
  // Logged before the null check, so a query without a node still appears in the event order, as
  // "infer <null>".
  testing::parserDoubleEventLog().push_back("infer " + text);
  if (!expression) return {};
  const auto &types = testing::parserDoubleTables().expressionTypes;
  if (expression->token) {
    const std::string at =
        text + "@" + std::to_string(expression->token->line) + ":" + std::to_string(expression->token->column);
    if (auto found = types.find(at); found != types.end()) return found->second;
  }
  auto found = types.find(text);
  if (found != types.end()) return found->second;
  const std::string literal = literalValueType(*expression);
  // "Object" becomes the empty text, which callers read as not inferable; passed on unchanged it
  // would look like a known type.
  return literal == "Object" ? std::string() : literal;
}

bool lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &value, FunctionTypeParts &signature) override {
  const std::string text = value ? value->text : std::string("<null>");
  testing::parserDoubleEventLog().push_back("signature " + text);
  if (!value) return false;
  // The table is asked before the lambda test below, so a row keyed by the lambda's node text
  // overrides the "Object" defaults.
  auto found = testing::parserDoubleTables().functionSignatures.find(text);
  if (found != testing::parserDoubleTables().functionSignatures.end()) {
    // For "A, B | C" the bar is at index 5: the parameters become {"A", "B"} and the result "C".
    // Without a bar the whole text is the parameter list and the result is "Void".
    const std::size_t bar = found->second.find('|');
    signature.parameterTypes = splitList(found->second.substr(0, bar));
    signature.returnType = bar == std::string::npos ? "Void" : splitList(found->second.substr(bar + 1)).front();
    return true;
  }
  // Neither a table row nor a lambda: the caller gets false and its signature is left as it was.
  if (text != "__zolv_lambda_expr__") return false;
  // A lambda: its children are the parameters and, last, the body.
  signature.parameterTypes.assign(value->children.empty() ? 0 : value->children.size() - 1, "Object");
  signature.returnType = "Object";
  return true;
}

// Asked by the code generators of the node classes; the parser tests never reach it.
std::string inferExpressionTypeWithExpected(const std::shared_ptr<ExpressionNode> &, const std::string &,
                                            const std::string &given) override {
  return given;
}
// Asked by lambda lowering only; the parser tests never reach them.
std::string lambdaBodyExpressionType(const std::shared_ptr<ExpressionNode> &body,
                                     const std::map<std::string, std::string> &) override {
  // Uses the table lookup above, so the query is also logged as an "infer" event.
  return inferExpressionType(body);
}
bool lambdaFitsFunctionType(const std::shared_ptr<Context> &, const TokenPtr &, const std::string &,
                            const std::vector<std::shared_ptr<AbstractNode>> &, std::string *) override {
  return false;
}

// The typing helpers of code generation are the real ones.
std::string resolveTypeReference(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const std::string &name) override {
  return realTyping.resolveTypeReference(context, token, name);
}
bool dottedHeadIsType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                      const std::string &name) override {
  return realTyping.dottedHeadIsType(context, token, name);
}
bool refineArgumentTypesForOverload(const std::vector<CallArgument> &arguments, const FunctionOverload &overload,
                                    const std::vector<std::string> &argumentTypes,
                                    std::vector<std::string> &refinedTypes) override {
  return realTyping.refineArgumentTypesForOverload(arguments, overload, argumentTypes, refinedTypes);
}
std::string commonOperandType(const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &first,
                              const std::shared_ptr<ExpressionNode> &second) override {
  return realTyping.commonOperandType(context, first, second);
}
bool genericInstanceRefines(const std::string &declared, const std::string &value,
                            const std::shared_ptr<Context> &context, const TokenPtr &token) override {
  return realTyping.genericInstanceRefines(declared, value, context, token);
}

private:
// Target of the forwarding methods above, which push no event of their own.
SemanticExpressionTyping realTyping;
};

// Must be defined before the flag below: objects of one source file are initialized in order of
// definition, and the installation is handed this object.
ParserTypingDouble parserTypingDouble;
// The flag exists to run the installation during static initialization, before a test starts.
const bool parserTypingDoubleInstalled =
    testing::installDoubleForEveryTest<ExpressionTyping>(expressionTypingSeam(), parserTypingDouble);

}  // namespace

}  // namespace zolv::compiler
