// The scope an eval snippet is compiled in: the calling file re-parsed (once
// per version of the file), the Context of the calling function or of the
// innermost block at the calling line found in its tree, and a private copy
// of that scope chain with a child Context that declares what only exists at
// run time: the calling frame's locals (by name, type and readonly mark), the
// built-in classes and the constants of the class the call stands in.
//
// Shared state: the caller parse cache (path -> file time, parsed tree, and
// the mutex under which the tree's Contexts are read) under its own mutex,
// held for a lookup or a store, never while parsing. A scope is built on a
// copy taken under the tree's mutex, so two threads evaluating in one file
// never write into the cached tree.
#pragma once

#include "runtime/core/frames/CallFrames.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class AbstractNode;
class Context;
class FileNode;

// The Context for a snippet called at the site; null without a path, for a
// file that is gone or unreadable, or with no frame at all. The parser's
// CompilerException passes out.
std::shared_ptr<Context> buildEvalContext(const runtime::SourceLocation &site);

// The Context of the interactive chunk that runs on the calling thread (null
// when none runs): a snippet that code of the interactive loop evaluates is
// compiled in a private copy of it, with the session's classes and functions
// (and none of its variables), in place of a re-parsed file.
void setInteractiveEvalScope(std::shared_ptr<Context> scope);
std::shared_ptr<Context> interactiveEvalScope();

// The Context for a snippet called from code of a running snippet: a private
// copy of that snippet's Context (its functions and types included) with a
// child that declares the innermost frame's locals.
std::shared_ptr<Context> buildNestedEvalContext(const std::shared_ptr<Context> &runningSnippet);

// The cached tree of the file, parsed again when its last-write time changed;
// null when the file cannot be read.
std::shared_ptr<FileNode> parseCallerSourceFile(const std::string &path);

// The Context of the function (or method: "Class.name", "Class.<init>" or the
// plain name) of that name, depth first; null when none.
std::shared_ptr<Context> findFunctionScope(const std::shared_ptr<AbstractNode> &node, const std::string &functionName,
                                           const std::string &className);
// The Context of the innermost scope node whose lines hold the line (a later
// sibling wins over an earlier one); null when none.
std::shared_ptr<Context> innermostScopeAtLine(const std::shared_ptr<AbstractNode> &node, std::int32_t line);

// How many times a source file was parsed for eval scopes (for tests).
std::uint64_t callerSourceParseCount();

} // namespace zolv::compiler
