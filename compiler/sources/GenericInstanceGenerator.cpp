#include "compiler/sources/GenericInstanceGenerator.h"

#include "compiler/base/FormattedStringFields.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/ClassSourceMaps.h"
#include "compiler/sources/DeclarationFingerprint.h"
#include "compiler/sources/DeclarationHeaders.h"
#include "compiler/sources/EvaluationUnits.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/GenericInstanceErrors.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/GenericInstanceNaming.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/LoadingSessions.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceHashing.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourceParsing.h"
#include "compiler/sources/SourceUnits.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/sources/UnitQualification.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace instance_generator_detail {

bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool isBlankLine(std::string_view line) { return std::all_of(line.begin(), line.end(), isBlank); }

// Leading spaces count 1, tabs 4, up to the first other character.
int indentationWidth(std::string_view line) {
  int width = 0;
  for (const char c : line) {
    if (c == ' ') width += 1;
    else if (c == '\t') width += 4;
    else break;
  }
  return width;
}

// The header lines of a source with block comments removed (state carried
// from line to line; literals and '#' respected), trimmed.
std::vector<std::string> cleanedHeaderLines(const std::vector<std::string> &lines) {
  std::vector<std::string> cleaned;
  bool inComment = false;
  for (const std::string &line : lines) {
    if (!inComment && line.find("/*") == std::string::npos) {
      cleaned.push_back(trimmed(line));
      continue;
    }
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (inComment) {
        if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
          inComment = false;
          ++i;
        }
        continue;
      }
      if (quote != 0) {
        out += c;
        if (c == '\\' && i + 1 < line.size()) out += line[++i];
        else if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'' || c == '`') {
        quote = c;
        out += c;
      } else if (c == '#') {
        out += line.substr(i);
        break;
      } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
        inComment = true;
        ++i;
      } else {
        out += c;
      }
    }
    cleaned.push_back(trimmed(out));
  }
  return cleaned;
}

// The index of the first line that reads as a type header named name; npos when none.
std::size_t findHeaderLine(const std::vector<std::string> &lines, const std::string &name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string kind, headerName, extendsText, implementsText;
    if (readTypeHeaderLine(trimmed(lines[i]), kind, headerName, extendsText, implementsText) && headerName == name) {
      return i;
    }
  }
  return std::string::npos;
}

// The first line in [from, to) that reads as a type header named name, at
// the given indentation unless it is negative; npos when none.
std::size_t findHeaderLine(const std::vector<std::string> &lines, const std::string &name, std::size_t from,
                           std::size_t to, int indentation) {
  for (std::size_t i = from; i < to && i < lines.size(); ++i) {
    if (indentation >= 0 && (isBlankLine(lines[i]) || indentationWidth(lines[i]) != indentation)) continue;
    std::string kind, headerName, extendsText, implementsText;
    if (readTypeHeaderLine(trimmed(lines[i]), kind, headerName, extendsText, implementsText) && headerName == name) {
      return i;
    }
  }
  return std::string::npos;
}

// The indentation of the first line with content in the block opened at
// header (its members'); -1 when the block is empty.
int bodyIndentation(const std::vector<std::string> &lines, std::size_t header) {
  const int width = indentationWidth(lines[header]);
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    const std::string t = trimmed(lines[i]);
    if (t.empty() || t.front() == '#') continue;
    const int inner = indentationWidth(lines[i]);
    return inner > width ? inner : -1;
  }
  return -1;
}

// One past the last line of the block opened at header.
std::size_t blockEnd(const std::vector<std::string> &lines, std::size_t header) {
  const int width = indentationWidth(lines[header]);
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    if (!isBlankLine(lines[i]) && indentationWidth(lines[i]) <= width) return i;
  }
  return lines.size();
}

// The line moved left by width columns of leading blanks (a space counts 1,
// a tab 4; a tab that reaches past the width leaves spaces for the rest). A
// class nested in another is indented in its source; its template and its
// instances are sources of their own, where the class stands at the left
// margin.
std::string shiftedLeft(const std::string &line, int width) {
  std::size_t i = 0;
  int removed = 0;
  while (i < line.size() && removed < width && (line[i] == ' ' || line[i] == '\t')) {
    removed += line[i] == ' ' ? 1 : 4;
    ++i;
  }
  if (removed > width) return std::string(static_cast<std::size_t>(removed - width), ' ') + line.substr(i);
  return line.substr(i);
}

