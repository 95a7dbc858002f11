/*
 * Resolves the name under the cursor to one source range by trying sources of declarations in a
 * fixed order and returning the first that gives a place: receiver member, local or parameter,
 * member of an enclosing class, top-level declaration, member of the current class, class name,
 * compiled symbol. The searches yield declaring tokens, and locationOfToken turns the chosen one
 * into a client range. Tokens count lines and byte columns from 1, while the client counts from 0
 * and in UTF-16 units, so both conversions belong at the edges of a request. Trees of searched
 * source files are cached per path together with the text they were parsed from.
 */
#include "lsp/Definitions.h"

#include "lsp/PositionAnalysis.h"

#include "compiler/base/SourcePaths.h"
#include "compiler/base/Token.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace zolv::lsp {

namespace fs = std::filesystem;

namespace {

// Tests single bytes, so each byte of a multi-byte UTF-8 character ends a word.
bool isCursorWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Class children of other kinds may carry the same text; only these three count as members.
bool isMemberNode(const compiler::AbstractNode *node) {
  return dynamic_cast<const compiler::MethodNode *>(node) != nullptr ||
         dynamic_cast<const compiler::PropertyNode *>(node) != nullptr ||
         dynamic_cast<const compiler::FieldNode *>(node) != nullptr;
}

// The first member child of the class named member.
std::shared_ptr<compiler::Token> memberTokenOf(const compiler::AbstractNode &classNode, const std::string &member) {
  for (const auto &child : classNode.children) {
    if (child && child->text == member && isMemberNode(child.get())) return child->token;
  }
  return nullptr;
}

// Walks up from the cursor's Context until it meets the declaration's scope; the number of steps
// is the distance. A declaration in the cursor's own Context has distance 0, one in its parent's
// has 1.
void considerDeclaration(const std::shared_ptr<compiler::Token> &token, const std::shared_ptr<compiler::Context> &scope,
                         const std::shared_ptr<compiler::Context> &cursorContext, const std::string &identifier,
                         std::int32_t line, LocalDeclarationCandidate &best) {
  // Only lines are compared, so a declaration further right on the cursor's own line still
  // qualifies, as does the declaration the cursor stands on.
  if (!token || token->text != identifier || token->line > line || !scope || !cursorContext) return;
  std::int32_t distance = 0;
  const compiler::Context *at = cursorContext.get();
  while (at != nullptr && at != scope.get()) {
    at = at->parent().get();
    ++distance;
  }
  // The walk passed the root without meeting the scope, so the declaration lies in a scope that
  // does not enclose the cursor.
  if (at == nullptr) return;
  if (!best.token || distance < best.distance || (distance == best.distance && token->line >= best.line)) {
    best.token = token;
    best.distance = distance;
    best.line = token->line;
  }
}

} // namespace

// In "foo.bar", offset 4 is on "b" and gives "bar" with range 4 to 7. Offset 3 is on the dot, so
// the byte before it anchors the word and the result is "foo", 0 to 3.
std::optional<CursorWord> identifierAt(std::string_view line, std::size_t offset) {
  if (line.empty()) return std::nullopt;
  // An offset past the end counts as the end of the line, where only the word just before it can
  // match.
  offset = std::min(offset, line.size());
  std::size_t anchor = 0;
  if (offset < line.size() && isCursorWordByte(line[offset])) {
    anchor = offset;
  } else if (offset > 0 && isCursorWordByte(line[offset - 1])) {
    anchor = offset - 1;
  } else {
    return std::nullopt;
  }
  CursorWord word;
  word.start = anchor;
  while (word.start > 0 && isCursorWordByte(line[word.start - 1])) --word.start;
  // The anchor is a word byte itself, so the range holds at least one byte.
  word.end = anchor + 1;
  while (word.end < line.size() && isCursorWordByte(line[word.end])) ++word.end;
  word.text = std::string(line.substr(word.start, word.end - word.start));
  return word;
}

