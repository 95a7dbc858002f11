// The lambda description builder: turns the body of a lambda expression
// into IR lines that build, where the lambda is created, the tree of runtime
// objects the runtime's evaluator walks when the lambda is called (kinds and
// fields in compiler/base/LambdaSpecNames.h). Values that are neither
// parameters nor mutable captures are read once, at creation, into "const"
// nodes; a local that the body increments moves into a cell object shared
// with the enclosing function.
//
// One builder per lambda expression; its single-evaluation memo never
// crosses lambdas. All IR goes to the current ILGenContext.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/ILValue.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

class CallableExpressionNode;
class Context;
struct CallArgument;
struct ConstructorOverload;
struct FunctionOverload;
class ExpressionNode;

// Moves the local into a new cell object holding its current value, bound in
// the innermost scope level: from here until that level is popped every read
// and write of the name goes through the cell.
CapturedVariableInfo bindLocalToCell(ILGenContext &generation, const std::string &name);

// Refuses the dotted names of a lambda's body that compiled code refuses
// where they are written ("Unknown method Int.nosuch", "Unknown member
// Int.size"). The scope holds the parameters declared with a type; those
// named without one (empty types) are declared here and not checked.
// Throws CompilerException.
void checkLambdaDottedNames(const std::shared_ptr<ExpressionNode> &body, const std::shared_ptr<Context> &scope,
                            const std::vector<std::string> &names, const std::vector<std::string> &types);

class LambdaSpecBuilder {
public:
  // The copy of a generic function a call in the body takes (the call, and
  // the body's parameters with their types), as the call's lowering
  // specialises it; false when the callee is no generic function. Throws
  // CompilerException.
  using GenericFunctionCalls = std::function<bool(const CallableExpressionNode &call,
                                                  const std::map<std::string, std::string> &parameterTypes,
                                                  FunctionOverload &overload)>;

  LambdaSpecBuilder(const CallableExpressionNode &lambdaNode, std::vector<std::string> parameterNames,
                    std::shared_ptr<Context> lambdaContext, std::map<std::string, std::string> parameterTypes);

  // How calls of generic functions are specialised (none: such a call is
  // left to the runtime's name lookup); inner lambdas inherit it.
  void specializeGenericFunctionsWith(GenericFunctionCalls calls) { genericFunctionCalls_ = std::move(calls); }

  // The temporary of the node built for the expression (and everything below it).
  std::string buildLambdaSpec(const std::shared_ptr<ExpressionNode> &node, bool isTop);
  std::string buildNestedSpec(const std::shared_ptr<ExpressionNode> &node) { return buildLambdaSpec(node, false); }

  std::string allocSpecObject();
  std::string buildConstSpec(const ILValue &value);
  std::string buildParamSpec(std::size_t position, const std::string &memberChain);
  // The parameter's member chain read as compiled code reads it: a link read
  // on null raises NullException at the token's place, naming the class of
  // the value it is read from. `segments` are the parameter's name and the
  // chain's members.
  std::string buildParamChainSpec(std::size_t position, const std::vector<std::string> &segments,
                                  const std::shared_ptr<Context> &scope, const TokenPtr &token);
  std::string emitSpecList(const std::vector<std::string> &items);

