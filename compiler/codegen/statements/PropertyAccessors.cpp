/*
 * Writes the IR functions through which compiled code reads and writes properties.
 * emitPropertyAccessor decides from the body whether a call frame is needed and stores the
 * receiver and value in slots. It then goes to the backing field with emitFieldGet and
 * emitFieldSet, or emits the accessor's own statements. Signal notifications follow the store and
 * are sent when the value changed. emitNativePropertyGetter instead forwards a collection's size
 * property to a runtime function. Entry and exit must stay paired: a path that entered a frame
 * leaves it before returning, and one that failed to enter must not.
 */
#include "compiler/codegen/statements/PropertyAccessors.h"
#include "compiler/codegen/ir/SourceSites.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CallLocalBinding.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ClassSymbols.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/FrameElision.h"
#include "compiler/codegen/statements/FunctionEmission.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/TypeNameGrammar.h"

#include <array>
#include <ostream>
#include <unordered_set>

namespace zolv::compiler {

namespace propertyaccessors {

// Links a collection class and one of its members to the runtime function that implements it.
struct SizeNative {
  std::string_view className;
  std::string_view member;
  std::string_view native;
};

// className is matched against a collection's representation name when it has one, so several
// collection classes can share a row. A new representation needs its own row here before its size
// property can be forwarded.
constexpr std::array<SizeNative, 6> kSizeNatives = {{
    {"Array", "size", "zolv_collections_Array_size"},
    {"ArrayList", "size", "zolv_collections_ArrayList_size"},
    {"ImmutableList", "size", "zolv_collections_ImmutableList_size"},
    {"Map", "size", "zolv_collections_Map_size"},
    {"Tuple", "size", "zolv_collections_Tuple_size"},
    {"HashSet", "size", "zolv_collections_HashSet_size"},
}};

// Makes the context current for the time one accessor is written. The destructor also runs when a
// CompilerException leaves the scope, so no dangling pointer stays behind. It resets to null and
// does not restore an earlier context, so two of these must not be nested.
struct CurrentContext {
  explicit CurrentContext(ILGenContext &context) { setCurrentILGenContext(&context); }
  ~CurrentContext() { setCurrentILGenContext(nullptr); }
};

// Ends the error and failure blocks, where no computed value exists: a result type other than void
// gets the default of that type.
std::string returnLine(const std::string &resultType) {
  return resultType == "void" ? std::string("ret void") : "ret " + resultType + " " + defaultIrValue(resultType);
}

// Declared ahead because it and statementPasses call each other for nested ifs.
bool ifPasses(const IfNode &node);

// Decides for one statement whether it can do without a call frame. Node kinds are listed one by
// one, and a null statement passes.
bool statementPasses(const std::shared_ptr<AbstractNode> &statement) {
  if (!statement) return true;
  // Tested before the node kinds, so a return or an assignment that uses eval or compile is
  // refused too.
  if (usesEvalOrCompile(statement)) return false;
  if (dynamic_cast<const OperatorExpressionNode *>(statement.get()) && statement->token) {
    const std::string &op = statement->token->text;
    if (op == "/" || op == "//" || op == "%" || op == "<<" || op == ">>" || op == "[]") return false;
  }
  if (dynamic_cast<const ReturnNode *>(statement.get())) return true;
  if (dynamic_cast<const DeclarationNode *>(statement.get()) || dynamic_cast<const AssignmentNode *>(statement.get()))
    return true;
  if (dynamic_cast<const AssertNode *>(statement.get())) return accessorBodyIsFrameless(statement->children);
  if (dynamic_cast<const ExpressionNode *>(statement.get())) return accessorBodyIsFrameless(statement->children);
  if (const auto *ifNode = dynamic_cast<const IfNode *>(statement.get())) return ifPasses(*ifNode);
  if (const auto *whileNode = dynamic_cast<const WhileNode *>(statement.get()))
    return whileNode->condition && accessorBodyIsFrameless(statement->children);
  if (const auto *forNode = dynamic_cast<const ForNode *>(statement.get())) {
    // A for loop leaves the parts it does not use null, and those are skipped. The casts give the
    // list one element type.
    for (const std::shared_ptr<AbstractNode> &part :
         {std::shared_ptr<AbstractNode>(forNode->rangeStart), std::shared_ptr<AbstractNode>(forNode->rangeEnd),
          std::shared_ptr<AbstractNode>(forNode->rangeStep), std::shared_ptr<AbstractNode>(forNode->iterable)})
      if (part && !accessorBodyIsFrameless({part})) return false;
    return accessorBodyIsFrameless(statement->children);
  }
  if (dynamic_cast<const BlockNode *>(statement.get())) return accessorBodyIsFrameless(statement->children);
  // An unlisted kind costs a frame, so a new statement type works without a change here and is
  // merely slower until it is added.
  return false;
}

bool ifPasses(const IfNode &node) {
  if (!node.condition || !accessorBodyIsFrameless(node.children)) return false;
  if (!node.elseBranch) return true;
  // An elif is an IfNode held in elseBranch and is judged by recursion, so one branch that fails
  // refuses the whole chain. A plain else is judged by its children.
  if (const auto *elif = dynamic_cast<const IfNode *>(node.elseBranch.get())) return ifPasses(*elif);
  return accessorBodyIsFrameless(node.elseBranch->children);
}

// True when the node may enter an accessor or a method, so that the accessor
// may recurse without a frame (a getter that reads the same property of the
// next object of a chain): a call, a member access, or a name that is not a
// field of the class (a property of it or of a parent), the setter's value
// and `this` aside.
bool mayEnterOtherCode(const std::shared_ptr<AbstractNode> &node, const std::unordered_set<std::string> &fields) {
  if (!node) return false;
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) && node->token && node->token->isCall) return true;
  if (dynamic_cast<const ValueExpressionNode *>(node.get()) && node->token &&
      node->token->type == TokenTypes::IDENTIFIER) {
    const std::string &name = node->token->text;
    // The dot means a member of another object, and reading that member may run its getter.
    if (name.find('.') != std::string::npos) return true;
    if (name != "value" && name != "this" && !fields.contains(name)) return true;
  }
  for (const auto &child : node->children)
    if (mayEnterOtherCode(child, fields)) return true;
  // Conditions, else branches and loop bounds are held in fields of their own rather than among
  // the children, so the walk above does not reach them.
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get()))
    return mayEnterOtherCode(branch->condition, fields) || mayEnterOtherCode(branch->elseBranch, fields);
  if (const auto *loop = dynamic_cast<const WhileNode *>(node.get())) return mayEnterOtherCode(loop->condition, fields);
  if (const auto *loop = dynamic_cast<const ForNode *>(node.get()))
    return mayEnterOtherCode(loop->rangeStart, fields) || mayEnterOtherCode(loop->rangeEnd, fields) ||
           mayEnterOtherCode(loop->rangeStep, fields) || mayEnterOtherCode(loop->iterable, fields);
  return false;
}