// Visits the whole tree, parents before children, and carries the best candidate along. Branches
// are not pruned by scope, because considerDeclaration rejects what the cursor cannot see.
void findLocalDeclaration(const std::shared_ptr<compiler::AbstractNode> &node,
                          const std::shared_ptr<compiler::Context> &cursorContext, const std::string &identifier,
                          std::int32_t line, LocalDeclarationCandidate &best) {
  if (!node) return;
  if (dynamic_cast<const compiler::DeclarationNode *>(node.get()) != nullptr) {
    considerDeclaration(node->token, node->context, cursorContext, identifier, line, best);
  }
  // Parameters are read from the node's own list and judged by the Context of the function or
  // method node.
  if (const auto *function = dynamic_cast<const compiler::FunctionNode *>(node.get())) {
    for (const auto &parameter : function->parameters) {
      considerDeclaration(parameter.token, node->context, cursorContext, identifier, line, best);
    }
  } else if (const auto *method = dynamic_cast<const compiler::MethodNode *>(node.get())) {
    for (const auto &parameter : method->parameters) {
      considerDeclaration(parameter.token, node->context, cursorContext, identifier, line, best);
    }
  }
  for (const auto &child : node->children) findLocalDeclaration(child, cursorContext, identifier, line, best);
}

std::shared_ptr<compiler::Token> findClassMemberToken(const std::shared_ptr<compiler::FileNode> &root,
                                                      const std::string &className, const std::string &member) {
  if (!root) return nullptr;
  // Both sides are reduced to bare names, so a package-qualified owner still matches the class as
  // the tree names it.
  const std::string bare = bareTypeName(className);
  for (const auto &node : root->children) {
    if (!node || dynamic_cast<const compiler::ClassNode *>(node.get()) == nullptr) continue;
    if (bareTypeName(node->text) != bare) continue;
    // The class's own name is answered with the class token before its members are looked at.
    // findDefinition relies on this to reach a class by passing its bare name as the member.
    if (member == node->text || member == bare) return node->token;
    // A class without the member does not end the search; a later one with the same bare name may
    // have it.
    if (auto token = memberTokenOf(*node, member)) return token;
  }
  return nullptr;
}

std::shared_ptr<compiler::Token> findTopLevelDeclarationToken(const std::shared_ptr<compiler::FileNode> &root,
                                                              const std::string &name) {
  if (!root) return nullptr;
  for (const auto &node : root->children) {
    // Compares the full text, unlike findClassMemberToken, so a qualified name matches only a node
    // with that same text.
    if (!node || node->text != name) continue;
    if (dynamic_cast<const compiler::ClassNode *>(node.get()) != nullptr ||
        dynamic_cast<const compiler::FunctionNode *>(node.get()) != nullptr) {
      return node->token;
    }
  }
  return nullptr;
}

std::uint32_t utf16Length(std::string_view text) { return utf16LengthOfPrefix(text.data(), text.size(), text.size()); }

DefinitionLocation locationOfToken(const std::shared_ptr<compiler::Token> &token, const std::string &identifier,
                                   const std::string &currentPath, const std::string &currentText) {
  DefinitionLocation location;
  // A zero line or column is no position. The location returned here has an empty path, which
  // findDefinition takes as a miss and goes on searching.
  if (!token || token->line == 0 || token->column == 0) return location;
  std::string path = token->sourceName ? *token->sourceName : std::string();
  if (path.empty()) path = currentPath;
  if (path.empty()) return location;
  // For the edited document the client's own text is measured, since the file on disk may differ
  // from what the client shows.
  const std::string text = isSamePath(path, currentPath) ? currentText : readSourceText(path);
  const std::int32_t line = token->line - 1;
  // Still a byte offset at this point. It stays so when the source cannot be read or has no such
  // line.
  std::int64_t character = token->column - 1;
  std::size_t start = 0;
  std::size_t end = 0;
  if (!text.empty() && line >= 0 && lineBounds(text, static_cast<std::uint32_t>(line), start, end)) {
    // With a two-byte "é" and a blank before the token, byte column 4 becomes offset 3 and then
    // UTF-16 character 2.
    character = utf16LengthOfPrefix(text.data() + start, end - start, static_cast<std::size_t>(std::max<std::int64_t>(character, 0)));
  }
  location.path = std::move(path);
  location.startLine = line;
  location.startCharacter = static_cast<std::int32_t>(character);
  location.endLine = line;
  // The width comes from the searched identifier, not from the token's text: a start at 4 with
  // "foo" ends at 7.
  location.endCharacter = static_cast<std::int32_t>(character + utf16Length(identifier));
  return location;
}

