// The class tests of the walks over clause and plan expressions. These walks
// ask of every node whether it is a call, a value or an operator; the three
// classes the parser and the node factories make are told apart by their
// exact type, which costs a comparison, and only a node of another class
// takes the general dynamic cast.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"

#include <memory>
#include <typeinfo>

namespace zolv::compiler::zql {

namespace node_kinds_detail {

enum class ZqlNodeClass { Value, Operator, Call, Other };

inline ZqlNodeClass exactClassOf(const AbstractNode &node) {
  const std::type_info &type = typeid(node);
  if (type == typeid(ValueExpressionNode)) return ZqlNodeClass::Value;
  if (type == typeid(CallableExpressionNode)) return ZqlNodeClass::Call;
  if (type == typeid(OperatorExpressionNode)) return ZqlNodeClass::Operator;
  return ZqlNodeClass::Other;
}

template <class Wanted>
bool isA(const AbstractNode *node, ZqlNodeClass wanted) {
  if (!node) return false;
  const ZqlNodeClass exact = exactClassOf(*node);
  if (exact != ZqlNodeClass::Other) return exact == wanted;
  return dynamic_cast<const Wanted *>(node) != nullptr;
}

} // namespace node_kinds_detail

inline bool isZqlCallNode(const AbstractNode *node) {
  return node_kinds_detail::isA<CallableExpressionNode>(node, node_kinds_detail::ZqlNodeClass::Call);
}
inline bool isZqlValueNode(const AbstractNode *node) {
  return node_kinds_detail::isA<ValueExpressionNode>(node, node_kinds_detail::ZqlNodeClass::Value);
}
inline bool isZqlOperatorNode(const AbstractNode *node) {
  return node_kinds_detail::isA<OperatorExpressionNode>(node, node_kinds_detail::ZqlNodeClass::Operator);
}

// The node as the class, sharing ownership with it; null when it is none.
template <class From>
std::shared_ptr<CallableExpressionNode> asZqlCallNode(const std::shared_ptr<From> &node) {
  return isZqlCallNode(node.get()) ? std::static_pointer_cast<CallableExpressionNode>(node) : nullptr;
}
template <class From>
std::shared_ptr<ValueExpressionNode> asZqlValueNode(const std::shared_ptr<From> &node) {
  return isZqlValueNode(node.get()) ? std::static_pointer_cast<ValueExpressionNode>(node) : nullptr;
}
template <class From>
std::shared_ptr<OperatorExpressionNode> asZqlOperatorNode(const std::shared_ptr<From> &node) {
  return isZqlOperatorNode(node.get()) ? std::static_pointer_cast<OperatorExpressionNode>(node) : nullptr;
}

// A child as an expression: the three classes directly, any other through
// the general cast.
inline std::shared_ptr<ExpressionNode> zqlExpressionChild(const std::shared_ptr<AbstractNode> &child) {
  if (!child) return nullptr;
  if (node_kinds_detail::exactClassOf(*child) != node_kinds_detail::ZqlNodeClass::Other) {
    return std::static_pointer_cast<ExpressionNode>(child);
  }
  return std::dynamic_pointer_cast<ExpressionNode>(child);
}

} // namespace zolv::compiler::zql