// Lines first to end of the block opened at first, each shifted left by the
// indentation of that opening line.
std::vector<std::string> shiftedBlock(const std::vector<std::string> &lines, std::size_t first, std::size_t end) {
  const int indentation = indentationWidth(lines[first]);
  std::vector<std::string> block;
  for (std::size_t i = first; i < end; ++i) block.push_back(shiftedLeft(lines[i], indentation));
  return block;
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Splits a supertype list at commas outside (), <> and [] ("->" closes nothing).
std::vector<std::string> splitTypeList(std::string_view text) {
  std::vector<std::string> parts;
  for (std::string_view piece : splitTopLevelCommas(text)) {
    std::string part = trimmed(piece);
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

// The text up to the matching '>' of the '<' at open; npos when it does not close.
std::size_t matchingAngle(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '<') ++depth;
    else if (text[i] == '>' && !(i > 0 && text[i - 1] == '-') && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// The list after a use of the class's own name is its own parameter list.
bool isOwnParameterList(std::string_view line, std::size_t afterName, const std::vector<GenericParamSpec> &parameters) {
  std::size_t i = afterName;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != '<') return true;
  const std::size_t close = matchingAngle(line, i);
  if (close == std::string_view::npos) return false;
  const std::string inner = trimmed(line.substr(i + 1, close - i - 1));
  if (inner.empty()) return true;
  std::vector<std::string> entries;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t k = 0; k <= inner.size(); ++k) {
    if (k == inner.size() || (inner[k] == ',' && depth == 0)) {
      entries.push_back(trimmed(std::string_view(inner).substr(start, k - start)));
      start = k + 1;
    } else if (inner[k] == '<') {
      ++depth;
    } else if (inner[k] == '>') {
      --depth;
    }
  }
  if (entries.size() != parameters.size()) return false;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    std::string_view entry = entries[k];
    const bool dots = entry.starts_with("...");
    if (dots) entry.remove_prefix(3);
    std::size_t run = 0;
    while (run < entry.size() && (std::isalnum(static_cast<unsigned char>(entry[run])) || entry[run] == '_')) ++run;
    const std::string name(entry.substr(0, run));
    if (name.empty() || name != parameters[k].name || dots != parameters[k].variadic) return false;
    // What may follow the name is its bound or default, as a class header
    // writes them; T[] or T.Entry in that place name another type.
    const std::string rest = trimmed(entry.substr(run));
    if (!rest.empty() && !rest.starts_with("=") && !rest.starts_with("extends ") && !rest.starts_with("extends\t")) {
      return false;
    }
  }
  return true;
}

// Each identifier of the block that is one of the names (or begins with one
// and a '.') written as the name's qualified text; the class's own name too
// where arguments of its own follow it (Holder<Int> in Holder<T>: another
// instance, which the block's source names through its outer classes).
void qualifyOuterClassNames(std::vector<std::string> &block, const std::string &text, const std::string &sourcePath,
                            const std::unordered_map<std::string, std::string> &names, const std::string &self,
                            const std::string &qualifiedSelf) {
  // The class's own parameters, read from its header.
  std::vector<GenericParamSpec> parameters;
  if (!block.empty()) {
    const std::string &header = block.front();
    const std::size_t at = header.find(self + "<");
    const std::size_t close = at == std::string::npos ? std::string::npos : matchingAngle(header, at + self.size());
    if (close != std::string::npos) {
      const std::size_t open = at + self.size();
      for (std::string_view entry : splitTopLevelCommas(std::string_view(header).substr(open + 1, close - open - 1))) {
        std::string part = trimmed(entry);
        GenericParamSpec parameter;
        parameter.variadic = part.starts_with("...");
        if (parameter.variadic) part.erase(0, 3);
        std::size_t run = 0;
        while (run < part.size() && (std::isalnum(static_cast<unsigned char>(part[run])) || part[run] == '_')) ++run;
        parameter.name = part.substr(0, run);
        parameters.push_back(std::move(parameter));
      }
    }
  }
  struct Edit {
    std::size_t line;
    std::size_t column;
    const std::string *name;
    const std::string *replacement;
  };
  std::vector<Edit> edits;
  const std::unique_ptr<TokenStream> tokenizer =
      sourceParsingSeam().get().tokenize(std::make_shared<const std::string>(text), sourcePath);
  try {
    for (TokenPtr token = tokenizer->nextToken(); token; token = tokenizer->nextToken()) {
      if (token->type != TokenTypes::IDENTIFIER || token->line <= 0 || token->column <= 0) continue;
      const std::string &word = token->text;
      const auto line = static_cast<std::size_t>(token->line - 1);
      const auto column = static_cast<std::size_t>(token->column - 1);
      if (word == self && !parameters.empty() && line < block.size() &&
          !isOwnParameterList(block[line], column + self.size(), parameters)) {
        edits.push_back({line, column, &self, &qualifiedSelf});
        continue;
      }
      const std::size_t dot = word.find('.');
      const std::string head = dot == std::string::npos ? word : word.substr(0, dot);
      // A parameter of the class hides a class of that name around it.
      if (std::any_of(parameters.begin(), parameters.end(),
                      [&head](const GenericParamSpec &parameter) { return parameter.name == head; })) {
        continue;
      }
      const auto found = names.find(head);
      if (found == names.end()) continue;
      edits.push_back({line, column, &found->first, &found->second});
    }
  } catch (const std::exception &) {
    // A block the tokenizer rejects keeps the names found so far; its
    // instance reports the fault where the class is compiled.
  }
  std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
    return a.line != b.line ? a.line < b.line : a.column > b.column;
  });
  for (const Edit &edit : edits) {
    if (edit.line >= block.size() || block[edit.line].size() < edit.column) continue;
    std::string &line = block[edit.line];
    if (line.compare(edit.column, edit.name->size(), *edit.name) != 0) continue;
    line.replace(edit.column, edit.name->size(), *edit.replacement);
  }
}

// Each identifier of the embedded expressions of a formatted string literal
// (its text as written, prefix and quotes included, starting at the column),
// with the line offset from the literal's first line and its column there.
void forEachFormattedStringIdentifier(
    const std::string &literal, std::int32_t literalColumn, const std::string &sourcePath,
    const std::function<void(const std::string &, std::uint64_t, std::int32_t)> &visit) {
  // The line offset and column of a character of the literal.
  auto placeOf = [&](std::size_t offset, std::uint64_t &lineOffset, std::int32_t &column) {
    const std::size_t lastBreak = std::string_view(literal).substr(0, offset).rfind('\n');
    lineOffset = static_cast<std::uint64_t>(std::count(literal.begin(), literal.begin() + offset, '\n'));
    column = lastBreak == std::string_view::npos ? literalColumn + static_cast<std::int32_t>(offset)
                                                 : static_cast<std::int32_t>(offset - lastBreak);
  };
  // Each expression without its format specifier.
  formatted_string_fields::forEachFormattedField(literal, [&](std::size_t start, std::size_t end) {
    const std::string expression = literal.substr(start, end - start);
    // Its lines, to place its tokens.
    std::vector<std::size_t> lineStarts{0};
    for (std::size_t k = 0; k < expression.size(); ++k) {
      if (expression[k] == '\n') lineStarts.push_back(k + 1);
    }
    try {
      const std::unique_ptr<TokenStream> tokens =
          sourceParsingSeam().get().tokenize(std::make_shared<const std::string>(expression + "\n"), sourcePath);
      for (TokenPtr token = tokens->nextToken(); token; token = tokens->nextToken()) {
        if (token->type != TokenTypes::IDENTIFIER || token->line <= 0 || token->column <= 0) continue;
        const auto line = static_cast<std::size_t>(token->line - 1);
        if (line >= lineStarts.size()) continue;
        const std::size_t offset = start + lineStarts[line] + static_cast<std::size_t>(token->column - 1);
        if (offset + token->text.size() > end) continue;
        std::uint64_t lineOffset = 0;
        std::int32_t column = 0;
        placeOf(offset, lineOffset, column);
        visit(token->text, lineOffset, column);
      }
    } catch (const std::exception &) {
      // An expression the tokenizer rejects names nothing here; its
      // instance reports the fault where the literal is compiled.
    }
  });
}

