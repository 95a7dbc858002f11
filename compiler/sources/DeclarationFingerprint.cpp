#include "compiler/sources/DeclarationFingerprint.h"

#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zolv::compiler {

namespace fingerprint_detail {

// The running hash state: every byte takes one FNV-1a step.
struct ApiHasher {
  std::uint64_t state = kSourceApiHashSeed;

  void feed(unsigned char byte) {
    state ^= byte;
    state *= 0x100000001b3ULL;
  }
  void feedText(std::string_view text) {
    for (const char c : text) feed(static_cast<unsigned char>(c));
  }
  // White space outside quotes shrinks to one blank between fed bytes;
  // inside quotes every byte counts, a backslash protecting the next one.
  void feedNormalized(std::string_view text) {
    bool fedAny = false;
    bool blankPending = false;
    char quote = 0;
    bool escaped = false;
    for (const char c : text) {
      if (quote != 0) {
        feed(static_cast<unsigned char>(c));
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == quote) quote = 0;
        continue;
      }
      if (isScanWhitespace(c)) {
        blankPending = fedAny;
        continue;
      }
      if (blankPending) {
        feed(' ');
        blankPending = false;
      }
      if (c == '"' || c == '\'' || c == '`') quote = c;
      feed(static_cast<unsigned char>(c));
      fedAny = true;
    }
  }
  void record(std::string_view prefix, std::string_view declaration) {
    feedText(prefix);
    feedNormalized(declaration);
    feed('\n');
  }
};

struct OpenType {
  std::int32_t indentation = 0;
  bool visible = false;
};

bool isAccessorLine(std::string_view declaration) {
  if (declaration == "get:" || declaration == "set:") return true;
  static constexpr std::array<std::string_view, 6> prefixes = {"private get",   "private set", "protected get",
                                                               "protected set", "package get", "package set"};
  for (const std::string_view prefix : prefixes) {
    if (declaration.starts_with(prefix)) return true;
  }
  return false;
}

bool passesTopLevelFilter(std::string_view declaration) {
  static constexpr std::array<std::string_view, 11> prefixes = {
      "package ", "def ", "const ", "class ", "interface ", "enum ", "public ", "private ", "protected ", "abstract ",
      "final "};
  for (const std::string_view prefix : prefixes) {
    if (declaration.starts_with(prefix)) return true;
  }
  return declaration.front() == '@' || declaration.find(" as ") != std::string_view::npos;
}

// A top-level function whose body other units copy: one with a generic
// clause ("def wrap<V>(...)") or an untyped parameter ("def twice(x)"). Its
// callers specialise it from its text, so its body is part of what they
// were built against.
bool isTemplateFunctionHeader(std::string_view declaration) {
  const std::size_t def = declaration.find("def ");
  if (def == std::string_view::npos) return false;
  std::size_t at = def + 4;
  while (at < declaration.size() && isScanWhitespace(declaration[at])) ++at;
  while (at < declaration.size() && declaration[at] != '(' && declaration[at] != '<' &&
         !isScanWhitespace(declaration[at]))
    ++at;
  while (at < declaration.size() && isScanWhitespace(declaration[at])) ++at;
  if (at >= declaration.size()) return false;
  if (declaration[at] == '<') return true;
  if (declaration[at] != '(') return false;
  // The parameters, split at commas outside brackets.
  int depth = 0;
  std::size_t start = at + 1;
  for (std::size_t i = at + 1; i < declaration.size(); ++i) {
    const char c = declaration[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    const bool last = c == ')' && depth == 0;
    if ((c == ',' && depth == 0) || last) {
      const std::string_view parameter = trimScanWhitespace(declaration.substr(start, i - start));
      if (!parameter.empty() && parameter.find(" as ") == std::string_view::npos &&
          parameter.find('=') == std::string_view::npos)
        return true;
      if (last) return false;
      start = i + 1;
    }
    if ((c == ')' || c == '>' || c == ']') && depth > 0 && !(c == '>' && i > 0 && declaration[i - 1] == '-')) --depth;
  }
  return false;
}

} // namespace fingerprint_detail

