/*
 * Writes LLVM IR adapters that let reflective callers use members through uniform signatures. A
 * method thunk takes a boxed receiver and an ArrayList of arguments, turns each parameter into the
 * IR form the member expects, calls it and boxes the result. Property thunks only unbox the
 * receiver and forward the value in its own IR type. The helpers emit into the current
 * ILGenContext, so one must be installed before they run. Within a method thunk, arguments come
 * first, then the pending-error check, then the call, and failures share one exit that returns
 * null.
 */
#include "compiler/codegen/statements/DynamicInvokeThunks.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ClassSymbols.h"
#include "compiler/codegen/statements/DefaultValues.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/TypeNameGrammar.h"

#include <ostream>

namespace zolv::compiler {

namespace dynamicthunks {

// The current context for the lifetime of a thunk, also when an error leaves.
struct CurrentContext {
  // The destructor sets the current context to null rather than back to an earlier one, so code
  // that had its own context current must install it again after a thunk has been written.
  explicit CurrentContext(ILGenContext &context) { setCurrentILGenContext(&context); }
  ~CurrentContext() { setCurrentILGenContext(nullptr); }
};

// The receiver read out of its box for a class of primitive values.
std::string unboxedField(ILGenContext &generation, const std::string &irType, const std::string &object,
                         const std::string &valueName) {
  // Types other than i64 and double fall through to the i1 read, so callers pass just these three
  // IR types.
  const std::string value = generation.newTemporary();
  if (irType == "i64")
    generation.emit(value + " = call i64 @Zolv_getField_i64(i8* " + object + ", i8* " + valueName + ")");
  else if (irType == "double")
    generation.emit(value + " = call double @Zolv_getField_double(i8* " + object + ", i8* " + valueName + ")");
  else
    generation.emit(value + " = call i1 @Zolv_getField_i1(i8* " + object + ", i8* " + valueName + ")");
  return value;
}

// The argument at `index` of the thunk's list for a parameter: an integer or
// floating parameter reads its element in its own form, unboxed where the
// list holds it packed (the runtime reads any other element as
// convertDynamicArgument does); any other parameter takes the element
// through convertDynamicArgument.
ILValue listArgument(const FunctionParam &parameter, const std::string &index, const std::string &valueName) {
  ILGenContext &generation = currentILGenContext();
  const std::string simple = simpleTypeName(parameter.type);
  // Char and CodeUnit are also i64 in IR but are not integer names here, so they take the last
  // path and are unboxed by convertDynamicArgument.
  const bool integer = isIntegerTypeNameForThunk(parameter.type);
  if (integer || simple == "Double" || simple == "Float") {
    // The declared type name goes along with the call because several types share an IR type: a
    // Short and a Long parameter both arrive as i64, and only the name tells them apart.
    const ILValue typeName = generation.stringConstant(parameter.type);
    const std::string value = generation.newTemporary();
    if (integer)
      generation.emit(value + " = call i64 @zolv_collections_ArrayList_reflectedIntegerArgument(i8* %__args, i64 " +
                      index + ", i8* " + typeName.value + ")");
    else
      generation.emit(value + " = call double @zolv_collections_ArrayList_reflectedFloatingArgument(i8* %__args, i64 " +
                      index + ", i8* " + typeName.value + ")");
    return makeILValue(integer ? "i64" : "double", value);
  }
  const std::string element = generation.newTemporary();
  generation.emit(element + " = call i8* @zolv_collections_ArrayList_operator_index(i8* %__args, i64 " + index + ")");
  return convertDynamicArgument(parameter, element, valueName);
}

}  // namespace dynamicthunks

// Compares the simple name and accepts the eight integer types only. Callers that also want the
// character types must test for them separately.
bool isIntegerTypeNameForThunk(std::string_view typeName) {
  const std::string simple = simpleTypeName(typeName);
  for (std::string_view name : {"Int", "UInt", "Long", "ULong", "Short", "UShort", "Byte", "SByte"})
    if (simple == name) return true;
  return false;
}

// A true result makes emitDynamicInvokeThunk write nothing, so no dynamic symbol is defined for
// such a method.
bool hasOutParameter(const std::vector<FunctionParam> &parameters) {
  for (const FunctionParam &parameter : parameters)
    if (parameter.passingMode == FunctionParam::Out) return true;
  return false;
}

// Emits the conversion and returns the value that holds the result. For an Int parameter and
// argument %a it emits Zolv_reflectedNumberArgument(%a, "Int"), then reads the returned box with
// Zolv_getField_i64. A Boolean goes through Zolv_checkedCast and an i1 read, while a String stops
// after the cast and stays an i8*.
ILValue convertDynamicArgument(const FunctionParam &parameter, const std::string &argument,
                               const std::string &valueName) {
  ILGenContext &generation = currentILGenContext();
  // A checked cast unless any object will do (a String parameter takes
  // null or a text, never another value read as one). A number parameter takes
  // a boxed number or Boolean of any kind, read below in its own form, as
  // the other reflective calls convert arguments.
  const std::string simple = simpleTypeName(parameter.type);
  const bool number = isIntegerTypeNameForThunk(parameter.type) || simple == "Double" || simple == "Float";
  std::string object = argument;
  // An empty type name is treated like Object: the argument is passed on with no cast.
  if (simple != "Object" && !parameter.type.empty()) {
    const ILValue typeName = generation.stringConstant(parameter.type);
    object = generation.newTemporary();
    generation.emit(object + " = call i8* @" + (number ? "Zolv_reflectedNumberArgument" : "Zolv_checkedCast") +
                    "(i8* " + argument + ", i8* " + typeName.value + ")");
  }
  // The boxed value read in the parameter's IR type.
  if (isIntegerTypeNameForThunk(parameter.type) || simple == "CodeUnit" || simple == "Char")
    return makeILValue("i64", dynamicthunks::unboxedField(generation, "i64", object, valueName));
  // The unboxing calls read from the cast result, not from the original argument, so the type
  // check comes before the field read.
  if (simple == "Boolean") return makeILValue("i1", dynamicthunks::unboxedField(generation, "i1", object, valueName));
  if (simple == "Double" || simple == "Float")
    return makeILValue("double", dynamicthunks::unboxedField(generation, "double", object, valueName));
  // Types outside the primitive names keep their object pointer.
  return makeILValue("i8*", object);
}

// Writes one complete function to out. Supplied arguments are matched to parameters by position,
// and the number supplied is known only when the thunk runs, so variadic and defaulted parameters
// produce branches in the emitted code instead of decisions made here.
void emitDynamicInvokeThunk(std::ostream &out, const ClassNode *classNode, const std::shared_ptr<MethodNode> &method,
                            const std::string &methodSymbol, std::uint64_t duplicateIndex) {
  // No thunk for abstract members and out parameters.
  if (!classNode || !method || stringVectorContains(method->modifiers, "abstract")) return;
  if (hasOutParameter(method->parameters)) return;
  // A constructor counts as an instance member whatever its modifiers say, since it needs the
  // object it is to initialise.
  const bool isStatic = !method->isConstructor && stringVectorContains(method->modifiers, "static");
  // The parameter types and duplicateIndex go into the symbol along with the package, class and
  // method names, so overloads of one name can have separate thunks.
  const std::string symbol = dynamicInvokeSymbol(classNode->package, classNode->text, method->text, duplicateIndex,
                                                 parameterTypeList(method->parameters));
  const std::string resultType = method->isConstructor ? std::string("void") : irTypeOf(method->returnType);
  // The entry label is written directly to the stream, not through the context created below, so
  // the context need not know that block by name.
  out << "define i8* @" << symbol << "(i8* %__self, i8* %__args) nounwind {\nentry:\n";
  {
    // The thunk's context; an argument that fails ends the thunk.
    ILGenContext generation(&out);
    // Declared after generation and therefore destroyed before it, so the current-context pointer
    // is cleared while the context still exists.
    dynamicthunks::CurrentContext current(generation);
    const std::string valueName = generation.stringConstant("_value").value;
    const std::string argumentFailed = generation.newLabel("dyn_failed");
    generation.setErrorTarget(argumentFailed);

    // The receiver.
    std::vector<std::string> arguments;
    arguments.reserve(method->parameters.size() + 1);
    if (!isStatic) {
      // For a class whose IR type is i64, an ordinary method receives the unboxed i64, but its
      // constructor receives the box itself as i8*.
      const std::string receiverType = method->isConstructor ? std::string("i8*") : irTypeOf(classNode->text);
      if (receiverType == "i8*")
        arguments.push_back("i8* %__self");
      else
        arguments.push_back(receiverType + " " +
                            dynamicthunks::unboxedField(generation, receiverType, "%__self", valueName));
    }
    // The number of arguments supplied.
    const std::string count = generation.newTemporary();
    // Read once in the entry block, which dominates the blocks that follow, so the loops and
    // default tests below can all use it.
    generation.emit(count + " = call i64 @zolv_collections_ArrayList_size(i8* %__args)");

    // Each parameter.
    for (std::size_t i = 0; i < method->parameters.size(); ++i) {
      const FunctionParam &parameter = method->parameters[i];
      const std::string index = std::to_string(i);
      // Packs the remaining arguments into a new list with an emitted loop. With the parameter at
      // index 1 and four arguments, the position runs 1, 2, 3 and the list gets three elements.
      // With one argument the first comparison, 1 < 1, fails and the list stays empty.
      if (parameter.positionalVariadic) {
        const std::string list = generation.newTemporary();
        generation.emit(list + " = call i8* @zolv_collections_ArrayList_literal0()");
        // The phi below must name the block that branches to the loop. An empty label means no
        // label has been emitted through the context yet, so the code is still in the hand-written
        // entry block.
        const std::string before = generation.currentBlockLabel().empty() ? std::string("entry")
                                                                           : generation.currentBlockLabel();
        const std::string condition = generation.newLabel("dyn_pack_cond");
        const std::string body = generation.newLabel("dyn_pack_body");
        const std::string end = generation.newLabel("dyn_pack_end");
        // Named before the loop because the phi refers to it, although the instruction defining it
        // comes later, in the loop body.
        const std::string next = generation.newTemporary();
        generation.emit("br label %" + condition);
        generation.emitLabel(condition);
        const std::string position = generation.newTemporary();
        // The back edge names the body block, so nothing emitted inside the body may open another
        // block without changing this operand too.
        generation.emit(position + " = phi i64 [" + index + ", %" + before + "], [" + next + ", %" + body + "]");
        const std::string more = generation.newTemporary();
        generation.emit(more + " = icmp slt i64 " + position + ", " + count);
        generation.emit("br i1 " + more + ", label %" + body + ", label %" + end);
        generation.emitLabel(body);
        const std::string element = generation.newTemporary();
        generation.emit(element + " = call i8* @zolv_collections_ArrayList_operator_index(i8* %__args, i64 " +
                        position + ")");
        // Elements are added as the boxed objects they are, with no cast or unboxing to the
        // variadic's element type.
        generation.emit("call void @zolv_collections_ArrayList_add(i8* " + list + ", i8* " + element + ")");
        generation.emit(next + " = add i64 " + position + ", 1");
        generation.emit("br label %" + condition);
        generation.emitLabel(end);
        arguments.push_back("i8* " + list);
        continue;
      }
      if (parameter.namedVariadic) {
        // The argument list is positional and carries no names, so the map is empty on this path
        // and no list element is read for it.
        arguments.push_back("i8* " + emitEmptyNamedArgumentMap(classNode->context, method->token, parameter.type).value);
        continue;
      }
      if (parameter.defaultValueTokens.empty()) {
        const ILValue value = dynamicthunks::listArgument(parameter, index, valueName);
        arguments.push_back(value.type + " " + value.value);
        continue;
      }
      // A defaulted parameter: the argument when supplied, else the default.
      const std::string irType = irTypeOf(parameter.type);
      const std::string supplied = generation.newLabel("dyn_arg");
      const std::string fallback = generation.newLabel("dyn_default");
      const std::string joined = generation.newLabel("dyn_arg_done");
      const std::string present = generation.newTemporary();
      // Strictly greater, as the index starts at 0: for index 2, a count of 3 takes the argument
      // and a count of 2 takes the default.
      generation.emit(present + " = icmp sgt i64 " + count + ", " + index);
      generation.emit("br i1 " + present + ", label %" + supplied + ", label %" + fallback);
      generation.emitLabel(supplied);
      const ILValue given = convertILValueToType(dynamicthunks::listArgument(parameter, index, valueName), irType);
      generation.emit("br label %" + joined);
      // Read after the value has been emitted, not taken from the supplied label: emitting the
      // value may open further blocks, and the phi must name the one that actually branches to the
      // join.
      const std::string givenBlock = generation.currentBlockLabel();
      generation.emitLabel(fallback);
      // Emitted inside the fallback block, so a Name() default allocates and constructs its object
      // only when the argument was omitted.
      const ILValue defaulted = convertILValueToType(
          emitDefaultValueFromTokens(classNode->context, parameter.defaultValueTokens, irType, parameter.type), irType);
      generation.emit("br label %" + joined);
      const std::string defaultBlock = generation.currentBlockLabel();
      generation.emitLabel(joined);
      const std::string merged = generation.newTemporary();
      generation.emit(merged + " = phi " + irType + " [" + given.value + ", %" + givenBlock + "], [" +
                      defaulted.value + ", %" + defaultBlock + "]");
      arguments.push_back(irType + " " + merged);
    }

    // An argument that failed leaves its error pending: the member is not run.
    emitPendingErrorCheck(generation);

    // The call.
    std::string argumentText;
    // A static method without parameters leaves this text empty, giving a call with "()".
    for (const std::string &argument : arguments) argumentText += (argumentText.empty() ? "" : ", ") + argument;
    std::string result;
    // LLVM does not allow a void call to be assigned to a name, so only the other branch takes a
    // temporary.
    if (resultType == "void") {
      generation.emit("call void @" + methodSymbol + "(" + argumentText + ")");
    } else {
      result = generation.newTemporary();
      generation.emit(result + " = call " + resultType + " @" + methodSymbol + "(" + argumentText + ")");
    }

    // The result, boxed.
    if (resultType == "void") {
      // A void method or constructor gives the same null as a method returning a null object.
      generation.emit("ret i8* null");
    } else if (resultType == "i64" || resultType == "double") {
      const std::string boxed = generation.newTemporary();
      // The declared type name selects the kind of box, since the IR type alone cannot separate
      // Int from Long or Float from Double.
      const ILValue typeName = generation.stringConstant(method->returnType);
      generation.emit(boxed + " = call i8* @" + (resultType == "i64" ? "Zolv_boxIntegerAs(i64 " : "Zolv_boxFloatingAs(double ") +
                      result + ", i8* " + typeName.value + ")");
      generation.emit("ret i8* " + boxed);
    } else if (resultType == "i1") {
      const std::string boxed = generation.newTemporary();
      generation.emit(boxed + " = call i8* @Zolv_boxBool(i1 " + result + ")");
      generation.emit("ret i8* " + boxed);
    } else {
      // Here the result is already an object pointer and needs no box.
      generation.emit("ret i8* " + result);
    }
    // The target of the error branches above, so it must be emitted in the same function. The
    // returned null does not by itself signal failure, because void and null results look the
    // same; the pending error is what distinguishes it.
    generation.emitLabel(argumentFailed);
    generation.emit("ret i8* null");
    generation.clearErrorTarget();
  }
  out << "}\n\n";
}

// Needed only where the accessor takes the receiver as a raw value while the caller holds a box.
// For a class of IR type i64 with a double property, the getter thunk is a double function of i8*
// %__self that unboxes an i64 and passes it to the accessor.
void emitPropertyThunk(std::ostream &out, const ClassNode *classNode, const std::shared_ptr<PropertyNode> &property,
                       bool isSetter) {
  // Object classes use their accessors directly; static accessors take
  // no receiver.
  if (!classNode || !property) return;
  const std::string receiverType = irTypeOf(classNode->text);
  if (receiverType == "i8*" || stringVectorContains(property->modifiers, "static")) return;
  const std::string accessor = propertyAccessorSymbol(classNode->package, classNode->text, property->text, isSetter);
  const std::string symbol = dynamicPropertyThunkName(classNode->package, classNode->text, property->text, isSetter);
  // The value is neither boxed nor converted, so the caller must already use the property's IR
  // type: as the result of the getter, or as the second argument of the setter.
  const std::string valueType = irTypeOf(property->type);
  out << "define " << (isSetter ? std::string("void") : valueType) << " @" << symbol << "(i8* %__self";
  if (isSetter) out << ", " << valueType << " %value";
  out << ") nounwind {\nentry:\n";
  {
    ILGenContext generation(&out);
    dynamicthunks::CurrentContext current(generation);
    const std::string valueName = generation.stringConstant("_value").value;
    const std::string receiver = dynamicthunks::unboxedField(generation, receiverType, "%__self", valueName);
    if (isSetter) {
      // The setter accessor is called as void, and %value is forwarded exactly as received.
      generation.emit("call void @" + accessor + "(" + receiverType + " " + receiver + ", " + valueType + " %value)");
      generation.emit("ret void");
    } else {
      const std::string value = generation.newTemporary();
      generation.emit(value + " = call " + valueType + " @" + accessor + "(" + receiverType + " " + receiver + ")");
      generation.emit("ret " + valueType + " " + value);
    }
  }
  out << "}\n\n";
}

} // namespace zolv::compiler