// The type text a supertype becomes in the instance (s, q and c of the rewrite).
std::string concreteSupertype(const std::string &text, const std::vector<GenericParamSpec> &parameters,
                              const std::vector<std::string> &arguments, const std::string &templatePath,
                              const std::string &templateUnit, const std::shared_ptr<Context> &context,
                              std::string &substituted, std::string &qualified) {
  std::vector<std::string> names;
  for (const GenericParamSpec &parameter : parameters) names.push_back(parameter.name);
  substituted = substituteGenericParameters(text, names, arguments);
  qualified = qualifyThroughUnitImports(substituted, templatePath);
  if (qualified == substituted && !templateUnit.empty()) qualified = qualifyThroughUnitImports(substituted, templateUnit);
  std::string concrete = instantiateGenericSupertype(qualified, context, nullptr);
  if (concrete == qualified) concrete = ClassLoader::instantiateTypeName(qualified, context, nullptr);
  return concrete;
}

// Whether the generated text is already the file's, so that nothing needs to
// be written (the file keeps its time, and the objects compiled from it stay
// valid). A different text held in memory, made from older sources, gives
// way to it: readers see that text before the file.
bool fileAlreadyHolds(const std::string &path, const std::string &text) {
  const auto contents = SourceManager::instance().readContents(path);
  if (!contents || contents->text != text) return false;
  if (const auto held = findInMemorySource(path); held && held->text != text) {
    const bool scoped = isGeneratedSourceScopeActive();
    registerInMemorySource(path, text, !scoped, scoped);
  }
  return true;
}

} // namespace instance_generator_detail

namespace igd = instance_generator_detail;

KeyedSingleFlight<bool> &genericInstanceGenerationFlight() {
  static KeyedSingleFlight<bool> flight;
  return flight;
}

