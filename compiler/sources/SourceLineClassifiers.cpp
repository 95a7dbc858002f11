/*
 * Recognizes declaration headers, fields, literals and type texts in single lines, without
 * building a syntax tree. Small helpers read words, follow quotes and match brackets; the header
 * and field parsers move a position through the trimmed line and give up at the first part that
 * does not fit. The parsers do not treat comments specially, so the declaration scan removes them
 * beforehand. Only stripBlockComments, through its caller's flag, and DeclarationBalance carry
 * state from one line to the next.
 */
#include "compiler/sources/SourceLineClassifiers.h"

#include "compiler/context/TypeNameGrammar.h"

namespace zolv::compiler {

namespace line_classifier_detail {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// A '$' may continue a word but not start one: "File$Inner" reads as one word, "$x" as none.
bool isIdentifierByte(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '$'; }
bool startsWord(char c) { return isLetter(c) || c == '_'; }

void skipSpaces(std::string_view text, std::size_t &position) {
  while (position < text.size() && isScanWhitespace(text[position])) ++position;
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
  // The delimiter that opened the current section, or 0 outside quotes.
  char open = 0;
  bool escaped = false;

  // Whether the byte belongs to a quoted section (its delimiters included).
  bool consume(char c) {
    if (open != 0) {
      // In "a\"b" the backslash sets escaped, the inner quote only resets it, and the last quote
      // closes the section.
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
  // substr throws when position lies beyond the end, so callers check position first. The byte
  // before the word is not looked at.
  if (text.substr(position, word.size()) != word) return false;
  const std::size_t after = position + word.size();
  return after >= text.size() || !isIdentifierByte(text[after]);
}

void lowerDepth(std::int32_t &depth) {
  // A stray closer at depth 0 is ignored. A negative depth would keep the text after it from
  // counting as top level.
  if (depth > 0) --depth;
}

// Digits and underscores with at least one digit.
bool isDigitRun(std::string_view text) {
  bool digit = false;
  for (const char c : text) {
    if (isDigit(c)) digit = true;
    else if (c != '_') return false;
  }
  // "1_000" passes; "_" and an empty text fail for want of a digit.
  return digit;
}

std::string_view withoutSign(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return text;
}

} // namespace line_classifier_detail

namespace lcd = line_classifier_detail;

// The range runs over tab, line feed, vertical tab, form feed and carriage return, so trimming
// also removes a '\r' left at the end of a line.
bool isScanWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimScanWhitespace(std::string_view text) {
  while (!text.empty() && isScanWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isScanWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

std::int32_t indentationWidth(std::string_view line) {
  // A tab adds a flat 4 and does not align to a tab stop: a space and then a tab give 5.
  std::int32_t width = 0;
  for (const char c : line) {
    if (c == ' ') width += 1;
    else if (c == '\t') width += 4;
    else break;
  }
  return width;
}

// inComment must be handed on from line to line in file order. The result is a view of either line
// or scratch, so the next call with the same scratch can overwrite it.
std::string_view stripBlockComments(std::string_view line, bool &inComment, std::string &scratch) {
  // Lines that no comment touches.
  if (!inComment && line.find("/*") == std::string_view::npos) return line;
  if (inComment && line.find("*/") == std::string_view::npos) {
    scratch.clear();
    return scratch;
  }
  // Cut the comments out, keeping the quote rules outside them.
  scratch.clear();
  bool involved = inComment;
  std::size_t segmentStart = 0;
  lcd::QuoteState quotes;
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    if (inComment) {
      if (line[i] == '*' && i + 1 < line.size() && line[i + 1] == '/') {
        inComment = false;
        segmentStart = i + 2;
        ++i;
      }
      continue;
    }
    const char c = line[i];
    if (quotes.consume(c)) continue;
    if (c == '#') break;
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      scratch.append(line.substr(segmentStart, i - segmentStart));
      inComment = true;
      involved = true;
      ++i;
    }
  }
  // The rest of the line after the last comment.
  if (!involved) return line;
  if (!inComment && segmentStart < line.size()) scratch.append(line.substr(segmentStart));
  return scratch;
}

std::string_view stripLineComment(std::string_view line) {
  if (line.find('#') == std::string_view::npos) return line;
  lcd::QuoteState quotes;
  // In "x = '#' # note" the first '#' is consumed as quoted text and the cut falls at the second.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (quotes.consume(line[i])) continue;
    if (line[i] == '#') return line.substr(0, i);
  }
  return line;
}

// Adds one line to depths, quote state and assignmentSeen that carry over from earlier calls, so a
// declaration can be followed over several lines. Closers never take a depth below 0.
void DeclarationBalance::scan(std::string_view line) {
  // The operator span: from "operator" to the next '(' (or the end).
  std::size_t spanBegin = line.find("operator");
  std::size_t spanEnd = spanBegin;
  if (spanBegin != std::string_view::npos) {
    spanEnd = line.find('(', spanBegin);
    if (spanEnd == std::string_view::npos) spanEnd = line.size();
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (openQuote != 0) {
      if (escapePending) escapePending = false;
      else if (c == '\\') escapePending = true;
      else if (c == openQuote) openQuote = 0;
      continue;
    }
    switch (c) {
    case '"': case '\'': case '`': openQuote = c; break;
    case '(': ++parenthesisDepth; break;
    case ')': lcd::lowerDepth(parenthesisDepth); break;
    case '[': ++bracketDepth; break;
    case ']': lcd::lowerDepth(bracketDepth); break;
    case '{': ++braceDepth; break;
    case '}': lcd::lowerDepth(braceDepth); break;
    case '=':
      // After a top-level '=' comes an initializer, where '<' can be a comparison, so it opens no
      // angle level from then on.
      if (parenthesisDepth == 0 && bracketDepth == 0 && braceDepth == 0) assignmentSeen = true;
      break;
    case '<': {
      const bool inOperatorSpan = spanBegin != std::string_view::npos && i >= spanBegin && i < spanEnd;
      if (!assignmentSeen && parenthesisDepth == 0 && bracketDepth == 0 && braceDepth == 0 && !inOperatorSpan) {
        ++angleDepth;
      }
      break;
    }
    case '>':
      // The '>' of "->" is an arrow and closes nothing; the test for i == 0 guards the look at the
      // byte before.
      if (angleDepth > 0 && (i == 0 || line[i - 1] != '-')) --angleDepth;
      break;
    default: break;
    }
  }
}

std::vector<std::string_view> splitOnWhitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    lcd::skipSpaces(text, i);
    const std::size_t begin = i;
    while (i < text.size() && !isScanWhitespace(text[i])) ++i;
    // i equals begin only when trailing whitespace has led to the end of the text; no empty word
    // is stored then.
    if (i > begin) words.push_back(text.substr(begin, i - begin));
  }
  return words;
}

