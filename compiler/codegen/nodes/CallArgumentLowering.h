// The arguments of a call with a chosen overload, turned into the argument
// list of one IR call instruction: each argument bound to its parameter,
// evaluated once in source order, converted to the parameter's IR type;
// positional variadic arguments packed into a new list object.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;
struct CallArgument;
struct ConstructorOverload;
struct FunctionOverload;
struct MethodOverload;

// An out argument of a built-in native, which writes an object: the native
// gets a fresh object slot, and the value it writes reaches the caller's
// variable only through writeBoxedOutSlots, as the variable's type.
struct BoxedOutSlot {
  std::string slot;           // the "i8*" cell the native writes
  std::string pointer;        // the variable's storage address
  std::string parameterType;  // the out parameter's type (the variable's)
  std::shared_ptr<AbstractNode> argument;
};

// One lowered argument, kept for a call that may be made reflectively:
// its converted value and the type it is boxed as (the parameter's type).
struct LoweredArgument {
  std::string irType;
  std::string value;
  std::string typeName;
};

// A list literal given to an array parameter makes that array, as it does
// for a declared array variable: the declarations install these as they
// are loaded (declarations/PrimitiveListBuffers.cpp). Without them, a call
// with such an argument is an internal error naming the seam.
struct ArrayLiteralArgumentServices {
  // The value is a list literal and the type an array type.
  bool (*isListLiteralForArrayType)(const std::shared_ptr<ExpressionNode> &value, const std::string &typeText,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token) = nullptr;
  // The array of the type that the literal makes.
  ILValue (*emitFixedArrayLiteral)(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &declaredType,
                                   const std::shared_ptr<AbstractNode> &literal) = nullptr;
};
void installArrayLiteralArgumentServices(const ArrayLiteralArgumentServices &services);

// The text "i64 %t3, i8* %t7" of the call's arguments for the overload
// (ConstructorOverload, FunctionOverload or MethodOverload); the arguments'
// IR is written while it is built: given arguments in source order, then
// default values (in the declaring Context), named-variadic maps and the
// storage addresses of out arguments in parameter order. TypeErrors at the
// call's token. When lowered is given it receives one record per parameter
// in parameter order (out arguments excepted). The parameter at
// elementParameter (a collection's element, -1 for none) takes its argument
// boxed as "i8*", whatever its declared type. When boxedOutSlots is given,
// each out argument travels as "i8** slot" and is recorded there.
template <class Overload>
std::string emitCallArguments(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::vector<CallArgument> &arguments, const Overload &overload,
                              const std::string &callee, std::vector<LoweredArgument> *lowered = nullptr, std::int32_t elementParameter = -1,
                              std::vector<BoxedOutSlot> *boxedOutSlots = nullptr);

extern template std::string emitCallArguments<FunctionOverload>(const std::shared_ptr<Context> &, const TokenPtr &,
                                                                const std::vector<CallArgument> &,
                                                                const FunctionOverload &, const std::string &, std::vector<LoweredArgument> *, std::int32_t,
                                                                std::vector<BoxedOutSlot> *);
extern template std::string emitCallArguments<MethodOverload>(const std::shared_ptr<Context> &, const TokenPtr &,
                                                              const std::vector<CallArgument> &,
                                                              const MethodOverload &, const std::string &, std::vector<LoweredArgument> *, std::int32_t,
                                                                std::vector<BoxedOutSlot> *);
extern template std::string emitCallArguments<ConstructorOverload>(const std::shared_ptr<Context> &,
                                                                   const TokenPtr &,
                                                                   const std::vector<CallArgument> &,
                                                                   const ConstructorOverload &,
                                                                   const std::string &, std::vector<LoweredArgument> *, std::int32_t,
                                                                std::vector<BoxedOutSlot> *);

// The overload is a native's with an out parameter: its calls lower their
// out arguments into boxedOutSlots and go through emitNativeCallWithBoxedOuts.
bool writesBoxedOuts(const MethodOverload &overload);

// The direct call of a built-in native whose out arguments were lowered
// into boxedOutSlots, then each slot's object, as the out parameter's type,
// stored into its variable: after a true result of a Boolean native (a false
// one leaves the variables as they were), after any other call always. An
// object of another class raises TypeError at the argument.
// The stores of emitNativeCallWithBoxedOuts after a call already made
// (`call` its result): each slot's object into its variable, when a truth
// value result says so. The result.
ILValue emitBoxedOutStores(const ILValue &call, const std::vector<BoxedOutSlot> &slots);
ILValue emitNativeCallWithBoxedOuts(const std::string &symbol, const std::string &returnIrType,
                                    const std::string &argumentText, const std::vector<BoxedOutSlot> &slots);

// The Context an overload's default values are generated in: the one it was
// declared in while that lives, else the root of the call site's Context
// (null for a null call site).
template <class Overload>
std::shared_ptr<Context> declaringContextOf(const Overload &overload, const std::shared_ptr<Context> &callSite);

extern template std::shared_ptr<Context> declaringContextOf<FunctionOverload>(const FunctionOverload &,
                                                                              const std::shared_ptr<Context> &);
extern template std::shared_ptr<Context> declaringContextOf<MethodOverload>(const MethodOverload &,
                                                                            const std::shared_ptr<Context> &);
extern template std::shared_ptr<Context> declaringContextOf<ConstructorOverload>(const ConstructorOverload &,
                                                                                 const std::shared_ptr<Context> &);

// The element type of a variadic parameter's type: the text inside its
// outermost angle brackets (nested arguments kept whole), or "Object".
std::string variadicElementType(const std::string &parameterType);

} // namespace zolv::compiler
