#include "compiler/codegen/statements/FieldNode.h"

#include "compiler/codegen/declarations/DeclarationFacts.h"
#include "compiler/codegen/declarations/PrimitiveListBuffers.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/PropertyNode.h"

#include <algorithm>
#include <string_view>

namespace zolv::compiler {

FieldNode::FieldNode(std::string name, std::string type, std::vector<std::string> modifiers,
                     std::vector<std::shared_ptr<AnnotationNode>> annotations,
                     std::shared_ptr<ExpressionNode> initializer, std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode(std::move(name), std::move(context), std::move(token)), type(std::move(type)),
      modifiers(std::move(modifiers)), annotations(std::move(annotations)), initializer(std::move(initializer)) {}

FieldNode::~FieldNode() = default;

std::shared_ptr<AbstractNode> FieldNode::foldConstants() { return nullptr; }

void FieldNode::generateILCode(std::ostream &) {}

ILValue FieldNode::generateInitialValue() const {
  if (isListLiteralForArrayType(initializer, type, context, token)) {
    return emitFixedArrayLiteral(context, token, type, initializer);
  }
  ILValue value = initializer->generateILValue();
  // A number or Boolean given to a field that holds objects (an Object
  // field's default) is stored boxed, as its own type.
  if (irTypeOf(type) == "i8*" && (value.type == "i64" || value.type == "double" || value.type == "i1"))
    value = emitBoxPrimitive(currentILGenContext(), value, inferExpressionType(initializer));
  return value;
}

bool isStaticMember(const AbstractNode &node) {
  const std::vector<std::string> *modifiers = nullptr;
  if (const auto *field = dynamic_cast<const FieldNode *>(&node)) modifiers = &field->modifiers;
  if (const auto *property = dynamic_cast<const PropertyNode *>(&node)) modifiers = &property->modifiers;
  if (modifiers == nullptr) return false;
  const auto has = [&](std::string_view word) {
    return std::find(modifiers->begin(), modifiers->end(), word) != modifiers->end();
  };
  return has("static") || has("const");
}

} // namespace zolv::compiler
