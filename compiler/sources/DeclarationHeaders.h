// Method, constructor and annotation-parameter headers in the class loader's
// declaration-only reading: joining a header spread over lines, telling a
// field initialiser from a header, the member name and generic clause, and
// the parameter list in the parallel lists the Context declarations take.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/sources/DeclarationTextScanners.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// The parameters of one parameter list, one element per parameter in order.
struct ParameterListRecord {
  std::vector<std::string> names;
  std::vector<std::string> types;  // qualified; empty when neither written nor inferable
  std::vector<bool> notnullBits;
  std::vector<char> passingModes;  // 1 for "out", else 0
  DefaultValueRuns defaultValues;  // the tokens of each default value
  bool positionalVariadic = false;
  std::int32_t positionalVariadicIndex = -1;
  bool namedVariadic = false;
  std::int32_t namedVariadicIndex = -1;
};

// Qualifies one type text as the file means it.
using TypeTextQualifier = std::function<std::string(std::string_view)>;

// The header that begins at line start, joined with one blank between its
// non-empty code lines while a parenthesis is open or an "as"/"throws" clause
// follows; *lastLine receives the index of the last line used. Empty when
// start is past the end.
std::string joinDeclarationHeader(const std::vector<std::string_view> &codeLines,
                                   const std::vector<std::string_view> &rawLines, std::size_t start,
                                   std::size_t *lastLine = nullptr);
// An '=' at depth 0 of (), <> and [] before end that is no part of "==", "!=",
// "<=" or ">=" (a field initialiser, not a header), and stands before the
// word operator (the symbol of "operator+=" is a member name).
bool hasTopLevelAssignment(std::string_view text, std::size_t end);
// The member name (the last word; "operator" + name after the word operator)
// and the generic clause of the text before a parameter list.
void splitMethodHeaderName(std::string_view text, std::string &name, std::vector<GenericParamSpec> &generics);
// The parameters of a generic clause (without its brackets).
std::vector<GenericParamSpec> splitGenericParameterList(std::string_view text);
// Appends the parameter "[...]name [extends constraint] [= default]", unless its name is empty.
void parseGenericParameterText(std::string_view text, std::vector<GenericParamSpec> &out);
// The ')' that closes the parameter list opened at open (parentheses inside
// quoted texts do not count), so that a result type written as a function
// type keeps its own parentheses; the last ')' of the header when the list
// does not close.
std::size_t closingParameterParen(std::string_view header, std::size_t open);
// Reads the text between a parameter list's parentheses. Types go through
// the qualifier; a parameter whose name ends in "..." is variadic.
void readParameterList(std::string_view text, const TypeTextQualifier &qualify, const std::string &sourcePath,
                       std::int32_t lineIndex, ParameterListRecord &out);
// Reads one parameter and appends it to every list, or to none.
void readParameter(std::string_view piece, const TypeTextQualifier &qualify, const std::string &sourcePath,
                   std::int32_t lineIndex, ParameterListRecord &out);
// The tokens of a default value, on line lineIndex + 1 of the source.
TokenRun tokenizeDefaultValue(std::string_view text, const std::string &sourcePath, std::int32_t lineIndex);

} // namespace zolv::compiler
