// AbstractNode: base of every syntax node. Held by std::shared_ptr, never
// copied; owns its children, shares its Context and Token with other nodes.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;

class AbstractNode {
public:
  AbstractNode(std::string text, std::shared_ptr<Context> context, TokenPtr token);
  AbstractNode(const AbstractNode &) = delete;
  AbstractNode &operator=(const AbstractNode &) = delete;

  // Virtual slots, in this order: destructor, indentLevel, foldConstants,
  // generateILCode, dump.
  virtual ~AbstractNode();
  // (token column - 1) / 4; 0 without a token.
  virtual std::int32_t indentLevel() const;
  // The constant-folding and rewriting pass: a replacement node, or null to
  // keep this node.
  virtual std::shared_ptr<AbstractNode> foldConstants() = 0;
  // Writes the node's IR text.
  virtual void generateILCode(std::ostream &out) = 0;
  // One line per node, depth first: indent, run-time class name, ": ", text;
  // children follow with four more spaces of indent.
  virtual void dump(std::ostream &out, const std::string &indent) const final;

  // Appends the child (null too). A child without a Context under a parent
  // with one is given the parent's; its descendants are not touched.
  void addChild(std::shared_ptr<AbstractNode> child);
  std::shared_ptr<Context> getContext() const { return context; }
  // The first child, or null.
  std::shared_ptr<AbstractNode> firstChild() const;
  // The first child as an expression sharing ownership with it; null when
  // there is no child or it is no expression.
  std::shared_ptr<ExpressionNode> firstChildExpression() const;

  std::shared_ptr<Context> context;  // may be null while the parser builds a subtree
  std::vector<std::shared_ptr<AbstractNode>> children;
  std::string text;
  TokenPtr token;
  std::int64_t nodeId = 0;  // process-unique, never 0, never reused
};

using NodePtr = std::shared_ptr<AbstractNode>;

} // namespace zolv::compiler