namespace fpd = fingerprint_detail;

std::string lowerHexText(std::uint64_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  if (value == 0) return "0";
  std::string text;
  while (value != 0) {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  }
  return text;
}

std::string computeSourceApiHashOfLines(const std::vector<std::string_view> &lines, std::string_view pathText) {
  fpd::ApiHasher hasher;
  bool inComment = false;
  std::string commentScratch;
  std::string joined;
  std::vector<fpd::OpenType> types;
  std::int32_t propertyIndentation = -1;
  bool propertyVisible = false;
  bool templateBody = false;
  // The other top-level lines (the definitions of module variables whose
  // types their values give): part of the fingerprint of a file with a
  // template function, whose copies address those variables with the types
  // the lines give them.
  fpd::ApiHasher moduleLines;
  bool hasTemplate = false;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Indentation and the line without comments.
    const std::string_view raw = lines[i];
    const std::int32_t indentation = indentationWidth(raw);
    const std::string_view code = stripLineComment(stripBlockComments(raw, inComment, commentScratch));
    std::string_view declaration = trimScanWhitespace(code);
    if (declaration.empty()) continue;

    // The body of a top-level template function, line by line.
    if (indentation == 0) templateBody = false;
    else if (templateBody) {
      hasher.record("template ", declaration);
      continue;
    }

    // Close the scopes the line leaves.
    while (!types.empty() && types.back().indentation >= indentation) types.pop_back();
    if (propertyIndentation != -1 && indentation <= propertyIndentation) propertyIndentation = -1;

    // Accessor lines of a visible property.
    if (propertyVisible && propertyIndentation != -1 && indentation == propertyIndentation + 4 &&
        fpd::isAccessorLine(declaration)) {
      hasher.record("accessor ", declaration);
      continue;
    }

    // Lines that cannot declare anything visible.
    if (types.empty()) {
      if (indentation == 0 && !fpd::passesTopLevelFilter(declaration)) moduleLines.record("module ", declaration);
      if (indentation > 0 || !fpd::passesTopLevelFilter(declaration)) continue;
    } else if (indentation > types.back().indentation + 4) {
      continue;
    }

    // A declaration continued on the following lines.
    DeclarationBalance balance;
    balance.scan(code);
    if (balance.isOpen() && i + 1 < lines.size()) {
      joined.assign(code);
      while (balance.isOpen() && i + 1 < lines.size()) {
        ++i;
        std::string scratch;
        const std::string_view next = stripLineComment(stripBlockComments(lines[i], inComment, scratch));
        balance.scan(next);
        joined.push_back('\n');
        joined.append(next);
      }
      declaration = trimScanWhitespace(joined);
    }

    // The package.
    if (declaration.size() >= 8 && declaration.starts_with("package ")) {
      hasher.record("package ", declaration.substr(8));
      continue;
    }

    // Types.
    TypeDeclarationHeader header;
    if (parseTypeDeclarationHeaderLine(declaration, header)) {
      const bool isPrivate = header.visibility == DeclaredVisibility::Private;
      const bool visible = types.empty()
                               ? !declaredNameDiffers(header.name, header.hasExplicitVisibility, isPrivate, pathText)
                               : types.back().visible && !isPrivate;
      if (visible) hasher.record("type ", declaration);
      types.push_back({indentation, visible});
      continue;
    }

    // Members of a visible type.
    if (!types.empty()) {
      if (indentation != types.back().indentation + 4 || !types.back().visible) continue;
      const bool isPrivateMember = declaration.starts_with("private ");
      if (declaration.size() >= 9 && declaration.find("property ") != std::string_view::npos) {
        propertyIndentation = indentation;
        propertyVisible = !isPrivateMember;
      }
      if (!isPrivateMember) hasher.record("member ", declaration);
      continue;
    }

    // Top-level functions and fields.
    if (indentation != 0 || declaration.starts_with("private ")) continue;
    if (isFunctionHeaderLine(declaration) || declaration.starts_with("def ") || declaration.starts_with("const ") ||
        declaration.front() == '@') {
      hasher.record("function ", declaration);
      templateBody = fpd::isTemplateFunctionHeader(declaration);
      hasTemplate = hasTemplate || templateBody;
      continue;
    }
    FieldDeclarationLine field;
    if (parseFieldDeclarationLine(declaration, field) && field.visibility != DeclaredVisibility::Private) {
      hasher.record("field ", declaration);
    }
  }
  if (hasTemplate) hasher.record("module lines ", lowerHexText(moduleLines.state));
  return lowerHexText(hasher.state);
}

