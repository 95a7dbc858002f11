/*
 * Turns places in generated class instances into places in the template's unit, by counting lines
 * from the class header in both sources. An instance names its unit, base and arguments in its "#
 * @zolv-generic-" lines; the layout read from them is kept per path and checked against the files'
 * stamps. A second table keeps where each instance was first asked for, and that site must be
 * noted before an error is relocated if its instantiation frame is to carry a position. The same
 * layouts serve the refusal of templates whose instances would grow without end. Each table has
 * its own mutex.
 */
#include "compiler/sources/GenericInstanceErrors.h"

#include "compiler/base/SourcePaths.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/GenericInstanceGenerator.h"
#include "compiler/sources/SourceClassLoader.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace generic_instance_errors_detail {

// A default value, with an empty path and zeros, stands for a site that is not known.
struct InstantiationSite {
  std::string sourcePath;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// Instance name -> the first site that asked for it; guarded by the mutex.
struct InstantiationSites {
  std::mutex mutex;
  // Lookups use the stem of the instance's file as the key, so a site must be noted under that
  // same name to be found.
  std::unordered_map<std::string, InstantiationSite> byInstance;
};

// A function-local static is built on first use, and the language makes that safe when threads
// arrive together.
InstantiationSites &instantiationSites() {
  static InstantiationSites sites;
  return sites;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The index of the first line that reads as a type header named name; npos when none.
std::size_t headerLineOf(const std::vector<std::string> &lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Declared inside the loop, so that nothing read from an earlier line can be taken for this
    // one's.
    std::string kind, headerName, extendsText, implementsText;
    if (readTypeHeaderLine(trimmed(lines[i]), kind, headerName, extendsText, implementsText) && headerName == name) {
      return i;
    }
  }
  return std::string::npos;
}

// The value of a "# @zolv-generic-" header line of the given key.
std::vector<std::string> headerValues(const std::vector<std::string> &lines, std::string_view key) {
  std::vector<std::string> values;
  // The closing space keeps a key from matching a longer one that begins with it. Values come back
  // in file order, which the "arg" lines need to stay matched to their positions.
  const std::string prefix = "# @zolv-generic-" + std::string(key) + " ";
  for (const std::string &line : lines) {
    if (line.starts_with(prefix)) values.emplace_back(trimmed(std::string_view(line).substr(prefix.size())));
  }
  return values;
}

// "shop.Pair" gives "Pair"; a name without a dot comes back whole.
std::string afterLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// The column (1-based) of the text on the template line nearest to where it
// stood on the instance line; the given column when the line is unchanged
// and the text stands there, or when the text is not on it.
std::int32_t templateColumn(const std::string &instanceLine, const std::string &templateLine, const std::string &text,
                            std::int32_t column) {
  // A copy of a generic method is parsed de-indented: its column need not
  // be the text's.
  const bool textAtColumn =
      column >= 1 && instanceLine.compare(static_cast<std::size_t>(column) - 1, text.size(), text) == 0;
  // An empty text would be found at every position, so it keeps the given column.
  if (text.empty() || (instanceLine == templateLine && textAtColumn)) return column;
  // Columns count from 1, so 0 can mean that nothing is found yet. For "n" at column 15 of "n as
  // String = n + 1", the template line "n as T = n + 1" offers 1 and 10; the distances are 14 and
  // 5, so 10 is taken.
  std::int32_t best = 0;
  for (std::size_t at = templateLine.find(text); at != std::string::npos; at = templateLine.find(text, at + 1)) {
    const auto candidate = static_cast<std::int32_t>(at) + 1;
    // The strict comparison keeps the leftmost of two places that are equally near.
    if (best == 0 || std::abs(candidate - column) < std::abs(best - column)) best = candidate;
  }
  return best != 0 ? best : column;
}

// "Pair<Int, String>": the template's class as the program writes it.
std::string shownInstance(const std::string &base, const std::vector<std::string> &arguments) {
  std::string shown = afterLastDollar(afterLastDot(base));
  if (arguments.empty()) return shown;
  shown += "<";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) shown += ", ";
    shown += shownTypeName(arguments[i]);
  }
  return shown + ">";
}

// An instance source beside its template: the lines of both and where the
// class block begins in each.
struct InstanceLayout {
  std::string unitPath;
  std::string base;
  std::vector<std::string> arguments;
  std::vector<std::string> instanceLines;
  std::vector<std::string> templateLines;
  // Both header indexes count from 0. Lines at the same distance from their header correspond,
  // which is what templatePlace builds on.
  std::size_t instanceHeader = 0;
  std::size_t templateHeader = 0;
};

