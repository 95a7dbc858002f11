/*
 * Turns a list of parameters into parallel lists, one entry per parameter in the same order, and
 * answers index and comparison questions about such lists. The projections share one template that
 * applies a small reader to each parameter, and the index searches share two templates that take a
 * pointer to a flag member. projectParameters calls these functions and gathers their results in
 * one record. The comparisons and the word search take lists or text already extracted. No state
 * is kept between calls, so the functions can be called in any order.
 */
#include "compiler/syntax/ParameterViews.h"

#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"

namespace zolv::compiler {

namespace {

// Spells out the ASCII ranges, so the answer does not depend on the locale. A byte outside ASCII,
// such as part of a UTF-8 letter, ends a word.
bool isWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Column needs reserve and push_back, which std::vector<bool> has too, so flags take the same path
// as strings.
template <typename Column, typename Read>
Column column(const std::vector<FunctionParam> &parameters, Read read) {
  Column result;
  result.reserve(parameters.size());
  for (const FunctionParam &parameter : parameters) result.push_back(read(parameter));
  return result;
}

template <typename Flag>
std::int32_t firstIndexWhere(const std::vector<FunctionParam> &parameters, Flag flag) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].*flag) return static_cast<std::int32_t>(i);
  }
  return -1;
}

template <typename Flag>
std::int32_t lastIndexWhere(const std::vector<FunctionParam> &parameters, Flag flag) {
  // The test comes before the decrement, so the unsigned index never wraps inside the body: three
  // parameters give 2, 1, 0, and an empty list gives no pass.
  for (std::size_t i = parameters.size(); i-- > 0;) {
    if (parameters[i].*flag) return static_cast<std::int32_t>(i);
  }
  return -1;
}

} // namespace

std::vector<std::string> parameterNames(const std::vector<FunctionParam> &parameters) {
  return column<std::vector<std::string>>(parameters, [](const FunctionParam &p) { return p.name; });
}

std::vector<std::string> parameterTypeTexts(const std::vector<FunctionParam> &parameters) {
  return column<std::vector<std::string>>(parameters, [](const FunctionParam &p) { return p.type; });
}

std::vector<bool> parameterNotNullFlags(const std::vector<FunctionParam> &parameters) {
  return column<std::vector<bool>>(parameters, [](const FunctionParam &p) { return p.notnull; });
}

std::vector<char> parameterPassingModes(const std::vector<FunctionParam> &parameters) {
  return column<std::vector<char>>(parameters, [](const FunctionParam &p) { return static_cast<char>(p.passingMode); });
}

DefaultValueRuns parameterDefaultTokens(const std::vector<FunctionParam> &parameters) {
  return column<DefaultValueRuns>(parameters, [](const FunctionParam &p) { return p.defaultValueTokens; });
}

std::int32_t firstVariadicIndex(const std::vector<FunctionParam> &parameters) {
  return firstIndexWhere(parameters, &FunctionParam::positionalVariadic);
}

std::int32_t firstNamedVariadicIndex(const std::vector<FunctionParam> &parameters) {
  return firstIndexWhere(parameters, &FunctionParam::namedVariadic);
}

std::int32_t lastVariadicIndex(const std::vector<FunctionParam> &parameters) {
  return lastIndexWhere(parameters, &FunctionParam::positionalVariadic);
}

std::int32_t lastNamedVariadicIndex(const std::vector<FunctionParam> &parameters) {
  return lastIndexWhere(parameters, &FunctionParam::namedVariadic);
}

ParameterShape projectParameters(const std::vector<FunctionParam> &parameters) {
  ParameterShape projection;
  projection.parameterNames = parameterNames(parameters);
  projection.parameterTypes = parameterTypeTexts(parameters);
  projection.defaultValues = parameterDefaultTokens(parameters);
  projection.notnullBits = parameterNotNullFlags(parameters);
  projection.passingModes = parameterPassingModes(parameters);
  projection.positionalVariadicIndex = firstVariadicIndex(parameters);
  // Derived from the index just stored, so flag and index cannot disagree; the index must be set
  // first.
  projection.positionalVariadic = projection.positionalVariadicIndex >= 0;
  projection.namedVariadicIndex = firstNamedVariadicIndex(parameters);
  projection.namedVariadic = projection.namedVariadicIndex >= 0;
  return projection;
}

bool flagBitsContainAll(const std::vector<bool> &flags, const std::vector<bool> &required) {
  // Only indexes of required are visited: required {0,1} fails against flags {1}, while extra bits
  // in flags have no effect.
  for (std::size_t i = 0; i < required.size(); ++i) {
    if (required[i] && (i >= flags.size() || !flags[i])) return false;
  }
  return true;
}

// {1} and {1,0} are equal for count 2; {1} and {1,1} differ for count 2 but are equal for count 1.
bool flagBytesEqual(const std::vector<char> &first, const std::vector<char> &second, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char left = i < first.size() ? first[i] : 0;
    const char right = i < second.size() ? second[i] : 0;
    if (left != right) return false;
  }
  return true;
}

bool mentionsGenericParameter(std::string_view typeText, const std::vector<GenericTypeParam> &parameters) {
  for (const GenericTypeParam &parameter : parameters) {
    const std::string &name = parameter.name;
    // find reports an empty name at index 0, which would count as a whole word in "(T) -> Int".
    if (name.empty()) continue;
    // A rejected hit does not end the search: for T in "Tree<T>", index 0 fails because 'r'
    // follows, then index 5 succeeds between the angle brackets.
    for (std::size_t at = typeText.find(name); at != std::string_view::npos; at = typeText.find(name, at + 1)) {
      // The test for 0 must come first, since at - 1 would wrap.
      const bool startsWord = at == 0 || !isWordCharacter(typeText[at - 1]);
      const std::size_t end = at + name.size();
      const bool endsWord = end == typeText.size() || !isWordCharacter(typeText[end]);
      if (startsWord && endsWord) return true;
    }
  }
  return false;
}

} // namespace zolv::compiler
