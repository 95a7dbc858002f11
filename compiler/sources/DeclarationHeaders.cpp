#include "compiler/sources/DeclarationHeaders.h"

#include "compiler/sources/FileTypeResolver.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceParsing.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace zolv::compiler {

namespace declaration_header_detail {

// The next non-empty code line after index continues the header: it has the
// header's indentation and begins with "as " or "throws ".
bool headerContinues(const std::vector<std::string_view> &codeLines, const std::vector<std::string_view> &rawLines,
                     std::size_t headerLine, std::size_t index) {
  const std::int32_t width = indentationWidth(rawLines[headerLine]);
  for (std::size_t next = index + 1; next < codeLines.size(); ++next) {
    const std::string_view text = trimScanWhitespace(codeLines[next]);
    if (text.empty()) continue;
    if (indentationWidth(rawLines[next]) != width) return false;
    return text.starts_with("as ") || text.starts_with("throws ");
  }
  return false;
}

// The text before the first of "..." or the end, trimmed.
std::string_view beforeEllipsis(std::string_view text) {
  return trimScanWhitespace(text.substr(0, text.find("...")));
}

// A ':' at depth 0 of (), <> and [] ("->" not closing); npos when none.
std::size_t topLevelColon(std::string_view text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    else if (c == ')' || c == ']' || (c == '>' && !(i > 0 && text[i - 1] == '-'))) --depth;
    else if (c == ':' && depth == 0) return i;
  }
  return std::string_view::npos;
}

} // namespace declaration_header_detail

namespace dhd = declaration_header_detail;

std::string joinDeclarationHeader(const std::vector<std::string_view> &codeLines,
                                  const std::vector<std::string_view> &rawLines, std::size_t start,
                                  std::size_t *lastLine) {
  // Nothing past the end.
  if (start >= codeLines.size()) return {};
  if (lastLine != nullptr) *lastLine = start;
  std::string joined;
  bool parenthesisSeen = false;
  int depth = 0;
  for (std::size_t index = start; index < codeLines.size(); ++index) {
    // Empty lines end a started header and are skipped before it.
    const std::string_view text = trimScanWhitespace(codeLines[index]);
    if (text.empty()) {
      if (!joined.empty()) break;
      continue;
    }
    // Append and count the parentheses.
    if (!joined.empty()) joined.push_back(' ');
    joined.append(text);
    for (const char c : text) {
      if (c == '(') {
        parenthesisSeen = true;
        ++depth;
      } else if (c == ')' && depth > 0) {
        --depth;
      }
    }
    if (lastLine != nullptr) *lastLine = index;
    // Headers without a parameter list are one line; open lists continue.
    if (!parenthesisSeen) break;
    if (depth > 0) continue;
    if (joined.back() == ':') break;
    // An "as" or "throws" clause may follow on the next line.
    const std::string_view tail = trimScanWhitespace(std::string_view(joined).substr(joined.rfind(')') + 1));
    if (tail.empty()) {
      if (dhd::headerContinues(codeLines, rawLines, start, index)) continue;
      break;
    }
    if (tail == "as" || tail == "throws") continue;
    break;
  }
  // The end of the lines completes the header.
  return joined;
}

bool hasTopLevelAssignment(std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  // The name of an operator method ("operator+=", "operator -=") ends the
  // search: its symbol may hold an '=' of its own.
  for (std::size_t at = text.find("operator"); at < end; at = text.find("operator", at + 1)) {
    const std::size_t after = at + 8;
    const bool wordStart = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t';
    const bool wordEnd = after >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_');
    if (wordStart && wordEnd) {
      end = at;
      break;
    }
  }
  int parentheses = 0;
  int angles = 0;
  int squares = 0;
  auto lower = [](int &depth) {
    if (depth > 0) --depth;
  };
  for (std::size_t i = 0; i < end; ++i) {
    switch (text[i]) {
    case '(': ++parentheses; break;
    case ')': lower(parentheses); break;
    case '<': ++angles; break;
    case '>': lower(angles); break;
    case '[': ++squares; break;
    case ']': lower(squares); break;
    case '=': {
      if (parentheses != 0 || angles != 0 || squares != 0) break;
      const char before = i > 0 ? text[i - 1] : '\0';
      const char after = i + 1 < text.size() ? text[i + 1] : '\0';
      // "==", "!=", "<=", ">=" compare and "=>" is an arrow: no assignment.
      if (before == '<' || before == '=' || before == '>' || before == '!' || after == '=' || after == '>') break;
      return true;
    }
    default: break;
    }
  }
  return false;
}

