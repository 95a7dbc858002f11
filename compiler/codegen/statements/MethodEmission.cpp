// emitMethodDefinition and the call-frame scan of method bodies.
#include "compiler/codegen/statements/MethodEmission.h"
#include "compiler/codegen/ir/SourceSites.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/expressions/CallLocalBinding.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/SharedHelpers.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/FixedFieldAccess.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ClassSymbols.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/DefaultValues.h"
#include "compiler/codegen/statements/DefinitionReuse.h"
#include "compiler/codegen/statements/DynamicInvokeThunks.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/FrameElision.h"
#include "compiler/codegen/statements/FunctionEmission.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/OutParameterChecker.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string_view>

namespace zolv::compiler {

namespace methodemission {

CallFrameScan combine(CallFrameScan total, CallFrameScan part) {
  total.frameless = total.frameless && part.frameless;
  total.usesEval = total.usesEval || part.usesEval;
  return total;
}

// Eval-sensitive: a part that calls eval or compile needs a frame.
CallFrameScan evalSensitive(CallFrameScan scan) {
  if (scan.usesEval) scan.frameless = false;
  return scan;
}

// Several parts of a compound statement: frameless only when all are and
// none calls eval.
CallFrameScan compound(std::initializer_list<CallFrameScan> parts) {
  CallFrameScan total;
  for (const CallFrameScan &part : parts) total = combine(total, part);
  if (total.usesEval) total.frameless = false;
  return total;
}

CallFrameScan scanCondition(const std::shared_ptr<AbstractNode> &condition, const std::string &name) {
  if (!condition) return CallFrameScan{false, false};
  return scanStatementForCallFrame(condition, name);
}

CallFrameScan scanIf(const IfNode &node, const std::string &name) {
  const CallFrameScan condition = scanCondition(node.condition, name);
  const CallFrameScan then = scanStatementsForCallFrame(node.children, name);
  CallFrameScan otherwise;
  if (const auto elif = std::dynamic_pointer_cast<IfNode>(node.elseBranch)) {
    otherwise = scanIf(*elif, name);
  } else if (node.elseBranch) {
    otherwise = scanStatementsForCallFrame(node.elseBranch->children, name);
  }
  return compound({condition, then, otherwise});
}

std::string_view calleeOf(const Token &token) {
  std::string_view callee = token.text;
  if (const std::size_t dot = callee.rfind('.'); dot != std::string_view::npos) callee.remove_prefix(dot + 1);
  return callee;
}

std::string fieldSetter(const std::string &irType) {
  if (irType == "i64") return "Zolv_setField_i64";
  if (irType == "double") return "Zolv_setField_double";
  if (irType == "i1") return "Zolv_setField_i1";
  return "Zolv_setField_ptr";
}

bool isRootClassName(const std::string &name) { return name == "Object" || name == "zolv.Object"; }

// One initial value of a field written into the object's slot: in place,
// by the slot's offset, or by name.
void emitFieldInitialWrite(ILGenContext &generation, const ClassNode &classNode, const std::string &self,
                           const std::string &selfType, const FieldNode &field, const std::string &fieldType,
                           const ILValue &value) {
  const ILValue name = generation.stringConstant(field.text);
  const std::string setter = fieldSetter(fieldType);
  if (const FixedFieldPlace place = fixedFieldPlace(classNode.context, selfType, field.text); place.offset != 0) {
    const std::string suffix = setter.substr(setter.rfind('_') + 1);
    emitFixedFieldWrite(generation, self, place, fixedLayoutWordOf(classNode.context, selfType), suffix, name.value,
                        value.value);
    return;
  }
  const std::string valueType = setter == "Zolv_setField_ptr" ? std::string("i8*") : fieldType;
  generation.emit("call void @" + setter + "(i8* " + self + ", i8* " + name.value + ", " + valueType + " " +
                  value.value + ")");
}

// Whether a class above this one declares an instance field of the name:
// the object then has one slot for both, which the parent's constructor
// writes with its own initial value or statements.
bool parentDeclaresField(const ClassNode &classNode, const std::string &fieldName) {
  const std::shared_ptr<Context> &context = classNode.context;
  if (!context || classNode.parentName.empty() || isRootClassName(classNode.parentName)) return false;
  std::string parent = context->superClassOf(classNode.text);
  if (parent.empty()) parent = classNode.parentName;
  if (!context->hasField(parent, fieldName)) return false;
  const FieldInfo field = context->findField(parent, fieldName);
  return !field.type.empty() && !field.flag(FieldInfo::Static) && !field.flag(FieldInfo::Property);
}

// A value of this class's initializer for a field its parent declares too.
struct FieldRewrite {
  const FieldNode *field;
  std::string fieldType;
  ILValue value;
};

// `selfType` is the class of the object as the constructor's scope knows it.
// Returns the values to write again once the parent's constructor returns.
std::vector<FieldRewrite> emitFieldInitializers(ILGenContext &generation, const ClassNode &classNode,
                                                const std::string &self, const std::string &selfType) {
  std::vector<FieldRewrite> rewrites;
  for (const auto &child : classNode.children) {
    const auto *field = dynamic_cast<const FieldNode *>(child.get());
    if (!field || !field->initializer || isStaticMember(*field)) continue;
    const std::string fieldType = irTypeOf(field->type);
    const ILValue value = convertToFieldIrType(generation, field->generateInitialValue(), fieldType);
    emitFieldInitialWrite(generation, classNode, self, selfType, *field, fieldType, value);
    if (parentDeclaresField(classNode, field->text)) rewrites.push_back({field, fieldType, value});
  }
  return rewrites;
}

// The parent's constructor that an empty argument list selects, called on
// the new object with every parameter completed by its default.
void emitImplicitParentConstructorCall(ILGenContext &generation, const ClassNode &classNode,
                                       const MethodNode &constructor, const std::string &self) {
  const std::shared_ptr<Context> &context = classNode.context;
  // The parent as the Context knows it: the key its declaration recorded
  // (a class of the same file may be keyed "file$Name"), else as written.
  std::string parent = classNode.parentName;
  if (context) {
    if (std::string recorded = context->superClassOf(classNode.text); recorded.find('$') != std::string::npos)
      parent = recorded;
    try {
      if (std::string instantiated = ClassLoader::instantiateTypeName(parent, context, nullptr); !instantiated.empty())
        parent = instantiated;
    } catch (...) {
      // The name as written serves.
    }
  }
  // A parent without declared constructors needs no call.
  if (!context || !context->hasDeclaredConstructor(parent)) return;
  // The overload.
  ConstructorOverload overload;
  if (!context->resolveConstructorDefault(parent, {}, overload))
    throw CompilerException(constructor.token,
                            std::string(codegen_messages::noDefaultParentConstructor) + classNode.parentName,
                            CompilerException::TypeErrorKind);
  // The callee.
  const std::string callee = constructorDefinitionSymbol(context->packageOfType(parent), parent, overload.overloadIndex);
  // Arguments.
  const std::string arguments = emitDefaultArguments(context, constructor.token, overload, "i8* " + self);
  // The call.
  generation.emit("call void @" + callee + "(" + arguments + ")");
}

// The statements of a constructor whose body only writes fixed slots of
// `this`, each with a parameter, a number, Boolean, null or plain string
// literal, or an arithmetic, comparison or logical operator over such
// values: nothing else can reach the object while they run (no operand
// names it), so its fresh entry knows every slot's state. Only for a class without a parent class, without field
// initialisers, and a body that neither calls super(...) nor this(...).
bool isFreshWriteValue(const AbstractNode &node, const MethodNode &constructor) {
  if (const auto *value = dynamic_cast<const ValueExpressionNode *>(&node)) {
    if (!value->children.empty() || !value->token) return false;
    const Token &token = *value->token;
    if (token.type == TokenTypes::INT_VALUE || token.type == TokenTypes::FLOAT_VALUE) return value->isLiteral;
    if (token.type == TokenTypes::STRING) return isPlainStringLiteral(value);
    if (token.type == TokenTypes::KEYWORD)
      return token.text == "true" || token.text == "false" || token.text == "null";
    if (token.type != TokenTypes::IDENTIFIER) return false;
    for (const FunctionParam &parameter : constructor.parameters)
      if (parameter.name == token.text && !parameter.positionalVariadic && !parameter.namedVariadic) return true;
    return false;
  }
  // An arithmetic, comparison or logical operator over such values (no
  // member access, index or binding, which could name `this`'s members).
  if (dynamic_cast<const OperatorExpressionNode *>(&node) != nullptr) {
    static constexpr std::string_view operators[] = {"+",  "-",  "*", "/",  "//", "%",  "**", "u-", "u+",
                                                     "==", "!=", "<", "<=", ">",  ">=", "and", "or", "not"};
    if (std::find(std::begin(operators), std::end(operators), node.text) == std::end(operators) ||
        node.children.empty())
      return false;
    for (const auto &operand : node.children)
      if (!operand || !isFreshWriteValue(*operand, constructor)) return false;
    return true;
  }
  // An expression that only wraps one.
  if (dynamic_cast<const ExpressionNode *>(&node) == nullptr || dynamic_cast<const CallableExpressionNode *>(&node) ||
      node.children.size() != 1 || !node.children.front())
    return false;
  return isFreshWriteValue(*node.children.front(), constructor);
}

std::vector<std::pair<const void *, std::uint64_t>> freshObjectPlan(const ClassNode &classNode,
                                                                    const std::shared_ptr<MethodNode> &constructor) {
  const std::shared_ptr<Context> &context = classNode.context;
  if (!context || !constructor || !constructor->context ||
      (!classNode.parentName.empty() && !isRootClassName(classNode.parentName)) ||
      constructorCallsSuper(constructor) || constructorDelegatesToThis(constructor))
    return {};
  for (const auto &child : classNode.children) {
    const auto *field = dynamic_cast<const FieldNode *>(child.get());
    if (field && field->initializer && !isStaticMember(*field)) return {};
  }
  std::string selfType;
  if (constructor->context->isVariableDeclared("this")) selfType = constructor->context->variableType("this");
  if (selfType.empty()) selfType = classNode.text;
  if (fixedLayoutWordOf(context, selfType) == 0) return {};
  std::vector<std::pair<const void *, std::uint64_t>> plan;
  for (const auto &statement : constructor->children) {
    const auto *assignment = dynamic_cast<const AssignmentNode *>(statement.get());
    if (!assignment || assignment->operatorText != "=" || !assignment->text.starts_with("this.") ||
        assignment->children.size() != 1 || !assignment->children.front())
      break;
    const std::string field = assignment->text.substr(5);
    if (field.empty() || field.find_first_of(".[(") != std::string::npos) break;
    const FixedFieldPlace place = fixedFieldPlace(context, selfType, field);
    if (place.offset == 0 || !isFreshWriteValue(*assignment->children.front(), *constructor)) break;
    plan.emplace_back(statement.get(), place.offset);
  }
  // The body is emitted a second time for the entry: only one of such
  // writes alone, which define nothing else in the module.
  if (plan.size() != constructor->children.size()) return {};
  return plan;
}

void emitConstructorPrologue(ILGenContext &generation, const ClassNode &classNode,
                             const std::shared_ptr<MethodNode> &constructor) {
  // The receiver.
  const std::string loaded =
      emitReceiverLoad(generation, constructor->token, codegen_messages::invalidConstructorContext);
  // Field initialisers, then 4. the implicit parent constructor.
  std::string selfType;
  if (constructor->context && constructor->context->isVariableDeclared("this"))
    selfType = constructor->context->variableType("this");
  if (selfType.empty()) selfType = classNode.text;
  std::vector<FieldRewrite> rewrites = emitFieldInitializers(generation, classNode, loaded, selfType);
  // A field this class declares again keeps this class's initial value: it
  // is written again after the parent's constructor, implicit or called
  // with super(...), with the value computed above.
  auto rewrite = [&generation, &classNode, loaded, selfType, rewrites = std::move(rewrites)]() {
    for (const FieldRewrite &again : rewrites)
      emitFieldInitialWrite(generation, classNode, loaded, selfType, *again.field, again.fieldType, again.value);
  };
  if (!classNode.parentName.empty() && !isRootClassName(classNode.parentName) && !constructorCallsSuper(constructor)) {
    emitImplicitParentConstructorCall(generation, classNode, *constructor, loaded);
    rewrite();
  } else {
    generation.afterParentConstructor = std::move(rewrite);
  }
}

}  // namespace methodemission

CallFrameScan scanCallFrameNeeds(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                                 const std::string &methodName) {
  return scanStatementsForCallFrame(statements, methodName);
}

CallFrameScan scanStatementsForCallFrame(const std::vector<std::shared_ptr<AbstractNode>> &nodes,
                                         const std::string &methodName) {
  CallFrameScan total;
  for (const auto &node : nodes) total = methodemission::combine(total, scanStatementForCallFrame(node, methodName));
  return total;
}

CallFrameScan scanStatementForCallFrame(const std::shared_ptr<AbstractNode> &node, const std::string &methodName) {
  using namespace methodemission;
  if (!node) return {};
  // Calls. One through super runs the base class's body, never this one:
  // it needs the frame whatever its name, as the trace shows it.
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) && node->token && node->token->isCall) {
    if (node->token->text == "eval" || node->token->text == "compile") return CallFrameScan{false, true};
    if (calleeOf(*node->token) != methodName || node->token->text.starts_with("super."))
      return CallFrameScan{false, scanStatementsForCallFrame(node->children, methodName).usesEval};
  }
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) && node->token && node->token->text == "." &&
      node->children.size() == 2 && node->children[0] && node->children[0]->token &&
      node->children[0]->token->text == "super" && dynamic_cast<const CallableExpressionNode *>(node->children[1].get()))
    return CallFrameScan{false, scanStatementsForCallFrame(node->children, methodName).usesEval};
  // Operators that can fail on their operands.
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) && node->token) {
    const std::string &op = node->token->text;
    if (op == "/" || op == "//" || op == "%" || op == "[]" || textOperatorMayRaise(*node))
      return CallFrameScan{false, scanStatementsForCallFrame(node->children, methodName).usesEval};
  }
  if (dynamic_cast<const ReturnNode *>(node.get()) || dynamic_cast<const DeclarationNode *>(node.get()) ||
      dynamic_cast<const AssignmentNode *>(node.get()) || dynamic_cast<const AssertNode *>(node.get()))
    return evalSensitive(scanStatementsForCallFrame(node->children, methodName));
  // Compound statements.
  if (const auto *ifNode = dynamic_cast<const IfNode *>(node.get())) return scanIf(*ifNode, methodName);
  if (const auto *whileNode = dynamic_cast<const WhileNode *>(node.get()))
    return compound({scanCondition(whileNode->condition, methodName),
                     scanStatementsForCallFrame(node->children, methodName)});
  if (const auto *forNode = dynamic_cast<const ForNode *>(node.get()))
    return compound({scanStatementsForCallFrame(node->children, methodName),
                     scanStatementForCallFrame(forNode->rangeStart, methodName),
                     scanStatementForCallFrame(forNode->rangeEnd, methodName),
                     scanStatementForCallFrame(forNode->rangeStep, methodName),
                     scanStatementForCallFrame(forNode->iterable, methodName)});
  if (dynamic_cast<const BlockNode *>(node.get()) || dynamic_cast<const ExpressionNode *>(node.get()))
    return evalSensitive(scanStatementsForCallFrame(node->children, methodName));
  // Anything else needs a frame.
  return CallFrameScan{false, scanStatementsForCallFrame(node->children, methodName).usesEval};
}

