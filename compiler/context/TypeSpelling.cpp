#include "compiler/context/TypeSpelling.h"

#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/ClassLoaderFacade.h"

#include <algorithm>

namespace zolv::compiler {

std::string qualifiedBuiltinTypeName(std::string_view name) {
  // Boolean is spelled Bool at run time.
  if (name == "Boolean" || name == "zolv.Boolean") return "zolv.Bool";
  // Undotted built-in names get the package.
  if (name.find('.') == std::string_view::npos && isBuiltinQualificationName(name)) {
    std::string qualified = "zolv.";
    qualified += name;
    return qualified;
  }
  // Everything else stays as written.
  return std::string(name);
}

std::string canonicalTypeSpelling(std::string_view typeName) {
  // Function types: every part, canonically.
  FunctionTypeParts parts;
  if (parseFunctionType(typeName, parts)) {
    for (std::string &parameter : parts.parameterTypes) parameter = canonicalTypeSpelling(parameter);
    parts.returnType = canonicalTypeSpelling(parts.returnType);
    return formatFunctionType(parts);
  }
  // Array suffixes come back at the end.
  const std::string_view element = withoutArraySuffixes(typeName);
  const std::string_view suffixes = typeName.substr(element.size());
  std::string spelling;
  // Generated instances are spelled as the generic form they instantiate.
  std::string base;
  std::vector<std::string> arguments;
  const std::string elementText(element);
  if (classloadercalls::instanceBaseName(elementText, base) && !base.empty() &&
      classloadercalls::instanceArguments(elementText, arguments) && !arguments.empty()) {
    if (base == "zolv.collections.Array" && arguments.size() == 1) {
      spelling = canonicalTypeSpelling(arguments.front());
      spelling += "[]";
    } else {
      spelling = qualifiedBuiltinTypeName(base);
      spelling += '<';
      for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i != 0) spelling += ", ";
        spelling += canonicalTypeSpelling(arguments[i]);
      }
      spelling += '>';
    }
    spelling += suffixes;
    return spelling;
  }
  // Without an argument list: the built-in qualification.
  const std::size_t open = element.find('<');
  const std::size_t close = element.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || open > close) {
    spelling = qualifiedBuiltinTypeName(element);
    spelling += suffixes;
    return spelling;
  }
  // Head and arguments, each canonical; text after the last '>' is dropped.
  spelling = canonicalTypeSpelling(element.substr(0, open));
  spelling += '<';
  const std::vector<std::string> pieces = splitGenericArguments(element.substr(open + 1, close - open - 1));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) spelling += ", ";
    spelling += canonicalTypeSpelling(pieces[i]);
  }
  spelling += '>';
  // The array suffixes.
  spelling += suffixes;
  return spelling;
}

std::string rewriteTypeNames(std::string_view typeName, const std::vector<std::string> &from,
                             const std::vector<std::string> &to) {
  // Nothing to replace.
  if (typeName.empty() || from.empty() || to.empty()) return std::string(typeName);
  // Whole-name match, first pair wins.
  const std::size_t pairs = std::min(from.size(), to.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    if (typeName == from[i]) return to[i];
  }
  // Function types: every part.
  FunctionTypeParts parts;
  if (parseFunctionType(typeName, parts)) {
    for (std::string &parameter : parts.parameterTypes) parameter = rewriteTypeNames(parameter, from, to);
    parts.returnType = rewriteTypeNames(parts.returnType, from, to);
    return formatFunctionType(parts);
  }
  // Arrays: the element, suffixes as written.
  const std::string_view element = withoutArraySuffixes(typeName);
  if (element.size() != typeName.size()) {
    std::string rewritten = rewriteTypeNames(element, from, to);
    rewritten += typeName.substr(element.size());
    return rewritten;
  }
  // Generic instances: the arguments and what follows the list; the
  // generic class name itself is never rewritten.
  const std::size_t open = typeName.find('<');
  const std::size_t close = open == std::string_view::npos ? open : findMatchingAngleBracket(typeName, open);
  if (close == std::string_view::npos) return std::string(typeName);
  std::string rewritten(typeName.substr(0, open + 1));
  bool first = true;
  for (std::string_view piece : splitTopLevelCommas(typeName.substr(open + 1, close - open - 1))) {
    piece = trimWhitespaceView(piece);
    if (piece.empty()) continue;
    if (!first) rewritten += ", ";
    rewritten += rewriteTypeNames(piece, from, to);
    first = false;
  }
  rewritten += '>';
  if (close + 1 < typeName.size()) rewritten += rewriteTypeNames(typeName.substr(close + 1), from, to);
  return rewritten;
}

std::string classSymbolPrefix(const std::shared_ptr<Context> &context, std::string_view typeName) {
  // The package: of the type, else of its qualifier, else the current one.
  std::string package = context ? context->packageOfType(typeName) : std::string();
  const std::size_t lastDot = typeName.rfind('.');
  if (package.empty() && context && lastDot != std::string_view::npos) {
    const std::string_view qualifier = typeName.substr(0, lastDot);
    package = context->packageOfType(qualifier);
    if (package.empty() && qualifier.find('$') == std::string_view::npos) package = context->packageName();
  }
  // The name without arguments and without the package.
  std::string_view name = typeName.substr(0, typeName.find('<'));
  if (!package.empty() && name.size() > package.size() && name.starts_with(package) && name[package.size()] == '.') {
    name.remove_prefix(package.size() + 1);
  }
  // The enclosing-class path.
  const std::size_t dot = name.rfind('.');
  name = dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
  // Joined, dots made underscores, one '_' appended.
  std::string prefix = std::move(package);
  if (!prefix.empty() && !name.empty()) prefix += '.';
  prefix += name;
  if (prefix.empty()) return prefix;
  std::replace(prefix.begin(), prefix.end(), '.', '_');
  prefix += '_';
  return prefix;
}

bool hasOpenGenericArguments(std::string_view typeName, const std::shared_ptr<Context> &context) {
  if (!context) return false;
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  for (const std::string &argument : splitGenericArguments(typeName.substr(open + 1, close - open - 1))) {
    if (context->isGenericTypeParameter(argument) || hasOpenGenericArguments(argument, context)) return true;
  }
  return false;
}

std::string resolveTypeNameThroughClassLoader(std::string_view baseName, const std::vector<std::string> &arguments,
                                              const std::shared_ptr<Context> &context,
                                              const std::shared_ptr<Token> &token) {
  // Nothing to instantiate.
  if (baseName.empty() || arguments.empty() || !context) return {};
  try {
    // The resolved generic class.
    std::string base = ClassLoader::resolveTypeName(std::string(baseName), context, token);
    if (base.empty()) base = stripGenericArguments(baseName);
    if (base.empty()) return {};
    // The source-level instance name.
    std::string sourceLevel = std::move(base);
    sourceLevel += '<';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i != 0) sourceLevel += ", ";
      sourceLevel += arguments[i];
    }
    sourceLevel += '>';
    // Its concrete class, when one was made.
    std::string concrete = ClassLoader::instantiateTypeName(sourceLevel, context, token);
    if (concrete.empty() || concrete == sourceLevel) return {};
    // Only a class that loads or is already known.
    if (ClassLoader::ensureClassLoaded(concrete, context, token) || context->isKnownType(concrete)) return concrete;
    return {};
  } catch (...) {
    return {};
  }
}

}  // namespace zolv::compiler
