/*
 * Turns the directive lines at the top of a bundle text into a GenericMethodBundle and answers
 * questions about bundle files on top of that. The parser walks the text once, keeping bundle-wide
 * fields apart from the one specialisation block that may be open, and notes bad values in a flag
 * instead of stopping. Reading goes through the in-memory sources, then the source manager, and
 * ends in the parser. Fields are filled even when the result is not valid, so callers must test
 * valid before using them.
 */
#include "compiler/sources/GenericMethodBundleReader.h"

#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <memory>

namespace zolv::compiler {

namespace bundle_reader_detail {

// A symbol: letters, digits, '_', '$' and '.', at least one.
bool isBundleSymbolText(std::string_view text) {
  // all_of is true for an empty range, so emptiness is tested separately.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '.';
  });
}

// One accepted spelling is enough: a plain type name, a function type, or symbol text.
bool isBundleTypeText(std::string_view text) {
  return isValidTypeName(text) || isFunctionTypeName(text) || isBundleSymbolText(text);
}

// The value after the prefix when the line starts with it.
bool bundleValueAfter(std::string_view line, std::string_view prefix, std::string &value) {
  // value stays untouched on a mismatch, which lets the parser try one prefix after another with
  // the same string.
  if (!line.starts_with(prefix)) return false;
  value = std::string(trimWhitespaceView(line.substr(prefix.size())));
  return true;
}

// Leading blanks and a sign allowed, trailing text ignored.
template <class Number>
bool parseBundleNumber(std::string_view text, Number &out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // from_chars accepts a minus for signed types but no plus, so the plus is dropped here: "+12"
  // gives 12, and "7abc" gives 7.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // On failure from_chars leaves out as it was, so callers set their own fallback value.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end != text.data();
}

}  // namespace bundle_reader_detail

GenericMethodBundle parseGenericMethodBundle(std::string_view text, const std::string &path) {
  using namespace bundle_reader_detail;
  using namespace generic_method_bundle_lines;
  GenericMethodBundle bundle;
  bundle.path = path;
  bool versionSeen = false;
  int version = -1;
  // Once set this is never cleared: one bad value anywhere in the header makes the whole bundle
  // invalid, even if its block is later dropped.
  bool corrupt = false;
  bool blockOpen = false;
  GenericMethodSpecialization block;
  std::string value;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack a newline; start then becomes text.size() + 1, which ends the loop.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimWhitespaceView(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (bundleValueAfter(line, versionPrefix, value)) {
      versionSeen = true;
      // The reset matters when the version line is repeated: an unreadable second one must not
      // leave the first number standing.
      if (!parseBundleNumber(value, version)) version = -1;
    } else if (bundleValueAfter(line, ownerPrefix, value)) {
      bundle.owner = value;
    } else if (bundleValueAfter(line, callerPrefix, value)) {
      bundle.callerSourceUnit = value;
    } else if (bundleValueAfter(line, argumentPrefix, value)) {
      corrupt |= !isBundleTypeText(value);
      bundle.typeArguments.push_back(value);
    } else if (bundleValueAfter(line, parameterTypePrefix, value)) {
      corrupt |= !isBundleTypeText(value);
      bundle.parameterTypes.push_back(value);
    } else if (line == beginLine) {
      // A begin line inside an open block discards what that block had gathered.
      blockOpen = true;
      block = {};
    } else if (line == endLine) {
      // A block without a name or a symbol is dropped without making the bundle invalid.
      if (blockOpen && !block.name.empty() && !block.symbol.empty()) {
        corrupt |= !isBundleSymbolText(block.symbol) || !isBundleSymbolText(block.name);
        bundle.specializations.push_back(block);
      }
      blockOpen = false;
      block = {};
    } else if (blockOpen && bundleValueAfter(line, namePrefix, value)) {
      block.name = value;
    } else if (blockOpen && bundleValueAfter(line, overloadPrefix, value)) {
      // Overloads count from 1, so 0, a negative number or an overflowing one becomes 1.
      if (!parseBundleNumber(value, block.overload) || block.overload == 0) block.overload = 1;
    } else if (blockOpen && bundleValueAfter(line, staticPrefix, value)) {
      block.isStatic = value == "1";
    } else if (blockOpen && bundleValueAfter(line, variadicIndexPrefix, value)) {
      if (!parseBundleNumber(value, block.variadicIndex)) block.variadicIndex = -1;
    } else if (blockOpen && bundleValueAfter(line, variadicPrefix, value)) {
      block.isVariadic = value == "1";
    } else if (blockOpen && bundleValueAfter(line, namedVariadicIndexPrefix, value)) {
      if (!parseBundleNumber(value, block.namedVariadicIndex)) block.namedVariadicIndex = -1;
    } else if (blockOpen && bundleValueAfter(line, namedVariadicPrefix, value)) {
      block.isNamedVariadic = value == "1";
    } else if (blockOpen && bundleValueAfter(line, returnPrefix, value)) {
      corrupt |= !value.empty() && !isBundleTypeText(value);
      block.returnType = value;
    } else if (blockOpen && bundleValueAfter(line, symbolPrefix, value)) {
      block.symbol = value;
    } else if (blockOpen && bundleValueAfter(line, specParameterTypePrefix, value)) {
      corrupt |= !isBundleTypeText(value);
      block.parameterTypes.push_back(value);
    } else if (line.front() != '#') {
      // The first line that is neither blank nor a '#' line ends the header, and directives after
      // it are not read. Unknown '#' lines, and block directives outside a block, are skipped.
      break;
    }
  }
  // Specialisations are not required: a bundle with an owner, a type argument and version 6 or 7
  // is valid with none.
  bundle.valid = versionSeen && (version == 6 || version == 7) && !bundle.owner.empty() &&
                 isBundleTypeText(bundle.owner) && !bundle.typeArguments.empty() && !corrupt;
  return bundle;
}

GenericMethodBundle readGenericMethodBundle(const std::string &path) {
  std::shared_ptr<const SourceContents> contents;
  if (!path.empty()) {
    try {
      contents = findInMemorySource(path);
      if (!contents) contents = SourceManager::instance().readContents(path);
    } catch (const std::exception &) {
      // A failed read counts as no contents, so the caller gets an invalid bundle that still
      // carries the path.
      contents = nullptr;
    }
  }
  if (!contents) {
    GenericMethodBundle unreadable;
    unreadable.path = path;
    return unreadable;
  }
  return parseGenericMethodBundle(contents->text, path);
}

bool isGenericMethodBundleFile(const std::string &path) { return readGenericMethodBundle(path).valid; }

// Looks at the name only and reads no file, so true does not mean that the bundle is valid.
bool hasGenericMethodBundleName(const std::string &path) {
  // The stem is part of the path: a path without either marker has none.
  if (path.find("__GM_") == std::string::npos && path.find("__gm_") == std::string::npos) return false;
  // A marker in a directory does not count: "x__GM_1/b.zv" passes the test above, but its stem is
  // "b".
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
  // unique removes only neighbouring duplicates, so sorting comes first: b, a, b becomes a, b, b
  // and then a, b.
  std::sort(symbols.begin(), symbols.end());
  symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
  return symbols;
}

}  // namespace zolv::compiler