  // A local of the enclosing function moved into a cell (once per region).
  CapturedVariableInfo captureMutableLocal(const std::string &name);
  std::string buildLocalRefSpec(const std::string &name, const CapturedVariableInfo &capture);
  // A numeric module variable of the program, read and changed where it
  // lies; empty for a variable of another kind.
  std::string buildGlobalRefSpec(const std::string &name);
  // A "staticMember" node, or a "const" of a constant static field read
  // now, for a dotted name that denotes a static member; empty otherwise.
  std::string buildStaticMemberSpec(const std::shared_ptr<ExpressionNode> &node);
  // The node of a static field of the class (declared or inherited): a
  // readable property or a stored field read when the lambda runs, a
  // constant or readonly field read now through readNow; empty for a member
  // that is not static (or a property without a getter).
  std::string buildStaticFieldSpec(const std::string &ownerType, const std::string &member, const TokenPtr &token,
                                   const std::function<ILValue()> &readNow);
  // The parameter-ordered argument nodes of a call resolved to the overload
  // (ConstructorOverload, FunctionOverload or MethodOverload): packs built,
  // defaults re-parsed; when the arguments do not pass one to one in source
  // order, reordered is set and each node of V is wrapped in a
  // "singleEvaluation" node.
  template <class Overload>
  std::vector<std::string> buildCallArgumentSpecs(const Overload &overload, const std::vector<CallArgument> &arguments,
                                                  const TokenPtr &callToken, bool &reordered,
                                                  std::vector<std::string> &argumentSpecs);
  // An "assign" node for a body that assigns a member; empty otherwise.
  std::string buildAssignSpec(const std::shared_ptr<ExpressionNode> &target,
                              const std::shared_ptr<ExpressionNode> &value);
  // The node of the object whose member a dotted name (or a bare name of a
  // member of this) denotes; empty, with nothing written, for any other name.
  std::string buildMemberReceiverSpec(const std::shared_ptr<ExpressionNode> &target);
  // A stored static field that an assignment or a step in the body writes
  // (with its class, or by its bare name in its class's code): the node that
  // names it, and its declared type in fieldType; empty for any other
  // target. A constant or readonly field, or a static property, is refused.
  std::string buildStaticTargetSpec(const std::shared_ptr<ExpressionNode> &target, std::string &fieldType);
  // The "op" node of "++" or "--" (node) on the target: a "localRef" or
  // "globalRef" node as its right side, or a receiver and a member name. It
  // says whether the form is postfix and, when known, the operand's type.
  std::string buildStepSpec(const std::shared_ptr<ExpressionNode> &node, const std::string &reference,
                            const std::string &receiver, const std::string &member);

private:
  void setText(const std::string &node, const char *field, const std::string &text);
  void setNode(const std::string &node, const char *field, const std::string &child);
  void setInteger(const std::string &node, const char *field, std::int64_t value);
  // The place of a node whose work can raise, which its error names in a
  // frame of the lambda's own; nothing for a token of no source.
  void setPlace(const std::string &node, const TokenPtr &token);
  // A method call's place and the class of its receiver, which a call on a
  // null receiver names.
  void setCallPlace(const std::string &node, const std::string &receiverType, const TokenPtr &token);
  // The callee fields of a "functionCall" node: its symbol, result type and
  // parameter count and types.
  void setFunctionFields(const std::string &node, const std::string &symbol, const std::string &returnType,
                         const std::vector<std::string> &parameterTypes);
  // The position of the first parameter of that name, or -1.
  std::int64_t parameterPosition(const std::string &name) const;
  // Whether the name is a variable visible where the lambda is written that
  // may hold a function value (of a function type, Invocable or Object).
  bool holdsFunctionValue(const std::string &name) const;
  // Whether the value is a bare use of a parameter declared without a type.
  bool isUntypedParameter(const std::shared_ptr<ExpressionNode> &value) const;
  // Whether the expression reads a parameter declared without a type.
  bool readsUntypedParameter(const std::shared_ptr<AbstractNode> &node) const;
  // The assignment to a static field's node, of a value it can hold.
  std::string assignToStaticField(const std::string &field, const std::string &fieldType,
                                  const std::shared_ptr<ExpressionNode> &target,
                                  const std::shared_ptr<ExpressionNode> &value);
  // The assignment of the value to the target's member of the receiver
  // node; empty without a receiver.
  std::string assignToReceiver(const std::string &receiver, const std::shared_ptr<ExpressionNode> &target,
                               const std::shared_ptr<ExpressionNode> &value);
  // A compound assignment of a member forming the whole body.
  std::string buildCompoundAssignSpec(const ExpressionNode &node);
  // Refuses the operands of a binary operator that compiled code refuses by
  // their static types.
  void refuseTextOperands(const ExpressionNode &node);
  std::string bodyType(const std::shared_ptr<ExpressionNode> &expression) const;
  ILValue boxed(const ILValue &value, const std::string &typeName, const TokenPtr &token) const;

