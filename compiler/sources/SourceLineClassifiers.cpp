#include "compiler/sources/SourceLineClassifiers.h"

namespace zolv::compiler {

namespace {

bool isSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isIdentifierByte(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$'; }
bool startsWord(char c) { return isLetter(c) || c == '_'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpaceByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpaceByte(text.back())) text.remove_suffix(1);
  return text;
}

void skipSpaces(std::string_view text, std::size_t &position) {
  while (position < text.size() && isSpaceByte(text[position])) ++position;
}

// The identifier word at position (empty when none starts there); position moves past it.
std::string_view readWord(std::string_view text, std::size_t &position) {
  if (position >= text.size() || !startsWord(text[position])) return {};
  const std::size_t begin = position;
  while (position < text.size() && isIdentifierByte(text[position])) ++position;
  return text.substr(begin, position - begin);
}

// The quote rules: double-, single- and backquoted sections; a backslash
// inside one makes the next byte inert.
struct QuoteState {
  char open = 0;
  bool escaped = false;

  // Whether the byte belongs to a quoted section (its delimiters included).
  bool consume(char c) {
    if (open != 0) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == open) {
        open = 0;
      }
      return true;
    }
    if (c == '"' || c == '\'' || c == '`') {
      open = c;
      return true;
    }
    return false;
  }
};

// The word at position followed by a non-identifier byte or the end.
bool wordAt(std::string_view text, std::size_t position, std::string_view word) {
  if (text.substr(position, word.size()) != word) return false;
  const std::size_t after = position + word.size();
  return after >= text.size() || !isIdentifierByte(text[after]);
}

} // namespace

bool parseVisibilityWord(std::string_view word, DeclaredVisibility &visibility) {
  if (word == "public") visibility = DeclaredVisibility::Public;
  else if (word == "protected") visibility = DeclaredVisibility::Protected;
  else if (word == "private") visibility = DeclaredVisibility::Private;
  else if (word == "package") visibility = DeclaredVisibility::Package;
  else return false;
  return true;
}

bool matchDelimited(std::string_view text, std::size_t &position, char opener, char closer, std::string_view *inner) {
  if (position >= text.size() || text[position] != opener) return false;
  QuoteState quotes;
  int depth = 1;
  for (std::size_t i = position + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quotes.consume(c)) continue;
    if (c == opener && opener != closer) {
      ++depth;
    } else if (c == closer) {
      if (depth == 1) {
        if (inner != nullptr) *inner = text.substr(position + 1, i - position - 1);
        position = i + 1;
        return true;
      }
      --depth;
    }
  }
  position = text.size();
  return false;
}

bool findTopLevelKeyword(std::string_view text, std::string_view keyword, std::size_t start, std::size_t &index) {
  int parentheses = 0;
  int angles = 0;
  int squares = 0;
  auto lower = [](int &depth) {
    if (depth > 0) --depth;
  };
  for (std::size_t i = start; i + keyword.size() <= text.size(); ++i) {
    switch (text[i]) {
    case '(': ++parentheses; continue;
    case ')': lower(parentheses); continue;
    case '<': ++angles; continue;
    case '>': lower(angles); continue;
    case '[': ++squares; continue;
    case ']': lower(squares); continue;
    default: break;
    }
    if (parentheses != 0 || angles != 0 || squares != 0) continue;
    if (text.substr(i, keyword.size()) != keyword) continue;
    const bool spaceBefore = i == 0 || isSpaceByte(text[i - 1]);
    const std::size_t after = i + keyword.size();
    const bool spaceAfter = after == text.size() || isSpaceByte(text[after]);
    if (spaceBefore && spaceAfter) {
      index = i;
      return true;
    }
  }
  return false;
}

bool parseTypeDeclarationHeaderLine(std::string_view line, TypeDeclarationHeader &header) {
  // 1. A fresh record; the trailing ':' is noted and removed.
  header = TypeDeclarationHeader{};
  std::string_view text = trimmed(line);
  if (text.empty()) return false;
  const bool hasColon = text.back() == ':';
  if (hasColon) text = trimmed(text.substr(0, text.size() - 1));

  // 2. Modifier words up to the kind word.
  std::size_t position = 0;
  for (;;) {
    skipSpaces(text, position);
    const std::string_view word = readWord(text, position);
    if (word.empty()) return false;
    DeclaredVisibility visibility;
    if (parseVisibilityWord(word, visibility)) {
      header.visibility = visibility;
      header.hasExplicitVisibility = true;
    } else if (word == "final") {
      header.isFinal = true;
    } else if (word == "abstract") {
      header.isAbstract = true;
    } else if (word == "class" || word == "interface" || word == "enum" || word == "annotation") {
      header.kind = std::string(word);
      break;
    } else {
      return false;
    }
  }

  // 3. The name.
  skipSpaces(text, position);
  const std::string_view name = readWord(text, position);
  if (name.empty()) return false;
  header.name = std::string(name);

  // 4. The generic clause.
  skipSpaces(text, position);
  std::string_view inner;
  if (position < text.size() && text[position] == '<') {
    if (!matchDelimited(text, position, '<', '>', &inner)) return false;
    header.genericParameterText = std::string(trimmed(inner));
  }

  // 5. The parameters of an annotation type.
  skipSpaces(text, position);
  if (header.kind == "annotation" && position < text.size() && text[position] == '(') {
    if (!matchDelimited(text, position, '(', ')', &inner)) return false;
    header.annotationParameterText = std::string(trimmed(inner));
  }

  // 6. Only an annotation header may go without its ':'.
  if (!hasColon && header.kind != "annotation") return false;

  // 7. The extends and implements clauses.
  skipSpaces(text, position);
  if (position < text.size() && wordAt(text, position, "extends")) {
    const std::size_t begin = position + 7;
    std::size_t end = text.size();
    std::size_t found = 0;
    if (findTopLevelKeyword(text, "implements", begin, found)) end = found;
    header.extendsText = std::string(trimmed(text.substr(begin, end - begin)));
    position = end;
    skipSpaces(text, position);
  }
  if (position < text.size() && wordAt(text, position, "implements")) {
    header.implementsText = std::string(trimmed(text.substr(position + 10)));
    position = text.size();
  }
  return position >= text.size();
}

} // namespace zolv::compiler
