/*
 * Turns a cursor position in a document that may not parse into the compiler Context in force
 * there, and a receiver typed before "." or "::" into its type and the names of that type's
 * ancestors. Offsets come from the client's line and UTF-16 column; the cursor line is then
 * replaced by something that parses, the copy is parsed, and the Context is taken from the node
 * standing on that line. Receivers are parsed and typed inside that Context, which also receives
 * the members of every type loaded on the way. Contexts are cached by path together with the exact
 * text analysed, and the client's own text is registered again after each patched parse.
 */
#include "lsp/PositionAnalysis.h"

#include "lsp/AnalysisService.h"
#include "lsp/QueryLines.h"

#include "compiler/base/Token.h"
#include "compiler/base/Utf8.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "query/QueryExpressionNode.h"

#include <deque>
#include <functional>
#include <exception>
#include <utility>

namespace zolv::lsp {

namespace {

// ASCII only: a byte of a multi-byte UTF-8 character ends the identifier being typed.
bool isMemberNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isAccessBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isReceiverTrim(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// '.' is not among these, so a chain such as a.b.c stays one receiver. ':' is, so for "A::b.c" the
// receiver starts after the "::" and is "b".
bool endsReceiver(char c) {
  static constexpr std::string_view operators = "!%&*+,-/:;<=>?^|";
  return isAccessBlank(c) || operators.find(c) != std::string_view::npos;
}

// Cuts at '<' and then at "__T_": both "Box<Int>" and "Box__T_Int" become "Box". A name with
// neither comes back unchanged.
std::string withoutGenericArguments(std::string_view name) {
  std::string_view cut = name.substr(0, name.find('<'));
  if (cut.size() >= 4) cut = cut.substr(0, cut.find("__T_"));
  return std::string(cut);
}

} // namespace

bool lineBounds(std::string_view text, std::uint32_t line, std::size_t &start, std::size_t &end) {
  std::size_t offset = 0;
  for (std::uint32_t passed = 0; passed < line; ++passed) {
    if (offset >= text.size()) return false;
    const std::size_t feed = text.find('\n', offset);
    if (feed == std::string_view::npos) return false;
    offset = feed + 1;
  }
  start = offset;
  end = offset < text.size() ? text.find('\n', offset) : std::string_view::npos;
  if (end == std::string_view::npos) end = text.size();
  // With CRLF line endings the carriage return is not part of the line, so a column at the line's
  // end lands before it.
  if (start < end && text[end - 1] == '\r') --end;
  return true;
}

// Walks whole characters until the requested number of UTF-16 units is used up. In "a😀b",
// character 3 gives byte 5 (1 + 4), and character 2, the middle of the surrogate pair, gives byte
// 1, the start of the emoji. A character beyond the line's end gives the line's length.
std::size_t utf16ColumnToByteOffset(std::string_view line, std::uint32_t character) {
  const std::string_view whole = line.substr(0, utf8::lengthWithoutCutSequence(line));
  std::size_t offset = 0;
  std::uint64_t units = 0;
  while (units < character && offset < line.size()) {
    std::size_t length = 1;
    std::uint32_t width = 1; // a byte of a sequence that the line's end cuts off
    if (offset < whole.size()) {
      const utf8::Character decoded = utf8::decodeAt(whole, offset);
      length = decoded.length;
      width = utf8::utf16Units(decoded);
    }
    units += width;
    if (units > character) break;
    offset += length;
  }
  return offset;
}

// Reads the text backwards from its end, which must be the cursor. "x = foo(a, b[1]).na" gives
// prefix "na" and receiver "foo(a, b[1])": the blank and the comma are passed over because they
// lie inside parentheses, and the blank after '=' stops the scan.
bool parseMemberAccess(std::string_view text, MemberAccess &access) {
  // The identifier being typed.
  std::size_t prefixStart = text.size();
  while (prefixStart > 0 && isMemberNameByte(text[prefixStart - 1])) --prefixStart;
  // Set before the first return, so the caller has the typed prefix even when the result is false.
  access.prefix = std::string(text.substr(prefixStart));
  // Blanks before it.
  std::size_t at = prefixStart;
  while (at > 0 && isAccessBlank(text[at - 1])) --at;
  if (at == 0) return false;
  // The separator.
  std::size_t separator = 0;
  if (text[at - 1] == '.') {
    separator = at - 1;
  } else if (at >= 2 && text[at - 1] == ':' && text[at - 2] == ':') {
    separator = at - 2;
  } else {
    return false;
  }
  // The receiver's start, brackets balanced.
  std::int32_t parens = 0;
  std::int32_t brackets = 0;
  std::int32_t braces = 0;
  std::size_t receiverStart = 0;
  // Going backwards, a closing bracket raises its count and the matching opening one lowers it. If
  // nothing stops the scan, receiverStart keeps 0 and the receiver begins with the text.
  for (std::size_t i = separator; i > 0; --i) {
    const char c = text[i - 1];
    if (c == ')') {
      ++parens;
      continue;
    }
    if (c == ']') {
      ++brackets;
      continue;
    }
    if (c == '}') {
      ++braces;
      continue;
    }
    if (c == '(' && parens > 0) {
      --parens;
      continue;
    }
    if (c == '[' && brackets > 0) {
      --brackets;
      continue;
    }
    if (c == '{' && braces > 0) {
      --braces;
      continue;
    }
    if (parens > 0) continue;
    // An opening bracket that nothing closes holds the receiver: the member
    // is being typed inside a call's arguments or a literal.
    const bool unmatchedOpening = c == '(' || (brackets == 0 && (c == '[' || c == '{'));
    // Operators and blanks end the receiver only outside all brackets. In "print(user.na" the '('
    // has no partner to its right, so the receiver is "user" and not "print(user".
    if (brackets == 0 && braces == 0 && (endsReceiver(c) || unmatchedOpening)) {
      receiverStart = i;
      break;
    }
  }
  // Trimmed.
  std::string_view receiver = text.substr(receiverStart, separator - receiverStart);
  while (!receiver.empty() && isReceiverTrim(receiver.front())) receiver.remove_prefix(1);
  while (!receiver.empty() && isReceiverTrim(receiver.back())) receiver.remove_suffix(1);
  access.receiver = std::string(receiver);
  return !access.receiver.empty();
}

// The text is registered before parsing, so a lookup of this path during the parse finds the same
// text the tokenizer reads. It stays registered afterwards; callers that pass a patched copy need
// a PatchedTextScope. Syntax errors leave as exceptions, and a root that is no FileNode gives
// null.
std::shared_ptr<compiler::FileNode> parseAnalysisSource(const std::string &path, const std::string &text) {
  compiler::registerInMemorySourceText(path, text);
  auto tokenizer = std::make_shared<compiler::Tokenizer>(std::make_shared<const std::string>(text), path);
  compiler::TreeGenerator generator(path, tokenizer);
  generator.generateTree();
  return std::dynamic_pointer_cast<compiler::FileNode>(generator.root);
}

// Depth-first search for the placeholder. Line and column must both match because the document may
// contain other "pass" statements. className receives the name of the innermost class around the
// match, or enclosingClass as passed in when no class surrounds it.
std::shared_ptr<compiler::Context> findPassContext(const std::shared_ptr<compiler::AbstractNode> &node,
                                                   std::int32_t line, std::int32_t column,
                                                   const std::string &enclosingClass, std::string &className) {
  if (!node) return nullptr;
  const std::string &classHere =
      dynamic_cast<const compiler::ClassNode *>(node.get()) != nullptr ? node->text : enclosingClass;
  if (node->text == "pass" && node->token && node->token->line == line && node->token->column == column) {
    className = classHere;
    return node->context;
  }
  for (const auto &child : node->children) {
    if (auto found = findPassContext(child, line, column, classHere, className)) return found;
  }
  // Try, if and property nodes are also searched through the fields that hold their blocks. A
  // block left out here would make a cursor inside it fall back to the file's Context, without the
  // names local to that block.
  if (const auto *tryNode = dynamic_cast<const compiler::TryCatchNode *>(node.get())) {
    if (auto found = findPassContext(tryNode->tryBlock, line, column, classHere, className)) return found;
    for (const auto &clause : tryNode->catches) {
      if (auto found = findPassContext(clause.block, line, column, classHere, className)) return found;
    }
    return findPassContext(tryNode->finallyBlock, line, column, classHere, className);
  }
  if (const auto *ifNode = dynamic_cast<const compiler::IfNode *>(node.get())) {
    return findPassContext(ifNode->elseBranch, line, column, classHere, className);
  }
  if (const auto *property = dynamic_cast<const compiler::PropertyNode *>(node.get())) {
    if (auto found = findPassContext(property->getterBody, line, column, classHere, className)) return found;
    return findPassContext(property->setterBody, line, column, classHere, className);
  }
  return nullptr;
}

// Parses the receiver as the value of a probe variable: "user.address" becomes
// "__zolv_lsp_receiver = user.address". The given Context makes the document's names visible, and
// the "#completion" suffix keeps this source name apart from the document's. Null when no such
// declaration results; parse errors reach the caller.
std::shared_ptr<compiler::ExpressionNode> parseReceiverExpression(const std::string &path, const std::string &receiver,
                                                                  const std::shared_ptr<compiler::Context> &context) {
  static constexpr std::string_view probeName = "__zolv_lsp_receiver";
  const std::string sourceName = path + "#completion";
  auto source = std::make_shared<const std::string>(std::string(probeName) + " = " + receiver + "\n");
  auto tokenizer = std::make_shared<compiler::Tokenizer>(source, sourceName);
  compiler::TreeGenerator generator(sourceName, tokenizer, context, /*derive=*/true);
  generator.generateTree();
  if (!generator.root) return nullptr;
  for (const auto &child : generator.root->children) {
    if (!child || child->text != probeName || child->children.empty()) continue;
    if (dynamic_cast<const compiler::DeclarationNode *>(child.get()) == nullptr) continue;
    return child->firstChildExpression();
  }
  return nullptr;
}

// Works from the innermost receiver outwards: for "a.b.c" it types "a" and loads its class, then
// "a.b", then the whole, so that each step finds its members in the Context. Every inner receiver
// is shorter than the last, which ends the recursion. The result is empty, and node null, when no
// expression was found.
std::string receiverTypeOf(const std::string &path, const std::string &receiver,
                           const std::shared_ptr<compiler::Context> &context,
                           std::shared_ptr<compiler::ExpressionNode> &node) {
  if (MemberAccess inner; parseMemberAccess(receiver, inner) && !inner.receiver.empty()) {
    std::shared_ptr<compiler::ExpressionNode> innerNode;
    std::string type = receiverTypeOf(path, inner.receiver, context, innerNode);
    if (innerNode && !type.empty() && type != "Type" && type != "### auto typed var ###") {
      // A class that cannot be loaded does not end the request: the full receiver is still parsed
      // and typed with what the Context already holds.
      try {
        if (std::string instance = compiler::ClassLoader::instantiateTypeName(type, context, innerNode->token);
            !instance.empty()) {
          type = std::move(instance);
        }
        compiler::ClassLoader::ensureClassLoaded(type, context, innerNode->token);
      } catch (const std::exception &) {
      }
    }
  }
  node = parseReceiverExpression(path, receiver, context);
  return node ? compiler::inferExpressionType(node) : std::string();
}

// Breadth-first walk over superclasses and interfaces, starting from the name as written, its
// generic instance and its resolved form. The two sets are added to, not cleared, so a caller can
// gather several types in them.
void collectTypeHierarchyNames(const std::string &typeName, const std::shared_ptr<compiler::Context> &context,
                               const std::shared_ptr<compiler::Token> &token, TypeNameSet &qualified,
                               TypeNameSet &bare) {
  using compiler::ClassLoader;
  std::deque<std::string> queue{typeName};
  if (std::string instance = ClassLoader::instantiateTypeName(typeName, context, token); !instance.empty()) {
    queue.push_back(std::move(instance));
  }
  if (std::string resolved = ClassLoader::resolveTypeName(typeName, context, token); !resolved.empty()) {
    queue.push_back(std::move(resolved));
  }
  TypeNameSet visited;
  // This test only keeps the queue short. The same name can still be queued twice before its first
  // visit, as with an interface reached by two paths; the insert into visited below is what makes
  // each name count once and ends cycles.
  auto enqueue = [&](std::string name) {
    if (!name.empty() && visited.count(name) == 0) queue.push_back(std::move(name));
  };
  while (!queue.empty()) {
    const std::string name = std::move(queue.front());
    queue.pop_front();
    if (name.empty() || !visited.insert(name).second) continue;
    addTypeNameForms(name, qualified, bare);
    // Each ancestor's members enter the Context, whatever was loaded into
    // it before: the members offered never depend on earlier requests.
    try {
      ClassLoader::ensureNominalType(name, context, token);
      ClassLoader::ensureClassLoaded(name, context, token);
    } catch (const std::exception &) {
    }
    enqueue(ClassLoader::resolveTypeName(name, context, token));
    enqueue(context->superClassOf(name));
    for (const std::string &interfaceName : context->interfacesOf(name)) enqueue(interfaceName);
  }
}

// "pkg.Box<Int>" adds "pkg.Box<Int>" and "pkg.Box" to qualified and "Box" to bare.
void addTypeNameForms(const std::string &typeName, TypeNameSet &qualified, TypeNameSet &bare) {
  if (typeName.empty()) return;
  qualified.insert(typeName);
  const std::string plain = withoutGenericArguments(typeName);
  if (plain.empty()) return;
  qualified.insert(plain);
  if (std::string name = bareTypeName(plain); !name.empty()) bare.insert(std::move(name));
}

// Exact names are tried first; the bare name decides only for an owner without package or generic
// arguments. With pkg.Box in the hierarchy, "Box" matches but "other.Box" does not.
bool isTypeInHierarchy(const std::string &owner, const TypeNameSet &qualified, const TypeNameSet &bare) {
  if (qualified.count(owner) != 0) return true;
  if (owner.find('.') != std::string::npos) return false;
  // Another instance of a generic class of the hierarchy (Box<Object> for a
  // Box<Int>) shares its bare name but none of its members.
  if (withoutGenericArguments(owner) != owner) return false;
  return bare.count(bareTypeName(owner)) != 0;
}

// Generic arguments go first, so that a dot inside them is not taken for the package separator:
// "pkg.Box<util.Item>" gives "Box".
std::string bareTypeName(std::string_view typeName) {
  const std::string plain = withoutGenericArguments(typeName);
  const std::size_t dot = plain.rfind('.');
  return dot == std::string::npos ? plain : plain.substr(dot + 1);
}

// "a.b.c" gives "a.b" and "c". Without a dot, or with an empty part as in ".x" or "x.", it returns
// false and leaves owner and member untouched.
bool splitAtLastDot(std::string_view name, std::string &owner, std::string &member) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  owner = std::string(name.substr(0, dot));
  member = std::string(name.substr(dot + 1));
  return true;
}

namespace {

// The text before the line, then rest, then what follows the line's line
// feed (when keepTail and there is one).
std::string patchedLine(const std::string &text, std::size_t lineStart, std::string_view replacement, bool keepTail) {
  std::string patched = text.substr(0, lineStart);
  patched += replacement;
  if (keepTail) {
    // The old line's feed is dropped with the line, so a replacement followed by the tail must
    // bring its own; otherwise the next line would be joined to it.
    if (const std::size_t feed = text.find('\n', lineStart); feed != std::string::npos) patched.append(text, feed + 1);
  }
  return patched;
}

// The text with its 1-based line replaced by the line's indentation and
// "pass"; the text itself when the line does not exist or already is that.
std::string withLineAsPass(const std::string &text, std::int32_t line) {
  std::size_t start = 0;
  for (std::int32_t i = 1; i < line; ++i) {
    start = text.find('\n', start);
    if (start == std::string::npos) return text;
    ++start;
  }
  if (start >= text.size()) return text;
  std::size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  std::size_t indentEnd = start;
  while (indentEnd < end && (text[indentEnd] == ' ' || text[indentEnd] == '\t')) ++indentEnd;
  // The line feed is kept, so the number of lines is unchanged and the position of a later error,
  // like the cursor line, still fits the text.
  std::string patched = text.substr(0, indentEnd) + "pass" + text.substr(end);
  return patched;
}

// The first parse of an analysed text; on failure, the text cut after the
// cursor line. A line before it that still fails with a syntax error (a
// member access being typed there too, "s.", which is no complete
// statement) is replaced by a placeholder of its own and the cut text parsed
// again, for a few such lines; the cursor line keeps its own.
std::shared_ptr<compiler::FileNode> parseWithRetry(const std::string &path, const std::string &whole,
                                                   const std::function<std::string()> &cut,
                                                   std::int32_t cursorLine) {
  try {
    return parseAnalysisSource(path, whole);
  } catch (const std::exception &) {
  }
  // The cut copy is built only now, after the whole text has failed.
  std::string text = cut();
  constexpr int brokenLinesMended = 8;
  for (int mended = 0;; ++mended) {
    try {
      return parseAnalysisSource(path, text);
    } catch (const compiler::CompilerException &error) {
      // Errors on or after the cursor line, errors of another kind or without a position, and the
      // one that comes after eight replacements go to the caller.
      if (mended == brokenLinesMended || error.kind() != compiler::CompilerException::SyntaxErrorKind ||
          !error.hasPosition() || error.line() < 1 || error.line() >= cursorLine)
        throw;
      std::string patched = withLineAsPass(text, error.line());
      // The line was "pass" already, so replacing it changes nothing and the same error would come
      // back.
      if (patched == text) throw;
      text = std::move(patched);
    }
  }
}

// While a patched copy of a document is parsed it is the document's
// registered text; on every way out the client's text is registered again,
// so that no other analysis reads the copy, and what the class loader
// learned from the copy is forgotten.
class PatchedTextScope {
public:
  PatchedTextScope(const std::string &path, const std::string &text) : path_(path), text_(text) {}
  PatchedTextScope(const PatchedTextScope &) = delete;
  PatchedTextScope &operator=(const PatchedTextScope &) = delete;
  ~PatchedTextScope() {
    try {
      // When the client's text is registered already, the class loader's caches are kept as well.
      if (const auto registered = compiler::findInMemorySource(path_); registered && registered->text == text_) return;
      compiler::registerInMemorySourceText(path_, text_);
      compiler::ClassLoader::resetResolutionCaches();
    } catch (...) {
    }
  }

private:
  // References, not copies: both strings must outlive the scope, because the destructor reads
  // them.
  const std::string &path_;
  const std::string &text_;
};

} // namespace

// Tries the line as a query clause first, then as a placeholder statement. lineStart and lineEnd
// are byte offsets of the cursor line in text. fromQuery may be null and is set to true only when
// the Context comes from a query clause. The result can be null, and a text that cannot be parsed
// even after the retries ends in an exception, which leaves the path's earlier cache entry in
// place.
std::shared_ptr<compiler::Context> AnalysisService::positionContext(const std::string &path, const std::string &text,
                                                                    std::size_t lineStart, std::size_t lineEnd,
                                                                    bool *fromQuery) {
  // The flag, and the line's indentation.
  if (fromQuery != nullptr) *fromQuery = false;
  std::size_t indentEnd = lineStart;
  while (indentEnd < lineEnd && (text[indentEnd] == ' ' || text[indentEnd] == '\t')) ++indentEnd;
  const std::string indentation = text.substr(lineStart, indentEnd - lineStart);
  // A clause line of a query: the line rewritten into a complete clause.
  std::string rewritten;
  std::int32_t headerLine = 0;
  if (rewriteQueryClauseLine(text, lineStart, lineEnd, rewritten, headerLine)) {
    if (const auto found = positionContexts.find(path);
        found != positionContexts.end() && found->second.analysedText == rewritten) {
      if (fromQuery != nullptr) *fromQuery = true;
      ++positionContextHits;
      return found->second.context;
    }
    ++positionContextParses;
    heapReleaseDue = true;
    memberCandidates.clear();
    // Lives to the end of this branch, so the client's text is registered again before the
    // placeholder attempt below begins.
    const PatchedTextScope patchedText(path, text);
    std::int32_t cursorLine = 1;
    // The count runs over the rewritten text, which must therefore keep everything before
    // lineStart. One is the first line, as in the compiler's error positions.
    for (std::size_t i = 0; i < lineStart; ++i) cursorLine += rewritten[i] == '\n' ? 1 : 0;
    const std::shared_ptr<compiler::FileNode> tree = parseWithRetry(
        path, rewritten,
        [&] {
          const std::size_t feed = rewritten.find('\n', lineStart);
          return (feed == std::string::npos ? rewritten : rewritten.substr(0, feed)) + "\n";
        },
        cursorLine);
    if (const auto query = findQueryExpressionOnLine(tree, headerLine)) {
      // The first clause present is used, in the order where, projection, source. If it carries no
      // Context, the others are not tried and the placeholder below takes over.
      std::shared_ptr<compiler::ExpressionNode> clause = query->where;
      if (!clause) clause = query->projection;
      if (!clause) clause = query->fromSource;
      if (clause && clause->context) {
        if (fromQuery != nullptr) *fromQuery = true;
        // The tree is stored beside its Context, so both live until the path's entry is replaced
        // or removed.
        positionContexts[path] = PositionContextEntry{rewritten, tree, clause->context};
        return clause->context;
      }
    }
  }
  // The line replaced by a placeholder statement.
  const std::string placeholder = indentation + "pass\n";
  // What was typed after the indentation is not in this text: "  user.n" and "  user.na" both
  // become "  pass", so further typing on the line finds the cached entry. An edit on another line
  // changes the text and forces a parse.
  std::string patched = patchedLine(text, lineStart, placeholder, true);
  if (const auto found = positionContexts.find(path);
      found != positionContexts.end() && found->second.analysedText == patched) {
    ++positionContextHits;
    return found->second.context;
  }
  // Parsed, or without what follows the line when that fails.
  ++positionContextParses;
  heapReleaseDue = true;
  memberCandidates.clear();
  std::int32_t line = 1;
  for (std::size_t i = 0; i < lineStart; ++i) line += text[i] == '\n' ? 1 : 0;
  // One-based column of the placeholder, each blank or tab counting as one: an indentation of two
  // spaces gives 3.
  const auto column = static_cast<std::int32_t>(indentEnd - lineStart) + 1;
  std::shared_ptr<compiler::FileNode> tree;
  {
    // The inner block ends the scope right after the parse, whether it returns or throws.
    const PatchedTextScope patchedText(path, text);
    tree = parseWithRetry(path, patched, [&] { return patchedLine(text, lineStart, placeholder, false); }, line);
  }
  // The placeholder's Context, else the file's.
  std::shared_ptr<compiler::Context> context;
  std::string className;
  if (auto found = findPassContext(tree, line, column, std::string(), className)) {
    context = std::move(found);
    // The class name is set on the Context itself, so a later cache hit returns it with that name
    // in place.
    context->setCurrentClassName(className);
  } else if (tree && tree->context) {
    context = tree->context;
    context->setCurrentClassName(std::string());
  }
  // Kept for the next request on the same line.
  positionContexts[path] = PositionContextEntry{std::move(patched), tree, context};
  return context;
}

} // namespace zolv::lsp