bool isIdentifierText(std::string_view text) {
  text = trimScanWhitespace(text);
  std::size_t position = 0;
  // The word must reach the end: "a b" and "a-b" stop after "a" and fail.
  return !lcd::readWord(text, position).empty() && position == text.size();
}

bool isTypeText(std::string_view text) {
  text = trimScanWhitespace(text);
  if (text.empty()) return false;
  if (text.front() == '(') return isFunctionTypeName(text);
  if (!lcd::startsWord(text.front())) return false;
  // Checks allowed bytes and bracket counts, not the full grammar of a type. "A>B<" fails at its
  // '>' because no angle is open there, although the totals match.
  int angles = 0;
  int squares = 0;
  for (const char c : text) {
    switch (c) {
    case '<': ++angles; break;
    case '[': ++squares; break;
    case '>':
      if (angles == 0) return false;
      --angles;
      break;
    case ']':
      if (squares == 0) return false;
      --squares;
      break;
    case '$': case ',': case '.': case '*': case '?': break;
    default:
      if (!lcd::isLetter(c) && !lcd::isDigit(c) && c != '_' && !isScanWhitespace(c)) return false;
    }
  }
  return angles == 0 && squares == 0;
}

std::size_t findTopLevelChar(std::string_view text, char byte, std::size_t start) {
  lcd::QuoteState quotes;
  std::int32_t parentheses = 0;
  std::int32_t angles = 0;
  std::int32_t squares = 0;
  std::int32_t braces = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (quotes.consume(c)) continue;
    // Compared before the depths change, so a search for an opening bracket finds the outermost
    // one instead of counting it.
    if (c == byte && parentheses == 0 && angles == 0 && squares == 0 && braces == 0) return i;
    switch (c) {
    case '(': ++parentheses; break;
    case ')': lcd::lowerDepth(parentheses); break;
    case '<': ++angles; break;
    case '>': lcd::lowerDepth(angles); break;
    case '[': ++squares; break;
    case ']': lcd::lowerDepth(squares); break;
    case '{': ++braces; break;
    case '}': lcd::lowerDepth(braces); break;
    default: break;
    }
  }
  return std::string_view::npos;
}

