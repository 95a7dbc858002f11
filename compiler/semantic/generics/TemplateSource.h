// Template source text and re-parsing: the raw material of every
// specialisation. A generic function or method is read again from its source
// file and parsed anew, so that each specialisation starts from a fresh tree.
//
// Texts come from the in-memory source registry first, else the source
// manager's snapshot (loadSourceLines); both are shared and cached, so a file
// is split into lines once and an edited file is seen as soon as the source
// services know its new text. Nothing here writes files or keeps state of its
// own; any thread may call these functions. The Contexts and trees a load
// makes belong to the calling thread until it hands the node on.
//
// Line indexes are 0-based inside this file; the line numbers that callers
// pass and that tokens carry are 1-based.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class FunctionNode;
class MethodNode;
struct FunctionParam;
struct SourceContents;

using SourceLineList = std::vector<std::string_view>;

// The file's current text with its lines; null when it cannot be read.
std::shared_ptr<const SourceContents> sourceLinesOf(const std::string &path);
// The whole text; false when the file cannot be read.
bool readSourceText(const std::string &path, std::string &text);

// 1 per leading space, 4 per leading tab.
unsigned lineIndentWidth(std::string_view rawLine);
// A trimmed line beginning with '#', "/*" or '*'.
bool isCommentLine(std::string_view trimmedLine);
// A trimmed line that declares the function: "def " (not preceded by a
// letter, digit or '_'), blanks, the name, then the end, '(', '<' or a blank.
bool isDefLineFor(std::string_view trimmedLine, std::string_view name);
// The first line of a declaration: blank lines and annotations at its
// indentation directly above it belong to it.
int declarationStartLine(const SourceLineList &lines, int index);
// The line that holds the header's ':' outside brackets.
int headerEndLine(const SourceLineList &lines, int index);
// The first line after the block whose header ends at the given line. The
// block holds the lines indented deeper than the header's first line when
// it is given (a continuation line of a split header may be indented deeper
// than the body), else deeper than the header's last line.
int blockEndLine(const SourceLineList &lines, int headerEnd, int headerStart = -1);
// The leading comment, blank, package and import lines of a file.
std::vector<std::string> fileHeaderLines(const SourceLineList &lines);

// The function's text with the file's header lines, every line at its line
// number in the file; "" when not found.
std::string genericFunctionSourceText(const std::string &path, const std::string &functionName, int lineHint);
// The method's text with the file's header lines and its class's declaration
// line, every line at its line number in the file; "" when not found.
std::string genericMethodSourceText(const std::string &path, const std::string &ownerClass,
                                    const std::string &methodName, int lineHint);
// The de-indented body lines of the declaration at the line, preceded by
// blank lines so that each keeps its line number; "" without body lines.
std::string methodBodySourceText(const std::string &path, int declarationLine);

// The package and imports of a file (imports in file order, each once).
struct SourceHeaderDeclarations {
  std::string package;
  std::vector<std::string> imports;

  // The package (when there is one) and every import, into the Context.
  void applyTo(const std::shared_ptr<Context> &context) const;
  // applyTo on the Context of every node of the tree (an if's else branch too).
  void applyToTree(const std::shared_ptr<AbstractNode> &node) const;
};
SourceHeaderDeclarations readSourceHeaderDeclarations(const std::string &path);

// The topmost ancestor with the same source path; null for null.
std::shared_ptr<Context> fileLevelScopeOf(const std::shared_ptr<Context> &context);

// For a copy of a generic function or method of the file at path: a scope
// below the caller's file-level scope that holds that file's module
// variables, typed as that file types them (its definitions may call its
// functions), so that the copy reads and writes them where that file keeps
// them; the caller's own module variables are hidden there. Those that
// cannot be typed so are marked (checkModuleVariableUses refuses their
// uses). The caller's file-level scope itself when the file is the
// caller's, declares no module variable, or its definitions cannot be read.
// The definitions are parsed and typed below typingParent, else below the
// caller's scope.
std::shared_ptr<Context> declaringModuleScope(const std::string &path, const std::shared_ptr<Context> &callerFile,
                                              const std::shared_ptr<Context> &typingParent = nullptr);
