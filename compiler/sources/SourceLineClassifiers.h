// Recognisers that tell from one line of Zolv source text, without
// tokenising it, what the line declares. Byte views of UTF-8 text; every byte
// above 0x7F is an ordinary non-identifier byte. No state, no allocation
// beyond the strings they return; any thread may call them.
//
// White space is the space and the bytes 0x09 to 0x0D. Identifier bytes are
// letters, digits, '_' and '$'; an identifier word begins with a letter or '_'.
// The quote rules: double-, single- and backquoted sections, each opened and
// closed by its own quote while no other kind is open; inside one a backslash
// makes the next byte inert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// Visibility as written in a declaration line.
enum class DeclaredVisibility : std::int32_t { Public = 0, Protected = 1, Private = 2, Package = 3 };

// What a type declaration header line declares.
struct TypeDeclarationHeader {
  DeclaredVisibility visibility = DeclaredVisibility::Private;
  bool hasExplicitVisibility = false;
  bool isFinal = false;
  bool isAbstract = false;
  std::string kind;  // class, interface, enum or annotation
  std::string name;
  std::string genericParameterText;
  std::string annotationParameterText;
  std::string extendsText;
  std::string implementsText;
};

// What a field declaration line declares.
struct FieldDeclarationLine {
  DeclaredVisibility visibility = DeclaredVisibility::Public;
  bool isStatic = false;
  bool isReadonly = false;
  bool isConst = false;
  bool isAtomic = false;
  bool isNative = false;
  std::string name;
  std::string typeText;
  std::string initializerText;
};

// Bracket and quote state of a declaration that may continue on the next
// lines; callers that join lines keep one balance across them.
struct DeclarationBalance {
  std::int32_t parenthesisDepth = 0;
  std::int32_t bracketDepth = 0;
  std::int32_t braceDepth = 0;
  std::int32_t angleDepth = 0;
  char openQuote = 0;
  bool escapePending = false;
  bool assignmentSeen = false;

  // Updates the balance over the line. A '<' opens an angle only before any
  // top-level '=', at depth 0 of the other brackets and outside the span from
  // "operator" to the next '('; a '>' after '-' (an arrow) closes nothing.
  void scan(std::string_view line);
  // A quote is open or a depth is positive.
  bool isOpen() const {
    return openQuote != 0 || parenthesisDepth > 0 || bracketDepth > 0 || braceDepth > 0 || angleDepth > 0;
  }
};

// Literal classes of classifyLiteralText.
enum LiteralTextClass : int {
  LiteralNone = 0,
  LiteralInteger = 1,
  LiteralFloat = 2,
  LiteralKeyword = 3,   // true, false, null
  LiteralChar = 4,      // single-quoted
  LiteralCodeUnit = 5,  // backquoted
  LiteralString = 6,    // double-quoted
};

bool isScanWhitespace(char c);
std::string_view trimScanWhitespace(std::string_view text);

// Width of the leading run of spaces (1 each) and tabs (4 each).
std::int32_t indentationWidth(std::string_view line);
// The line without block comments ("/*" to "*/", possibly spanning lines);
// inComment says whether the line starts inside one and leaves with the state
// at its end. A '#' outside quotes stops the search (the line comment stays).
// The result views the line, or scratch when something was cut.
std::string_view stripBlockComments(std::string_view line, bool &inComment, std::string &scratch);
// The line cut before the first '#' outside quotes.
std::string_view stripLineComment(std::string_view line);
// The words between runs of white space, in order (views into the text).
std::vector<std::string_view> splitOnWhitespace(std::string_view text);
// The trimmed text is one identifier word.
bool isIdentifierText(std::string_view text);
// The trimmed text is a type text: a function type, or a name of letters,
// digits, '_', '$', '.', ',', '*', '?', white space and balanced <> and [].
bool isTypeText(std::string_view text);
// Index of the byte outside quotes and at depth 0 of (), <>, [] and {} from
// start on (tested before the byte changes a depth); npos when none.
std::size_t findTopLevelChar(std::string_view text, char byte, std::size_t start);
// The trimmed line is "keyword:" or begins with the keyword and white space and ends with ':'.
bool isKeywordBlockHeader(std::string_view line, std::string_view keyword);
// A function header: [visibility] name [<generics>] (parameters) [as R | throws E] ':'.
// Reserved words are not excluded.
bool isFunctionHeaderLine(std::string_view line);
// An identifier name with an optional top-level "= value"; not a line ending in ':'.
bool parseNameValueLine(std::string_view line, std::string &name, std::string &value);
// Modifier words, the name, " as ", a type text and an optional "= initializer".
bool parseFieldDeclarationLine(std::string_view line, FieldDeclarationLine &field);
// The literal class of the trimmed text (LiteralTextClass).
int classifyLiteralText(std::string_view text);
// A floating literal: a dot, or an exponent, with digits; an optional sign
// and an optional trailing 'F'/'f'. A plain integer is not one.
bool isFloatLiteralText(std::string_view text);

// True and the value for "public", "protected", "private" and "package".
bool parseVisibilityWord(std::string_view word, DeclaredVisibility &visibility);
// When the byte at position is the opener, finds its closer outside quotes
// (only this pair nests): true, the inner text, and position past the closer.
// Running off the end leaves position at the end; not at an opener changes nothing.
bool matchDelimited(std::string_view text, std::size_t &position, char opener, char closer,
                    std::string_view *inner = nullptr);
// The keyword as a whole word outside (), <> and [] from start on.
bool findTopLevelKeyword(std::string_view text, std::string_view keyword, std::size_t start, std::size_t &index);
// True for a type declaration header line: modifiers, a kind word, the name,
// an optional generic clause (and annotation parameters), the extends and
// implements clauses and, except for an annotation, a final ':'.
bool parseTypeDeclarationHeaderLine(std::string_view line, TypeDeclarationHeader &header);

} // namespace zolv::compiler