bool readSourceLines(const fs::path &path, std::vector<std::string> &lines, std::string &text) {
  std::shared_ptr<const SourceContents> contents = findInMemorySource(path.string());
  if (!contents) contents = SourceManager::instance().readContentsAtPath(path);
  if (!contents) return false;
  copySourceLines(*contents, lines, text);
  // Instance sources end every line in a single line feed.
  for (std::string &line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::vector<std::string> collectHeaderImportLines(const std::vector<std::string> &lines) {
  std::vector<std::string> imports;
  for (const std::string &line : igd::cleanedHeaderLines(lines)) {
    if (line.empty() || line.front() == '#') continue;
    if (line.size() > 7 && line.starts_with("package ")) continue;
    if (line.size() < 7) break;
    if (!line.starts_with("import ")) break;
    imports.push_back(line);
  }
  return imports;
}

std::string findPackageLine(const std::vector<std::string> &lines) {
  for (const std::string &line : igd::cleanedHeaderLines(lines)) {
    if (line.size() > 7 && line.starts_with("package ")) return line;
    if (line.empty() || line.front() == '#') continue;
    break;
  }
  return {};
}

fs::path generateTemplateSource(const std::string &declaringSourcePath, const std::string &simpleClassName,
                                const std::vector<std::string> &enclosing) {
  std::vector<std::string> lines;
  std::string text;
  if (!readSourceLines(declaringSourcePath, lines, text)) return {};
  // The header lines of the whole source, then the class block. The class
  // line is the first type header declaring exactly that name; for a class
  // nested in others, the first one in the block of each class around it, at
  // that block's own indentation.
  std::string out;
  for (const std::string &line : lines) {
    const std::string t = igd::trimmed(line);
    if (t.starts_with("package ") || t.starts_with("import ")) out += line + "\n";
  }
  std::vector<std::string> path = enclosing;
  path.push_back(afterLastDollar(simpleClassName));
  std::vector<std::size_t> headers;
  std::size_t from = 0;
  std::size_t to = lines.size();
  for (const std::string &name : path) {
    const int indentation =
        !headers.empty() ? igd::bodyIndentation(lines, headers.back()) : enclosing.empty() ? -1 : 0;
    const std::size_t found = igd::findHeaderLine(lines, name, from, to, indentation);
    if (found == std::string::npos) return {};
    headers.push_back(found);
    from = found + 1;
    to = igd::blockEnd(lines, found);
  }
  const std::size_t header = headers.back();
  const std::size_t end = to;
  std::vector<std::string> block = igd::shiftedBlock(lines, header, end);
  if (!enclosing.empty()) {
    // The template of a nested class belongs to the unit of the source it is
    // cut from: its instances see that unit's classes as the outer class does.
    const std::string unit = ClassLoader::sourceUnitOf(declaringSourcePath);
    const std::string unitKey = unit.empty() || isPseudoUnit(unit) ? unit : canonicalSourcePathString(unit);
    if (!unitKey.empty() && !igd::hasLineBreak(unitKey)) out += "# @zolv-generic-source-unit " + unitKey + "\n";
    // The other classes of the classes around it, written by their short
    // names in its body, are named through the outermost class, as a source
    // of its own sees them.
    std::unordered_map<std::string, std::string> outerNames;
    for (std::size_t level = enclosing.size(); level-- > 0;) {
      std::string prefix;
      for (std::size_t k = 0; k <= level; ++k) prefix += (k == 0 ? "" : ".") + enclosing[k];
      const std::size_t owner = headers[level];
      const int width = igd::bodyIndentation(lines, owner);
      for (std::size_t i = owner + 1; i < igd::blockEnd(lines, owner); ++i) {
        std::string kind, name, extendsText, implementsText;
        if (igd::isBlankLine(lines[i]) || igd::indentationWidth(lines[i]) != width ||
            !readTypeHeaderLine(igd::trimmed(lines[i]), kind, name, extendsText, implementsText)) {
          continue;
        }
        outerNames.try_emplace(name, prefix + "." + name);
      }
    }
    const std::string self = path.back();
    std::string qualifiedSelf;
    for (const std::string &name : path) qualifiedSelf += (qualifiedSelf.empty() ? "" : ".") + name;
    outerNames.erase(self);
    std::string blockText;
    for (const std::string &line : block) blockText += line + "\n";
    igd::qualifyOuterClassNames(block, blockText, declaringSourcePath, outerNames, self, qualifiedSelf);
  }
  for (const std::string &line : block) out += line + "\n";
  // A class nested in others is told apart from a namesake nested elsewhere.
  std::string templateKey = simpleClassName;
  if (!enclosing.empty()) {
    templateKey.clear();
    for (const std::string &name : path) templateKey += (templateKey.empty() ? "" : ".") + name;
  }
  std::string declaringKey = canonicalSourcePathString(declaringSourcePath);
  if (declaringKey.empty()) declaringKey = declaringSourcePath;
  // A template keeps its source's package line, so it lies in that package's
  // directory, as an instance does.
  fs::path directory = fs::path(generatedSourceDirectoryFor(declaringSourcePath, {})) / ".templates";
  if (const std::string packageLine = findPackageLine(lines); !packageLine.empty()) {
    std::string packagePath = igd::trimmed(packageLine.substr(8));
    std::replace(packagePath.begin(), packagePath.end(), '.', '/');
    if (!packagePath.empty()) directory /= packagePath;
  }
  const fs::path file =
      directory / (simpleClassName + "__template_" + stableNameHash(declaringKey + ":" + templateKey) + ".zv");
  // Published only when its text changed, so that instances made from it stay current.
  std::string current;
  if (readInMemorySource(file.string(), current) && current == out) return file;
  if (igd::fileAlreadyHolds(file.string(), out)) return file;
  if (!publishGeneratedSource(file.string(), out)) return {};
  return file;
}

std::string templateOccurrenceKey(const std::string &templatePath, const std::string &baseClassName,
                                  const std::vector<GenericParamSpec> &parameters) {
  std::string key = canonicalSourcePath(templatePath) + "::" + baseClassName;
  for (const GenericParamSpec &parameter : parameters) key += "::" + parameter.name + (parameter.variadic ? ":v" : ":s");
  return key;
}

const std::vector<TemplateOccurrence> &templateOccurrences(const std::string &templatePath,
                                                           const std::string &baseClassName,
                                                           const std::vector<GenericParamSpec> &parameters,
                                                           const std::vector<std::string> &lines,
                                                           const std::string &text) {
  // The key (an unsaved template by its text) and the stamp.
  std::string key = templateOccurrenceKey(templatePath, baseClassName, parameters);
  std::string inMemory;
  if (readInMemorySource(templatePath, inMemory)) key += "::virtual:" + stableNameHash(text);
  std::int64_t stamp = INT64_MIN;
  if (!isCacheStableSource(std::string_view(templatePath)) && !sourceLastWriteTime(templatePath, stamp)) stamp = INT64_MIN;
  LoaderMap<TemplateOccurrenceEntry> &cache = classLoaderState().templateOccurrenceCache;
  if (const auto hit = cache.find(key); hit != cache.end() && hit->second.stamp == stamp) return hit->second.occurrences;
  // The identifiers of the text.
  const std::string declaredName = afterLastDollar(baseClassName);
  std::vector<TemplateOccurrence> found;
  // A type nested in the class that declares a parameter of the same name
  // hides the class's parameter in its whole block, its header included.
  std::vector<std::vector<bool>> hidden(lines.size());
  if (const std::size_t header = igd::findHeaderLine(lines, declaredName); header != std::string::npos) {
    const std::size_t end = igd::blockEnd(lines, header);
    for (std::size_t i = header + 1; i < end; ++i) {
      TypeDeclarationHeader nested;
      if (!parseTypeDeclarationHeaderLine(stripLeadingAnnotations(trimScanWhitespace(lines[i])), nested)) continue;
      const std::vector<GenericParamSpec> own = splitGenericParameterList(nested.genericParameterText);
      for (std::size_t k = 0; k < parameters.size(); ++k) {
        const bool redeclared = std::any_of(own.begin(), own.end(), [&](const GenericParamSpec &parameter) {
          return parameter.name == parameters[k].name;
        });
        if (!redeclared) continue;
        for (std::size_t line = i; line < igd::blockEnd(lines, i); ++line) {
          hidden[line].resize(parameters.size(), false);
          hidden[line][k] = true;
        }
      }
    }
  }
  const std::unique_ptr<TokenStream> tokenizer =
      sourceParsingSeam().get().tokenize(std::make_shared<const std::string>(text), templatePath);
  // One identifier at a line index and column of the template.
  auto consider = [&](const std::string &word, std::uint64_t lineIndex, std::int32_t column) {
    if (lineIndex >= lines.size()) return;
    auto names = [&word](const std::string &name) {
      return word == name || (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '.');
    };
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      if (k < hidden[lineIndex].size() && hidden[lineIndex][k]) continue;
      if (names(parameters[k].name)) found.push_back({lineIndex, column, k, false, parameters[k].name.size()});
    }
    if (declaredName.empty() || !names(declaredName)) return;
    const std::string_view line = lines[lineIndex];
    const std::size_t start = column > 0 ? static_cast<std::size_t>(column - 1) : 0;
    std::string before(line.substr(0, std::min(start, line.size())));
    while (!before.empty() && igd::isBlank(before.back())) before.pop_back();
    const bool declaration = before.ends_with("class") || before.ends_with("interface") ||
                             before.ends_with("enum") || before.ends_with("annotation");
    const std::size_t after = std::min(start + declaredName.size(), line.size());
    if (declaration || igd::isOwnParameterList(line, after, parameters)) {
      found.push_back({lineIndex, column, 0, true, declaredName.size()});
    }
  };
  try {
    for (TokenPtr token = tokenizer->nextToken(); token; token = tokenizer->nextToken()) {
      const std::uint64_t lineIndex = token->line > 0 ? static_cast<std::uint64_t>(token->line - 1) : 0;
      if (token->type == TokenTypes::IDENTIFIER) {
        consider(token->text, lineIndex, token->column);
      } else if (token->type == TokenTypes::STRING) {
        // The embedded expressions of a formatted string name the
        // parameters and the class as code does.
        igd::forEachFormattedStringIdentifier(token->text, token->column, templatePath,
                                              [&](const std::string &word, std::uint64_t lineOffset,
                                                  std::int32_t column) {
                                                consider(word, lineIndex + lineOffset, column);
                                              });
      }
    }
  } catch (const std::exception &) {
    // A template the tokenizer rejects keeps the occurrences found so far.
  }
  // Stored under the key with the stamp.
  TemplateOccurrenceEntry &entry = cache[key];
  entry.stamp = stamp;
  entry.occurrences = std::move(found);
  return entry.occurrences;
}

namespace {

// A method header whose name takes generic parameters of its own
// ("map<U>(f as (T) -> U) as Box<U>:"), after any modifier words.
bool isGenericMethodHeader(std::string_view line) {
  auto identifierChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && igd::isBlank(line[i])) ++i;
    if (i >= line.size() || !(std::isalpha(static_cast<unsigned char>(line[i])) || line[i] == '_')) return false;
    while (i < line.size() && identifierChar(line[i])) ++i;
    std::size_t next = i;
    while (next < line.size() && igd::isBlank(line[next])) ++next;
    if (next < line.size() && line[next] == '<') {
      std::size_t close = igd::matchingAngle(line, next);
      if (close == std::string_view::npos) return false;
      ++close;
      while (close < line.size() && igd::isBlank(line[close])) ++close;
      return close < line.size() && line[close] == '(';
    }
    if (next == i || next >= line.size() || !identifierChar(line[next])) return false;
    i = next;
  }
}

} // namespace