// Gives null unless both sources can be read and both class headers are found, so a layout that
// exists can be used without further checks of its header indexes.
std::shared_ptr<const InstanceLayout> readInstanceLayout(const std::string &instancePath) {
  auto layout = std::make_shared<InstanceLayout>();
  std::string text;
  if (!readSourceLines(fs::path(instancePath), layout->instanceLines, text)) return nullptr;
  // Its template: the declaring unit and the class block there.
  const std::vector<std::string> units = headerValues(layout->instanceLines, "source-unit");
  const std::vector<std::string> bases = headerValues(layout->instanceLines, "base");
  // Exactly one unit and one base are required; with none or several there is no single template
  // to point at.
  if (units.size() != 1 || bases.size() != 1 || units.front().empty()) return nullptr;
  if (!readSourceLines(fs::path(units.front()), layout->templateLines, text)) return nullptr;
  layout->unitPath = units.front();
  layout->base = bases.front();
  layout->arguments = headerValues(layout->instanceLines, "arg");
  // The generator names the file after the class it holds, so the stem leads to the instance's
  // header line.
  const std::string instanceName = fs::path(instancePath).stem().string();
  layout->instanceHeader = headerLineOf(layout->instanceLines, afterLastDot(instanceName));
  layout->templateHeader = headerLineOf(layout->templateLines, afterLastDollar(afterLastDot(layout->base)));
  if (layout->instanceHeader == std::string::npos || layout->templateHeader == std::string::npos) return nullptr;
  return layout;
}

// The size and time of a file, to tell a rewritten one; nothing when unreadable.
std::optional<std::pair<std::uintmax_t, fs::file_time_type>> fileStamp(const std::string &path) {
  // The error_code overloads report a missing file as an empty stamp instead of throwing.
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return std::nullopt;
  const fs::file_time_type time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return std::make_pair(size, time);
}

// The layouts read so far, by instance path; an entry whose instance or
// template file changed on disk is read again. Guarded by the mutex.
struct InstanceLayouts {
  struct Entry {
    std::optional<std::pair<std::uintmax_t, fs::file_time_type>> instanceStamp;
    // Empty when no layout could be read, since the template is then not known.
    std::optional<std::pair<std::uintmax_t, fs::file_time_type>> templateStamp;
    // Shared, so a caller can go on using a layout after another thread has replaced the entry.
    std::shared_ptr<const InstanceLayout> layout;
  };
  std::mutex mutex;
  std::unordered_map<std::string, Entry> byPath;
};

// Answers from the table while the stamps still match, and otherwise reads both sources and
// replaces the entry. A path whose file cannot be stamped gets null and no entry.
std::shared_ptr<const InstanceLayout> instanceLayout(const std::string &instancePath) {
  static InstanceLayouts layouts;
  const auto instanceStamp = fileStamp(instancePath);
  if (!instanceStamp) return nullptr;
  {
    // The lock covers only the lookup, so reading sources does not hold up other threads. Two
    // threads may then read the same path; the later one's entry stays.
    const std::lock_guard lock(layouts.mutex);
    const auto found = layouts.byPath.find(instancePath);
    // A kept null answer has no template to compare, so the instance's stamp alone decides whether
    // it still holds.
    if (found != layouts.byPath.end() && found->second.instanceStamp == instanceStamp &&
        (!found->second.layout || fileStamp(found->second.layout->unitPath) == found->second.templateStamp)) {
      return found->second.layout;
    }
  }
  std::shared_ptr<const InstanceLayout> layout = readInstanceLayout(instancePath);
  // The instance's stamp was taken before the read: a rewrite in between leaves the older stamp
  // here, and the next call reads again.
  InstanceLayouts::Entry entry{instanceStamp, layout ? fileStamp(layout->unitPath) : std::nullopt, layout};
  const std::lock_guard lock(layouts.mutex);
  layouts.byPath.insert_or_assign(instancePath, std::move(entry));
  return layout;
}

// The template line and column of a place in the instance's class block.
bool templatePlace(const InstanceLayout &layout, std::int32_t line, std::int32_t column, const std::string &text,
                   std::int32_t &templateLine, std::int32_t &templateColumnOut) {
  if (line <= 0) return false;
  const auto instanceLine = static_cast<std::size_t>(line - 1);
  // Lines above the class header hold the package line, imports and directives, which have no
  // counterpart in the template's block.
  if (instanceLine < layout.instanceHeader || instanceLine >= layout.instanceLines.size()) return false;
  const std::size_t lineIndex = layout.templateHeader + (instanceLine - layout.instanceHeader);
  if (lineIndex >= layout.templateLines.size()) return false;
  templateLine = static_cast<std::int32_t>(lineIndex + 1);
  templateColumnOut = templateColumn(layout.instanceLines[instanceLine], layout.templateLines[lineIndex], text, column);
  return true;
}

} // namespace generic_instance_errors_detail

