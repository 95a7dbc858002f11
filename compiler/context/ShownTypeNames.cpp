#include "compiler/context/ShownTypeNames.h"

#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/TypeNameGrammar.h"

#include <vector>

namespace zolv::compiler {

std::string withoutFileKeys(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  std::size_t segment = 0;  // where the current dotted segment begins in shown
  for (const char c : name) {
    if (c == '$') {
      shown.resize(segment);
      continue;
    }
    shown += c;
    if (c == '.') segment = shown.size();
  }
  return shown;
}

namespace {

// A class name as shown: without file keys, and with a generated instance
// that encloses it (a class nested in an instance, "pkg.Shelf__T_Int__1f.Slot")
// shown as the program writes that instance ("pkg.Shelf<Int>.Slot").
std::string shownClassName(const std::string &name) {
  const std::size_t marker = name.rfind("__T_");
  const std::size_t dot = marker == std::string::npos ? std::string::npos : name.find('.', marker);
  std::string base;
  if (dot != std::string::npos && ClassLoader::genericInstanceBaseName(name.substr(0, dot), base) && !base.empty()) {
    return shownTypeName(name.substr(0, dot)) + withoutFileKeys(name.substr(dot));
  }
  return withoutFileKeys(name);
}

} // namespace

std::string shownTypeName(const std::string &type) {
  std::string text(trimWhitespaceView(type));
  if (text.empty()) return text;
  FunctionTypeParts function;
  if (parseFunctionType(text, function)) {
    for (std::string &parameter : function.parameterTypes) parameter = shownTypeName(parameter);
    function.returnType = shownTypeName(function.returnType);
    return formatFunctionType(function);
  }
  const int suffixes = stripArraySuffixes(text);
  std::string base;
  std::vector<std::string> arguments;
  std::string shown;
  const bool isInstance = text.find('<') == std::string::npos && text.find("__T_") != std::string::npos &&
                          ClassLoader::genericInstanceBaseName(text, base) && !base.empty() &&
                          ClassLoader::genericInstanceArguments(text, arguments);
  const bool hasArguments = isInstance || splitBaseAndGenericArguments(text, base, arguments);
  if (hasArguments && arguments.size() == 1 && (base == "zolv.collections.Array" || base == "Array")) {
    // An array instance, as arrays are written.
    shown = shownTypeName(arguments.front()) + "[]";
  } else if (hasArguments) {
    shown = shownClassName(base) + "<";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i != 0) shown += ", ";
      shown += shownTypeName(arguments[i]);
    }
    shown += ">";
  } else {
    shown = shownClassName(text);
  }
  for (int i = 0; i < suffixes; ++i) shown += "[]";
  return shown;
}

} // namespace zolv::compiler
