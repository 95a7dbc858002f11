/*
 * Answers questions about generated generic code. A bundle's object is judged by comparing the
 * symbols the bundle declares with those the object defines. For a generic instance, header lines
 * give the caller and the type arguments; each argument is split into component names, which are
 * compared with the types the Context knows and with names scanned from its in-memory source. That
 * scan works on lines and tokens and is not a parse, so its rules decide what counts as a
 * declaration.
 */
#include "compiler/jit/GenericUnits.h"

#include "compiler/context/Context.h"
#include "compiler/jit/DependencySources.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/semantic/generics/GenericMethodBundleUnits.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

bool isGenericMethodBundleFile(const std::filesystem::path &source) {
  // The string argument selects the overload of the bundle format; passing the path itself would
  // call this function again without end.
  return isGenericMethodBundleFile(source.string());
}

bool isGenericMethodBundleStale(const std::filesystem::path &source, const std::filesystem::path &objectPath) {
  if (isBundleObjectStale(source.string(), objectPath.string())) return true;
  // An object that lacks a specialisation the bundle declares by now.
  const std::vector<std::string> declared = declaredBundleSymbols(source.string());
  // No declared symbols means not stale here, whereas isGenericMethodBundleObjectComplete calls
  // the same bundle incomplete.
  if (declared.empty()) return false;
  const auto inspection = ObjectArtifactStore::inspect(objectPath.string());
  // Without an inspection the symbols cannot be compared, so the object counts as stale.
  if (!inspection) return true;
  const std::vector<std::string> &defined = inspection->definedSymbols;
  return std::any_of(declared.begin(), declared.end(), [&](const std::string &symbol) {
    return std::find(defined.begin(), defined.end(), symbol) == defined.end();
  });
}

namespace generic_units_detail {

std::string trimmed(std::string_view text) { return std::string(trimScanWhitespace(text)); }

// The names an in-memory source declares at top level: an unindented line
// whose tokens hold a declaration keyword before the last one.
std::unordered_set<std::string> topLevelDeclaredNames(const Context &context) {
  std::unordered_set<std::string> names;
  if (context.sourcePath().empty()) return names;
  // A Context whose source is not held in memory yields no names, which leaves the decision to
  // isKnownType.
  const std::shared_ptr<const SourceContents> source = findInMemorySource(context.sourcePath());
  if (!source) return names;
  static const std::unordered_set<std::string_view> keywords{"class", "interface", "annotation", "enum",
                                                             "exception"};
  std::size_t start = 0;
  const std::string &text = source->text;
  // The last line needs no newline: end becomes the text's size, start one more than that, and the
  // loop stops.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view raw(text.data() + start, end - start);
    start = end + 1;
    if (raw.empty() || raw.front() == ' ' || raw.front() == '\t') continue;
    const std::string_view line = trimScanWhitespace(raw);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view> tokens;
    for (std::size_t at = 0; at < line.size();) {
      while (at < line.size() && isScanWhitespace(line[at])) ++at;
      const std::size_t from = at;
      while (at < line.size() && !isScanWhitespace(line[at])) ++at;
      if (at > from) tokens.push_back(line.substr(from, at - from));
    }
    // Stops one token early because the name follows the keyword. Words in front are passed over,
    // so public class Foo gives Foo.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
      if (!keywords.contains(tokens[i])) continue;
      std::string_view name = tokens[i + 1];
      // An absent character gives npos, and substr then keeps the whole name. Box<T>:Base becomes
      // Box, and Foo: becomes Foo.
      name = name.substr(0, name.find('<'));
      name = name.substr(0, name.find(':'));
      if (const std::string cut = trimmed(name); !cut.empty()) names.insert(cut);
      break;
    }
  }
  return names;
}

} // namespace generic_units_detail

namespace gud = generic_units_detail;

