#include "compiler/semantic/generics/GenericMethodBundleFormat.h"

#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/generics/TemplateSource.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

namespace zolv::compiler {

namespace bundle_format_detail {

constexpr std::string_view versionPrefix = "# @zolv-generic-method-bundle-version ";
constexpr std::string_view ownerPrefix = "# @zolv-generic-method-owner ";
constexpr std::string_view callerPrefix = "# @zolv-generic-caller-source-unit ";
constexpr std::string_view argumentPrefix = "# @zolv-generic-method-arg ";
constexpr std::string_view parameterTypePrefix = "# @zolv-generic-method-param-type ";
constexpr std::string_view beginLine = "# @zolv-generic-method-spec-begin";
constexpr std::string_view endLine = "# @zolv-generic-method-spec-end";
constexpr std::string_view namePrefix = "# @zolv-generic-method-name ";
constexpr std::string_view overloadPrefix = "# @zolv-generic-method-overload ";
constexpr std::string_view staticPrefix = "# @zolv-generic-method-static ";
constexpr std::string_view variadicPrefix = "# @zolv-generic-method-variadic ";
constexpr std::string_view variadicIndexPrefix = "# @zolv-generic-method-variadic-index ";
constexpr std::string_view namedVariadicPrefix = "# @zolv-generic-method-named-variadic ";
constexpr std::string_view namedVariadicIndexPrefix = "# @zolv-generic-method-named-variadic-index ";
constexpr std::string_view returnPrefix = "# @zolv-generic-method-return ";
constexpr std::string_view symbolPrefix = "# @zolv-generic-method-symbol ";
constexpr std::string_view specParameterTypePrefix = "# @zolv-generic-method-spec-param-type ";
constexpr int writtenVersion = 7;

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A symbol: letters, digits, '_', '$' and '.', at least one.
bool isSymbolText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '.';
  });
}

bool isTypeText(std::string_view text) {
  return isValidTypeName(text) || isFunctionTypeName(text) || isSymbolText(text);
}

// The value after the prefix when the line starts with it.
bool valueAfter(std::string_view line, std::string_view prefix, std::string &value) {
  if (!line.starts_with(prefix)) return false;
  value = std::string(trimWhitespaceView(line.substr(prefix.size())));
  return true;
}

// Leading blanks and a sign allowed, trailing text ignored.
template <class Number>
bool parseLeadingNumber(std::string_view text, Number &out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end != text.data();
}

}  // namespace bundle_format_detail

std::string writeGenericMethodBundleHeader(const std::string &owner, const std::vector<std::string> &typeArguments,
                                           const std::vector<std::string> &parameterTypes,
                                           const std::string &callerSourceUnit,
                                           const std::vector<SpecializedGenericMethod> *specializations) {
  using namespace bundle_format_detail;
  std::vector<std::string_view> values = {owner, callerSourceUnit};
  values.insert(values.end(), typeArguments.begin(), typeArguments.end());
  values.insert(values.end(), parameterTypes.begin(), parameterTypes.end());
  if (specializations) {
    for (const SpecializedGenericMethod &s : *specializations) {
      values.insert(values.end(), {s.declaration.name, s.spec.returnType, s.spec.symbolName});
      values.insert(values.end(), s.spec.parameterTypes.begin(), s.spec.parameterTypes.end());
    }
  }
  if (std::any_of(values.begin(), values.end(), hasLineBreak)) return {};
  std::ostringstream out;
  out << versionPrefix << writtenVersion << "\n" << ownerPrefix << owner << "\n";
  if (!callerSourceUnit.empty()) out << callerPrefix << callerSourceUnit << "\n";
  for (const std::string &argument : typeArguments) out << argumentPrefix << argument << "\n";
  for (const std::string &type : parameterTypes) out << parameterTypePrefix << type << "\n";
  if (specializations) {
    for (const SpecializedGenericMethod &s : *specializations) {
      const GenericMethodDeclaration &d = s.declaration;
      out << beginLine << "\n"
          << namePrefix << d.name << "\n"
          << overloadPrefix << d.overloadIndex << "\n"
          << staticPrefix << (d.isStatic ? "1" : "0") << "\n"
          << variadicPrefix << (d.positionalVariadic ? "1" : "0") << "\n"
          << variadicIndexPrefix << s.spec.positionalVariadicIndex << "\n"
          << namedVariadicPrefix << (d.namedVariadic ? "1" : "0") << "\n"
          << namedVariadicIndexPrefix << s.spec.namedVariadicIndex << "\n"
          << returnPrefix << s.spec.returnType << "\n"
          << symbolPrefix << s.spec.symbolName << "\n";
      for (const std::string &type : s.spec.parameterTypes) out << specParameterTypePrefix << type << "\n";
      out << endLine << "\n";
    }
  }
  out << "\n";
  return out.str();
}