// For a generic class's instance (its source at instancePath): the root its
// unit's module variables are typed in (declaringModuleScope's
// typingParent), one of their own, so that the types their values name (a
// class nested in one of the file's) are no names of the instance, and the
// instance being compiled is not asked for again.
std::shared_ptr<Context> instanceTypingRoot(const std::string &instancePath);
// Whether a copy parsed at the scope reads and writes the module variables
// of the file at path where that file keeps them (such a scope is above it).
bool addressesModuleVariablesOf(const Context &scope, const std::string &path);

// For the parse of a generic class's instance source (instancePath), whose
// class the file at unit declares at classLine: the Context to parse it into
// (chooseFileContext's, for given as the parent), made below a
// declaringModuleScope of that file, so that the instance's methods read and
// write its module variables as its plain class's methods do. Those that
// the class's declaration does not see (defined at or below it) are hidden
// from the parse, as in a plain class's; the parse clears that again. Null
// when that file declares no module variable that can be typed.
std::shared_ptr<Context> instanceParseScope(const std::string &instancePath, const std::string &unit,
                                            std::int32_t classLine, const std::shared_ptr<Context> &given);

// Hides, from a copy's scope made directly below the caller's file-level
// scope, the caller's module variables that a declaration at the line of the
// file does not see (all of them for a declaration in another file), so that
// a first assignment in the copy declares a local as it does in a plain
// function at that place. The copy's parse clears it again.
void hideVariablesUnseenAt(Context &scope, const std::string &path, std::int32_t declarationLine);
// The same, the variables being those of the given scope above it (the
// caller's file-level scope, or a declaringModuleScope).
void hideVariablesUnseenAt(Context &scope, const Context &variables, const std::string &path,
                           std::int32_t declarationLine);

// A copy parsed from another file than the caller's cannot write that file's
// module variables (the caller's module holds no storage of theirs): an
// assignment of one that the file defines above it, by a name that is no
// parameter and no variable the copy declares, throws "Module variable 'N' cannot be written by a generic
// function or method of another file" at the assignment.
void refuseModuleVariableWrites(const AbstractNode &copy, const std::string &path, const Context &scope);

// The checks of a copy parsed from the file at path (an instance's source
// names its unit): refuseModuleVariableWrites when the copy does not address
// that file's module variables; else, at the first read or write of one
// that the file's definitions do not type (by a name that is no parameter,
// no variable the copy declares with a type and no field of its class), it
// throws "Module variable 'N' cannot be read or written by a generic
// function or method used from another file: its definitions do not give
// its type".
void checkModuleVariableUses(const AbstractNode &copy, const std::string &path, const Context &scope);

// A fresh copy of the function declared at the line (below 1: not known)
// parsed from its source below the caller's file-level scope, the declaring
// file's package and imports applied; null when the file or the function
// cannot be found.
std::shared_ptr<FunctionNode> loadGenericFunctionTemplate(const std::string &path, const std::string &functionName,
                                                          std::int32_t declarationLine,
                                                          const std::shared_ptr<Context> &callerContext);
// The same for a method of a class, chosen by name and declaration line
// (below 1: any line).
std::shared_ptr<MethodNode> loadGenericMethodTemplate(const std::string &path, const std::string &ownerClass,
                                                      const std::string &methodName, int declarationLine,
                                                      const std::shared_ptr<Context> &callerContext);
// A body-less method node built from a declaration record (native methods).
std::shared_ptr<MethodNode> methodNodeFromDeclaration(const GenericMethodDeclaration &declaration,
                                                      const std::shared_ptr<Context> &callerContext,
                                                      const TokenPtr &token);
// Generic parameter names and the type arguments that replace them.
using TypeSubstitution = std::pair<std::vector<std::string>, std::vector<std::string>>;
// The declaration's parameters, one per parameter type, each carrying the
// token; the types as declared, or substituted when a substitution is given.
// Unnamed parameters are "arg" + index.
std::vector<FunctionParam> declarationParameters(const GenericMethodDeclaration &declaration, const TokenPtr &token,
                                                 const TypeSubstitution *substitution);
// The declaration's generic parameters on the node (their names known to the
// scope) and its overload number.
void applyDeclarationGenerics(const GenericMethodDeclaration &declaration, MethodNode &node, Context &scope);

}  // namespace zolv::compiler