namespace gied = generic_instance_errors_detail;

std::int32_t templateHeaderLine(const std::string &unitPath, const std::string &baseName) {
  std::vector<std::string> lines;
  std::string text;
  if (unitPath.empty() || !readSourceLines(fs::path(unitPath), lines, text)) return 0;
  // The name is cut down as readInstanceLayout does it, so both look for the same header in the
  // unit.
  const std::size_t header = gied::headerLineOf(lines, afterLastDollar(gied::afterLastDot(baseName)));
  return header == std::string::npos ? 0 : static_cast<std::int32_t>(header + 1);
}

bool templatePositionOf(const std::string &path, std::int32_t line, std::int32_t column, const std::string &text,
                        TemplatePosition &position) {
  if (path.empty() || !isGeneratedClassInstancePath(fs::path(path))) return false;
  const std::shared_ptr<const gied::InstanceLayout> layout = gied::instanceLayout(path);
  if (!layout) return false;
  std::int32_t templateLine = 0;
  std::int32_t templateColumn = 0;
  if (!gied::templatePlace(*layout, line, column, text, templateLine, templateColumn)) return false;
  // Filled only after every check has passed, so a false answer leaves position as the caller had
  // it.
  position.sourcePath = layout->unitPath;
  position.line = templateLine;
  position.column = templateColumn;
  return true;
}

// Finds the template's unit by one of two ways, asks which places in it make instances grow, and
// throws at the first that fits this request. Returning means only that no such place was found or
// that the request could not be placed.
void refuseEndlesslyGrowingInstance(const TokenPtr &token, const std::string &templatePath, const std::string &base,
                                    const std::vector<std::string> &arguments) {
  if (!token || !token->sourceName || base.empty()) return;
  const std::string &source = *token->sourceName;
  const std::string declared = afterLastDollar(gied::afterLastDot(base));
  std::string unitPath;
  std::vector<std::string> lines;
  std::string text;
  // Asked for by an instance: only where its template's line names it.
  std::optional<std::size_t> onLine;
  std::string description;
  // For a request from code, the token itself is the site shown in the frame.
  gied::InstantiationSite site{source, token->line, token->column};
  if (!source.empty() && isGeneratedClassInstancePath(fs::path(source))) {
    const std::shared_ptr<const gied::InstanceLayout> layout = gied::instanceLayout(source);
    std::int32_t line = 0;
    std::int32_t column = 0;
    if (!layout || !gied::templatePlace(*layout, token->line, token->column, token->text, line, column)) return;
    unitPath = layout->unitPath;
    lines = layout->templateLines;
    // Growing sites count lines from 0 while templatePlace counts from 1.
    onLine = static_cast<std::size_t>(line - 1);
    description = std::string(instantiationFrameDescription) + gied::shownInstance(layout->base, layout->arguments);
    // The token stands in a generated source here, so its position is dropped for the place where
    // the asking instance was itself first requested. If none was noted, the frame has no
    // position.
    site = {};
    gied::InstantiationSites &sites = gied::instantiationSites();
    const std::lock_guard lock(sites.mutex);
    const std::string instanceName = fs::path(source).stem().string();
    if (const auto found = sites.byInstance.find(instanceName); found != sites.byInstance.end()) site = found->second;
  } else {
    unitPath = templatePath.empty() ? std::string() : ClassLoader::sourceUnitOf(templatePath);
    // A template without a unit of its own is read directly.
    if (unitPath.empty()) unitPath = templatePath;
    if (unitPath.empty() || !readSourceLines(fs::path(unitPath), lines, text)) return;
    description = std::string(instantiationFrameDescription) + gied::shownInstance(base, arguments);
  }
  text.clear();
  // Rebuilt from the lines in both cases, so text and lines agree on every position and the same
  // unit gives the same text, by which the answers are kept.
  for (const std::string &line : lines) text += line + "\n";
  const std::vector<GrowingInstanceSite> growing = endlesslyGrowingInstanceSites(unitPath, lines, text);
  const auto found = std::find_if(growing.begin(), growing.end(), [&](const GrowingInstanceSite &at) {
    // Suppose Pair<T> has a field of type Pair<Pair<T>>. Code asking for Pair<Int> is matched
    // because the field lies in Pair; the instance asking for the deeper Pair is matched by the
    // field's line and the name Pair on it.
    return onLine ? at.line == *onLine && at.named == declared : at.in == declared;
  });
  if (found == growing.end()) return;
  // A token made up for the error, carrying the type as written in the template and the line
  // counted from 1.
  TokenPtr position = makeToken(nullptr, TokenTypes::IDENTIFIER, found->written, found->column,
                                static_cast<std::int32_t>(found->line + 1));
  position->sourceName = std::make_shared<const std::string>(unitPath);
  CompilerException error(position,
                          "Generic instantiation nested too deeply: " + found->named + "<" + found->grows + "<...>>",
                          CompilerException::TypeErrorKind);
  error.addFrame(description, site.sourcePath, site.line, site.column);
  throw error;
}

