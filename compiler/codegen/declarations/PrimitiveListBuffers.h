// Local lists of primitive values kept on the stack: a list literal or a
// list comprehension over such a list, declared or assigned to an ArrayList
// of Boolean, integer, character or floating elements, fills a stack array
// and binds a PrimitiveBufferInfo to the variable (whose slot holds null)
// instead of building a list object. Also the array literal that takes the
// declared array type.
#pragma once

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;

// The storage of a primitive element type (exact simple names): the IR
// storage type and the unsigned, floating and Boolean flags; false for any
// other name (the flags are then all false).
bool primitiveListElementStorage(const std::string &elementType, std::string &irType, bool &isUnsigned,
                                 bool &isFloating, bool &isBoolean);
// The name denotes zolv.collections.ArrayList (a generic instance of it too).
bool isArrayListVariableType(const std::string &typeName, const std::shared_ptr<Context> &context,
                             const TokenPtr &token);
// List, ArrayList or ArrayListSync (cut at '<' and "__T_", after the last '.').
bool isArrayListFamilyTypeName(const std::string &typeName);
// The simple name of the first type argument; "" when there is none.
std::string firstTypeArgumentSimpleName(const std::string &typeText);
std::string firstTypeArgumentSimpleNameFromText(const std::string &typeText);

// The variable's object slot in the function's innermost scope (declared
// there when it has none); false at the top level or for a slot of another
// type.
bool ensureObjectVariableSlot(ILGenContext &context, const std::string &name, LocalVariable &slot);

// A declaration `name as ArrayList<E> = [e1, ...]` inside a function: true
// when the literal was written into a stack array and bound as a buffer.
bool tryEmitPrimitiveListLiteral(const std::string &name, const std::shared_ptr<Context> &context,
                                 const TokenPtr &token, const std::shared_ptr<AbstractNode> &initializer,
                                 const std::string &variableType);
// `name = [e1, ...]` for a local or global whose list type has primitive
// elements: the same, into the given slot.
bool tryBufferListLiteralAssignment(const std::string &name, const TokenPtr &token,
                                    const std::shared_ptr<AbstractNode> &value, const std::string &listType,
                                    const LocalVariable &slot);
// A plain assignment `name = [e1, ...]` to a local of a function, outside
// loops and nested scopes, offered to the buffer with the list type of the
// target (or of the value).
bool offerListBuffer(ILGenContext &context, const std::string &name, const TokenPtr &token,
                     const std::shared_ptr<AbstractNode> &value, const std::string &targetType,
                     const std::string &valueType, const LocalVariable &slot);
// A declaration `name as ArrayList<E> = [f(x) for x in xs if c]` over a
// buffered local xs whose element count is known at compile time: a loop
// over the source buffer writing into a new stack array, bound as a buffer.
bool tryEmitPrimitiveListComprehension(const std::string &name, const std::shared_ptr<Context> &context,
                                       const TokenPtr &token, const std::shared_ptr<AbstractNode> &initializer,
                                       const std::string &variableType);

// The array object of an array literal that takes the declared array type;
// elements not assignable to its element type are refused.
ILValue emitFixedArrayLiteral(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &declaredType, const std::shared_ptr<AbstractNode> &literal);

} // namespace zolv::compiler
