#include "compiler/context/TypeNameGrammar.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zolv::compiler {

FunctionTypeParts::FunctionTypeParts(FunctionTypeParts &&other) noexcept
    : parameterTypes(std::move(other.parameterTypes)), returnType(std::move(other.returnType)) {
  other.clear();
}

FunctionTypeParts &FunctionTypeParts::operator=(FunctionTypeParts &&other) noexcept {
  if (this != &other) {
    parameterTypes = std::move(other.parameterTypes);
    returnType = std::move(other.returnType);
    other.clear();
  }
  return *this;
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The thirteen punctuation characters a plain type name may hold.
bool isTypeNamePunctuation(char c) {
  switch (c) {
  case '$': case '(': case ')': case '*': case ',': case '-': case '.':
  case '<': case '>': case '?': case '[': case ']': case '_':
    return true;
  default:
    return false;
  }
}

// Bracket depths of one left-to-right scan; a '>' right after '-' is the
// arrow of a function type and does not close an angle bracket.
struct BracketDepths {
  int paren = 0;
  int angle = 0;
  int square = 0;

  // Applies text[i]; false when a depth drops below zero.
  bool step(std::string_view text, std::size_t i) {
    switch (text[i]) {
    case '(': ++paren; break;
    case ')': --paren; break;
    case '<': ++angle; break;
    case '>':
      if (i == 0 || text[i - 1] != '-') --angle;
      break;
    case '[': ++square; break;
    case ']': --square; break;
    default: break;
    }
    return paren >= 0 && angle >= 0 && square >= 0;
  }
  bool allZero() const { return paren == 0 && angle == 0 && square == 0; }
};

bool parseFunctionTypeInto(std::string_view text, FunctionTypeParts &out);

// Splits a parameter list (as written, untrimmed) and normalises each piece.
bool parseFunctionTypeParameters(std::string_view text, std::vector<std::string> &out) {
  // An empty or blank list has no parameters.
  if (trimWhitespaceView(text).empty()) return true;
  // Pieces end at commas where every depth is zero.
  BracketDepths depths;
  std::size_t pieceStart = 0;
  auto appendPiece = [&](std::size_t end) {
    std::string normalized;
    if (!normalizeTypeReference(text.substr(pieceStart, end - pieceStart), normalized)) return false;
    out.push_back(std::move(normalized));
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!depths.step(text, i)) return false;
    if (text[i] == ',' && depths.allZero()) {
      if (!appendPiece(i)) return false;
      pieceStart = i + 1;
    }
  }
  // Unbalanced lists fail.
  if (!depths.allZero()) return false;
  return appendPiece(text.size());
}

// Parses into an output the caller has already reset.
bool parseFunctionTypeInto(std::string_view text, FunctionTypeParts &out) {
  if (text.empty()) return false;
  // The first character that is not white space opens the parameter list.
  const std::string_view trimmed = trimWhitespaceView(text);
  if (trimmed.empty() || trimmed.front() != '(') return false;
  // Find the ')' that closes it, counting parentheses only.
  int depth = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] == '(') {
      ++depth;
    } else if (trimmed[i] == ')') {
      if (--depth < 0) return false;
      if (depth == 0) {
        close = i;
        break;
      }
    }
  }
  if (close == std::string_view::npos) return false;
  // The arrow follows after optional white space.
  std::size_t arrow = close + 1;
  while (arrow < trimmed.size() && isCWhitespace(trimmed[arrow])) ++arrow;
  if (arrow + 1 >= trimmed.size() || trimmed[arrow] != '-' || trimmed[arrow + 1] != '>') return false;
  // The result is everything after the arrow.
  if (!normalizeTypeReference(trimmed.substr(arrow + 2), out.returnType)) return false;
  // The parameters are everything between the parentheses.
  return parseFunctionTypeParameters(trimmed.substr(1, close - 1), out.parameterTypes);
}

// Reserves the output of a function type as formatFunctionType documents it.
void reserveFunctionType(std::string &out, const FunctionTypeParts &parts) {
  std::size_t size = parts.returnType.size() + 6;
  for (const std::string &parameter : parts.parameterTypes) size += parameter.size() + 2;
  out.reserve(size);
}