GenericMethodBundle parseGenericMethodBundle(std::string_view text, const std::string &path) {
  using namespace bundle_format_detail;
  GenericMethodBundle bundle;
  bundle.path = path;
  bool versionSeen = false;
  int version = -1;
  bool corrupt = false;
  bool blockOpen = false;
  GenericMethodSpecialization block;
  std::string value;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimWhitespaceView(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (valueAfter(line, versionPrefix, value)) {
      versionSeen = true;
      if (!parseLeadingNumber(value, version)) version = -1;
    } else if (valueAfter(line, ownerPrefix, value)) {
      bundle.owner = value;
    } else if (valueAfter(line, callerPrefix, value)) {
      bundle.callerSourceUnit = value;
    } else if (valueAfter(line, argumentPrefix, value)) {
      corrupt |= !isTypeText(value);
      bundle.typeArguments.push_back(value);
    } else if (valueAfter(line, parameterTypePrefix, value)) {
      corrupt |= !isTypeText(value);
      bundle.parameterTypes.push_back(value);
    } else if (line == beginLine) {
      blockOpen = true;
      block = {};
    } else if (line == endLine) {
      if (blockOpen && !block.name.empty() && !block.symbol.empty()) {
        corrupt |= !isSymbolText(block.symbol) || !isSymbolText(block.name);
        bundle.specializations.push_back(block);
      }
      blockOpen = false;
      block = {};
    } else if (blockOpen && valueAfter(line, namePrefix, value)) {
      block.name = value;
    } else if (blockOpen && valueAfter(line, overloadPrefix, value)) {
      if (!parseLeadingNumber(value, block.overload) || block.overload == 0) block.overload = 1;
    } else if (blockOpen && valueAfter(line, staticPrefix, value)) {
      block.isStatic = value == "1";
    } else if (blockOpen && valueAfter(line, variadicIndexPrefix, value)) {
      if (!parseLeadingNumber(value, block.variadicIndex)) block.variadicIndex = -1;
    } else if (blockOpen && valueAfter(line, variadicPrefix, value)) {
      block.isVariadic = value == "1";
    } else if (blockOpen && valueAfter(line, namedVariadicIndexPrefix, value)) {
      if (!parseLeadingNumber(value, block.namedVariadicIndex)) block.namedVariadicIndex = -1;
    } else if (blockOpen && valueAfter(line, namedVariadicPrefix, value)) {
      block.isNamedVariadic = value == "1";
    } else if (blockOpen && valueAfter(line, returnPrefix, value)) {
      corrupt |= !value.empty() && !isTypeText(value);
      block.returnType = value;
    } else if (blockOpen && valueAfter(line, symbolPrefix, value)) {
      block.symbol = value;
    } else if (blockOpen && valueAfter(line, specParameterTypePrefix, value)) {
      corrupt |= !isTypeText(value);
      block.parameterTypes.push_back(value);
    } else if (line.front() != '#') {
      break;
    }
  }
  bundle.valid = versionSeen && (version == 6 || version == 7) && !bundle.owner.empty() &&
                 isTypeText(bundle.owner) && !bundle.typeArguments.empty() && !corrupt;
  return bundle;
}

GenericMethodBundle readGenericMethodBundle(const std::string &path) {
  std::string text;
  if (!readSourceText(path, text)) {
    GenericMethodBundle unreadable;
    unreadable.path = path;
    return unreadable;
  }
  return parseGenericMethodBundle(text, path);
}

bool isGenericMethodBundleFile(const std::string &path) { return readGenericMethodBundle(path).valid; }

bool hasGenericMethodBundleName(const std::string &path) {
  const std::string stem = std::filesystem::path(path).stem().string();
  return stem.find("__GM_") != std::string::npos || stem.find("__gm_") != std::string::npos;
}

std::vector<std::string> declaredBundleSymbols(const std::string &path) {
  const GenericMethodBundle bundle = readGenericMethodBundle(path);
  std::vector<std::string> symbols;
  if (!bundle.valid) return symbols;
  for (const GenericMethodSpecialization &s : bundle.specializations) {
    if (!s.symbol.empty()) symbols.push_back(s.symbol);
  }
  std::sort(symbols.begin(), symbols.end());
  symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
  return symbols;
}

void applyBundleBlockSignature(const GenericMethodSpecialization &block, GenericFunctionSpec &spec) {
  spec.symbolName = block.symbol;
  spec.parameterTypes = block.parameterTypes;
  spec.returnType = block.returnType;
  spec.isStatic = block.isStatic;
  spec.positionalVariadic = block.isVariadic;
  spec.positionalVariadicIndex = block.variadicIndex;
  spec.namedVariadic = block.isNamedVariadic;
  spec.namedVariadicIndex = block.namedVariadicIndex;
}

}  // namespace zolv::compiler