  std::string buildSingleEvaluation(const std::shared_ptr<ExpressionNode> &node);
  std::string buildConditional(const std::shared_ptr<ExpressionNode> &node);
  std::string buildCollectionLiteral(const std::shared_ptr<ExpressionNode> &node, bool tuple);
  std::string buildMapLiteral(const std::shared_ptr<ExpressionNode> &node);
  std::vector<std::string> buildItemSpecs(const ExpressionNode &call);
  std::string literalType(const std::shared_ptr<ExpressionNode> &node, bool asBodyTypesIt, const char *unknownMessage);
  std::string buildSequenceLiteral(const std::shared_ptr<ExpressionNode> &node, std::int64_t form);
  std::string buildSlice(const CallableExpressionNode &call);
  std::string buildFormattedString(const std::shared_ptr<ExpressionNode> &node);
  std::string buildCallSpec(const CallableExpressionNode &call);
  // TypeError at the argument when the call passes one to an out parameter:
  // the body is evaluated when the lambda runs, with no variable to write.
  void refuseOutArguments(const CallableExpressionNode &call, const std::vector<CallArgument> &arguments,
                          const std::vector<std::string> &segments);
  // A lambda written in this lambda's body: its body sees its own parameters,
  // then this lambda's, bound when this body runs.
  std::string buildInnerLambda(const CallableExpressionNode &inner);
  std::string buildConstructorSpec(const CallableExpressionNode &call, std::string typeName,
                                   const std::vector<CallArgument> &arguments,
                                   std::vector<std::string> &argumentSpecs);
  std::string buildStaticMethodSpec(const CallableExpressionNode &call, const std::vector<std::string> &segments,
                                    const std::vector<CallArgument> &arguments,
                                    std::vector<std::string> &argumentSpecs);
  // The arguments of a variadic constructor: the plain ones in parameter
  // order, then the extra ones flat.
  std::vector<std::string> buildVariadicConstructorArguments(const ConstructorOverload &overload,
                                                             const std::vector<CallArgument> &arguments,
                                                             const TokenPtr &token,
                                                             const std::vector<std::string> &argumentSpecs);
  // A method called on the value of any expression ((expr).method(...)).
  // A member chain read on the value of an expression ("Point(x).x",
  // "\"abc\".size").
  std::string buildMemberReadOnValue(const std::shared_ptr<ExpressionNode> &receiver, const std::string &chain,
                                     const TokenPtr &token);
  // The member chain read from the value a spec gives, when the body runs.
  std::string buildValueMemberSpec(const std::string &target, const std::string &chain,
                                   const std::string &receiverType, const TokenPtr &token);
  // The declared type of a field or property of the receiver's class that
  // holds a function value, where the class has no method of that name (so
  // receiver.name(args) calls the value); "" otherwise.
  std::string functionValueMemberType(const std::string &receiverType, const std::string &name,
                                      const TokenPtr &token) const;
  // receiver.name(args): the method call, or the call of the function value
  // the member holds, read when the body runs.
  // With the call's arguments, an overloaded method is called by the
  // overload they choose (chosenOverloadSignature).
  std::string buildMemberCall(const std::string &target, const std::string &receiverType, const std::string &name,
                              const TokenPtr &token, const std::vector<std::string> &argumentSpecs,
                              const std::vector<CallArgument> *arguments = nullptr);
  // The signature (parameter types joined by the byte 0x1F) of the instance
  // method of the receiver's class that the arguments, typed as the body
  // types them, choose, when the class and its superclasses declare more
  // than one method of the name; "" when there is one, none is chosen, or an
  // argument is named or reads a parameter of no declared type.
  // A generic method of the receiver's class (none of the name but generic
  // ones): the evaluator has no copy of it for the arguments to call, so it
  // is refused where the call is written.
  void refuseGenericMethodCall(const std::string &receiverType, const std::string &name, const TokenPtr &token) const;
  std::string chosenOverloadSignature(const std::string &receiverType, const std::string &name,
                                      const std::vector<CallArgument> &arguments, const TokenPtr &token) const;
  std::string buildMemberCallOnValue(const std::shared_ptr<ExpressionNode> &receiver,
                                     const CallableExpressionNode &call);
  // The "functionCall" node of a call of a function of the program, its
  // arguments in the overload's parameter order.
  std::string buildFunctionCall(const CallableExpressionNode &call, const std::vector<CallArgument> &arguments,
                                const FunctionOverload &overload, std::vector<std::string> &argumentSpecs);
  // A call of a member of the enclosing class written by its bare name: a
  // method (static, or of this), a field holding a function value (static,
  // or of this, read when the body runs); "" for any other name.
  std::string buildBareMemberCall(const CallableExpressionNode &call, const std::vector<CallArgument> &arguments,
                                  std::vector<std::string> &argumentSpecs);
  // Owner.name(args) of a static field holding a function value: its value
  // read as buildStaticFieldSpec reads it and called through its invoke;
  // "" for a member that is not such a field.
  std::string buildStaticFunctionValueCall(const std::string &ownerType, const std::string &member,
                                           const TokenPtr &token, const std::function<ILValue()> &readNow,
                                           const std::vector<std::string> &argumentSpecs);
  // The receiver's class loaded before the program runs (its methods are
  // called by name).
  void loadReceiverClass(const std::string &typeName, const TokenPtr &token);
  // "_sourceArgSpecs" of a call node whose arguments were reordered.
  void attachSourceArgSpecs(const std::string &node, bool reordered, const std::vector<std::string> &argumentSpecs);
  std::string buildIdentifier(const std::shared_ptr<ExpressionNode> &node);
  // "is"/"isnot" whose right side is a type operand; "" for any other.
  std::string buildTypeTest(const std::shared_ptr<ExpressionNode> &node);
  // A cast of an object to a class, a generic type or String; "" for the
  // casts that convert a value (to a number, Boolean or character, or of a
  // primitive operand).
  std::string buildCast(const CallableExpressionNode &call);
  // Whether String(x) of a value of this type is its text.
  bool isValueTextConversion(const std::string &type, const TokenPtr &token) const;
  std::string keyOfDeclaredType(const std::shared_ptr<ExpressionNode> &key, const std::string &collectionType,
                                const std::string &keySpec, const TokenPtr &token);
  std::string buildPrimitiveConversion(const CallableExpressionNode &call, const std::string &target,
                                       const std::vector<CallArgument> &arguments,
                                       const std::vector<std::string> &argumentSpecs);
  std::string buildConvertingCast(const CallableExpressionNode &call, const std::shared_ptr<ExpressionNode> &operand,
                                  const std::string &targetText, const std::string &operandType);
  std::string buildConstant(const std::shared_ptr<ExpressionNode> &node);
  std::string buildOperator(const std::shared_ptr<ExpressionNode> &node);
  std::string readAtCreation(const std::vector<std::string> &segments, const TokenPtr &token,
                             const std::string &typeName);

  const CallableExpressionNode &lambdaNode_;
  std::vector<std::string> parameterNames_;
  std::shared_ptr<Context> lambdaContext_;
  std::map<std::string, std::string> parameterTypes_;
  GenericFunctionCalls genericFunctionCalls_;
  std::unordered_map<const ExpressionNode *, std::string> singleEvaluationSpecs_;
};

} // namespace zolv::compiler