// Writes parts that are already normalised (the output of a parse) without
// parsing them again, so nested function types cost one pass per level.
std::string formatNormalizedParts(const FunctionTypeParts &parts) {
  std::string out;
  reserveFunctionType(out, parts);
  out += '(';
  for (std::size_t i = 0; i < parts.parameterTypes.size(); ++i) {
    if (i != 0) out += ", ";
    out += parts.parameterTypes[i];
  }
  out += ") -> ";
  out += parts.returnType;
  return out;
}

// Appends one part of a function type in canonical form.
void appendFunctionTypePart(std::string &out, std::string_view part) {
  const std::string_view trimmed = trimWhitespaceView(part);
  if (!trimmed.empty() && trimmed.front() == '(') {
    FunctionTypeParts nested;
    if (parseFunctionTypeInto(trimmed, nested)) {
      out += formatNormalizedParts(nested);
      return;
    }
  }
  out += trimmed;
}

}  // namespace

std::string_view trimWhitespaceView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isTrimWhitespace(text[begin])) ++begin;
  while (end > begin && isTrimWhitespace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string trimSpacesAndTabs(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(begin, end - begin));
}

bool isValidTypeName(std::string_view text) {
  // Trim; empty is invalid.
  const std::string_view name = trimWhitespaceView(text);
  if (name.empty()) return false;
  // A letter or '_' first.
  if (!isAsciiLetter(name.front()) && name.front() != '_') return false;
  // One scan: bracket balance per kind, no arrow at the top level, and
  // only letters, digits, C white space and the thirteen punctuation marks.
  BracketDepths depths;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && !isCWhitespace(c) && !isTypeNamePunctuation(c)) return false;
    if (c == '-' && i + 1 < name.size() && name[i + 1] == '>' && depths.paren == 0 && depths.angle == 0) return false;
    if (!depths.step(name, i)) return false;
  }
  // Balanced: valid.
  return depths.allZero();
}

bool parseFunctionType(std::string_view text, FunctionTypeParts &out) {
  out.clear();
  FunctionTypeParts parsed;
  if (!parseFunctionTypeInto(text, parsed)) return false;
  out = std::move(parsed);
  return true;
}

bool isFunctionTypeName(std::string_view text) {
  FunctionTypeParts scratch;
  return parseFunctionTypeInto(text, scratch);
}

bool normalizeTypeReference(std::string_view text, std::string &out) {
  const std::string_view trimmed = trimWhitespaceView(text);
  if (trimmed.empty()) return false;
  // A reference that begins with '(' must be a function type.
  if (trimmed.front() == '(') {
    FunctionTypeParts parts;
    if (!parseFunctionTypeInto(trimmed, parts)) return false;
    out = formatNormalizedParts(parts);
    return true;
  }
  if (!isValidTypeName(trimmed)) return false;
  out.assign(trimmed);
  return true;
}

std::string formatFunctionType(const FunctionTypeParts &parts) {
  std::string out;
  reserveFunctionType(out, parts);
  out += '(';
  for (std::size_t i = 0; i < parts.parameterTypes.size(); ++i) {
    if (i != 0) out += ", ";
    appendFunctionTypePart(out, parts.parameterTypes[i]);
  }
  out += ") -> ";
  appendFunctionTypePart(out, parts.returnType);
  return out;
}

std::vector<std::string_view> splitTopLevelCommas(std::string_view text) {
  std::vector<std::string_view> pieces;
  BracketDepths depths;
  std::size_t pieceStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    depths.step(text, i);  // unbalanced text splits where its depths happen to be zero
    if (text[i] == ',' && depths.allZero()) {
      pieces.push_back(text.substr(pieceStart, i - pieceStart));
      pieceStart = i + 1;
    }
  }
  pieces.push_back(text.substr(pieceStart));
  return pieces;
}

