// The type-name grammar: the text forms a type name takes and the small pure
// operations with which every compiler stage takes one apart.
//
// Type names travel as text: qualified names joined with ".", nested classes
// with "$" (part of the name, never a separator here), generic instances as
// Base<A, B>, arrays as Element[], function types as (A, B) -> R. Every
// function below is a pure function of its arguments: no Context, no state,
// no lock; any thread may call them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// A parsed function type. Each part is normalised (normalizeTypeReference):
// nested function types in canonical spelling, other parts trimmed. Moving
// leaves the source empty.
struct FunctionTypeParts {
  std::vector<std::string> parameterTypes;
  std::string returnType;

  FunctionTypeParts() = default;
  FunctionTypeParts(std::vector<std::string> parameters, std::string result)
      : parameterTypes(std::move(parameters)), returnType(std::move(result)) {}
  FunctionTypeParts(const FunctionTypeParts &) = default;
  FunctionTypeParts &operator=(const FunctionTypeParts &) = default;
  FunctionTypeParts(FunctionTypeParts &&other) noexcept;
  FunctionTypeParts &operator=(FunctionTypeParts &&other) noexcept;

  void clear() {
    parameterTypes.clear();
    returnType.clear();
  }
  bool operator==(const FunctionTypeParts &) const = default;
};

// Trim white space: space, tab, carriage return and line feed.
inline bool isTrimWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// C white space of the default locale: the trim set plus vertical tab and form feed.
inline bool isCWhitespace(char c) { return isTrimWhitespace(c) || c == '\v' || c == '\f'; }

// The text without leading and trailing " \t\r\n".
std::string_view trimWhitespaceView(std::string_view text);
// A copy without leading and trailing spaces and tabs (only those two: a line
// end or other control character stays); an all-blank text gives "".
std::string trimSpacesAndTabs(std::string_view text);

// Validity of a plain (non-function) type name; never depends on whether the
// type exists.
bool isValidTypeName(std::string_view text);
// Parses "(" parameters ") -> " result. On failure the output is left empty.
bool parseFunctionType(std::string_view text, FunctionTypeParts &out);
// True when parseFunctionType would succeed.
bool isFunctionTypeName(std::string_view text);
// Normalises one type reference: a function type to its canonical spelling, a
// plain name to its trimmed text. False (output untouched) when invalid.
bool normalizeTypeReference(std::string_view text, std::string &out);
// The canonical spelling "(" A ", " B ") -> " R.
std::string formatFunctionType(const FunctionTypeParts &parts);

// Pieces between the commas at which the (), <> and [] depths are all zero;
// a '>' after '-' does not close. Never fails; the last piece is always
// present (an empty text gives one empty piece). Views into the text.
std::vector<std::string_view> splitTopLevelCommas(std::string_view text);
// The argument names of the text between the outer angle brackets: split at
// top-level commas, trimmed, empty pieces dropped.
std::vector<std::string> splitGenericArguments(std::string_view text);

// Position of the '>' that closes the '<' at start, counting (), <> and []
// (a '>' after '-' does not close); npos when start is no '<', when a depth
// goes below zero or when the text ends first.
std::size_t findMatchingAngleBracket(std::string_view text, std::size_t start);
// Splits Base<A, B> into the base (trimmed of blanks and tabs) and the
// trimmed, non-empty top-level arguments; text after the matching '>' is
// ignored. Without an argument list the base is the whole trimmed text and
// the answer is false.
bool splitBaseAndGenericArguments(std::string_view text, std::string &base, std::vector<std::string> &arguments);

// The name up to its first '<' (the whole name without one).
std::string stripGenericArguments(std::string_view name);
// The part before the first '<', and of that the part after the last '.'.
// Array suffixes are kept.
std::string simpleTypeName(std::string_view name);
// Trailing "[]" pairs removed, cut at the first '<', then the part after the
// last '.'.
std::string_view simpleTypeNameView(std::string_view name);
std::string simpleTypeNameCopy(std::string_view name);
// Void, Boolean, the numbers, CodeUnit, Char, String: after cutting at '<'
// and taking the part after the last '.'.
bool isBuiltinTypeName(std::string_view type);
// A callee written with a trailing type-argument list, name<A, B>: the base
// (trimmed) and the arguments. requireDot refuses an undotted base.
bool splitExplicitTypeArguments(std::string_view callee, std::string &base, std::vector<std::string> &arguments,
                                bool requireDot);
// Whether the name has a '.' (is written with its package or owner).
inline bool hasDot(std::string_view name) { return name.find('.') != std::string_view::npos; }
// Whether the name ends with an array suffix "[]".
inline bool endsWithArraySuffix(std::string_view name) { return name.ends_with("[]"); }
// The language's case convention for a segment of a dotted name: true when
// it begins with '_' or an ASCII lower-case letter (a variable, member or
// package segment), false otherwise (a type) and for an empty segment.
inline bool isValueOrPackageSegment(std::string_view segment) {
  return !segment.empty() && (segment.front() == '_' || (segment.front() >= 'a' && segment.front() <= 'z'));
}

// Removes every trailing "[]" pair in place; returns how many were removed.
int stripArraySuffixes(std::string &name);
// The view without its trailing "[]" pairs.
std::string_view withoutArraySuffixes(std::string_view name);

}  // namespace zolv::compiler
