/*
 * Takes type texts apart and fills in their generic parameters, working on plain strings
 * throughout. Both substitution functions rest on substituteGenericParameters and differ in what
 * they do around it: one peels trailing array brackets off first, the other falls back to the
 * leading generic part when the whole text comes back unchanged. The bracket scans count nesting
 * depth, and text whose brackets do not close is handed back or refused without an exception.
 */
#include "compiler/semantic/generics/TypeShapes.h"

#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/TypeNameText.h"

namespace zolv::compiler {

TypeShape parseTypeShape(std::string_view typeText) {
  TypeShape shape;
  // Trim, then take the "[]" pairs off the end.
  std::string text = trimTypeText(typeText);
  while (text.size() >= 2 && text.ends_with("[]")) {
    shape.arraySuffix.insert(0, "[]");
    text.resize(text.size() - 2);
  }
  // The arguments between the first '<' and the last '>'.
  const std::size_t first = text.find('<');
  const std::size_t last = text.rfind('>');
  // String[] reaches this point as String, which becomes the base, with "[]" already in the
  // suffix.
  if (first == std::string::npos || last == std::string::npos || first >= last) {
    shape.base = std::move(text);
    return shape;
  }
  shape.base = trimTypeText(std::string_view(text).substr(0, first));
  for (std::string_view piece : splitTopLevelCommas(std::string_view(text).substr(first + 1, last - first - 1))) {
    std::string argument = trimTypeText(piece);
    if (!argument.empty()) shape.arguments.push_back(std::move(argument));
  }
  return shape;
}

std::string substituteTypeParametersAndArrays(const std::string &text, const std::vector<std::string> &names,
                                              const std::vector<std::string> &typeArguments) {
  const std::string trimmed = trimSpacesAndTabs(text);
  std::size_t end = trimmed.size();
  while (end >= 2 && trimmed.compare(end - 2, 2, "[]") == 0) end -= 2;
  // Ends the recursion: text without trailing brackets, or made of nothing else, goes to the plain
  // substitution.
  if (end == trimmed.size() || end == 0) return substituteGenericParameters(text, names, typeArguments);
  const std::string element = trimSpacesAndTabs(std::string_view(trimmed).substr(0, end));
  // For T[][] the end moves from 5 to 1, so T is substituted and "[][]" put back. The recursion
  // handles brackets set apart by spaces, as in T[] [].
  return substituteTypeParametersAndArrays(element, names, typeArguments) + trimmed.substr(end);
}

std::string substituteInGenericHead(const std::string &text, const std::vector<std::string> &names,
                                    const std::vector<std::string> &typeArguments) {
  // The whole text, when that changes it.
  std::string whole = substituteGenericParameters(text, names, typeArguments);
  if (whole != text) return whole;
  // Otherwise its leading Name<...> part, up to the '>' that closes the first '<'.
  const std::size_t open = text.find('<');
  if (open == std::string::npos) return text;
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '<') {
      ++depth;
    } else if (text[i] == '>' && --depth == 0) {
      return substituteGenericParameters(text.substr(0, i + 1), names, typeArguments) + text.substr(i + 1);
    }
  }
  return text;
}

bool hasGenericArgumentList(std::string_view text) {
  // Something to look at.
  const std::size_t open = text.find('<');
  if (open == std::string_view::npos) return false;
  // Count the three kinds of brackets from the first '<' on.
  int parentheses = 0;
  int angles = 0;
  int squares = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    switch (text[i]) {
    case '(': ++parentheses; break;
    case ')': --parentheses; break;
    case '<': ++angles; break;
    case '>':
      // The '>' of "->" is passed over, so in F<(Int) -> Int> only the last one closes the list.
      if (i == 0 || text[i - 1] != '-') --angles;
      break;
    case '[': ++squares; break;
    case ']': --squares; break;
    default: break;
    }
    // A closing bracket with no partner since the first '<' rules a list out: in f(a < b) the ')'
    // takes parentheses to -1.
    if (parentheses < 0 || angles < 0 || squares < 0) return false;
    if (i > open && angles == 0) return true;
  }
  return false;
}

void tryEnsureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                          const TokenPtr &token) {
  // Nothing tells the caller that loading failed, so one that needs the class must test for it
  // afterwards.
  try {
    ClassLoader::ensureClassLoaded(typeName, context, token);
  } catch (...) {
  }
}

}  // namespace zolv::compiler
