/*
 * Keeps a session from declaring a type or function twice, and records what a chunk declared once
 * it has succeeded. The type check reads raw lines and so can run before parsing, while the
 * function check needs the parsed tree. Both only read the tables and report by throwing, so a
 * refused chunk leaves the tables as they were. ReplEngine::executeLines calls
 * commitReplDeclarations last, after the chunk has run without a pending error, and the next chunk
 * is then checked against the grown tables.
 */
#include "repl/ReplDeclarations.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/Tokenizer.h"

#include <array>
#include <cctype>
#include <sstream>

namespace zolv::compiler {

namespace {

// These may precede the kind word in any order and number. A modifier absent from this list makes
// the scan take the line for something other than a type declaration.
constexpr std::array<std::string_view, 7> declarationModifiers = {"public",   "protected", "private",  "abstract",
                                                                  "final",    "readonly",  "writeonly"};
constexpr std::array<std::string_view, 4> typeKindWords = {"class", "interface", "enum", "annotation"};

template <std::size_t N>
bool isOneOfWords(const std::array<std::string_view, N> &words, std::string_view word) {
  for (const std::string_view candidate : words) {
    if (candidate == word) return true;
  }
  return false;
}

} // namespace

// Reads word by word: "public class Box<T>:" skips "public", notes "class", and cuts "Box<T>:"
// down to "Box".
std::string scanReplDeclarations(const std::string &line) {
  // Only unindented lines declare session types.
  if (line.empty() || line.front() == ' ' || line.front() == '\t') return {};
  const std::string trimmed = trimWhitespace(line);
  if (trimmed.empty() || trimmed.front() == '#') return {};
  // Modifiers, a kind word, then the name.
  std::istringstream words(trimmed);
  std::string word;
  bool kindSeen = false;
  while (words >> word) {
    if (isOneOfWords(declarationModifiers, word)) continue;
    if (isOneOfWords(typeKindWords, word)) {
      kindSeen = true;
      continue;
    }
    // An ordinary word before any kind word, such as the "def" of a function, means that the line
    // declares no type.
    if (!kindSeen) return {};
    std::string name = word.substr(0, word.find('<'));
    // The colon may be attached to the name, as in "class Point:". Where a mark is absent, find
    // gives npos and substr keeps the whole word.
    name = name.substr(0, name.find(':'));
    return trimWhitespace(name);
  }
  // Reached when the line ends before a name, as with "class" alone.
  return {};
}

std::unordered_set<std::string> checkReplTypeDeclarations(const std::vector<std::string> &lines,
                                                          const ReplDeclarationTables &tables,
                                                          const std::string &unitName) {
  std::unordered_set<std::string> chunkTypes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string name = scanReplDeclarations(lines[i]);
    if (name.empty()) continue;
    // The insert runs only for a name new to the session, and its result tells whether an earlier
    // line of this chunk had the name. Of two lines declaring A, the first is inserted and the
    // second falls through to the error.
    if (!tables.typeNames.contains(name) && chunkTypes.insert(name).second) continue;
    const std::size_t position = lines[i].find(name);
    // Columns count from 1: in "class Box:" the name is found at offset 6, which gives column 7.
    const auto column = static_cast<std::int32_t>(position == std::string::npos ? 1 : position + 1);
    // The check works without a tokenizer, so the token gets none and its source name is set by
    // hand.
    TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, name, column, static_cast<std::int32_t>(i + 1));
    token->setSourceName(unitName);
    throw CompilerException(token, "Type '" + name + "' is already defined in this REPL session",
                            CompilerException::TypeErrorKind);
  }
  return chunkTypes;
}

namespace {

[[noreturn]] void raiseFunctionRedefinition(const FunctionNode &function, Tokenizer &chunkTokenizer) {
  const TokenPtr &at = function.token;
  TokenPtr token = makeToken(at ? at->tokenizer : &chunkTokenizer, TokenTypes::IDENTIFIER, function.text, 1,
                             at ? at->line : 1);
  if (at) token->shareSourceName(*at);
  throw CompilerException(token, "Function '" + function.text + "' is already defined",
                          CompilerException::SyntaxErrorKind);
}

} // namespace