// Collects the fields declared directly in the class. An inherited field is not in the set and
// counts as possible other code, which costs an extra stack check but does not miss a recursion.
bool accessorMayEnterOtherCode(const std::vector<std::shared_ptr<AbstractNode>> &statements, const ClassNode &owner) {
  std::unordered_set<std::string> fields;
  for (const auto &child : owner.children)
    if (const auto *field = dynamic_cast<const FieldNode *>(child.get())) fields.insert(field->text);
  for (const auto &statement : statements)
    if (mayEnterOtherCode(statement, fields)) return true;
  return false;
}

}  // namespace propertyaccessors

// Reads a field by name through the runtime function for its IR type. The field name is emitted as
// a string constant first, because the call takes a pointer to it.
ILValue emitFieldGet(ILGenContext &generation, const std::string &object, const std::string &fieldName,
                     const std::string &irType) {
  const ILValue name = generation.stringConstant(fieldName);
  const std::string result = generation.newTemporary();
  std::string type = irType;
  if (irType == "i64")
    generation.emit(result + " = call i64 @Zolv_getField_i64(i8* " + object + ", i8* " + name.value + ")");
  else if (irType == "double")
    generation.emit(result + " = call double @Zolv_getField_double(i8* " + object + ", i8* " + name.value + ")");
  else if (irType == "i1")
    generation.emit(result + " = call i1 @Zolv_getField_i1(i8* " + object + ", i8* " + name.value + ")");
  else {
    // Types without a function of their own are read as i8*, and the returned value carries that
    // type, which can differ from the one asked for.
    type = "i8*";
    generation.emit(result + " = call i8* @Zolv_getField_ptr(i8* " + object + ", i8* " + name.value + ")");
  }
  return makeILValue(type, result);
}