void noteGenericInstantiationSite(const std::string &instanceName, const TokenPtr &token) {
  if (instanceName.empty() || !token || !token->sourceName || token->line <= 0 || token->column <= 0) return;
  const std::string &source = *token->sourceName;
  // Requests from class instances are passed over because their positions mean nothing to the
  // program's reader. An instance asked for only by other instances therefore has no site.
  if (source.empty() || source.front() == '<' || isGeneratedClassInstancePath(fs::path(source))) return;
  gied::InstantiationSites &sites = gied::instantiationSites();
  const std::lock_guard lock(sites.mutex);
  // try_emplace leaves an existing entry alone, which keeps the first site.
  sites.byInstance.try_emplace(instanceName, gied::InstantiationSite{source, token->line, token->column});
}

bool relocateGenericInstanceError(const CompilerException &error, const std::string &instancePath,
                                  CompilerException &relocated) {
  // An error positioned in this generated instance source.
  if (!error.hasPosition() || instancePath.empty() || !isGeneratedClassInstancePath(fs::path(instancePath))) {
    return false;
  }
  // The error gives its path in display form, so the instance's path is put into that form before
  // the two are compared.
  if (error.displayPath() != displaySourcePath(instancePath)) return false;
  const std::shared_ptr<const gied::InstanceLayout> layout = gied::instanceLayout(instancePath);
  if (!layout) return false;
  // The same line of the block in the template.
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (!gied::templatePlace(*layout, error.line(), error.column(), error.nearText(), line, column)) return false;
  // The text there as the program writes it: the name the instance took for
  // the class's own (its constructor, a use of the class) is the instance.
  const std::string instanceName = fs::path(instancePath).stem().string();
  // An error at the generated class name shows "Pair<Int, String>" instead; other text stays as it
  // was.
  const std::string near = error.nearText() == instanceName || error.nearText() == afterLastDollar(gied::afterLastDot(instanceName))
                               ? gied::shownInstance(layout->base, layout->arguments)
                               : error.nearText();
  TokenPtr position = makeToken(nullptr, TokenTypes::IDENTIFIER, near, column, line);
  position->sourceName = std::make_shared<const std::string>(layout->unitPath);
  CompilerException moved(position, error.message(), error.kind(), error.errorTypeName(), error.extraText());
  // Existing frames are copied first, so the instantiation becomes the last one.
  for (const CompilerException::Frame &frame : error.frames()) {
    moved.addFrame(frame.description, frame.displayPath, frame.line, frame.column);
  }
  // The instantiation.
  const std::string description =
      std::string(instantiationFrameDescription) + gied::shownInstance(layout->base, layout->arguments);
  gied::InstantiationSite site;
  {
    // The inner block releases the lock before the frame is added.
    gied::InstantiationSites &sites = gied::instantiationSites();
    const std::lock_guard lock(sites.mutex);
    if (const auto found = sites.byInstance.find(instanceName); found != sites.byInstance.end()) site = found->second;
  }
  moved.addFrame(description, site.sourcePath, site.line, site.column);
  // Assigned as the last step, so the earlier returns leave relocated untouched.
  relocated = std::move(moved);
  return true;
}

// Judges by the path alone and reads no layout, so true does not promise that a template position
// can be found.
bool SourceClassLoader::isGeneratedInstanceSource(const std::string &path) {
  return !path.empty() && isGeneratedClassInstancePath(fs::path(path));
}

bool SourceClassLoader::templatePositionOf(const std::string &path, std::int32_t line, std::int32_t column,
                                           const std::string &text, std::string &unitPath, std::int32_t &templateLine,
                                           std::int32_t &templateColumn) {
  TemplatePosition position;
  // The namespace is written out because this member hides the free function of the same name.
  if (!zolv::compiler::templatePositionOf(path, line, column, text, position)) return false;
  unitPath = std::move(position.sourcePath);
  templateLine = position.line;
  templateColumn = position.column;
  return true;
}

} // namespace zolv::compiler
