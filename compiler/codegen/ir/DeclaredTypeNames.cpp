/*
 * Finds type declarations by scanning source text line by line, without parsing it. A line counts
 * when it starts in the first column and holds a type keyword; the word after that keyword is then
 * cut down to the bare name. One entry point gathers the names of a whole text under a package
 * given by the caller, the other asks whether a single source declares one of a given set and
 * picks up the package from the lines it passes.
 */
#include "compiler/codegen/ir/DeclaredTypeNames.h"

#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"

namespace zolv::compiler {

namespace declaredtypes {

// Codes 9 to 13 run from tab to carriage return, so a line that ends in CR LF loses its CR when
// stripped.
constexpr bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string_view stripBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isTypeKeyword(std::string_view word) {
  return word == "class" || word == "interface" || word == "annotation" || word == "enum" || word == "exception";
}

}  // namespace declaredtypes

std::string_view nextWord(std::string_view &text) {
  text = declaredtypes::stripBlanks(text);
  // The word separators are exactly the blanks.
  std::size_t end = 0;
  while (end < text.size() && !declaredtypes::isBlank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  text = end < text.size() ? text.substr(end + 1) : std::string_view();
  return word;
}

std::string_view declaredTypeNameOfLine(std::string_view line) {
  if (line.empty() || line.front() == ' ' || line.front() == '\t') return {};
  std::string_view rest = declaredtypes::stripBlanks(line);
  if (rest.empty() || rest.front() == '#') return {};
  // Words before the keyword are passed over: "public class Box<T>" gives "Box<T>". A keyword that
  // ends the line gives an empty name.
  while (!rest.empty()) {
    if (declaredtypes::isTypeKeyword(nextWord(rest))) return rest.empty() ? std::string_view() : nextWord(rest);
  }
  return {};
}

std::string_view bareDeclaredTypeName(std::string_view token) {
  token = declaredtypes::stripBlanks(token);
  if (token.empty()) return {};
  // Generic parameters go before the package is cut, since they may hold dots: "demo.Box<a.B>"
  // becomes "demo.Box" and then "Box". A token broken at a blank, such as "Box<K,", works as well.
  token = token.substr(0, token.find('<'));
  token = token.substr(0, token.find(':'));
  token = declaredtypes::stripBlanks(token);
  if (token.empty()) return {};
  const std::size_t dot = token.rfind('.');
  return dot == std::string_view::npos ? token : token.substr(dot + 1);
}

void addDeclaredTypeName(std::unordered_set<std::string> &names, std::string_view token, std::string_view package) {
  const std::string_view name = bareDeclaredTypeName(token);
  if (name.empty()) return;
  names.emplace(name);
  if (!package.empty()) names.emplace(std::string(package) + "." + std::string(name));
}

std::unordered_set<std::string> collectDeclaredTypeNames(std::string_view text, std::string_view package) {
  std::unordered_set<std::string> names;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find('\n', begin);
    const std::string_view line = text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    if (const std::string_view token = declaredTypeNameOfLine(line); !token.empty())
      addDeclaredTypeName(names, token, package);
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return names;
}

bool sourceDeclaresAnyTypeName(const std::string &path, const std::unordered_set<std::string> &names) {
  if (path.empty() || names.empty()) return false;
  std::shared_ptr<const SourceContents> contents = findInMemorySource(path);
  if (!contents) contents = SourceManager::instance().readContents(path);
  if (!contents) return false;
  constexpr std::string_view kGenericBase = "# @zolv-generic-base ";
  std::string package;
  for (std::string_view line : contents->lines) {
    const std::string_view trimmed = declaredtypes::stripBlanks(line);
    if (trimmed.empty()) continue;
    // This has to come before the declaration test, which drops lines starting with '#'. The
    // prefix ends in a blank that stripping removes, so a directive without a value does not
    // match.
    if (trimmed.size() >= kGenericBase.size() && trimmed.starts_with(kGenericBase)) {
      const std::string_view value = declaredtypes::stripBlanks(trimmed.substr(kGenericBase.size()));
      if (names.contains(std::string(value)) || names.contains(std::string(bareDeclaredTypeName(value)))) return true;
      continue;
    }
    if (trimmed.starts_with("package ")) {
      package = std::string(declaredtypes::stripBlanks(trimmed.substr(8)));
      continue;
    }
    // The unstripped line is passed because indentation rules a declaration out. The package is
    // known here only if its line came first.
    if (const std::string_view token = declaredTypeNameOfLine(line); !token.empty()) {
      const std::string name(bareDeclaredTypeName(token));
      return names.contains(name) || names.contains(package.empty() ? name : package + "." + name);
    }
  }
  return false;
}

}  // namespace zolv::compiler