// The value's own IR type picks the function: i64 goes to Zolv_setField_i64, while types other
// than i64, double and i1 go to Zolv_setField_ptr as i8*.
void emitFieldSet(ILGenContext &generation, const std::string &object, const std::string &fieldName,
                  const ILValue &value) {
  const ILValue name = generation.stringConstant(fieldName);
  std::string setter = "Zolv_setField_ptr";
  std::string type = "i8*";
  if (value.type == "i64" || value.type == "double" || value.type == "i1") {
    setter = "Zolv_setField_" + value.type;
    type = value.type;
  }
  generation.emit("call void @" + setter + "(i8* " + object + ", i8* " + name.value + ", " + type + " " + value.value +
                  ")");
}

// One failing statement is enough to require a frame. An empty list passes, so an accessor without
// a body gets none.
bool accessorBodyIsFrameless(const std::vector<std::shared_ptr<AbstractNode>> &statements) {
  for (const auto &statement : statements)
    if (!propertyaccessors::statementPasses(statement)) return false;
  return true;
}

std::string lookupCollectionSizeNative(std::string_view simpleClassName, std::string_view member) {
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(simpleClassName);
  if (!row) return {};
  // The representation name wins over the class's own name, so a class that shares another's
  // representation uses that one's native. An unknown class or member gives an empty string.
  const std::string_view key = row->representation.empty() ? row->simpleName : row->representation;
  for (const auto &entry : propertyaccessors::kSizeNatives)
    if (entry.className == key && entry.member == member) return std::string(entry.native);
  return {};
}

std::string nativeCollectionSizeSymbol(std::string_view className, std::string_view member) {
  // Cuts a generic instance back to its base: ArrayList__T_Int is looked up as ArrayList.
  // Narrowing the view is fine here because the result is a new string.
  if (const std::size_t marker = className.find("__T_"); marker != std::string_view::npos)
    className = className.substr(0, marker);
  return lookupCollectionSizeNative(simpleTypeName(className), member);
}

// True means the property is taken care of, even when it has no getter or the getter was written
// earlier. False means nothing was written and the caller has to handle it.
bool emitNativePropertyGetter(std::ostream &out, const ClassNode *classNode,
                              const std::shared_ptr<PropertyNode> &property,
                              std::unordered_set<std::string> &emittedSymbols) {
  if (!classNode || !property || !property->isAutoImplemented || !stringVectorContains(property->modifiers, "native"))
    return false;
  const std::string native = nativeCollectionSizeSymbol(classNode->text, property->text);
  if (native.empty()) return false;
  if (property->hasGetter) {
    const std::string getter = propertyAccessorSymbol(classNode->package, classNode->text, property->text, false);
    const std::string type = irTypeOf(property->type);
    // The set keeps a getter from being defined twice, which LLVM would reject.
    if (emittedSymbols.insert(getter).second) {
      out << "define " << type << " @" << getter << "(i8* %__self) nounwind {\n";
      out << "entry:\n";
      out << "  %t0 = call " << type << " @" << native << "(i8* %__self)\n";
      out << "  ret " << type << " %t0\n";
      out << "}\n\n";
    }
  }
  return true;
}