bool isKeywordBlockHeader(std::string_view line, std::string_view keyword) {
  const std::string_view text = trimScanWhitespace(line);
  if (keyword.empty() || text.empty() || text.back() != ':' || !text.starts_with(keyword)) return false;
  // For the keyword "if", "if:" passes here and "if x:" passes by the whitespace after the
  // keyword, while "iffy:" fails both tests.
  if (text.size() == keyword.size() + 1) return true;
  return text.size() > keyword.size() && isScanWhitespace(text[keyword.size()]);
}

bool isFunctionHeaderLine(std::string_view line) {
  // A trailing ':' is required and removed.
  std::string_view text = trimScanWhitespace(line);
  if (text.empty() || text.back() != ':') return false;
  text = trimScanWhitespace(text.substr(0, text.size() - 1));
  // The name, after at most one visibility word.
  std::size_t position = 0;
  std::string_view name = lcd::readWord(text, position);
  DeclaredVisibility visibility;
  // "public run()" takes "run" as the name. "public()" leaves the name empty and is rejected
  // below.
  if (parseVisibilityWord(name, visibility)) {
    lcd::skipSpaces(text, position);
    name = lcd::readWord(text, position);
  }
  if (!isIdentifierText(name)) return false;
  // An optional generic clause.
  lcd::skipSpaces(text, position);
  if (position < text.size() && text[position] == '<' && !matchDelimited(text, position, '<', '>')) return false;
  // The parameter list.
  lcd::skipSpaces(text, position);
  if (position >= text.size() || text[position] != '(') return false;
  if (!matchDelimited(text, position, '(', ')')) return false;
  // A result type or a throws clause may follow.
  const std::string_view rest = trimScanWhitespace(text.substr(position));
  // Only the first word of the rest is checked, together with the space after it; the type or the
  // thrown names are not examined.
  return rest.empty() || rest.starts_with("as ") || rest.starts_with("throws ");
}

bool parseNameValueLine(std::string_view line, std::string &name, std::string &value) {
  name.clear();
  value.clear();
  const std::string_view text = trimScanWhitespace(line);
  if (text.empty() || text.back() == ':') return false;
  const std::size_t equals = findTopLevelChar(text, '=', 0);
  // Without an '=' equals is npos and substr takes the whole text, so a bare name is accepted with
  // an empty value.
  const std::string_view head = trimScanWhitespace(text.substr(0, equals));
  if (!isIdentifierText(head)) return false;
  name = std::string(head);
  if (equals != std::string_view::npos) value = std::string(trimScanWhitespace(text.substr(equals + 1)));
  return true;
}