void emitMethodDefinition(std::ostream &out, const ClassNode &classNode, const std::shared_ptr<MethodNode> &method,
                          bool hasTestTimeout, std::unordered_set<std::string> &emittedSymbols) {
  using namespace codegen_messages;
  // Out parameters are assigned on every normal exit and never read first.
  checkOutParameters(method->parameters, method->children, method->token, classNode.text + "." + method->text);

  // Flags and symbol.
  const bool isConstructor = method->isConstructor;
  const bool isStatic = !isConstructor && stringVectorContains(method->modifiers, "static");
  const std::string symbol = isConstructor
                                 ? constructorDefinitionSymbol(classNode.package, classNode.text, method->duplicateIndex)
                                 : methodDefinitionSymbol(classNode.package, classNode.text, method->text,
                                                          method->duplicateIndex);
  if (!emittedSymbols.insert(symbol).second) return;

  // Header.
  const std::string resultType = isConstructor ? std::string("void") : irTypeOf(method->returnType);
  const std::string receiverType = isConstructor ? std::string("i8*") : irTypeOf(classNode.text);

  // A definition known to compile: its declaration and the thunk. (Not a
  // generic class's instance, which the template's lines do not vouch for.)
  if (classNode.genericParameters.empty() && classNode.text.find("__T_") == std::string::npos &&
      classNode.text.find('<') == std::string::npos && leavesOutDefinition(method->token)) {
    out << "declare " << resultType << " @" << symbol << "(";
    bool firstType = true;
    if (!isStatic) {
      out << receiverType;
      firstType = false;
    }
    for (const FunctionParam &parameter : method->parameters) {
      out << (firstType ? "" : ", ") << irParameterTypeOfParam(parameter);
      firstType = false;
    }
    out << ")\n\n";
    emitDynamicInvokeThunk(out, &classNode, method, symbol, method->duplicateIndex);
    return;
  }

  CallFrameScan scan = scanCallFrameNeeds(method->children, method->text);
  // A constructor also runs its class's field initialisers.
  if (isConstructor && !constructorDelegatesToThis(method))
    for (const auto &child : classNode.children)
      if (const auto *field = dynamic_cast<const FieldNode *>(child.get());
          field && field->initializer && !isStaticMember(*field))
        scan = methodemission::compound({scan, scanStatementForCallFrame(field->initializer, method->text)});
  // The constructor's entry for an object just made from its class's
  // constants at a site of the class, where its first statements write it.
  std::vector<std::pair<const void *, std::uint64_t>> freshPlan;
  if (isConstructor && !scan.usesEval && !hasTestTimeout) freshPlan = methodemission::freshObjectPlan(classNode, method);
  for (const bool fresh : {false, true}) {
  if (fresh && freshPlan.empty()) break;
  if (fresh)
    out << "define internal void @" << freshConstructorPrefix << symbol << "(";
  else
    out << "define " << resultType << " @" << symbol << "(";
  bool first = true;
  if (!isStatic) {
    out << receiverType << " %__self";
    first = false;
  }
  for (const FunctionParam &parameter : method->parameters) {
    out << (first ? "" : ", ") << irParameterTypeOfParam(parameter) << " %" << argumentSlotName(parameter);
    first = false;
  }
  out << (fresh ? ") inlinehint nounwind {\nentry:\n" : ") nounwind {\nentry:\n");

  // The method's context and the module globals; current until the
  // closing brace, also when an error leaves.
  {
  ILGenContext generation(&out);
  if (fresh) {
    generation.freshObject = true;
    generation.freshPlan = freshPlan;
  }
  setCurrentILGenContext(&generation);
  struct Restore {
    ~Restore() { setCurrentILGenContext(nullptr); }
  } restore;
  declareModuleGlobals(generation, classNode.context);

  // Error target.
  const std::string errorLabel = generation.newLabel("entry_error");
  generation.setErrorTarget(errorLabel);

  // Test time-out counter.
  generation.testTimeoutPolling = hasTestTimeout;
  if (hasTestTimeout) {
    const std::string counter = generation.newTemporary();
    generation.emit(counter + " = alloca i32");
    generation.emit("store i32 0, i32* " + counter);
    generation.loopPollCounter = counter;
  }

  // Frame decision and the entry poll.
  generation.callTracking = !scan.frameless;
  generation.stackChecked = scan.frameless && bodyContainsCall(method->children);
  generation.bindsCallLocals = scan.usesEval;
  // A cancel at the entry poll leaves before the frame is pushed: through
  // the frame-failure exit, which pops nothing (the error exit would pop the
  // caller's frame).
  std::string frameFailure;
  if (hasTestTimeout) {
    if (generation.callTracking) frameFailure = generation.newLabel("entry_return");
    generation.emitTestTimeoutPollCall(frameFailure);
  }

  // Call frame.
  if (generation.callTracking) {
    const std::string entered = generation.newTemporary();
    const std::string body = generation.newLabel("entry_body");
    if (frameFailure.empty()) frameFailure = generation.newLabel("entry_return");
    const ILValue name = generation.stringConstant(
        shownFrameName(classNode.text + (isConstructor ? std::string(".<init>") : "." + method->text)));
    const TokenPtr token = sourceSiteToken(method->token);
    const ILValue path = generation.stringConstant(token && token->sourceName ? *token->sourceName : "<unknown>");
    emitFrameEntry(generation, entered, name, path, token);
    generation.emit("br i1 " + entered + ", label %" + body + ", label %" + frameFailure);
    generation.emitLabel(body);
  } else if (generation.stackChecked) {
    frameFailure = emitStackCheck(generation);
  }

  // Receiver.
  if (!isStatic) {
    const std::string storage = primitiveStorageType(isConstructor ? std::string("Object") : classNode.text, receiverType);
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca " + storage);
    generation.declareLocal("this", receiverType, slot, storage,
                            !isConstructor && isUnsignedPrimitiveName(classNode.simpleName));
    generation.emitLocalStore(generation.lookupLocal("this"), makeILValue(receiverType, "%__self"), false);
    generation.setVariableKind("this", 2);
  }

  // Parameters; an out parameter lives in the caller's slot.
  emitParameterSlots(generation, method->parameters, method->context);

  // Receiver and parameters, visible to eval and compile.
  if (generation.bindsCallLocals) emitBindCallLocal(generation, method->context);

  // Constructor prologue.
  if (isConstructor && !constructorDelegatesToThis(method))
    methodemission::emitConstructorPrologue(generation, classNode, method);

  // Body.
  emitStatementSequence(method->children, out, /*skipFunctions=*/true, method->context);

  // Missing return.
  if (resultType != "void" && !method->children.empty() && !statementsAlwaysReturnOrThrow(method->children))
    throw CompilerException(method->token, std::string(missingReturnInMethod) + method->text,
                            CompilerException::SyntaxErrorKind);
  // Fall-through, error and frame-failure exits.
  emitBodyExits(generation, resultType, errorLabel, frameFailure);
  }
  out << "}\n\n";
  }

  // The thunk.
  emitDynamicInvokeThunk(out, &classNode, method, symbol, method->duplicateIndex);
}

} // namespace zolv::compiler