std::vector<std::string> splitGenericArguments(std::string_view text) {
  std::vector<std::string> arguments;
  for (std::string_view piece : splitTopLevelCommas(text)) {
    piece = trimWhitespaceView(piece);
    if (!piece.empty()) arguments.emplace_back(piece);
  }
  return arguments;
}

std::size_t findMatchingAngleBracket(std::string_view text, std::size_t start) {
  if (start >= text.size() || text[start] != '<') return std::string_view::npos;
  BracketDepths depths;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (!depths.step(text, i)) return std::string_view::npos;
    if (i > start && depths.angle == 0) return i;
  }
  return std::string_view::npos;
}

bool splitBaseAndGenericArguments(std::string_view text, std::string &base, std::vector<std::string> &arguments) {
  // Trim blanks and tabs; start with no arguments.
  const std::string trimmed = trimSpacesAndTabs(text);
  arguments.clear();
  // The first '<' and its matching '>'.
  const std::size_t open = trimmed.find('<');
  const std::size_t close = open == std::string::npos ? open : findMatchingAngleBracket(trimmed, open);
  if (close == std::string::npos) {
    base = trimmed;
    return false;
  }
  // Base and top-level arguments; what follows the '>' is ignored.
  const std::string_view view(trimmed);
  std::string newBase = trimSpacesAndTabs(view.substr(0, open));
  for (std::string_view piece : splitTopLevelCommas(view.substr(open + 1, close - open - 1))) {
    piece = trimWhitespaceView(piece);
    if (!piece.empty()) arguments.emplace_back(piece);
  }
  base = std::move(newBase);
  return true;
}

std::string stripGenericArguments(std::string_view name) { return std::string(name.substr(0, name.find('<'))); }

std::string simpleTypeName(std::string_view name) {
  const std::string_view head = name.substr(0, name.find('<'));
  const std::size_t dot = head.rfind('.');
  return std::string(dot == std::string_view::npos ? head : head.substr(dot + 1));
}

std::string_view withoutArraySuffixes(std::string_view name) {
  while (name.size() >= 2 && name.ends_with("[]")) name.remove_suffix(2);
  return name;
}

std::string_view simpleTypeNameView(std::string_view name) {
  name = withoutArraySuffixes(name);
  name = name.substr(0, name.find('<'));
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::string simpleTypeNameCopy(std::string_view name) { return std::string(simpleTypeNameView(name)); }

bool splitExplicitTypeArguments(std::string_view callee, std::string &base, std::vector<std::string> &arguments,
                                bool requireDot) {
  // Only a text ending in '>' that is no cast marker.
  if (callee.empty() || callee.back() != '>' || callee.starts_with("__zolv_cast__")) return false;
  // The first '<' whose list closes at the last character.
  for (std::size_t open = callee.find('<'); open != std::string_view::npos; open = callee.find('<', open + 1)) {
    if (findMatchingAngleBracket(callee, open) != callee.size() - 1) continue;
    if (open == 0) return false;
    std::string candidate = trimSpacesAndTabs(callee.substr(0, open));
    if (requireDot && candidate.find('.') == std::string::npos) return false;
    std::vector<std::string> parts = splitGenericArguments(callee.substr(open + 1, callee.size() - open - 2));
    if (parts.empty()) return false;
    base = std::move(candidate);
    arguments = std::move(parts);
    return true;
  }
  return false;
}

bool isBuiltinTypeName(std::string_view type) {
  static constexpr std::string_view builtinTypeNames[] = {"Void",  "Boolean", "Byte",   "SByte",    "Short",
                                                          "UShort", "Int",    "UInt",   "Long",     "ULong",
                                                          "Float",  "Double", "CodeUnit", "Char", "String"};
  const std::string simple = simpleTypeName(type);
  return std::find(std::begin(builtinTypeNames), std::end(builtinTypeNames), simple) != std::end(builtinTypeNames);
}

int stripArraySuffixes(std::string &name) {
  int removed = 0;
  while (name.size() >= 2 && name.ends_with("[]")) {
    name.resize(name.size() - 2);
    ++removed;
  }
  return removed;
}

}  // namespace zolv::compiler