// Looks at the root's direct children only, so methods inside classes are not compared.
void checkReplFunctionRedefinitions(const FileNode &root, const std::shared_ptr<Context> &sessionContext,
                                    const ReplDeclarationTables &tables, Tokenizer &chunkTokenizer) {
  if (!sessionContext) return;
  for (const auto &child : root.children) {
    const auto function = std::dynamic_pointer_cast<FunctionNode>(child);
    if (!function) continue;
    // Generic functions are compared by name alone, so a different parameter list does not make a
    // second one acceptable.
    if (function->isGeneric) {
      if (tables.genericFunctionTemplateNames.contains(function->text)) {
        raiseFunctionRedefinition(*function, chunkTokenizer);
      }
      continue;
    }
    StringList parameterTypes;
    // An index of -1 means no such parameter, and the flags passed below are derived from that. If
    // the second of two parameters is positional variadic, the index is 1 and its flag is true.
    std::int32_t positionalIndex = -1;
    std::int32_t namedIndex = -1;
    for (std::size_t i = 0; i < function->parameters.size(); ++i) {
      const FunctionParam &parameter = function->parameters[i];
      parameterTypes.push_back(parameter.typeText);
      if (parameter.positionalVariadic) positionalIndex = static_cast<std::int32_t>(i);
      if (parameter.namedVariadic) namedIndex = static_cast<std::int32_t>(i);
    }
    // Without an equivalent overload in the session, the function is a new name or a new overload,
    // and both are allowed.
    if (!sessionContext->hasEquivalentFunctionOverload(function->text, parameterTypes, positionalIndex >= 0,
                                                       positionalIndex, namedIndex >= 0, namedIndex)) {
      continue;
    }
    raiseFunctionRedefinition(*function, chunkTokenizer);
  }
}

// Requires a non-null fileContext, which is dereferenced at once. Call it only for a chunk that
// succeeded, because nothing here is undone later.
void commitReplDeclarations(ReplDeclarationTables &tables, std::shared_ptr<Context> &sessionContext,
                            const std::shared_ptr<Context> &fileContext, const FileNode &root,
                            const std::string &chunkName, const std::unordered_set<std::string> &chunkTypeNames) {
  // The variables of the chunk's own scope.
  for (const auto &[name, type] : fileContext->ownVariableTypes()) {
    tables.variableTypes[name] = type;
    if (std::shared_ptr<ExpressionNode> lambda = fileContext->variableUntypedLambda(name)) {
      tables.untypedLambdas[name] = std::move(lambda);
    } else {
      // A variable that held such a lambda and now holds something else must lose the old entry,
      // or the table would contradict its new type.
      tables.untypedLambdas.erase(name);
    }
  }
  // The generic templates the chunk's module emitted.
  for (const auto &entry : Context::genericFunctionTemplatesOfFile(fileContext.get(), chunkName)) {
    tables.genericFunctionNames.insert(entry.first);
  }
  for (const auto &entry : Context::genericFunctionTemplates(fileContext.get())) {
    // A template that appears in both listings is stored once, as the target is a set. The engine
    // hands these names to the next chunk's writer as already defined.
    tables.genericFunctionNames.insert(entry.first);
  }
  for (const auto &entry : Context::genericMethodTemplatesOfFile(fileContext.get(), chunkName)) {
    tables.genericMethodNames.insert(entry.first);
  }
  for (const auto &entry : Context::genericMethodTemplates(fileContext.get())) {
    tables.genericMethodNames.insert(entry.first);
  }
  for (const auto &child : root.children) {
    const auto function = std::dynamic_pointer_cast<FunctionNode>(child);
    // Names come from the tree here, since checkReplFunctionRedefinitions compares them with the
    // names in a later chunk's tree.
    if (function && function->isGeneric) tables.genericFunctionTemplateNames.insert(function->text);
  }
  fileContext->setCurrentClassName("");
  // The parameter is a reference, so this replaces the caller's own pointer, and the next chunk's
  // scope is created beneath this Context.
  sessionContext = fileContext;
  tables.typeNames.insert(chunkTypeNames.begin(), chunkTypeNames.end());
}

} // namespace zolv::compiler
