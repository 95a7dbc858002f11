// ValueExpressionNode: a leaf; a literal, keyword or identifier as written.
#pragma once

#include "compiler/codegen/nodes/ExpressionNode.h"

#include <functional>
#include <vector>

namespace zolv::compiler {

class ValueExpressionNode : public ExpressionNode {
public:
  // Decides isLiteral from the token's kind and text.
  ValueExpressionNode(std::shared_ptr<Context> context, TokenPtr token);
  ~ValueExpressionNode() override;

  // A leaf never folds: always null.
  std::shared_ptr<AbstractNode> foldConstants() override;
  ILValue generateILValueImpl() override;

  bool isLiteral = false;
  // The rewrites a generic specialisation made of the tree this formatted
  // string literal belongs to: its embedded expressions are parsed only when
  // the literal is lowered, so each parsed expression goes through them, in
  // order, before it is lowered.
  using EmbeddedExpressionRewrite = std::function<void(const std::shared_ptr<AbstractNode> &)>;
  std::vector<EmbeddedExpressionRewrite> embeddedExpressionRewrites;
};

// The isLiteral decision: the keyword literals "true", "false", "null",
// "nan", "nanf", "inf", "inff", and every INT_VALUE .. REGEX token.
bool isLiteralToken(const Token &token);

std::shared_ptr<ValueExpressionNode> makeValueNode(std::shared_ptr<Context> context, TokenPtr token);

// A string literal as written, not formatted.
bool isPlainStringLiteral(const ExpressionNode *node);

// The value of an argument whose callee only reads the text during the call:
// keeps no reference to it, returns nothing that aliases it and compares no
// identity. A plain string literal there is its pooled constant, with no
// fresh copy, since no one could tell the copy from the constant; any other
// argument is lowered as usual.
ILValue lowerReadOnlyTextArgument(const std::shared_ptr<ExpressionNode> &argument);

// While one lives on the thread, the lowering of its literal (a plain string
// literal node, an argument of the read-only kind above that another
// lowering writes) yields the pooled constant; shared() then tells that it
// did, and value() is that constant's IR value. They nest.
class ReadOnlyLiteralArgument {
public:
  explicit ReadOnlyLiteralArgument(const ExpressionNode *literal);
  ~ReadOnlyLiteralArgument();
  ReadOnlyLiteralArgument(const ReadOnlyLiteralArgument &) = delete;
  ReadOnlyLiteralArgument &operator=(const ReadOnlyLiteralArgument &) = delete;
  bool shared() const { return !value_.empty(); }
  const std::string &value() const { return value_; }
  // The literal's text as written in the constant (empty when the argument
  // is no plain string literal).
  std::string text() const;
  // The pooled constant's value when `node` is the literal of the innermost
  // one alive, which records it; empty otherwise.
  static std::string takePooled(const ValueExpressionNode *node, const std::string &pooled);

private:
  const ExpressionNode *literal_;
  ReadOnlyLiteralArgument *outer_;
  std::string value_;
};

} // namespace zolv::compiler