// A false result can leave field partly filled, so its contents count only after true.
bool parseFieldDeclarationLine(std::string_view line, FieldDeclarationLine &field) {
  // A fresh record; a block header is no field.
  field = FieldDeclarationLine{};
  const std::string_view text = trimScanWhitespace(line);
  if (text.size() <= 3 || text.back() == ':') return false;
  // The first " as " splits the line.
  const std::size_t as = text.find(" as ");
  if (as == std::string_view::npos) return false;
  // Modifier words and the name.
  const std::vector<std::string_view> words = splitOnWhitespace(text.substr(0, as));
  if (words.empty() || !isIdentifierText(words.back())) return false;
  field.name = std::string(words.back());
  // Stops before the last word, which is the name. A word that is no modifier rejects the line,
  // and const implies readonly and static.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string_view word = words[i];
    DeclaredVisibility visibility;
    if (parseVisibilityWord(word, visibility)) field.visibility = visibility;
    else if (word == "static") field.isStatic = true;
    else if (word == "atomic") field.isAtomic = true;
    else if (word == "native") field.isNative = true;
    else if (word == "readonly") field.isReadonly = true;
    else if (word == "const") field.isConst = field.isReadonly = field.isStatic = true;
    else return false;
  }
  // The type text and the initializer.
  const std::string_view rest = trimScanWhitespace(text.substr(as + 4));
  // Brackets and quotes are skipped, so the type ends at the first '=' outside them.
  const std::size_t equals = findTopLevelChar(rest, '=', 0);
  const std::string_view type = trimScanWhitespace(rest.substr(0, equals));
  if (!isTypeText(type)) return false;
  field.typeText = std::string(type);
  if (equals != std::string_view::npos) field.initializerText = std::string(trimScanWhitespace(rest.substr(equals + 1)));
  return true;
}

int classifyLiteralText(std::string_view text) {
  text = trimScanWhitespace(text);
  // Keywords.
  if (text == "true" || text == "false" || text == "null") return LiteralKeyword;
  // Quoted literals.
  if (text.size() >= 2) {
    // A lone quote is both first and last byte; the size test keeps it from passing as a literal.
    const char first = text.front();
    if (first == text.back()) {
      if (first == '\'') return LiteralChar;
      if (first == '`') return LiteralCodeUnit;
      if (first == '"') return LiteralString;
    }
  }
  // Integers: digits and '_' with at most two suffix letters.
  const std::string_view body = lcd::withoutSign(text);
  std::size_t suffix = 0;
  // "-12UL" loses its sign, the loop counts two suffix letters, and digits is "12". "1LLU" counts
  // three and goes on to the float test, which rejects it.
  while (suffix < body.size()) {
    const char c = body[body.size() - 1 - suffix];
    if (c != 'L' && c != 'U' && c != 'l' && c != 'u') break;
    ++suffix;
  }
  const std::string_view digits = body.substr(0, body.size() - suffix);
  if (suffix <= 2 && !digits.empty() && lcd::isDigitRun(digits)) return LiteralInteger;
  // Floating literals.
  return isFloatLiteralText(text) ? LiteralFloat : LiteralNone;
}

bool isFloatLiteralText(std::string_view text) {
  text = lcd::withoutSign(text);
  if (!text.empty() && (text.back() == 'F' || text.back() == 'f')) text.remove_suffix(1);
  if (text.empty()) return false;
  std::string_view mantissa = text;
  bool hasExponent = false;
  const std::size_t e = text.find_first_of("eE");
  if (e != std::string_view::npos) {
    if (text.find_first_of("eE", e + 1) != std::string_view::npos) return false;
    const std::string_view exponent = lcd::withoutSign(text.substr(e + 1));
    // "1e-3" passes, as the sign is removed before the digits are checked; "1e" and "1e-" have no
    // exponent digits and fail.
    if (text.size() == e + 1 || !lcd::isDigitRun(exponent)) return false;
    mantissa = text.substr(0, e);
    hasExponent = true;
  }
  const std::size_t dot = mantissa.find('.');
  // Without a dot only an exponent makes a float: "1e5" passes here, "15" does not.
  if (dot == std::string_view::npos) return hasExponent && lcd::isDigitRun(mantissa);
  if (mantissa.find('.', dot + 1) != std::string_view::npos) return false;
  const std::string_view before = mantissa.substr(0, dot);
  const std::string_view after = mantissa.substr(dot + 1);
  // One side of the dot may be empty: ".5" and "5." pass, "." alone does not.
  if (before.empty() && after.empty()) return false;
  return (before.empty() || lcd::isDigitRun(before)) && (after.empty() || lcd::isDigitRun(after));
}

// Leaves visibility unset when the word is no visibility, so it may be read only after true.
bool parseVisibilityWord(std::string_view word, DeclaredVisibility &visibility) {
  if (word == "public") visibility = DeclaredVisibility::Public;
  else if (word == "protected") visibility = DeclaredVisibility::Protected;
  else if (word == "private") visibility = DeclaredVisibility::Private;
  else if (word == "package") visibility = DeclaredVisibility::Package;
  else return false;
  return true;
}

