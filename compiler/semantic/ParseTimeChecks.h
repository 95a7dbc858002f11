// The checks of semantic validation that the parser runs while it parses:
// the shape and scope of lambda and comprehension bindings in an expression,
// and, once a whole file is read, its inheritance graph and its throws
// clauses. They fail with CompilerException.
//
// Semantic validation is not built yet: until it is, each of these throws
// std::runtime_error("semantic validation is not available in this build").
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class FileNode;
struct ThrowsClauseEntry;

// Checks the desugared lambda and comprehension calls of the expression:
// enough parts, lambda parameters that redefine no name in scope, and which
// comprehension bindings shadow a name in scope. boundNames holds the names
// bound by the enclosing lambdas and comprehensions.
void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &context,
                          std::vector<std::string> &boundNames);

// Rejects a cycle of superclass and interface links among the types declared
// at the top level of the file; nothing for an empty pointer.
void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode);

// Every type named in a throws clause must exist and extend Exception.
void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries);

} // namespace zolv::compiler