// Emits a comparison and returns the name of an i1 register that is true when the values differ.
// One operand's type is enough to choose the comparison, and both are then written with it, so
// callers must pass two values of the same IR type.
std::string emitValuesDiffer(ILGenContext &generation, const ILValue &before, const ILValue &after) {
  const std::string result = generation.newTemporary();
  if (before.type == "double" || after.type == "double") {
    // Unequal as numbers, or NaN on exactly one side.
    const std::string unequal = generation.newTemporary();
    // "one" is an ordered comparison and gives false as soon as either side is NaN, so a change to
    // or from NaN needs the test below.
    generation.emit(unequal + " = fcmp one double " + before.value + ", " + after.value);
    const std::string wasNaN = generation.newTemporary();
    // Comparing a value with itself using "uno" is true exactly for NaN. Going from 1.0 to NaN
    // gives false and true, whose xor reports a change; NaN to NaN gives true and true, whose xor
    // does not.
    generation.emit(wasNaN + " = fcmp uno double " + before.value + ", " + before.value);
    const std::string isNaN = generation.newTemporary();
    generation.emit(isNaN + " = fcmp uno double " + after.value + ", " + after.value);
    const std::string nanChanged = generation.newTemporary();
    generation.emit(nanChanged + " = xor i1 " + wasNaN + ", " + isNaN);
    generation.emit(result + " = or i1 " + unequal + ", " + nanChanged);
    return result;
  }
  if (before.type == "i1" || after.type == "i1") {
    generation.emit(result + " = icmp ne i1 " + before.value + ", " + after.value);
    return result;
  }
  if (before.type == "i64" || after.type == "i64") {
    generation.emit(result + " = icmp ne i64 " + before.value + ", " + after.value);
    return result;
  }
  // Remaining types are compared as pointers by Zolv_deepEquals, whose answer means equal, so the
  // xor with true turns it round.
  const std::string equal = generation.newTemporary();
  generation.emit(equal + " = call i1 @Zolv_deepEquals(i8* " + before.value + ", i8* " + after.value + ")");
  generation.emit(result + " = xor i1 " + equal + ", true");
  return result;
}

void emitSignalNotification(ILGenContext &generation, const std::shared_ptr<PropertyNode> &property,
                            const std::string &propertyName, bool isStatic) {
  // Writes nothing for a property that is not a signal. The check comes before the static one, so
  // static properties without the modifier raise no error.
  if (!property || !stringVectorContains(property->modifiers, "signal")) return;
  if (isStatic)
    throw CompilerException(property->token, std::string(codegen_messages::staticSignalProperty),
                            CompilerException::SyntaxErrorKind);
  const std::string loaded = emitReceiverLoad(generation, property->token, codegen_messages::signalNeedsInstance);
  const ILValue name = generation.stringConstant(propertyName);
  generation.emit("call void @zolv_binding_Binding_notifyMemberRaw(i8* " + loaded + ", i8* " + name.value + ")");
}

// Wraps the notification in a branch. With before 3 and after 3 control jumps straight to
// signal_done; with 3 and 5 it passes through the notify block first.
void emitSignalNotificationOnChange(ILGenContext &generation, const std::shared_ptr<PropertyNode> &property,
                                    const std::string &propertyName, bool isStatic, const ILValue &before,
                                    const ILValue &after, const std::string &notifyLabel) {
  const std::string changed = emitValuesDiffer(generation, before, after);
  const std::string notify = generation.newLabel(notifyLabel);
  const std::string done = generation.newLabel("signal_done");
  generation.emit("br i1 " + changed + ", label %" + notify + ", label %" + done);
  generation.emitLabel(notify);
  emitSignalNotification(generation, property, propertyName, isStatic);
  // LLVM blocks do not run on into the next one, so this jump is needed even though its label
  // follows directly. Later code continues in the signal_done block.
  generation.emit("br label %" + done);
  generation.emitLabel(done);
}