void splitMethodHeaderName(std::string_view text, std::string &name, std::vector<GenericParamSpec> &generics) {
  // Fresh outputs.
  name.clear();
  generics.clear();
  text = trimScanWhitespace(text);
  // A trailing generic clause.
  std::string_view head = text;
  if (!text.empty() && text.back() == '>') {
    int count = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
      if (text[i] == '>') {
        ++count;
      } else if (text[i] == '<' && --count == 0) {
        generics = splitGenericParameterList(text.substr(i + 1, text.size() - i - 2));
        head = text.substr(0, i);
        while (!head.empty() && isScanWhitespace(head.back())) head.remove_suffix(1);
        break;
      }
    }
  }
  // The last word is the name, the words before are modifiers.
  std::size_t split = head.size();
  while (split > 0 && !isScanWhitespace(head[split - 1])) --split;
  name = std::string(head.substr(split));
  const std::string_view modifiers = trimScanWhitespace(head.substr(0, split));
  // "operator" before the name joins it.
  std::size_t wordStart = modifiers.size();
  while (wordStart > 0 && modifiers[wordStart - 1] != ' ' && modifiers[wordStart - 1] != '\t') --wordStart;
  if (modifiers.substr(wordStart) == "operator" && !name.starts_with("operator")) name = "operator" + name;
}

std::vector<GenericParamSpec> splitGenericParameterList(std::string_view text) {
  std::vector<GenericParamSpec> parameters;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    else if (c == ')' || c == '>' || c == ']') --depth;
    else if (c == ',' && depth == 0) {
      parseGenericParameterText(text.substr(start, i - start), parameters);
      start = i + 1;
    }
  }
  parseGenericParameterText(text.substr(start), parameters);
  return parameters;
}

void parseGenericParameterText(std::string_view text, std::vector<GenericParamSpec> &out) {
  // Trimmed; a leading "..." marks it variadic.
  text = trimScanWhitespace(text);
  if (text.empty()) return;
  GenericParamSpec parameter;
  if (text.starts_with("...")) {
    parameter.variadic = true;
    text = trimScanWhitespace(text.substr(3));
  }
  // Name, constraint and default.
  const std::size_t extendsAt = text.size() >= 9 ? text.find(" extends ") : std::string_view::npos;
  const std::size_t equals = text.find('=');
  if (extendsAt == std::string_view::npos) {
    parameter.name = std::string(trimScanWhitespace(text.substr(0, equals)));
    if (equals != std::string_view::npos) parameter.defaultType = std::string(trimScanWhitespace(text.substr(equals + 1)));
  } else {
    parameter.name = std::string(trimScanWhitespace(text.substr(0, extendsAt)));
    const std::size_t constraintStart = extendsAt + 9;
    const std::size_t defaultAt = text.find('=', constraintStart);
    if (defaultAt != std::string_view::npos) {
      parameter.constraint = std::string(trimScanWhitespace(text.substr(constraintStart, defaultAt - constraintStart)));
      parameter.defaultType = std::string(trimScanWhitespace(text.substr(defaultAt + 1)));
    } else {
      parameter.constraint = std::string(trimScanWhitespace(text.substr(constraintStart)));
    }
  }
  // Only named parameters count.
  if (!parameter.name.empty()) out.push_back(std::move(parameter));
}

namespace declaration_header_detail {

// One character of a header read outside its quoted texts: true when it lies
// inside a text (or opens one), whose quote and escape state it carries on.
bool insideQuotedText(char c, char &quote, bool &escaped) {
  if (quote != 0) {
    if (escaped) escaped = false;
    else if (c == '\\') escaped = true;
    else if (c == quote) quote = 0;
    return true;
  }
  if (c == '"' || c == '\'' || c == '`') {
    quote = c;
    return true;
  }
  return false;
}

} // namespace declaration_header_detail

std::size_t closingParameterParen(std::string_view header, std::size_t open) {
  if (open >= header.size()) return header.rfind(')');
  char quote = 0;
  bool escaped = false;
  int depth = 0;
  for (std::size_t i = open; i < header.size(); ++i) {
    const char c = header[i];
    if (dhd::insideQuotedText(c, quote, escaped)) continue;
    if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) return i;
  }
  return header.rfind(')');
}

void readParameterList(std::string_view text, const TypeTextQualifier &qualify, const std::string &sourcePath,
                       std::int32_t lineIndex, ParameterListRecord &out) {
  // Fresh outputs.
  out = ParameterListRecord{};
  // Pieces at commas outside strings and brackets.
  char quote = 0;
  bool escaped = false;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (dhd::insideQuotedText(c, quote, escaped)) continue;
    if (c == '(' || c == '<' || c == '[') ++depth;
    else if (c == ')' || c == ']' || (c == '>' && !(i > 0 && text[i - 1] == '-'))) --depth;
    else if (c == ',' && depth == 0) {
      readParameter(text.substr(start, i - start), qualify, sourcePath, lineIndex, out);
      start = i + 1;
    }
  }
  readParameter(text.substr(start), qualify, sourcePath, lineIndex, out);
}

