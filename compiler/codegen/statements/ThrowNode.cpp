#include "compiler/codegen/statements/ThrowNode.h"

#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"

#include <algorithm>
#include <array>

namespace zolv::compiler {

namespace {

constexpr std::array<std::string_view, 16> coreBuiltinTypeNames = {
    "Void", "Double", "Float", "Boolean", "Object", "String", "CodeUnit", "Char",
    "Int",  "UInt",   "Long",  "ULong",   "Short",  "UShort", "Byte",     "SByte",
};

} // namespace

bool isCoreBuiltinTypeName(std::string_view typeName) {
  return std::find(coreBuiltinTypeNames.begin(), coreBuiltinTypeNames.end(), typeName) !=
         coreBuiltinTypeNames.end();
}

ThrowNode::ThrowNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("throw", std::move(context), std::move(token)) {}

ThrowNode::~ThrowNode() = default;

std::shared_ptr<AbstractNode> ThrowNode::foldConstants() { return foldChildStatements(*this); }

void ThrowNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