// A static getter is called with an empty argument list, and the receiver arguments are then
// ignored.
ILValue emitPropertyGetterCall(ILGenContext &generation, const std::string &getterSymbol, const std::string &irType,
                               bool isStatic, const std::string &receiverType, const std::string &receiver) {
  const std::string result = generation.newTemporary();
  if (isStatic)
    generation.emit(result + " = call " + irType + " @" + getterSymbol + "()");
  else
    generation.emit(result + " = call " + irType + " @" + getterSymbol + "(" + receiverType + " " + receiver + ")");
  return makeILValue(irType, result);
}

// Writes one complete accessor function: header, frame or stack check, slots, body, then the error
// blocks. Exactly one of two bodies is written, the direct field access or the accessor's own
// statements, and the flag done tells them apart.
void emitPropertyAccessor(std::ostream &out, const ClassNode *classNode, const std::shared_ptr<PropertyNode> &property,
                          bool isSetter) {
  using namespace codegen_messages;
  if (!classNode || !property) return;
  // Header.
  const bool isStatic = stringVectorContains(property->modifiers, "static");
  const std::string &name = property->text;
  const std::string symbol = propertyAccessorSymbol(classNode->package, classNode->text, name, isSetter);
  const std::string valueType = irTypeOf(property->type);
  const std::string resultType = isSetter ? std::string("void") : valueType;
  const std::string receiverType = irTypeOf(classNode->text);
  out << "define " << resultType << " @" << symbol << "(";
  if (!isStatic) out << receiverType << " %__self";
  // The comma depends on a receiver being there: an i64 setter on an instance ends in ", i64
  // %value)", a static one has just "(i64 %value)".
  if (isSetter) out << (isStatic ? "" : ", ") << valueType << " %value";
  out << ") nounwind {\nentry:\n";

  {
    // The accessor's context, its globals and its error target.
    ILGenContext generation(&out);
    // Declared after the context so that it is destroyed first, which clears the global pointer
    // while the context still exists.
    propertyaccessors::CurrentContext current(generation);
    declareModuleGlobals(generation, classNode->context);
    // The target is set before any body code is emitted, so code that can fail has a label to jump
    // to. The block itself is written at the end of the function.
    const std::string errorLabel = generation.newLabel("entry_error");
    generation.setErrorTarget(errorLabel);

    // The body and the frame decision.
    const std::shared_ptr<BlockNode> &body = isSetter ? property->setterBody : property->getterBody;
    // Gives the reference below something to bind to when the accessor has no body. It is static
    // so that it outlives this call.
    static const std::vector<std::shared_ptr<AbstractNode>> kNoStatements;
    const std::vector<std::shared_ptr<AbstractNode>> &statements = body ? body->children : kNoStatements;
    const bool frameless = accessorBodyIsFrameless(statements);
    generation.callTracking = !frameless;
    // A frameless accessor can still recurse, for example a getter that reads the same property of
    // the next object in a chain. Without a frame nothing else here bounds the depth, so such a
    // body gets a separate stack check.
    generation.stackChecked =
        frameless && (!classNode || bodyContainsCall(statements) ||
                      propertyaccessors::accessorMayEnterOtherCode(statements, *classNode));
    // One statement with eval or compile is enough to make this and value visible for the whole
    // accessor.
    for (const auto &statement : statements)
      generation.bindsCallLocals = generation.bindsCallLocals || usesEvalOrCompile(statement);

    // Frame entry.
    std::string frameFailure;
    // frameFailure stays empty when neither a frame nor a stack check is written, and the end of
    // the function uses that to leave out the failure block.
    if (!frameless) {
      const std::string entered = generation.newTemporary();
      const std::string bodyLabel = generation.newLabel("entry_body");
      frameFailure = generation.newLabel("entry_return");
      // A getter for size in class Box is passed on as "Box.<get>size".
      const ILValue frameName = generation.stringConstant(
          shownFrameName(classNode->simpleName + (isSetter ? ".<set>" : ".<get>") + name));
      const TokenPtr token = sourceSiteToken(property->token);
      const ILValue path = generation.stringConstant(token && token->sourceName ? *token->sourceName : "<unknown>");
      emitFrameEntry(generation, entered, frameName, path, token);
      // A failed entry jumps to entry_return and not to the error block, because that block leaves
      // a frame which in this case was not entered.
      generation.emit("br i1 " + entered + ", label %" + bodyLabel + ", label %" + frameFailure);
      generation.emitLabel(bodyLabel);
    } else if (generation.stackChecked) {
      // The returned label becomes the target of the failed check, so its block has to be written
      // at the end like the one for a failed frame entry.
      frameFailure = emitStackCheck(generation);
    }

    // The this and value slots.
    if (!isStatic) {
      // Statements look up this by name among the locals, so the incoming argument is copied into
      // a stack slot. The storage type can differ from the type of the value, which is why both
      // are declared.
      const std::string storage = primitiveStorageType(classNode->text, receiverType);
      const std::string slot = generation.newTemporary();
      generation.emit(slot + " = alloca " + storage);
      generation.declareLocal("this", receiverType, slot, storage, isUnsignedPrimitiveName(classNode->text));
      generation.emitLocalStore(generation.lookupLocal("this"), makeILValue(receiverType, "%__self"), false);
    }
    // The setter's argument gets a slot in the same way, under the name value that the body uses.
    if (isSetter) {
      const std::string storage = primitiveStorageType(property->type, valueType);
      const std::string slot = generation.newTemporary();
      generation.emit(slot + " = alloca " + storage);
      generation.declareLocal("value", valueType, slot, storage, isUnsignedPrimitiveName(property->type));
      generation.emitLocalStore(generation.lookupLocal("value"), makeILValue(valueType, "%value"), false);
    }

    // This and value, visible to eval and compile.
    if (generation.bindsCallLocals) emitBindCallLocal(generation, property->context);

    const bool isSignal = stringVectorContains(property->modifiers, "signal");
    const bool isEntity = isEntityRelationshipProperty(property);
    // Set when the field access below has written its own ret. It stays false if the requested
    // accessor is not declared, and the path for accessors with statements then takes over.
    bool done = false;

    // Auto-implemented instance accessors reach the backing field.
    if (property->isAutoImplemented && !isStatic) {
      // The backing field is the property name with an underscore in front: size is stored as
      // _size.
      const std::string field = "_" + name;
      if (!isSetter && property->hasGetter) {
        ILValue value = emitFieldGet(generation, "%__self", field, resultType);
        if (isEntity) {
          // The relationship call below takes and returns i8*, so a property with another IR type
          // cannot go through it.
          if (resultType != "i8*")
            throw CompilerException(property->token, std::string(entityPropertyNotReference),
                                    CompilerException::TypeErrorKind);
          const ILValue propertyName = generation.stringConstant(name);
          const std::string read = generation.newTemporary();
          // The runtime receives the stored value and its result replaces it as what the getter
          // returns. The pending error check comes before the ret, so a failed read does not hand
          // out that result.
          generation.emit(read + " = call i8* @Zolv_entityRelationshipRead(i8* %__self, i8* " + propertyName.value +
                          ", i8* " + value.value + ")");
          value = makeILValue("i8*", read);
          emitPendingErrorCheck(generation);
        }
        emitFrameExit(generation);
        generation.emit("ret " + resultType + " " + value.value);
        done = true;
      } else if (isSetter && property->hasSetter) {
        const ILValue assigned = makeILValue(valueType, "%value");
        // The old value has to be read before the store, otherwise both sides of the comparison
        // would be the new one and no notification would go out. Storing 5 over 3 notifies;
        // storing 3 over 3 does not.
        if (isSignal) {
          // The value is always stored; only the notification waits for a change.
          const ILValue before = emitFieldGet(generation, "%__self", field, valueType);
          emitFieldSet(generation, "%__self", field, assigned);
          emitSignalNotificationOnChange(generation, property, name, false, before, assigned, "signal_apply");
        } else {
          emitFieldSet(generation, "%__self", field, assigned);
        }
        // Called after the store, so the field already holds the new value when the runtime is
        // told of the write.
        if (isEntity) {
          const ILValue propertyName = generation.stringConstant(name);
          generation.emit("call void @Zolv_entityRelationshipWritten(i8* %__self, i8* " + propertyName.value +
                          ", i8* %value)");
        }
        emitFrameExit(generation);
        generation.emit("ret void");
        done = true;
      }
    }
    // A static auto-implemented signal property has nowhere to notify.
    if (!done && property->isAutoImplemented && isStatic && isSignal)
      throw CompilerException(property->token, std::string(staticSignalProperty), CompilerException::SyntaxErrorKind);

    // Accessors with statements.
    if (!done) {
      const std::string getter = propertyAccessorSymbol(classNode->package, classNode->text, name, false);
      const std::string receiver = isStatic ? std::string() : std::string("%__self");
      ILValue before;
      // A setter with its own body may change the value or store it elsewhere, so the change is
      // judged by what the getter returns before and after. If the property is 10 and the body
      // cuts 12 down to 10, both reads give 10 and nothing is sent. This is why such a signal
      // needs a getter.
      if (isSetter && isSignal) {
        if (!property->hasGetter)
          throw CompilerException(property->token, std::string(signalNeedsGetter), CompilerException::SyntaxErrorKind);
        before = emitPropertyGetterCall(generation, getter, valueType, isStatic, receiverType, receiver);
      }
      emitStatementSequence(statements, out, /*skipFunctions=*/true, property->context);
      if (!isSetter) {
        // A getter that could run off its end would have no value to return, so it is rejected.
        // This also catches an auto-implemented property whose getter was requested but not
        // declared.
        if (!body || !statementsAlwaysReturnOrThrow(statements))
          throw CompilerException(property->token, std::string(missingReturnInProperty) + name,
                                  CompilerException::SyntaxErrorKind);
        // The check above shows that control does not get here, but the block left open after the
        // statements still needs a terminator to be valid IR.
        emitFrameExit(generation);
        generation.emit(propertyaccessors::returnLine(resultType));
      } else {
        if (isSignal) {
          // Read after the body and before the frame exit, so the getter call and the notification
          // still belong to this accessor's frame.
          const ILValue after = emitPropertyGetterCall(generation, getter, valueType, isStatic, receiverType, receiver);
          emitSignalNotificationOnChange(generation, property, name, isStatic, before, after, "signal_notify");
        }
        emitFrameExit(generation);
        generation.emit("ret void");
      }
    }

    // Error and frame-failure blocks.
    generation.emitLabel(errorLabel);
    // Code that jumps here has passed the frame entry, so the frame is left once before returning.
    // A frameless accessor has none to leave.
    if (!frameless) generation.emit("call void @Zolv_exitCall()");
    generation.emit(propertyaccessors::returnLine(resultType));
    // Reached when the frame or stack check failed. There is no Zolv_exitCall here because no
    // frame was entered, and an extra one would upset the pairing of entries and exits.
    if (!frameFailure.empty()) {
      generation.emitLabel(frameFailure);
      generation.emit(propertyaccessors::returnLine(resultType));
    }
    // The label belongs to this function's IR, so the target is dropped once its last block has
    // been written.
    generation.clearErrorTarget();
  }
  out << "}\n\n";
}

} // namespace zolv::compiler
