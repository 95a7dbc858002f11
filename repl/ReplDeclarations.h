// What an interactive session carries from chunk to chunk: the types, the
// variables and the generic templates that committed chunks declared, and
// the two checks that keep a chunk from declaring again what the JIT
// already holds (a type, or a function with the same signature).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class FileNode;
class Tokenizer;

// The type an unindented line declares ("class", "interface", "enum" or
// "annotation" after optional modifiers, then the name cut before '<' and
// ':'), or "" when the line declares none.
std::string scanReplDeclarations(const std::string &line);

// The session's declarations, grown by each committed chunk.
struct ReplDeclarationTables {
  std::map<std::string, std::string> variableTypes;  // name -> type text
  std::set<std::string> genericFunctionNames;
  std::set<std::string> genericMethodNames;
  std::set<std::string> genericFunctionTemplateNames;  // as the program names them
  std::unordered_set<std::string> typeNames;
  // The lambda with parameters of no written type that a variable holds,
  // whose calls are typed by their arguments: the Context holds it weakly
  // and the chunk's tree goes with its chunk, so the session keeps it.
  std::map<std::string, std::shared_ptr<ExpressionNode>> untypedLambdas;
};

// Throws CompilerException (TypeError) "Type 'NAME' is already defined in
// this REPL session" at the line (1-based in the chunk) and column of the
// first line that declares a type the session or an earlier line of the
// chunk declared. Returns the chunk's type names.
std::unordered_set<std::string> checkReplTypeDeclarations(const std::vector<std::string> &lines,
                                                          const ReplDeclarationTables &tables,
                                                          const std::string &unitName);

// Throws CompilerException (SyntaxError) "Function 'NAME' is already
// defined" for the first top-level function of the chunk that the session
// has: a non-generic one whose signature the session's Context already has,
// or a generic one named as a committed chunk's generic function (whose
// template and instances the session keeps under that name).
void checkReplFunctionRedefinitions(const FileNode &root, const std::shared_ptr<Context> &sessionContext,
                                    const ReplDeclarationTables &tables, Tokenizer &chunkTokenizer);

// Takes a committed chunk's declarations into the tables; the chunk's file
// Context is the session's from now on.
void commitReplDeclarations(ReplDeclarationTables &tables, std::shared_ptr<Context> &sessionContext,
                            const std::shared_ptr<Context> &fileContext, const FileNode &root,
                            const std::string &chunkName, const std::unordered_set<std::string> &chunkTypeNames);

} // namespace zolv::compiler