std::vector<GrowingInstanceSite> endlesslyGrowingInstanceSites(const std::string &unitPath,
                                                               const std::vector<std::string> &lines,
                                                               const std::string &text) {
  // The answer for one text of the unit, kept for good: the same text always
  // gives it.
  const std::string key = stableNameHash(text);
  static std::mutex mutex;
  static std::unordered_map<std::string, std::vector<GrowingInstanceSite>> answers;
  {
    const std::lock_guard lock(mutex);
    if (const auto found = answers.find(key); found != answers.end()) return found->second;
  }
  // The generic classes the unit declares, with their blocks and parameters;
  // a name declared twice, or a class with a variadic parameter, takes no part.
  struct GenericClass {
    std::string name;
    std::size_t header = 0;
    std::size_t end = 0;
    std::vector<GenericParamSpec> parameters;
    std::size_t firstNode = 0;
  };
  std::vector<GenericClass> classes;
  std::unordered_map<std::string, std::size_t> classIndex;
  std::vector<std::string> repeated;
  std::size_t nodes = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string kind, name, extendsText, implementsText;
    if (!readTypeHeaderLine(igd::trimmed(lines[i]), kind, name, extendsText, implementsText) || name.empty()) continue;
    std::unordered_map<std::string, std::string> defaults;
    GenericClass declared{name, i, igd::blockEnd(lines, i), readClassGenericParameters(unitPath, name, defaults),
                          nodes};
    if (classIndex.count(name) != 0) repeated.push_back(name);
    const bool variadic = std::any_of(declared.parameters.begin(), declared.parameters.end(),
                                      [](const GenericParamSpec &parameter) { return parameter.variadic; });
    if (variadic || declared.parameters.empty()) continue;
    nodes += declared.parameters.size();
    classIndex[name] = classes.size();
    classes.push_back(std::move(declared));
  }
  for (const std::string &name : repeated) classIndex.erase(name);
  // Lines of a method with generic parameters of its own: such a method is
  // compiled for the uses that call it, not with every instance, so what it
  // names does not make instances grow.
  std::vector<bool> ownGenericMethod(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!isGenericMethodHeader(lines[i])) continue;
    for (std::size_t k = i; k < igd::blockEnd(lines, i); ++k) ownGenericMethod[k] = true;
  }
  // The innermost generic class whose block holds each line.
  std::vector<std::size_t> owner(lines.size(), SIZE_MAX);
  for (std::size_t c = 0; c < classes.size(); ++c) {
    if (classIndex.count(classes[c].name) == 0 || classIndex[classes[c].name] != c) continue;
    for (std::size_t k = classes[c].header + 1; k < classes[c].end; ++k) {
      if (owner[k] == SIZE_MAX || classes[owner[k]].header < classes[c].header) owner[k] = c;
    }
  }
  // Where each parameter's value flows when a class names an instance of a
  // generic class of the unit: from parameter j of the class to argument k of
  // the instance, growing when the parameter (or the class itself, which
  // holds them all) stands inside another type there.
  struct Flow {
    std::size_t from = 0;
    std::size_t to = 0;
    bool grows = false;
    std::size_t line = 0;
    std::size_t site = 0; // in sites
  };
  std::vector<GrowingInstanceSite> sites;
  std::vector<Flow> flows;
  std::unordered_map<std::size_t, const std::vector<TemplateOccurrence> *> occurrencesOf;
  const std::unique_ptr<TokenStream> tokenizer =
      sourceParsingSeam().get().tokenize(std::make_shared<const std::string>(text), unitPath);
  try {
    for (TokenPtr token = tokenizer->nextToken(); token; token = tokenizer->nextToken()) {
      if (token->type != TokenTypes::IDENTIFIER || token->line <= 0 || token->column <= 0) continue;
      const auto lineIndex = static_cast<std::size_t>(token->line - 1);
      if (lineIndex >= lines.size() || owner[lineIndex] == SIZE_MAX || ownGenericMethod[lineIndex]) continue;
      const auto named = classIndex.find(token->text);
      if (named == classIndex.end()) continue;
      const GenericClass &from = classes[owner[lineIndex]];
      const GenericClass &to = classes[named->second];
      auto &occurrences = occurrencesOf[owner[lineIndex]];
      if (occurrences == nullptr) {
        occurrences = &templateOccurrences(unitPath, from.name, from.parameters, lines, text);
      }
      const bool self = std::any_of(occurrences->begin(), occurrences->end(), [&](const TemplateOccurrence &o) {
        return o.self && o.line == lineIndex && o.column == token->column;
      });
      if (self) continue;
      const std::string &line = lines[lineIndex];
      std::size_t open = static_cast<std::size_t>(token->column - 1) + token->text.size();
      while (open < line.size() && igd::isBlank(line[open])) ++open;
      if (open >= line.size() || line[open] != '<') continue;
      const std::size_t close = igd::matchingAngle(line, open);
      if (close == std::string::npos) continue;
      // The arguments' spans on the line.
      std::vector<std::pair<std::size_t, std::size_t>> spans;
      for (const std::string_view piece : splitTopLevelCommas(std::string_view(line).substr(open + 1, close - open - 1))) {
        const auto begin = static_cast<std::size_t>(piece.data() - line.data());
        spans.emplace_back(begin, begin + piece.size());
      }
      if (spans.size() != to.parameters.size()) continue;
      // The site as written, and the class of its deepest argument.
      GrowingInstanceSite written{lineIndex, token->column, to.name,
                                  line.substr(static_cast<std::size_t>(token->column - 1),
                                              close + 2 - static_cast<std::size_t>(token->column)),
                                  "", from.name};
      int deepest = -1;
      for (const auto &[begin, end] : spans) {
        const std::string argument = igd::trimmed(std::string_view(line).substr(begin, end - begin));
        int nesting = 0;
        int angles = 0;
        for (std::size_t i = 0; i < argument.size(); ++i) {
          if (argument[i] == '<' || (argument[i] == '[' && i + 1 < argument.size() && argument[i + 1] == ']')) {
            nesting = std::max(nesting, ++angles);
          } else if ((argument[i] == '>' && (i == 0 || argument[i - 1] != '-')) || argument[i] == ']') {
            --angles;
          }
        }
        if (nesting <= deepest) continue;
        deepest = nesting;
        std::string grows = argument.ends_with("[]") ? std::string("Array") : argument.substr(0, argument.find('<'));
        if (const std::size_t dot = grows.rfind('.'); dot != std::string::npos) grows.erase(0, dot + 1);
        written.grows = grows;
      }
      const std::size_t site = sites.size();
      sites.push_back(std::move(written));
      for (const TemplateOccurrence &o : *occurrences) {
        if (o.line != lineIndex || o.column <= 0) continue;
        const auto at = static_cast<std::size_t>(o.column - 1);
        // A member of a parameter (T.Entry) is a type of its own.
        if (!o.self && at + o.length < line.size() && line[at + o.length] == '.') continue;
        for (std::size_t k = 0; k < spans.size(); ++k) {
          if (at < spans[k].first || at >= spans[k].second) continue;
          if (o.self) {
            for (std::size_t j = 0; j < from.parameters.size(); ++j) {
              flows.push_back({from.firstNode + j, to.firstNode + k, true, lineIndex, site});
            }
          } else if (o.parameter < from.parameters.size()) {
            const std::string argument =
                igd::trimmed(std::string_view(line).substr(spans[k].first, spans[k].second - spans[k].first));
            flows.push_back({from.firstNode + o.parameter, to.firstNode + k,
                             argument != from.parameters[o.parameter].name, lineIndex, site});
          }
        }
      }
    }
  } catch (const std::exception &) {
    // A unit the tokenizer rejects is judged by the uses found so far.
  }
  // Which parameters feed which: a growing flow that comes back to where it
  // started makes every instance name a deeper one.
  std::vector<std::vector<bool>> reaches(nodes, std::vector<bool>(nodes, false));
  for (const Flow &flow : flows) reaches[flow.from][flow.to] = true;
  for (std::size_t via = 0; via < nodes; ++via) {
    for (std::size_t from = 0; from < nodes; ++from) {
      if (!reaches[from][via]) continue;
      for (std::size_t to = 0; to < nodes; ++to) {
        if (reaches[via][to]) reaches[from][to] = true;
      }
    }
  }
  std::vector<bool> growingSite(sites.size(), false);
  for (const Flow &flow : flows) {
    if (flow.grows && (flow.from == flow.to || reaches[flow.to][flow.from])) growingSite[flow.site] = true;
  }
  std::vector<GrowingInstanceSite> growing;
  for (std::size_t site = 0; site < sites.size(); ++site) {
    if (growingSite[site]) growing.push_back(std::move(sites[site]));
  }
  const std::lock_guard lock(mutex);
  answers.emplace(key, growing);
  return growing;
}