// On success position moves just past the closer and inner views the text between. A missing
// closer moves position to the end, while a wrong first byte leaves it where it was; inner is set
// only on success.
bool matchDelimited(std::string_view text, std::size_t &position, char opener, char closer, std::string_view *inner) {
  if (position >= text.size() || text[position] != opener) return false;
  lcd::QuoteState quotes;
  int depth = 1;
  for (std::size_t i = position + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quotes.consume(c)) continue;
    // When opener and closer are the same byte there is no nesting, and the next one outside
    // quotes closes.
    if (c == opener && opener != closer) {
      ++depth;
    } else if (c == closer) {
      // For "<A<B>>" the inner pair takes depth to 2 and back to 1; the '>' at 5 then matches,
      // giving "A<B>" and position 6.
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
  // The bound keeps the whole keyword inside the text, so a text shorter than the keyword is never
  // entered.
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
    // Whitespace or a text border is needed on both sides, so "implementsX" does not count as
    // "implements".
    const bool spaceBefore = i == 0 || isScanWhitespace(text[i - 1]);
    const std::size_t after = i + keyword.size();
    const bool spaceAfter = after == text.size() || isScanWhitespace(text[after]);
    if (spaceBefore && spaceAfter) {
      index = i;
      return true;
    }
  }
  return false;
}

// True only when the whole line has been used up. A false result can leave header partly filled,
// so callers must not use it.
bool parseTypeDeclarationHeaderLine(std::string_view line, TypeDeclarationHeader &header) {
  // A fresh record; the trailing ':' is noted and removed.
  header = TypeDeclarationHeader{};
  std::string_view text = trimScanWhitespace(line);
  if (text.empty()) return false;
  const bool hasColon = text.back() == ':';
  if (hasColon) text = trimScanWhitespace(text.substr(0, text.size() - 1));

  // Modifier words up to the kind word.
  std::size_t position = 0;
  for (;;) {
    lcd::skipSpaces(text, position);
    const std::string_view word = lcd::readWord(text, position);
    // An empty word means the text has ended or the next byte starts no word. With no kind word
    // found the line is no header, and the loop ends.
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

  // The name.
  lcd::skipSpaces(text, position);
  const std::string_view name = lcd::readWord(text, position);
  if (name.empty()) return false;
  header.name = std::string(name);

  // The generic clause.
  lcd::skipSpaces(text, position);
  std::string_view inner;
  if (position < text.size() && text[position] == '<') {
    if (!matchDelimited(text, position, '<', '>', &inner)) return false;
    header.genericParameterText = std::string(trimScanWhitespace(inner));
  }

  // The parameters of an annotation type.
  lcd::skipSpaces(text, position);
  if (header.kind == "annotation" && position < text.size() && text[position] == '(') {
    // An unclosed list fails here, which lets the declaration scan join further lines and try
    // again.
    if (!matchDelimited(text, position, '(', ')', &inner)) return false;
    header.annotationParameterText = std::string(trimScanWhitespace(inner));
  }

  // Only an annotation header may go without its ':'.
  if (!hasColon && header.kind != "annotation") return false;

  // The extends and implements clauses.
  lcd::skipSpaces(text, position);
  if (position < text.size() && lcd::wordAt(text, position, "extends")) {
    // 7 is the length of "extends", as 10 below is that of "implements".
    const std::size_t begin = position + 7;
    std::size_t end = text.size();
    std::size_t found = 0;
    // "extends A<T> implements B" stores "A<T>" and leaves position at "implements". Without that
    // word, everything up to the end belongs to extends.
    if (findTopLevelKeyword(text, "implements", begin, found)) end = found;
    header.extendsText = std::string(trimScanWhitespace(text.substr(begin, end - begin)));
    position = end;
    lcd::skipSpaces(text, position);
  }
  if (position < text.size() && lcd::wordAt(text, position, "implements")) {
    header.implementsText = std::string(trimScanWhitespace(text.substr(position + 10)));
    position = text.size();
  }
  // Text that no clause took, such as "foo" in "class A foo:", rejects the line.
  return position >= text.size();
}

} // namespace zolv::compiler
