#include "compiler/sources/GenericInstanceErrors.h"

#include "compiler/base/SourcePaths.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/GenericInstanceGenerator.h"

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace generic_instance_errors_detail {

struct InstantiationSite {
  std::string sourcePath;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// Instance name -> the first site that asked for it; guarded by the mutex.
struct InstantiationSites {
  std::mutex mutex;
  std::unordered_map<std::string, InstantiationSite> byInstance;
};

InstantiationSites &instantiationSites() {
  static InstantiationSites sites;
  return sites;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The index of the first line that reads as a type header named name; npos when none.
std::size_t headerLineOf(const std::vector<std::string> &lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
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
  const std::string prefix = "# @zolv-generic-" + std::string(key) + " ";
  for (const std::string &line : lines) {
    if (line.starts_with(prefix)) values.emplace_back(trimmed(std::string_view(line).substr(prefix.size())));
  }
  return values;
}

std::string afterLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// The column (1-based) of the text on the template line nearest to where it
// stood on the instance line; the given column when the line is unchanged or
// the text is not on it.
std::int32_t templateColumn(const std::string &instanceLine, const std::string &templateLine, const std::string &text,
                            std::int32_t column) {
  if (instanceLine == templateLine || text.empty()) return column;
  std::int32_t best = 0;
  for (std::size_t at = templateLine.find(text); at != std::string::npos; at = templateLine.find(text, at + 1)) {
    const auto candidate = static_cast<std::int32_t>(at) + 1;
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

} // namespace generic_instance_errors_detail

namespace gied = generic_instance_errors_detail;

void noteGenericInstantiationSite(const std::string &instanceName, const TokenPtr &token) {
  if (instanceName.empty() || !token || !token->sourceName || token->line <= 0 || token->column <= 0) return;
  const std::string &source = *token->sourceName;
  if (source.empty() || source.front() == '<' || isGeneratedClassInstancePath(fs::path(source))) return;
  gied::InstantiationSites &sites = gied::instantiationSites();
  const std::lock_guard lock(sites.mutex);
  sites.byInstance.try_emplace(instanceName, gied::InstantiationSite{source, token->line, token->column});
}

bool relocateGenericInstanceError(const CompilerException &error, const std::string &instancePath,
                                  CompilerException &relocated) {
  // An error positioned in this generated instance source.
  if (!error.hasPosition() || instancePath.empty() || !isGeneratedClassInstancePath(fs::path(instancePath))) {
    return false;
  }
  if (error.displayPath() != displaySourcePath(instancePath)) return false;
  std::vector<std::string> instanceLines;
  std::string instanceText;
  if (!readSourceLines(fs::path(instancePath), instanceLines, instanceText)) return false;
  // Its template: the declaring unit and the class block there.
  const std::vector<std::string> units = gied::headerValues(instanceLines, "source-unit");
  const std::vector<std::string> bases = gied::headerValues(instanceLines, "base");
  if (units.size() != 1 || bases.size() != 1 || units.front().empty()) return false;
  std::vector<std::string> templateLines;
  std::string templateText;
  if (!readSourceLines(fs::path(units.front()), templateLines, templateText)) return false;
  const std::string instanceName = fs::path(instancePath).stem().string();
  const std::size_t instanceHeader = gied::headerLineOf(instanceLines, gied::afterLastDot(instanceName));
  const std::size_t templateHeader = gied::headerLineOf(templateLines, afterLastDollar(gied::afterLastDot(bases.front())));
  if (instanceHeader == std::string::npos || templateHeader == std::string::npos) return false;
  // The same line of the block in the template.
  const auto errorLine = static_cast<std::size_t>(error.line() - 1);
  if (errorLine < instanceHeader || errorLine >= instanceLines.size()) return false;
  const std::size_t templateLine = templateHeader + (errorLine - instanceHeader);
  if (templateLine >= templateLines.size()) return false;
  const std::int32_t column =
      gied::templateColumn(instanceLines[errorLine], templateLines[templateLine], error.nearText(), error.column());
  TokenPtr position = makeToken(nullptr, TokenTypes::IDENTIFIER, error.nearText(), column,
                                static_cast<std::int32_t>(templateLine + 1));
  position->sourceName = std::make_shared<const std::string>(units.front());
  CompilerException moved(position, error.message(), error.kind(), error.errorTypeName(), error.extraText());
  for (const CompilerException::Frame &frame : error.frames()) {
    moved.addFrame(frame.description, frame.displayPath, frame.line, frame.column);
  }
  // The instantiation.
  const std::string description = std::string(instantiationFrameDescription) +
                                  gied::shownInstance(bases.front(), gied::headerValues(instanceLines, "arg"));
  gied::InstantiationSite site;
  {
    gied::InstantiationSites &sites = gied::instantiationSites();
    const std::lock_guard lock(sites.mutex);
    if (const auto found = sites.byInstance.find(instanceName); found != sites.byInstance.end()) site = found->second;
  }
  moved.addFrame(description, site.sourcePath, site.line, site.column);
  relocated = std::move(moved);
  return true;
}

} // namespace zolv::compiler