std::vector<std::string> rewriteInstanceBody(const std::vector<std::string> &templateLines, const std::string &text,
                                             const std::string &templatePath, const std::string &templateUnit,
                                             const std::string &instanceName, const std::string &baseClassName,
                                             const std::vector<GenericParamSpec> &parameters,
                                             const std::vector<std::string> &arguments,
                                             const std::shared_ptr<Context> &context) {
  std::vector<std::string> lines = templateLines;
  // The class block of the template.
  const std::size_t header = igd::findHeaderLine(lines, afterLastDollar(baseClassName));
  const bool hasBlock = header != std::string::npos;
  const std::size_t first = hasBlock ? header : 0;
  const std::size_t end = hasBlock ? igd::blockEnd(lines, header) : lines.size();
  // Replacements per line, right to left.
  struct Replacement {
    std::int32_t column;
    std::uint64_t length;
    std::string text;
  };
  std::vector<std::vector<Replacement>> edits(lines.size());
  for (const TemplateOccurrence &occurrence :
       templateOccurrences(templatePath, baseClassName, parameters, templateLines, text)) {
    if (occurrence.line >= lines.size() || occurrence.line < first || occurrence.line >= end) continue;
    std::string replacement;
    if (occurrence.self) {
      replacement = instanceName;
    } else if (occurrence.parameter >= parameters.size()) {
      continue;
    } else if (parameters[occurrence.parameter].variadic) {
      if (arguments.size() != 1) continue;
      replacement = arguments.front();
    } else if (occurrence.parameter < arguments.size()) {
      replacement = arguments[occurrence.parameter];
    } else {
      continue;
    }
    edits[occurrence.line].push_back({occurrence.column, occurrence.length, std::move(replacement)});
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::stable_sort(edits[i].begin(), edits[i].end(),
                     [](const Replacement &a, const Replacement &b) { return a.column > b.column; });
    for (const Replacement &edit : edits[i]) {
      if (edit.column <= 0 || edit.length == 0) continue;
      const std::size_t column = static_cast<std::size_t>(edit.column);
      if (lines[i].size() < column || lines[i].size() < column - 1 + edit.length) continue;
      lines[i].replace(column - 1, edit.length, edit.text);
    }
  }
  // Supertypes made concrete.
  for (std::size_t i = first; i < end; ++i) {
    std::string kind, name, extendsText, implementsText;
    if (!readTypeHeaderLine(igd::trimmed(lines[i]), kind, name, extendsText, implementsText)) continue;
    auto listResult = [&](const std::string &list) {
      std::string joined;
      for (const std::string &part : igd::splitTypeList(list)) {
        std::string substituted, qualified;
        const std::string concrete = igd::concreteSupertype(part, parameters, arguments, templatePath, templateUnit,
                                                            context, substituted, qualified);
        if (!joined.empty()) joined += ", ";
        joined += concrete.empty() ? substituted : concrete;
      }
      return joined;
    };
    if (!extendsText.empty()) {
      if (kind == "interface") {
        const std::string joined = listResult(extendsText);
        if (joined != extendsText) replaceTopLevelClause(lines[i], "extends ", joined, "");
      } else {
        std::string substituted, qualified;
        const std::string concrete = igd::concreteSupertype(extendsText, parameters, arguments, templatePath,
                                                            templateUnit, context, substituted, qualified);
        if (!concrete.empty() && concrete != substituted && concrete != qualified) {
          replaceTopLevelClause(lines[i], "extends ", concrete, " implements ");
        }
      }
    }
    if (!implementsText.empty()) {
      const std::string joined = listResult(implementsText);
      if (joined != implementsText) replaceTopLevelClause(lines[i], "implements ", joined, "");
    }
  }
  // Argument lists left behind the instance name.
  for (std::string &line : lines) {
    if (line.find(instanceName) == std::string::npos) continue;
    stripGenericArgumentsAfterName(line, instanceName);
    if (line.find("class " + instanceName) != std::string::npos ||
        line.find("interface " + instanceName) != std::string::npos) {
      stripGenericArgumentsAfterName(line, instanceName);
    }
  }
  // The instance's block.
  const std::size_t instanceHeader = igd::findHeaderLine(lines, instanceName);
  if (instanceHeader == std::string::npos) return lines;
  const std::size_t instanceEnd = igd::blockEnd(lines, instanceHeader);
  return igd::shiftedBlock(lines, instanceHeader, instanceEnd);
}