void readParameter(std::string_view piece, const TypeTextQualifier &qualify, const std::string &sourcePath,
                   std::int32_t lineIndex, ParameterListRecord &out) {
  // Without leading annotations.
  piece = trimScanWhitespace(stripLeadingAnnotations(trimScanWhitespace(piece)));
  if (piece.empty()) return;
  // Where the type and the default value begin. A ':' only counts before
  // the default value, so that a default value holding one stays whole.
  const std::size_t equals = piece.find('=');
  std::size_t typeAt = piece.size() >= 4 ? piece.find(" as ") : std::string_view::npos;
  std::size_t typeBegin = std::string_view::npos;
  if (typeAt != std::string_view::npos) {
    typeBegin = typeAt + 4;
  } else if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos && colon < equals) {
    typeAt = colon;
    typeBegin = colon + 1;
  }
  const std::size_t nameEnd = typeAt != std::string_view::npos ? typeAt : equals;
  const std::string_view namePart = trimScanWhitespace(piece.substr(0, nameEnd));
  // Modifier words and the name; a name ending in "..." is variadic.
  const bool variadic = namePart.ends_with("...");
  std::string_view rest = dhd::beforeEllipsis(namePart);
  bool notnull = false;
  char passingMode = 0;
  while (!rest.empty()) {
    std::size_t wordEnd = 0;
    while (wordEnd < rest.size() && rest[wordEnd] != ' ' && rest[wordEnd] != '\t') ++wordEnd;
    const std::string_view word = rest.substr(0, wordEnd);
    if (word == "notnull") notnull = true;
    else if (word == "out") passingMode = 1;
    else if (word != "readonly" && word != "const" && word != "in") break;
    if (wordEnd == rest.size()) {
      rest = {};
      break;
    }
    rest = trimScanWhitespace(rest.substr(wordEnd));
  }
  if (rest.empty()) return;
  // The written type, without throws clause and default value.
  std::string type;
  if (typeBegin != std::string_view::npos) {
    type = cleanDeclaredTypeText(piece.substr(typeBegin));
    if (const std::size_t remaining = type.find('='); remaining != std::string::npos) {
      type = std::string(trimScanWhitespace(std::string_view(type).substr(0, remaining)));
    }
  }
  // Named ("K: V") or positional variadic parameters.
  const std::int32_t index = static_cast<std::int32_t>(out.names.size());
  std::string keyType;
  std::string valueType;
  bool named = false;
  if (variadic) {
    const std::size_t colon = dhd::topLevelColon(type);
    if (colon != std::string_view::npos) {
      keyType = std::string(trimScanWhitespace(std::string_view(type).substr(0, colon)));
      valueType = std::string(trimScanWhitespace(std::string_view(type).substr(colon + 1)));
      named = !keyType.empty() && !valueType.empty();
    }
    if (named) {
      out.namedVariadic = true;
      out.namedVariadicIndex = index;
    } else {
      out.positionalVariadic = true;
      out.positionalVariadicIndex = index;
    }
  }
  // The default value's tokens; an untyped parameter takes their literal type.
  TokenRun defaultTokens;
  if (equals != std::string_view::npos) {
    defaultTokens = tokenizeDefaultValue(trimScanWhitespace(piece.substr(equals + 1)), sourcePath, lineIndex);
    if (type.empty()) type = sourceParsingSeam().get().literalTypeOfTokens(defaultTokens);
  }
  // Qualified; variadic parameters collect into a map or a list.
  if (named) {
    const std::string key = qualify ? qualify(keyType) : keyType;
    type = key.empty() ? std::string()
                       : "zolv.collections.Map<" + key + ", " + (qualify ? qualify(valueType) : valueType) + ">";
  } else if (!type.empty()) {
    if (qualify) type = qualify(type);
    if (variadic && !type.empty()) type = "zolv.collections.ArrayList<" + type + ">";
  }
  // Appended to every list.
  out.names.emplace_back(rest);
  out.types.push_back(std::move(type));
  out.notnullBits.push_back(notnull);
  out.passingModes.push_back(passingMode);
  out.defaultValues.push_back(std::move(defaultTokens));
}

TokenRun tokenizeDefaultValue(std::string_view text, const std::string &sourcePath, std::int32_t lineIndex) {
  auto source = std::make_shared<const std::string>(std::string(text) + "\n");
  const std::unique_ptr<TokenStream> tokenizer = sourceParsingSeam().get().tokenize(source, sourcePath);
  TokenRun tokens;
  for (TokenPtr token = tokenizer->nextToken(); token && token->type != TokenTypes::LINE_RETURN;
       token = tokenizer->nextToken()) {
    token->line = lineIndex + 1;
    token->tokenizer = nullptr;  // the tokens outlive this tokenizer
    tokens.push_back(std::move(token));
  }
  return tokens;
}

} // namespace zolv::compiler
