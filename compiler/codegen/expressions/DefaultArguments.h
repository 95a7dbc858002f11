// Arguments a call leaves out: the value of a parameter's default, generated
// from the tokens the declaration kept, and the zero value of an IR type.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;

// The call a default is generated for, named in the error of a default that
// does not generate.
struct DefaultArgumentSite {
  TokenPtr callToken;
  std::string parameterName;
  std::string callee;
};

// The default value of a parameter, generated in the given Context (the one
// the function was declared in) for the parameter's IR type: the zero value
// without tokens; one token lowered as a value; "name ( )" lowered as a call
// without arguments; anything else re-parsed as one expression under the
// first token's source name ("<DefaultValue>.zv" when it has none). The
// calling function's locals are out of sight meanwhile, and the declaring
// file's module variables stand for their names. A re-parsed default that
// does not tokenise, parse or lower is the TypeError "default value of
// parameter '<p>' of <callee> is invalid: <cause>" at the call's token.
ILValue generateDefaultArgument(const std::shared_ptr<Context> &context, const std::vector<TokenPtr> &tokens,
                                const std::string &irType, const DefaultArgumentSite &site = {});

// The default value of a parameter as an expression node of the given
// Context, not lowered: one token as a value, anything else re-parsed as one
// expression under the first token's source name; null without tokens. A
// default that does not parse is the TypeError of generateDefaultArgument.
std::shared_ptr<ExpressionNode> parseDefaultArgument(const std::shared_ptr<Context> &context,
                                                     const std::vector<TokenPtr> &tokens,
                                                     const DefaultArgumentSite &site = {});

// Reads the text of a default value (one line) as one expression in the
// Context, under the source name; null when the line holds no expression.
// The parser, which sits above code generation, installs it when it is
// loaded (compiler/syntax/TokenStreamHelpers.cpp); generating a re-parsed
// default before that is an internal error naming the seam.
using DefaultValueParser = std::shared_ptr<ExpressionNode> (*)(const std::string &text, const std::string &sourceName,
                                                               const std::shared_ptr<Context> &context);
// Installs the parser; returns the one installed before (null for none).
DefaultValueParser installDefaultValueParser(DefaultValueParser parser);

// {"i8*", "null"}, {"double", "0.0"}, {"i1", "0"}, else {type, "0"}.
ILValue zeroValueOfIrType(const std::string &irType);

} // namespace zolv::compiler