bool materializeGenericInstance(const InstanceRequest &request, std::string &instanceName, std::string &output) {
  // Kept requesting unit: only when an argument uses a type of it.
  std::string kept = request.keptUnit;
  if (!kept.empty() && ClassLoader::sourceUnitOf(kept) == ClassLoader::sourceUnitOf(request.templatePath)) kept.clear();
  if (!kept.empty() &&
      std::none_of(request.arguments.begin(), request.arguments.end(),
                   [&kept](const std::string &argument) { return referencesSourceUnitType(argument, kept); })) {
    kept.clear();
  }
  // Identity.
  const std::string keyText = genericInstanceKey(request.qualifiedBase, request.arguments, kept, request.templatePath);
  instanceName = genericInstanceClassName(request.simpleName, request.arguments, stableNameHash(keyText));
  std::string packagePath = request.package;
  std::replace(packagePath.begin(), packagePath.end(), '.', '/');
  fs::path file = generatedSourceDirectoryFor(request.templatePath, request.arguments);
  if (!packagePath.empty()) file /= packagePath;
  file /= instanceName + ".zv";
  output = file.string();
  // Reuse or generation.
  const SourceManager::StatusSnapshot status = sourceFileStatus(file);
  const bool current = status.exists && isGeneratedSourceVersionCurrent(file) &&
                       isGeneratedFileCurrent(file, request.templatePath, kept);
  if (!current) {
    const std::string requesting = kept.empty() ? request.templatePath : kept;
    const std::string name = instanceName;
    const bool generated = genericInstanceGenerationFlight().run(SourceManager::instance().canonicalPath(output), [&]() {
      return generateGenericInstanceUncoordinated(name, request.simpleName, request.package, request.templatePath,
                                                  requesting, request.parameters, request.arguments, output,
                                                  request.qualifiedBase);
    });
    if (!generated) return false;
    noteSourceFileChanged(file, true, true, false);
    recordRelativeSource(file);
    classLoaderState().classFileByKeyCache.clear();
  }
  // Registration.
  noteGeneratedInstanceSource(file);
  registerClassSourcePath(request.package, instanceName, canonicalSourcePath(file));
  recordSourceUse(file);
  GenericInstanceInfo info;
  info.base = request.qualifiedBase;
  for (const GenericParamSpec &parameter : request.parameters) info.params.push_back(parameter.name);
  for (const std::string &argument : request.arguments) info.args.push_back(normalizeLookupTypeName(argument));
  registerGenericInstanceInfo(instanceName, info, request.package);
  return true;
}

std::string instantiateGenericSupertype(const std::string &typeText, const std::shared_ptr<Context> &context,
                                        const std::shared_ptr<Token> &token) {
  // The generic element and its suffix.
  std::string name = normalizeGenericInstanceName(typeText);
  std::string suffix;
  while (name.size() >= 2 && name.ends_with("[]")) {
    name.resize(name.size() - 2);
    suffix += "[]";
  }
  const std::string fallback = name + suffix;
  if (name.find('<') == std::string::npos) return fallback;
  TypeNameParts parts = splitArraySuffixes(name);
  if (parts.base.empty()) return fallback;
  // Concrete arguments, each instantiated (a failure keeps it).
  for (const std::string &argument : parts.arguments) {
    if (!isConcreteTypeArgument(argument, context, token)) return fallback;
  }
  for (std::string &argument : parts.arguments) {
    try {
      argument = ClassLoader::instantiateTypeName(argument, context, token);
    } catch (...) {
    }
  }
  // The generic class and its source.
  std::string qualifiedBase = ClassLoader::resolveTypeName(parts.base, context, token);
  if (qualifiedBase.empty()) qualifiedBase = parts.base;
  const std::size_t dot = qualifiedBase.rfind('.');
  std::string package = dot == std::string::npos ? std::string() : qualifiedBase.substr(0, dot);
  const std::string simple = dot == std::string::npos ? qualifiedBase : qualifiedBase.substr(dot + 1);
  if (dot == std::string::npos && context) package = context->packageOfType(qualifiedBase);
  const fs::path classSource = classFileFor(package.empty() ? simple : package + "." + simple, context);
  if (classSource.empty()) return fallback;
  if (sourceDeclaresType(simple, classSource.string()) || package.empty()) {
    package = sourceMetadataForPath(classSource)->packageName;
  }
  // Its parameters and the count.
  std::unordered_map<std::string, std::string> defaults;
  const std::vector<GenericParamSpec> parameters = readClassGenericParameters(classSource, simple, defaults);
  if (parameters.empty() || !acceptsGenericArgumentCount(parameters, parts.arguments.size())) return fallback;
  // Identity, reuse or generation, registration.
  InstanceRequest request;
  request.qualifiedBase = package.empty() ? simple : package + "." + simple;
  request.simpleName = simple;
  request.package = package;
  request.templatePath = classSource.string();
  request.parameters = parameters;
  const std::string requestingUnit = requestingSourceUnit(context, token);
  for (const std::string &argument : parts.arguments) {
    request.arguments.push_back(qualifyGeneratedTypeText(argument, context, requestingUnit, request.templatePath));
  }
  request.keptUnit = instanceCallerUnit(request.arguments, requestingUnit);
  std::string instanceName;
  std::string output;
  if (!materializeGenericInstance(request, instanceName, output)) return fallback;
  return instanceName + suffix;
}