namespace fingerprint_detail {

// A top-level statement that may define a module variable: "const " or
// "var " first, or the text before its first '=' (an assignment's, not a
// comparison's) holds only names, commas, blanks, a type after " as " and
// the operator of a compound assignment; or a name declared with " as ".
bool mayDefineModuleVariable(std::string_view statement) {
  if (statement.starts_with("const ") || statement.starts_with("var ")) return true;
  const std::size_t equals = statement.find('=');
  std::string_view target = statement.substr(0, equals);
  if (equals != std::string_view::npos && equals + 1 < statement.size() && statement[equals + 1] == '=') return false;
  if (equals == std::string_view::npos && target.find(" as ") == std::string_view::npos) return false;
  while (!target.empty() && std::string_view("+-*/%&|^<>!").find(target.back()) != std::string_view::npos)
    target.remove_suffix(1);
  if (target.empty()) return false;
  return std::ranges::all_of(target, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("_, .<>[]?").find(c) != std::string_view::npos;
  });
}

} // namespace fingerprint_detail

std::string computeModuleLinesHash(const std::filesystem::path &path) {
  const std::shared_ptr<const SourceContents> contents = SourceManager::instance().readContentsAtPath(path);
  if (!contents) return {};
  const std::vector<std::string_view> &lines = contents->lines;
  fpd::ApiHasher hasher;
  bool any = false;
  bool inComment = false;
  std::string scratch;
  // A definition may call the file's functions: their headers count, and
  // the body of one whose result type its body gives.
  bool resultFromBody = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view code = stripLineComment(stripBlockComments(lines[i], inComment, scratch));
    const std::string_view statement = trimScanWhitespace(code);
    if (statement.empty()) continue;
    if (indentationWidth(lines[i]) != 0) {
      if (resultFromBody) hasher.record("body ", statement);
      continue;
    }
    resultFromBody = false;
    if (statement.starts_with("def ")) {
      hasher.record("function ", statement);
      const std::size_t close = statement.rfind(')');
      resultFromBody = close == std::string_view::npos || statement.substr(close).find(" as ") == std::string_view::npos;
      continue;
    }
    if (!fpd::mayDefineModuleVariable(statement)) continue;
    hasher.record("module ", statement);
    any = true;
    // The lines a statement continues on, while a bracket is open.
    DeclarationBalance balance;
    balance.scan(code);
    while (balance.isOpen() && i + 1 < lines.size()) {
      ++i;
      const std::string_view next = stripLineComment(stripBlockComments(lines[i], inComment, scratch));
      balance.scan(next);
      hasher.record("continued ", trimScanWhitespace(next));
    }
  }
  return any ? lowerHexText(hasher.state) : std::string();
}

std::string computeSourceApiHash(const std::filesystem::path &path) {
  const std::shared_ptr<const SourceContents> contents = SourceManager::instance().readContentsAtPath(path);
  if (!contents) return {};
  return computeSourceApiHashOfLines(contents->lines, path.native());
}

} // namespace zolv::compiler