std::vector<std::string> readGenericArgumentDirectives(const std::filesystem::path &source) {
  constexpr std::string_view directive = "# @zolv-generic-arg ";
  std::vector<std::string> arguments;
  if (source.empty()) return arguments;
  const std::shared_ptr<const SourceContents> contents = SourceManager::instance().readContentsAtPath(source);
  if (!contents) return arguments;
  for (const std::string_view raw : contents->lines) {
    const std::string_view line = trimScanWhitespace(raw);
    if (line.starts_with(directive)) {
      if (std::string value = gud::trimmed(line.substr(directive.size())); !value.empty()) {
        arguments.push_back(std::move(value));
      }
      continue;
    }
    if (line.starts_with("package ") || line.starts_with("import ")) continue;
    // The header ends at the first line that is not blank, a comment, a package or an import, so a
    // directive further down in the body is ignored.
    if (!line.empty() && line.front() != '#') break;
  }
  return arguments;
}

void collectTypeNameComponents(const std::string &typeText, std::vector<std::string> &out) {
  std::string text = gud::trimmed(typeText);
  while (text.ends_with("[]")) text = gud::trimmed(std::string_view(text).substr(0, text.size() - 2));
  if (text.empty()) return;
  const std::size_t open = text.find('<');
  if (open == std::string::npos) {
    out.push_back(text);
    return;
  }
  out.push_back(gud::trimmed(std::string_view(text).substr(0, open)));
  const std::size_t close = text.rfind('>');
  // Text without a closing bracket, such as List<Foo, gives just the outer name List.
  if (close == std::string::npos || close < open) return;
  std::string piece;
  int depth = 0;
  for (std::size_t at = open + 1; at < close; ++at) {
    const char c = text[at];
    if (c == '<') ++depth;
    if (c == '>') --depth;
    // Commas inside nested brackets stay in the piece: in Pair<Map<A, B>, C> the first comma is at
    // depth 1 and the second at depth 0, which gives the pieces Map<A, B> and C.
    if (c == ',' && depth == 0) {
      collectTypeNameComponents(piece, out);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  // The last argument has no comma after it; for empty brackets the piece is empty and adds
  // nothing.
  collectTypeNameComponents(piece, out);
}

bool genericArgumentUsesContextType(const std::string &argument, const std::shared_ptr<Context> &context) {
  if (!context) return false;
  const std::unordered_set<std::string> declared = gud::topLevelDeclaredNames(*context);
  std::vector<std::string> components;
  collectTypeNameComponents(argument, components);
  for (const std::string &raw : components) {
    const std::string component = gud::trimmed(raw);
    if (component.empty()) continue;
    if (component.size() >= 4 && component.find("__T_") != std::string::npos) continue;
    if (declared.contains(component) || context->isKnownType(component)) return true;
    // A qualified name gets a second try by its last part: a.b.Foo is looked up as Foo, while a
    // name that ends in a dot has no such part.
    const std::size_t dot = component.rfind('.');
    if (dot == std::string::npos || dot + 1 >= component.size()) continue;
    const std::string suffix = component.substr(dot + 1);
    if (context->isKnownType(suffix) || declared.contains(suffix)) return true;
  }
  return false;
}

bool genericInstanceNeedsCallerContext(const std::filesystem::path &instanceSource,
                                       const std::shared_ptr<Context> &context) {
  if (!context) return false;
  const std::string caller = readCallerSourceUnitDirective(instanceSource);
  if (caller.empty() || isTransientUnitPath(caller)) return false;
  const std::string &contextSource = context->sourcePath();
  if (contextSource.empty()) return false;
  SourceManager &sources = SourceManager::instance();
  const std::string callerKey = sources.canonicalPath(caller);
  const std::string contextKey = sources.canonicalPath(contextSource);
  // Comparing canonical keys lets two spellings of one path match. An empty key does not count as
  // a match.
  if (!callerKey.empty() && callerKey == contextKey) return false;
  for (const std::string &argument : readGenericArgumentDirectives(instanceSource)) {
    if (genericArgumentUsesContextType(argument, context)) return true;
  }
  return false;
}

} // namespace zolv::compiler