bool generateGenericInstanceUncoordinated(const std::string &instanceName, const std::string &baseClassName,
                                          const std::string &package, const std::string &templatePath,
                                          const std::string &requestingSourcePath,
                                          const std::vector<GenericParamSpec> &parameters,
                                          const std::vector<std::string> &typeArguments,
                                          const std::string &outputPath, const std::string &qualifiedBaseName) {
  // Units and the context the arguments are qualified in.
  const std::string requestingUnit = ClassLoader::sourceUnitOf(requestingSourcePath);
  const std::string templateUnit = ClassLoader::sourceUnitOf(templatePath);
  auto argumentContext = std::make_shared<Context>(nullptr);
  if (!package.empty()) argumentContext->setPackageName(package);
  for (const std::string *unit : {&templateUnit, &requestingUnit}) {
    if (unit->empty()) continue;
    const auto metadata = sourceMetadataFor(*unit);
    if (!metadata->packageName.empty() && argumentContext->packageName().empty()) {
      argumentContext->setPackageName(metadata->packageName);
    }
    for (const std::string &imported : metadata->imports) argumentContext->addImportedPackage(imported);
  }
  // The template.
  std::vector<std::string> lines;
  std::string text;
  if (!readSourceLines(templatePath, lines, text)) {
    throw std::runtime_error("Could not open generic template source: " + templatePath);
  }
  // The arguments as the instance must write them.
  std::vector<std::string> arguments;
  for (const std::string &argument : typeArguments) {
    arguments.push_back(qualifyGeneratedTypeText(argument, argumentContext, requestingUnit, templateUnit));
  }
  // The requesting unit is kept when an argument uses a type of it.
  std::string kept = requestingUnit;
  if (!kept.empty() && kept == templateUnit) kept.clear();
  if (!kept.empty() && std::none_of(arguments.begin(), arguments.end(), [&kept](const std::string &argument) {
        return referencesSourceUnitType(argument, kept);
      })) {
    kept.clear();
  }
  // Imports: the template's, the kept unit's, "zolv" and the own package.
  std::vector<std::string> imports = collectHeaderImportLines(lines);
  const std::string packageLine = findPackageLine(lines);
  auto addImport = [&imports](const std::string &line, bool front) {
    if (std::find(imports.begin(), imports.end(), line) != imports.end()) return;
    imports.insert(front ? imports.begin() : imports.end(), line);
  };
  if (!kept.empty()) {
    std::vector<std::string> keptLines;
    std::string keptText;
    if (readSourceLines(kept, keptLines, keptText)) {
      for (const std::string &line : keptLines) {
        const std::string t = igd::trimmed(line);
        if (t.starts_with("import ")) addImport(t, false);
      }
    }
  }
  if (package != "zolv") addImport("import zolv", true);
  if (!package.empty() && package != "zolv") addImport("import " + package, false);
  // Header values are one line each: a line break would end the directive
  // and let the rest be read as code.
  const std::string keptKey = kept.empty() ? std::string() : canonicalSourcePathString(kept);
  const std::string templateKey = templateUnit.empty() ? std::string() : canonicalSourcePathString(templateUnit);
  const std::string qualifiedBase = !qualifiedBaseName.empty() ? qualifiedBaseName
                                    : package.empty()          ? baseClassName
                                                               : package + "." + baseClassName;
  bool unsafe = igd::hasLineBreak(keptKey) || igd::hasLineBreak(templateKey) || igd::hasLineBreak(qualifiedBase);
  for (const GenericParamSpec &parameter : parameters) unsafe = unsafe || igd::hasLineBreak(parameter.name);
  for (const std::string &argument : arguments) unsafe = unsafe || igd::hasLineBreak(argument);
  if (unsafe) return false;
  // The context the body resolves in.
  auto bodyContext = std::make_shared<Context>(nullptr);
  bodyContext->setSourcePath(!kept.empty() ? kept : !templateUnit.empty() ? templateUnit : templatePath);
  bodyContext->setPackageName(package);
  bodyContext->addImportedPackage("zolv");
  for (const std::string &line : imports) {
    const std::string imported = igd::trimmed(std::string_view(line).substr(7));
    if (!imported.empty()) bodyContext->addImportedPackage(imported);
  }
  // The body.
  const std::vector<std::string> body = rewriteInstanceBody(lines, text, templatePath, templateUnit, instanceName,
                                                            baseClassName, parameters, arguments, bodyContext);
  // The text.
  std::string out;
  if (!packageLine.empty()) out += packageLine + "\n\n";
  for (const std::string &line : imports) out += line + "\n";
  if (!imports.empty()) out += "\n";
  out += "# @zolv-generic-version " + std::to_string(kGenericSourceGeneratorVersion) + "\n";
  out += "# @zolv-generic-base " + qualifiedBase + "\n";
  if (!keptKey.empty()) out += "# @zolv-generic-caller-source-unit " + keptKey + "\n";
  if (!templateKey.empty()) {
    out += "# @zolv-generic-source-unit " + templateKey + "\n";
    if (const std::int32_t line = templateHeaderLine(templateUnit, qualifiedBase); line > 0) {
      out += "# @zolv-generic-source-line " + std::to_string(line) + "\n";
    }
    // The instance's methods address the unit's module variables with the
    // types their definitions give: a changed definition makes a new text,
    // which is compiled again.
    if (const std::string lines = isEvalUnitPath(fs::path(templateUnit)) ? std::string()
                                                                           : computeModuleLinesHash(templateUnit);
        !lines.empty())
      out += "# @zolv-generic-module-lines " + lines + "\n";
  }
  for (const GenericParamSpec &parameter : parameters) out += "# @zolv-generic-param " + parameter.name + "\n";
  for (const std::string &argument : arguments) out += "# @zolv-generic-arg " + argument + "\n";
  out += "\n";
  for (const std::string &line : body) {
    if (!line.empty() && !igd::isBlank(line.front())) {
      const std::string t = igd::trimmed(line);
      if (t.starts_with("import ") || (t.starts_with("package ") && !packageLine.empty())) continue;
    }
    out += line + "\n";
  }
  // Published unless the same text is there.
  if (registerScopedInMemorySource(outputPath, out)) return true;
  if (igd::fileAlreadyHolds(outputPath, out)) {
    noteGeneratedFileConfirmed(outputPath);
    return true;
  }
  std::string error;
  if (!publishGeneratedSource(outputPath, out, &error)) throw std::runtime_error(error);
  noteGeneratedFileConfirmed(outputPath);
  return true;
}

bool generateGenericInstance(const std::string &instanceName, const std::string &baseClassName,
                             const std::string &package, const std::string &templatePath,
                             const std::string &requestingSourcePath, const std::vector<GenericParamSpec> &parameters,
                             const std::vector<std::string> &arguments, const std::string &outputPath) {
  return genericInstanceGenerationFlight().run(SourceManager::instance().canonicalPath(outputPath), [&]() {
    return generateGenericInstanceUncoordinated(instanceName, baseClassName, package, templatePath,
                                                requestingSourcePath, parameters, arguments, outputPath);
  });
}

} // namespace zolv::compiler
