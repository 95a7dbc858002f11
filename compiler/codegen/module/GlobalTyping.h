// Typing of module globals declared without a type ("### auto typed var ###"):
// the module generators ask these before they lay the globals out, and the
// two reports find the source position and the precise error when a global
// cannot be typed.
#pragma once

#include <memory>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;
class Token;

using NodeList = std::vector<std::shared_ptr<AbstractNode>>;

// Gives marked globals the type of their first inferable initialiser.
void inferReplAutoGlobals(const NodeList &nodes, const std::shared_ptr<Context> &context,
                          const std::set<std::string> &leaveAlone);
// Types the globals of one scope, each by its first usable definition (a
// declaration or a plain "="). The scope's definitions are collected once,
// so typing every global of a file stays linear in its size.
class GlobalTypeResolver {
public:
  GlobalTypeResolver(const NodeList &nodes, std::shared_ptr<Context> context);
  // The global's type, also stored in the Context; empty when none.
  std::string resolve(const std::string &name);

private:
  struct Definition {
    AbstractNode *node;
    bool isDeclaration;  // else a plain assignment
  };
  void collect(const NodeList &nodes);
  void noteReads(std::size_t untypedAt, const AbstractNode &initializer);
  void walk(const std::string &name, std::string &result);
  void visit(const Definition &definition, const std::string &name, std::string &result);
  void resolveReadVariables(const std::shared_ptr<AbstractNode> &node);
  void setType(const std::string &name, const std::string &type);
  std::uint64_t scopeStamp() const;
  void noteOtherChanges();
  void markAllPending();

  std::shared_ptr<Context> context_;
  std::vector<Definition> definitions_;             // in walk order
  std::vector<std::size_t> untypedDeclarations_;    // indices of declarations without a type
  std::unordered_map<std::string, std::vector<std::size_t>> definitionsByName_;
  std::set<std::string> resolving_;                 // the globals being typed on the way
  // Which untyped initialisers must be typed again: those read by no walk
  // yet, and those that name a variable whose type changed since they were
  // last typed (positions in untypedDeclarations_).
  std::set<std::size_t> pending_;
  std::unordered_map<std::string, std::vector<std::size_t>> readersByName_;
  std::vector<std::size_t> opaque_;  // initialisers whose reads are not all names in their tree
  std::uint64_t stamp_ = 0;          // the scopes' variable stamps as last seen
};

// The type of the first usable definition (a declaration or a plain "=")
// of the global; empty when none.
std::string resolveReplGlobalType(const NodeList &nodes, const std::shared_ptr<Context> &context,
                                  const std::string &name);
// Whether a declaration or assignment of the nodes defines the name.
bool definesGlobalNameInNodes(const NodeList &nodes, const std::string &name);
// Where to report a global that cannot be typed; compiling its initialiser
// first reports the real fault inside it. Null when there is nothing.
std::shared_ptr<Token> tokenForUnresolvedAutoGlobal(const NodeList &nodes, const std::shared_ptr<Context> &context,
                                                    const std::string &name);
// "Unknown type " + the token's text (TypeError, ClassNotFoundException)
// when the token names an unknown type.
void reportUnknownTypeToken(const std::shared_ptr<Token> &token, const std::shared_ptr<Context> &context);

bool isDefinitionNode(const std::shared_ptr<AbstractNode> &node);
bool isReplInferableExpression(const std::shared_ptr<ExpressionNode> &expression);
bool isCollectionLiteralMarker(const std::string &name);
// The simple part of the name starts with an upper-case ASCII letter.
bool looksLikeTypeName(const std::string &name);

} // namespace zolv::compiler
