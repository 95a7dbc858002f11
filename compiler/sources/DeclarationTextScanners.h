// Text scanners over class headers and member declarations, used where the
// class loader reads or rewrites declarations without a parse: clause
// replacement, generic argument removal, word tests, generic parameter lists,
// annotation usages and default values. They know brackets, quotes,
// identifiers and a few marks, nothing of the grammar beyond.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// One declared generic parameter of a class: name, constraint (after
// "extends"), default type (after "="), variadic flag ("...").
struct GenericParamSpec {
  std::string name;
  std::string constraint;
  std::string defaultType;
  bool variadic = false;

  friend bool operator==(const GenericParamSpec &, const GenericParamSpec &) = default;
};

// Replaces the text after the first marker found at bracket depth 0 up to the
// terminator (or a ':' at depth 0, or the end). Nothing changes for an empty
// text or replacement, or when the marker is absent.
void replaceTopLevelClause(std::string &text, std::string_view marker, std::string_view replacement,
                           std::string_view terminator);
// Removes the '<' ... '>' list that follows each occurrence of the name
// (blanks between them stay); a '>' after '-' does not close it.
void stripGenericArgumentsAfterName(std::string &text, std::string_view name);
// The word occurs in the line as a whole identifier (letters, digits, '_').
bool lineContainsWord(std::string_view line, std::string_view word);
// The generic parameter list after the class name at position matches the
// expected parameters by name and variadic marker; an empty list "<>" matches any.
bool matchesGenericParameterList(std::string_view className, const std::vector<GenericParamSpec> &expected,
                                 std::string_view text, std::size_t position);
// The parameter names of a generic parameter list (without the brackets);
// a variadic name keeps its "..." prefix.
std::vector<std::string> splitGenericParameterNames(std::string_view inner);
// Reads one annotation usage ('@', a dotted name, an optional argument list)
// at position; true moves position past it and appends its name and whole
// text (views into the text) to the lists that are given.
bool scanAnnotation(std::size_t &position, std::string_view text, std::vector<std::string_view> *names,
                    std::vector<std::string_view> *texts);
// The text after its leading annotation usages and the blanks around them;
// the whole text when it begins with none.
std::string_view stripLeadingAnnotations(std::string_view text, std::vector<std::string_view> *names = nullptr,
                                         std::vector<std::string_view> *texts = nullptr);
// The text cut before its first '=' at depth 0 of (), <> and [] that is no
// part of "<=", "==", ">=" or "!=", then trimmed.
std::string cutAtTopLevelAssignment(std::string_view text);

} // namespace zolv::compiler
