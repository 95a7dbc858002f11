/*
 * Writes type names and method signatures in the short form shown to the user. detailTypeName does
 * the main work: it strips array levels, recognises a function type, a generated instance or a
 * plain name, and calls itself for the nested types. The signature functions build on it and read
 * type arguments back out of its finished text to describe variadic parameters.
 */
#include "lsp/DetailText.h"

#include "lsp/PositionAnalysis.h"

#include "compiler/base/FileKeyDisplay.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"

namespace zolv::lsp {

namespace {

// Depths 0 to 16 are formatted; anything nested deeper is written as given, which bounds the
// recursion.
constexpr std::uint64_t detailDepthLimit = 16;

// The depth is passed on unchanged, since detailTypeName has already added one.
std::string joinedDetails(const std::vector<std::string> &types, std::uint64_t depth) {
  std::string joined;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += detailTypeName(types[i], depth);
  }
  return joined;
}

bool isInstanceName(std::string_view text) {
  return text.size() >= 4 && text.find("__T_") != std::string_view::npos;
}

// The array class that "T[]" stands for.
bool isArrayClassName(std::string_view head) {
  // Arguments are cut off first, so "Array<Int>" is recognised as well as "Array".
  head = compiler::trimWhitespaceView(head.substr(0, head.find('<')));
  return head == "Array" || head == "zolv.collections.Array";
}

} // namespace

std::string detailTypeName(std::string_view typeName, std::uint64_t depth) {
  // Trimmed; past the depth limit as it is.
  std::string_view text = compiler::trimWhitespaceView(typeName);
  if (text.empty() || depth > detailDepthLimit) return std::string(text);
  // Array levels.
  std::size_t arrays = 0;
  // "Int[][]" leaves "Int" and a count of 2, put back at the end.
  while (text.size() >= 2 && text.substr(text.size() - 2) == "[]") {
    text.remove_suffix(2);
    ++arrays;
  }
  std::string form;
  // The function type is tested first: the last branch would cut "(List<Int>) -> Int" at its "<".
  compiler::FunctionTypeParts function;
  std::string display;
  std::vector<std::string> arguments;
  if (compiler::parseFunctionType(text, function)) {
    // A function type.
    form = "(" + joinedDetails(function.parameterTypes, depth + 1) + ") -> " +
           detailTypeName(function.returnType, depth + 1);
  } else if (isInstanceName(text) &&
             compiler::ClassLoader::genericInstanceDisplayName(std::string(text), display) &&
             compiler::ClassLoader::genericInstanceArguments(std::string(text), arguments) && !arguments.empty()) {
    // A generated generic instance under its source-level name.
    if (isArrayClassName(display) && arguments.size() == 1) {
      form = detailTypeName(arguments.front(), depth + 1) + "[]";
    } else {
      form = bareTypeName(display) + "<" + joinedDetails(arguments, depth + 1) + ">";
    }
  } else {
    // A plain or generic name.
    const std::size_t open = text.find('<');
    const std::size_t close = text.rfind('>');
    // A missing ">" still counts as generic, with the rest as arguments: "Map<K,V" becomes "Map<K,
    // V>".
    if (open == std::string_view::npos || (close != std::string_view::npos && close <= open)) {
      std::string_view plain = text;
      // Reached when the loader gives no name or arguments for the instance; "List__T_x" is then
      // shown as "List".
      if (isInstanceName(plain)) plain = plain.substr(0, plain.find("__T_"));
      form = bareTypeName(plain);
    } else {
      // In "Map<String, List<Int>>" the brackets are at 3 and 21, so the 17 bytes between them are
      // split.
      const std::string_view inner =
          text.substr(open + 1, (close == std::string_view::npos ? text.size() : close) - open - 1);
      const std::vector<std::string> parts = splitDetailTypeArguments(inner);
      if (isArrayClassName(text.substr(0, open)) && parts.size() == 1) {
        // The array class is written with its element's "[]".
        form = detailTypeName(parts.front(), depth + 1) + "[]";
      } else {
        form = bareTypeName(text.substr(0, open)) + "<" + joinedDetails(parts, depth + 1) + ">";
      }
    }
  }
  // The array levels again.
  for (std::size_t i = 0; i < arrays; ++i) form += "[]";
  // A script's class without the file key of its registered name.
  return compiler::withoutNotedFileKeys(std::move(form));
}

// Commas inside nested types do not split, and blank pieces are dropped: "A, , B" gives two
// arguments.
std::vector<std::string> splitDetailTypeArguments(std::string_view text) {
  std::vector<std::string> arguments;
  for (const std::string_view piece : compiler::splitTopLevelCommas(text)) {
    const std::string_view trimmed = compiler::trimWhitespaceView(piece);
    if (!trimmed.empty()) arguments.emplace_back(trimmed);
  }
  return arguments;
}

std::vector<std::string> detailTypeArguments(std::string_view typeName) {
  // Reads the displayed form, so a generated instance yields its source-level arguments. "Int[]"
  // has no "<" and yields none.
  const std::string display = detailTypeName(typeName, 0);
  const std::size_t open = display.find('<');
  const std::size_t close = display.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close <= open) return {};
  return splitDetailTypeArguments(std::string_view(display).substr(open + 1, close - open - 1));
}

std::string methodSignatureText(const std::string &name, const compiler::ParameterShape &parameters,
                                const std::string &returnType) {
  std::string text = name + "(";
  for (std::size_t i = 0; i < parameters.parameterTypes.size(); ++i) {
    if (i > 0) text += ", ";
    const std::string &type = parameters.parameterTypes[i];
    std::string parameter = i < parameters.parameterNames.size() ? parameters.parameterNames[i] : std::string();
    // Unnamed parameters are numbered from 1, so the second becomes "arg2".
    if (parameter.empty()) parameter = "arg" + std::to_string(i + 1);
    const auto index = static_cast<std::int64_t>(i);
    if (parameters.positionalVariadic && index == parameters.positionalVariadicIndex) {
      // A variadic "rest" of type "List<Int>" reads "rest ... as Int"; without exactly one
      // argument, the whole type is written.
      const std::vector<std::string> element = detailTypeArguments(type);
      text += parameter + " ... as " + (element.size() == 1 ? element.front() : detailTypeName(type));
    } else if (parameters.namedVariadic && index == parameters.namedVariadicIndex) {
      // Two arguments are shown as key and value: "Map<String, Int>" gives "String:Int".
      const std::vector<std::string> entry = detailTypeArguments(type);
      text += parameter + " ... as " + (entry.size() == 2 ? entry[0] + ":" + entry[1] : detailTypeName(type));
    } else {
      text += parameter + " as " + detailTypeName(type);
    }
  }
  text += ")";
  // An empty return type leaves the signature ending at ")".
  if (!returnType.empty()) text += " as " + detailTypeName(returnType);
  return text;
}

// The declaration itself serves as the parameter shape, so both kinds of method read alike.
std::string genericMethodSignatureText(const compiler::GenericMethodDeclaration &declaration) {
  return methodSignatureText(declaration.name, declaration, declaration.returnType);
}

} // namespace zolv::lsp
