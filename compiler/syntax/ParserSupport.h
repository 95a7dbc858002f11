// Token-level routines of the parser that need no TreeGenerator: skipping and
// recording layout, synthesized tokens, the tentative generic-argument scans
// and the member-access chain rewrite of the tree builder.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/syntax/TokenRuns.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class Tokenizer;

// ---- Layout and look-ahead ---------------------------------------------------------

// Whether the token is a COMMENT or a LINE_RETURN.
bool isLayoutToken(const Token &token);
// Consumes COMMENT and LINE_RETURN tokens until another kind is next.
void skipCommentsAndLineBreaks(Tokenizer &tokenizer);
// The next token that is not a layout token (empty at the end); every token
// read, layout included, is appended to the record.
TokenPtr readRecordingToken(Tokenizer &tokenizer, TokenRun &record);
// Pushes the recorded tokens back, the last first, so the stream is unchanged.
void pushBackRecorded(Tokenizer &tokenizer, const TokenRun &recorded);
// Whether the tokens after "query" form a query head: ':' or a balanced
// parenthesised group followed by ':'. The stream is restored.
bool isQueryHeaderAhead(Tokenizer &tokenizer);

// ---- Synthesized tokens ----------------------------------------------------------------

// A new IDENTIFIER at the reference token's position (0, 0 without one).
TokenPtr makeMarkerToken(Tokenizer *tokenizer, const TokenPtr &reference, std::string text);
// Pushes "." and then the call "invoke" (argument count 1) at the "(" token's
// position: a call of a computed value becomes a member call of "invoke".
void pushValueCallOperators(std::deque<TokenPtr> &operatorStack, const TokenPtr &openParenthesis);
// A text made fit to stand between double quotes: tab, line feed, carriage
// return, double quote and backslash escaped.
std::string escapeStringLiteralText(std::string_view text);
// Whether a collection-literal prefix, its ':' and its opening bracket are
// written without anything between them (as in "i:[" but not "i: [").
bool isAdjacentLiteralPrefix(const Token &prefix, const Token &colon, const Token &bracket);

// ---- Generic arguments after names ----------------------------------------------------------

// The part after the last '.' is not empty and begins with 'A' to 'Z'.
bool looksLikeClassName(std::string_view name);
// The innermost "(" of the stack belongs to a call of "type" or "Application.type".
bool isInsideTypeCall(const std::deque<TokenPtr> &operatorStack);
// From the top down, "is", "isnot" or "as" comes before any "(", "[", "{" or ",".
bool isInTypeTestOperand(const std::deque<TokenPtr> &operatorStack);
// Tentative readers of a "<...>" list after a name: the list's text without
// blanks, or empty with every token given back. The call scan needs a "("
// after the list; the type scan accepts any list that closes. Both give up
// at a keyword, at a token that cannot be part of a type and, when
// lineEndsStop is set, at a line end outside brackets of the list.
std::string scanCallGenericArguments(Tokenizer &tokenizer, bool lineEndsStop);
std::string scanTypeGenericArguments(Tokenizer &tokenizer, bool lineEndsStop);
// Whether the token may stand inside a generic argument list.
bool canAppearInTypeArguments(const Token &token);

// ---- Member-access chains ---------------------------------------------------------------------

// The parts of a text split at the '.' characters outside "<" ">"; no parts
// when a part before a '.' is empty.
std::vector<std::string> splitDottedName(std::string_view text);
// The left-to-right form of left "." right when right is a dotted name, a call
// on one, or an index or member expression reaching one; empty when no
// rewrite applies. maxChainLength bounds the member accesses it may create.
std::shared_ptr<ExpressionNode> rewriteMemberAccessChain(const std::shared_ptr<Context> &context,
                                                         const TokenPtr &dotToken,
                                                         const std::shared_ptr<ExpressionNode> &left,
                                                         const std::shared_ptr<ExpressionNode> &right,
                                                         std::size_t maxChainLength = static_cast<std::size_t>(-1));

} // namespace zolv::compiler