std::string readSourceText(const std::string &path) {
  std::string text;
  if (compiler::readInMemorySource(path, text)) return text;
  // Binary mode keeps line endings as stored, so byte offsets agree with the file.
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The line "# @zolv-generic-source-unit src/List.zv" gives "src/List.zv". The marker must start
// its line, and the first marker line ends the search even if nothing follows it.
std::string genericSourceUnitOf(const std::string &path) {
  static constexpr std::string_view marker = "# @zolv-generic-source-unit ";
  const std::string text = readSourceText(path);
  std::size_t at = 0;
  // Only the first 64 lines are looked at, which bounds the cost for ordinary sources that have no
  // marker.
  for (int lines = 0; lines < 64 && at < text.size(); ++lines) {
    std::size_t feed = text.find('\n', at);
    if (feed == std::string::npos) feed = text.size();
    std::string_view line(text.data() + at, feed - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // For a last line without a newline this goes one past the end, and the loop condition then
    // stops.
    at = feed + 1;
    if (line.size() < marker.size() || line.substr(0, marker.size()) != marker) continue;
    std::string_view unit = line.substr(marker.size());
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!unit.empty() && trimmed(unit.front())) unit.remove_prefix(1);
    while (!unit.empty() && trimmed(unit.back())) unit.remove_suffix(1);
    return std::string(unit);
  }
  return {};
}

ClassSource classSourceLocation(const std::string &className, const std::shared_ptr<compiler::Context> &context,
                                const std::shared_ptr<compiler::Token> &token) {
  ClassSource result{className, compiler::ClassLoader::sourceFileForClass(className, context, token)};
  if (result.sourcePath.empty()) return result;
  // A marker in the file redirects both the path and the class name. If the loader resolves no
  // name, the one asked for stays while the path still changes.
  if (std::string unit = genericSourceUnitOf(result.sourcePath); !unit.empty()) {
    if (std::string resolved = compiler::ClassLoader::resolveTypeName(className, context, token); !resolved.empty()) {
      result.className = std::move(resolved);
    }
    result.sourcePath = std::move(unit);
  }
  return result;
}

// Asks three sources in turn, from the most direct to the broadest, and the first hit wins. Fields
// come before methods in the first two.
std::string declaringOwnerOf(const std::shared_ptr<compiler::Context> &context, const std::string &className,
                             const std::string &member, const std::shared_ptr<compiler::Token> &token) {
  if (!context || className.empty() || member.empty()) return {};
  // The type context's own answer.
  try {
    // An exception here only ends this first attempt; the tables below are still searched.
    if (context->hasField(className, member)) return context->fieldOwner(className, member);
    if (context->hasMethod(className, member)) return context->methodDeclaringType(className, member);
  } catch (const std::exception &) {
  }
  // The member tables, keyed "Owner.member", over the hierarchy.
  TypeNameSet qualified;
  TypeNameSet bare;
  collectTypeHierarchyNames(className, context, token, qualified, bare);
  const compiler::Context &root = context->root();
  std::string owner;
  std::string name;
  for (const auto &entry : root.fieldTable()) {
    // The key "a.b.C.size" splits into the owner "a.b.C" and the name "size". The cheap name
    // comparison runs before the hierarchy test.
    if (splitAtLastDot(entry.first, owner, name) && name == member && isTypeInHierarchy(owner, qualified, bare)) {
      return owner;
    }
  }
  for (const auto &entry : root.methodTable()) {
    if (splitAtLastDot(entry.first, owner, name) && name == member && isTypeInHierarchy(owner, qualified, bare)) {
      return owner;
    }
  }
  // Generic methods are asked for by type and name, using the qualified names of the hierarchy
  // only.
  for (const std::string &type : qualified) {
    if (!context->genericMethodDeclarationsNamed(type, member).empty()) return type;
  }
  return {};
}

bool isSamePath(const std::string &a, const std::string &b) {
  // Equal strings need no file system access. Two empty paths are therefore the same, while an
  // empty one never equals a non-empty one.
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  std::error_code errorA;
  std::error_code errorB;
  // Follows symbolic links and accepts paths whose last parts do not exist. If either path fails,
  // both are compared by their text alone, so that one resolved path is never compared with an
  // unresolved one.
  const fs::path canonicalA = fs::weakly_canonical(fs::path(a), errorA);
  const fs::path canonicalB = fs::weakly_canonical(fs::path(b), errorB);
  if (errorA || errorB) return compiler::lexicallyNormal(fs::path(a)) == compiler::lexicallyNormal(fs::path(b));
  return canonicalA == canonicalB;
}

// The last line on which a token of the subtree starts, or 0 for a null node. Text after that
// token, such as a closing line without a node, is not counted.
std::int32_t maxTokenLine(const std::shared_ptr<compiler::AbstractNode> &node) {
  if (!node) return 0;
  std::int32_t line = node->token ? node->token->line : 0;
  for (const auto &child : node->children) line = std::max(line, maxTokenLine(child));
  return line;
}

std::shared_ptr<compiler::FileNode> AnalysisService::documentTree(const std::string &path, const std::string &text) {
  // A file that no document holds is parsed as it is on disk, and stays a
  // file: registered in memory, its later changes on disk would go unseen.
  const bool held = compiler::findInMemorySource(path) != nullptr;
  if (held) syncDocument(path, text);
  // An entry is valid only for exactly the same text, so any edit leads to a new parse.
  if (const auto found = documentTrees.find(path); found != documentTrees.end() && found->second.text == text) {
    return found->second.tree;
  }
  if (held) compiler::registerInMemorySourceText(path, text);
  // Reached only when a tree is really parsed; a cached tree returns above.
  heapReleaseDue = true;
  auto tokenizer = std::make_shared<compiler::Tokenizer>(std::make_shared<const std::string>(text), path);
  compiler::TreeGenerator generator(path, tokenizer);
  generator.generateTree();
  auto tree = std::dynamic_pointer_cast<compiler::FileNode>(generator.root);
  // Stored after parsing, so an exception keeps the earlier entry. The tree is null if the root is
  // no FileNode, and the searches here accept a null tree.
  documentTrees[path] = DocumentTreeEntry{text, tree};
  return tree;
}

DefinitionLocation AnalysisService::findDefinition(const std::string &path, const std::string &text,
                                                   std::int32_t line, std::int32_t character) {
  try {
    // The identifier at the cursor and the line's Context.
    syncDocument(path, text);
    std::size_t lineStart = 0;
    std::size_t lineEnd = 0;
    // Negative positions are refused before the casts to unsigned, which would turn them into huge
    // values.
    if (line < 0 || character < 0 || !lineBounds(text, static_cast<std::uint32_t>(line), lineStart, lineEnd)) return {};
    const std::string_view lineText(text.data() + lineStart, lineEnd - lineStart);
    const std::size_t cursor = utf16ColumnToByteOffset(lineText, static_cast<std::uint32_t>(character));
    const std::optional<CursorWord> word = identifierAt(lineText, cursor);
    if (!word) return {};
    const std::shared_ptr<compiler::Context> context = positionContext(path, text, lineStart, lineEnd);
    if (!context) return {};
    // The patched document's tree, the cursor line and a position token.
    std::shared_ptr<compiler::FileNode> tree;
    // Must follow the positionContext call, whose entry for this path is read here. Without an
    // entry the tree stays null and the searches in it find nothing.
    if (const auto found = positionContexts.find(path); found != positionContexts.end()) tree = found->second.tree;
    const std::int32_t cursorLine = line + 1;
    const std::string &identifier = word->text;
    auto wordToken = compiler::makeToken(nullptr, compiler::TokenTypes::IDENTIFIER, identifier,
                                         static_cast<std::int32_t>(word->start) + 1, cursorLine);
    wordToken->setSourceName(path);
    DefinitionLocation location;
    // Leaves its result in location, so each caller can return that directly after a success. A
    // token that places nothing counts as a miss.
    auto accept = [&](const std::shared_ptr<compiler::Token> &token) {
      if (!token) return false;
      location = locationOfToken(token, identifier, path, text);
      return !location.path.empty();
    };
    auto sourceTextOf = [&](const std::string &source) { return isSamePath(source, path) ? text : readSourceText(source); };
    // A member of the class (or a generic instance's template) in its own file.
    auto acceptMemberInSource = [&](const std::string &owner, const std::shared_ptr<compiler::Token> &position,
                                    const std::string &member) {
      const ClassSource source = classSourceLocation(owner, context, position);
      if (source.sourcePath.empty()) return false;
      const std::string sourceText = sourceTextOf(source.sourcePath);
      if (sourceText.empty()) return false;
      return accept(findClassMemberToken(documentTree(source.sourcePath, sourceText), source.className, member));
    };

    // A member after a receiver.
    MemberAccess access;
    // The line is cut at the end of the word, not at the cursor, so the prefix is the whole name.
    // With the cursor inside "add" of "list.add(x)", the parsed text is "list.add".
    if (parseMemberAccess(lineText.substr(0, word->end), access) && access.prefix == identifier) {
      std::shared_ptr<compiler::ExpressionNode> node;
      std::string type = receiverTypeOf(path, access.receiver, context, node);
      if (node) {
        // For the type "Type" the receiver's own text is instantiated as a class name, so the
        // search goes to the class it names and not to "Type".
        if (type == "Type") type = compiler::ClassLoader::instantiateTypeName(access.receiver, context, node->token);
        if (!type.empty() && type != "Type" && type != "### auto typed var ###") {
          if (std::string instance = compiler::ClassLoader::instantiateTypeName(type, context, node->token);
              !instance.empty()) {
            type = std::move(instance);
          }
          compiler::ClassLoader::ensureClassLoaded(type, context, node->token);
          // The class is loaded first because the owner search reads the member tables. The owner
          // may be an ancestor of the receiver's type.
          const std::string owner = declaringOwnerOf(context, type, identifier, node->token);
          if (!owner.empty()) {
            // The tree of the open document is tried before the owner's source file, which saves a
            // lookup and a parse.
            if (accept(findClassMemberToken(tree, owner, identifier))) return location;
            if (acceptMemberInSource(owner, node->token, identifier)) return location;
          }
        }
      }
    }
    // A local variable or parameter in scope.
    LocalDeclarationCandidate best;
    findLocalDeclaration(tree, context, identifier, cursorLine, best);
    if (accept(best.token)) return location;
    // A member of a class whose lines enclose the cursor.
    if (tree) {
      std::shared_ptr<compiler::Token> offered;
      for (const auto &node : tree->children) {
        if (!node || dynamic_cast<const compiler::ClassNode *>(node.get()) == nullptr) continue;
        const std::int32_t first = node->token ? node->token->line : 1;
        if (cursorLine < first) continue;
        std::int32_t last = node->token ? node->token->line : 0;
        for (const auto &child : node->children) last = std::max(last, maxTokenLine(child));
        if (cursorLine > last) continue;
        // Stops only when a member is found; an enclosing class without it lets the loop go on.
        if ((offered = memberTokenOf(*node, identifier))) break;
      }
      if (accept(offered)) return location;
    }
    // A top-level declaration of the document.
    if (accept(findTopLevelDeclarationToken(tree, identifier))) return location;
    // A member of the current class, wherever it is declared.
    if (const std::string current = context->currentClassName(); !current.empty()) {
      // The owner may be an ancestor declared in another file, which the document's tree cannot
      // show.
      const std::string owner = declaringOwnerOf(context, current, identifier, wordToken);
      if (!owner.empty() && acceptMemberInSource(owner, wordToken, identifier)) return location;
    }
    // A class of that name.
    try {
      // Has its own handler, so a failure to load a class of this name still leaves the compiled
      // symbols to be tried.
      const std::string type = compiler::ClassLoader::instantiateTypeName(identifier, context, wordToken);
      const ClassSource source = classSourceLocation(type, context, wordToken);
      if (!source.sourcePath.empty()) {
        const std::string sourceText = sourceTextOf(source.sourcePath);
        if (!sourceText.empty() &&
            accept(findClassMemberToken(documentTree(source.sourcePath, sourceText), source.className,
                                        bareTypeName(source.className)))) {
          return location;
        }
      }
    } catch (const std::exception &) {
    }
    // A compiled symbol of that name.
    if (const std::string source = compiler::ClassLoader::sourceFileForSymbol(identifier); !source.empty()) {
      const std::string sourceText = sourceTextOf(source);
      // Only a top-level class or function of the symbol's source can match here.
      if (!sourceText.empty() &&
          accept(findTopLevelDeclarationToken(documentTree(source, sourceText), identifier))) {
        return location;
      }
    }
  } catch (const std::exception &) {
  }
  // Reached when nothing matched and after an exception alike; the caller sees an empty location
  // in both cases.
  return {};
}

} // namespace zolv::lsp
