/*
 * Cuts and trims type names as plain text, with string views for the steps and a std::string for
 * the text results. The trimming functions share one loop and pass it the white space to drop. A
 * missing separator is no error: the cut leaves the text whole, or the argument text comes out
 * empty.
 */
#include "compiler/syntax/TypeNameText.h"

#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/context/TypeNameGrammar.h"

namespace zolv::compiler {

namespace {

bool isNormalizeSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLocaleSpace(char c) { return isNormalizeSpace(c) || c == '\v' || c == '\f'; }

template <class Predicate>
std::string_view trimBy(std::string_view text, Predicate isSpace) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view afterLastDot(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

} // namespace

// Without a '#', find returns npos and substr keeps the whole text. The cut comes before the trim,
// so "Int #x" gives "Int" without the blank.
std::string normalizeTypeText(std::string_view text) {
  return std::string(trimBy(text.substr(0, text.find('#')), isNormalizeSpace));
}

std::string trimTypeText(std::string_view text) { return normalizeTypeText(trimBy(text, isLocaleSpace)); }

std::string baseSimpleName(std::string_view typeText) {
  // After the last '.' of the whole text; 2. cut at '<'; 3. cut at "__T_".
  std::string_view name = afterLastDot(typeText);
  // "lib.Box__T_Int<X>" is "Box__T_Int<X>" here, then "Box__T_Int", and "Box" after the last cut.
  name = name.substr(0, name.find('<'));
  return std::string(name.substr(0, name.find("__T_")));
}

std::string bareSimpleName(std::string_view typeText) { return simpleTypeName(trimSpacesAndTabs(typeText)); }

std::string genericArgumentsText(std::string_view typeText) {
  const std::string trimmed = trimSpacesAndTabs(typeText);
  const std::size_t open = trimmed.find('<');
  const std::size_t close = trimmed.rfind('>');
  // The order test keeps the length below from wrapping around: "a>b<c" has close 1 and open 3.
  // "Map<K, List<V>>" yields "K, List<V>".
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return trimSpacesAndTabs(std::string_view(trimmed).substr(open + 1, close - open - 1));
}

std::string leadingTypeArgument(std::string_view typeText) {
  return std::string(trimBy(firstGenericArgumentText(typeText), isLocaleSpace));
}

bool classifyPrimitiveTypeName(std::string_view typeText) {
  const std::string name = simpleTypeName(typeText);
  return isPrimitiveScalarTypeName(name) || name == "Void";
}


} // namespace zolv::compiler
