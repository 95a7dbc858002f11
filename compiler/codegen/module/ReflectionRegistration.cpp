// emitReflectionRegistrationFunction and the annotation registration calls.
#include "compiler/codegen/module/ReflectionRegistration.h"

#include "compiler/base/ObjectFieldLayout.h"
#include "compiler/base/Token.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/FixedFieldAccess.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/FunctionEmission.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"

#include <functional>
#include <ostream>

namespace zolv::compiler {

namespace registration {

// Gives the operand for a pooled string, ready to follow "i8* " in a call. Callers take their
// references before they emit the call that uses them.
std::string ref(ILGenContext &generation, std::string_view text) { return emitStringConstantRef(generation, text); }

std::string argumentTypeText(const AnnotationNode &annotation, const std::string &argument) {
  const auto kind = annotation.argumentKinds.find(argument);
  // An argument without a recorded token kind is registered with an empty type text.
  if (kind == annotation.argumentKinds.end()) return {};
  return std::string(tokenTypeName(kind->second));
}

// The call for the annotation, then one call per argument in name order.
template <class AnnotationCall, class ArgumentCall>
void emitAnnotationCalls(ILGenContext &generation, const std::shared_ptr<AnnotationNode> &annotation,
                         AnnotationCall annotationCall, ArgumentCall argumentCall) {
  // Tolerates a null annotation by emitting nothing, so callers may pass list entries on
  // unchecked.
  if (!annotation) return;
  const std::string name = ref(generation, annotation->text);
  annotationCall(name);
  for (const auto &[argument, value] : annotation->argumentValues) {
    const std::string argumentName = ref(generation, argument);
    const std::string valueText = ref(generation, value);
    const std::string typeText = ref(generation, argumentTypeText(*annotation, argument));
    // The rest of the argument list is handed over with its closing parenthesis; the callbacks
    // must append it last and add none of their own.
    argumentCall(name, ", i8* " + argumentName + ", i8* " + valueText + ", i8* " + typeText + ")");
  }
}

// Evaluates the initialiser within the registration function and stores the result through the
// runtime, addressed by type key and field name. It relies on an error target being set, which
// emitRegistrationFunction does when hasStaticInitialiser finds such a field.
void emitStaticInitialisation(ILGenContext &generation, const std::string &key, const FieldNode &field,
                              const std::string &nameReference) {
  const std::string fieldType = irTypeOf(field.type);
  // The conversion to the field's IR type comes first, since the setter chosen below takes its
  // value in exactly that type.
  const ILValue value = convertToFieldIrType(generation, field.generateInitialValue(), fieldType);
  // A raising initialiser ends the registration with its error pending.
  if (expressionMayRaise(field.initializer)) emitPendingErrorCheck(generation);
  const std::string typeReference = ref(generation, key);
  // The three scalar types have setters of their own, named after the IR type: an i64 field calls
  // Zolv_setStaticField_i64. Any other field takes the pointer setter, which passes the value as
  // i8*.
  if (fieldType == "i64" || fieldType == "double" || fieldType == "i1")
    generation.emit("call void @Zolv_setStaticField_" + fieldType + "(i8* " + typeReference + ", i8* " + nameReference +
                    ", " + fieldType + " " + value.value + ")");
  else
    generation.emit("call void @Zolv_setStaticField_ptr(i8* " + typeReference + ", i8* " + nameReference + ", i8* " +
                    value.value + ")");
}

void emitParameterAnnotations(ILGenContext &generation, const std::vector<FunctionParam> &parameters,
                              const std::function<void(const std::string &, const std::shared_ptr<AnnotationNode> &)> &emit) {
  for (const FunctionParam &parameter : parameters) {
    // Skipped before the name is referenced, so a parameter without annotations adds no string to
    // the module.
    if (parameter.annotations.empty()) continue;
    const std::string parameterReference = ref(generation, parameter.name);
    for (const auto &annotation : parameter.annotations) emit(parameterReference, annotation);
  }
}

// Emits what concerns the type as a whole: the type record, display names, generics, interfaces,
// ancestors and annotations. The operand t holds the type key and opens most of the calls, tying
// the later records to the type registered first.
void emitTypeBlock(ILGenContext &generation, const FileNode &file, const ClassNode &classNode,
                   const UnitGenericHeader &header, const std::string &t) {
  const std::string key = reflectionTypeKey(classNode);
  const std::string fullName = key;
  // The type.
  const std::int32_t flags = modifierFlags(classNode.modifiers) | typeReflectionFlags(file.context, &classNode);
  const std::string full = ref(generation, fullName);
  // A parent of the same file without package is registered as "file$Name";
  // the run-time walk up the hierarchy finds it only under that key.
  std::string parentKey = classNode.parentName;
  if (!parentKey.empty() && file.context) {
    const std::string registered = file.context->qualifyTypeName(parentKey);
    // The qualified name is taken only if it holds a '$'; in other cases the parent stays as
    // written in the class.
    if (registered.find('$') != std::string::npos) parentKey = registered;
  }
  const std::string super = ref(generation, parentKey);
  generation.emit("call void @Reflection_registerType(i8* " + t + ", i8* " + full + ", i32 " + std::to_string(flags) +
                  ", i8* " + super + ")");
  // Display names.
  const std::string shortName = shortDisplayName(key);
  const std::string fullDisplay = ClassLoader::displayTypeName(fullName, nullptr, nullptr);
  // Registered only if one of the names differs from the key. "app.Box" needs it, since its short
  // name is "Box"; a class "Box" without a package whose full display name is also "Box" does not.
  if (shortName != key || fullDisplay != fullName) {
    const std::string shortReference = ref(generation, shortName);
    const std::string fullReference = ref(generation, fullDisplay);
    generation.emit("call void @Reflection_registerTypeDisplay(i8* " + t + ", i8* " + shortReference + ", i8* " +
                    fullReference + ")");
  }
  // Generic parameters.
  std::vector<std::string> parameters;
  // A variadic type parameter is marked by three leading dots: a variadic T is registered as
  // "...T".
  for (const auto &parameter : classNode.genericParameters)
    parameters.push_back(parameter.variadic ? "..." + parameter.name : parameter.name);
  // A generated instance may have no type parameters of its own; their names then come from the
  // markers at the head of its unit.
  if (parameters.empty() && classNode.text.find("__T_") != std::string::npos) parameters = header.parameterNames;
  for (const std::string &parameter : parameters) {
    const std::string reference = ref(generation, parameter);
    generation.emit("call void @Reflection_registerTypeGenericParameter(i8* " + t + ", i8* " + reference + ")");
  }
  // Definition and arguments of a generated instance.
  if (!header.baseName.empty() && classNode.text.find("__T_") != std::string::npos) {
    // The header belongs to the file and is passed for each class in it. The test for the mark in
    // the class name keeps a class without it from being registered as an instance.
    const std::string definition =
        ref(generation, ClassLoader::displayTypeName(header.baseName, file.context, nullptr));
    generation.emit("call void @Reflection_registerTypeGenericDefinition(i8* " + t + ", i8* " + definition + ")");
    // Arguments are registered in header order, one call each, with no index; their position
    // follows from the order of the calls.
    for (const std::string &argument : header.argumentNames) {
      const std::string reference = ref(generation, ClassLoader::displayTypeName(argument, file.context, nullptr));
      generation.emit("call void @Reflection_registerTypeGenericArgument(i8* " + t + ", i8* " + reference + ")");
    }
  }
  // Interfaces as written.
  for (const std::string &interfaceName : classNode.interfaces) {
    const std::string kind = ref(generation, "type");
    // An interface travels as an annotation of the type whose name carries a fixed prefix: Shape
    // becomes "__implements__:Shape". The type reference fills the member position as well, as for
    // the class annotations below.
    const std::string marker = ref(generation, "__implements__:" + interfaceName);
    generation.emit("call void @Reflection_registerAnnotation(i8* " + kind + ", i8* " + t + ", i8* " + t + ", i8* " +
                    marker + ")");
  }
  // Ancestors.
  for (const std::string &ancestor : reflectedNominalAncestors(file.context, &classNode)) {
    // These are display names from the whole hierarchy, whereas the markers above hold only the
    // directly declared interfaces in their written form.
    const std::string reference = ref(generation, ancestor);
    generation.emit("call void @Reflection_registerTypeAncestor(i8* " + t + ", i8* " + reference + ")");
  }
  // Class annotations.
  for (const auto &annotation : classNode.annotations) emitAnnotationRegistration(generation, "type", t, t, annotation);
}

// Walks the children in declaration order and registers fields, properties, constructors and
// methods; other kinds of children are passed over. A member's record comes before its
// annotations, and a static field's value is set right after them.
void emitMembers(ILGenContext &generation, const FileNode &file, const ClassNode &classNode, const std::string &t) {
  const std::string key = reflectionTypeKey(classNode);
  // Constructors have no name to address them by, so their annotations use the position among the
  // constructors of the class. The descriptor call carries no index, which makes the order of
  // these calls significant.
  std::int32_t constructorIndex = 0;
  for (const auto &child : classNode.children) {
    if (const auto *field = dynamic_cast<const FieldNode *>(child.get())) {
      const std::string n = ref(generation, field->text);
      const std::string y = ref(generation, field->type);
      // An instance field's slot kind rides in the flags, for the runtime's
      // layout record: the kind the compiled accesses take it with.
      std::uint32_t slotKind = 0;
      // A static field has no slot in the instance and leaves the kind at 0.
      if (!isStaticMember(*field)) slotKind = declaredSlotKind(file.context, classNode.text, field->text);
      // The kind is shifted above the modifier bits so that both fit in one flag word; new
      // modifier bits must stay below that shift.
      const std::int32_t flags =
          modifierFlags(field->modifiers) |
          static_cast<std::int32_t>(slotKind << zolv::object_field_layout::kDeclaredKindFlagShift);
      generation.emit("call void @Reflection_registerField(i8* " + t + ", i8* " + n + ", i8* " + y + ", i32 " +
                      std::to_string(flags) + ")");
      for (const auto &annotation : field->annotations) emitAnnotationRegistration(generation, "field", t, n, annotation);
      // The condition must match hasStaticInitialiser, which decides whether an error exit exists.
      // Because members are emitted in order, an initialiser that raises also keeps the members
      // and classes after it from being registered.
      if (isStaticMember(*field) && field->initializer) emitStaticInitialisation(generation, key, *field, n);
      continue;
    }
    if (const auto *property = dynamic_cast<const PropertyNode *>(child.get())) {
      const std::int32_t flags = modifierFlags(property->modifiers) | propertyReflectionFlags(property);
      const std::string n = ref(generation, property->text);
      const std::string y = ref(generation, property->type);
      // A missing accessor address is the IR literal null. It is decided separately for getter and
      // setter, so a property may have one without the other.
      const std::string getter = hasPropertyAccessorAddress(&classNode, property, 0)
                                     ? propertyAccessorAddress(classNode, *property, 0)
                                     : std::string("null");
      const std::string setter = hasPropertyAccessorAddress(&classNode, property, 1)
                                     ? propertyAccessorAddress(classNode, *property, 1)
                                     : std::string("null");
      generation.emit("call void @Reflection_registerPropertyDescriptor(i8* " + t + ", i8* " + n + ", i8* " + y +
                      ", i32 " + std::to_string(flags) + ", i8* " + getter + ", i8* " + setter + ")");
      for (const auto &annotation : property->annotations)
        emitAnnotationRegistration(generation, "property", t, n, annotation);
      continue;
    }
    const auto *method = dynamic_cast<const MethodNode *>(child.get());
    if (!method) continue;
    const std::string flags = std::to_string(modifierFlags(method->modifiers));
    // Holds two arguments in one string: the caller writes "i32 " before it, and the text brings
    // the second type along. Arities 1 and -1 give "1, i32 -1".
    const std::string arity =
        std::to_string(minimumArity(method->parameters)) + ", i32 " + std::to_string(maximumArity(method->parameters));
    if (method->isConstructor) {
      // The number is taken for each constructor, including those without annotations or a thunk,
      // so that the count keeps step with the descriptor calls.
      const std::int32_t index = constructorIndex++;
      const std::string symbol = constructorReflectionSymbol(classNode, *method);
      const std::string s = ref(generation, symbol);
      // The symbol text is registered in any case; only the address depends on the thunk, since
      // naming a function the module neither defines nor declares would make the IR invalid.
      const std::string invoke = hasInvokeThunk(&classNode, method) ? invokeThunkAddress(symbol) : std::string("null");
      const std::string d = ref(generation, parameterDescriptorText(method->parameters, file.context));
      generation.emit("call void @Reflection_registerConstructorDescriptor(i8* " + t + ", i32 " + flags + ", i32 " +
                      arity + ", i8* " + s + ", i8* " + invoke + ", i8* " + d + ")");
      emitParameterAnnotations(generation, method->parameters,
                               [&](const std::string &parameter, const std::shared_ptr<AnnotationNode> &annotation) {
                                 emitConstructorParameterAnnotationRegistration(generation, t, index, parameter,
                                                                                annotation);
                               });
      for (const auto &annotation : method->annotations)
        emitConstructorAnnotationRegistration(generation, t, index, annotation);
      continue;
    }
    const std::string m = ref(generation, method->text);
    const std::string r = ref(generation, method->returnType);
    const std::string symbol = methodReflectionSymbol(classNode, *method);
    const std::string s = ref(generation, symbol);
    // Two entry points are offered: the thunk with its uniform i8* signature and, below, the
    // method itself under its own signature. Either may be null independently of the other.
    const std::string invoke = hasInvokeThunk(&classNode, method) ? invokeThunkAddress(symbol) : std::string("null");
    const std::string direct =
        hasDirectMethodAddress(&classNode, method) ? methodDirectAddress(&classNode, method) : std::string("null");
    const std::string d = ref(generation, parameterDescriptorText(method->parameters, file.context));
    generation.emit("call void @Reflection_registerMethodDescriptor(i8* " + t + ", i8* " + m + ", i8* " + r +
                    ", i32 " + flags + ", i32 " + arity + ", i8* " + s + ", i8* " + invoke + ", i8* " + direct +
                    ", i8* " + d + ")");
    emitParameterAnnotations(generation, method->parameters,
                             [&](const std::string &parameter, const std::shared_ptr<AnnotationNode> &annotation) {
                               emitMethodParameterAnnotationRegistration(generation, t, m, parameter, annotation);
                             });
    for (const auto &annotation : method->annotations)
      emitAnnotationRegistration(generation, "method", t, m, annotation);
  }
}

// Looks for at least one static field with an initialiser, so that the error label and its block
// are emitted only if something can branch there. Null classes are skipped, as in the emission
// loop.
bool hasStaticInitialiser(const std::vector<std::shared_ptr<ClassNode>> &classes) {
  for (const auto &classNode : classes) {
    if (!classNode) continue;
    for (const auto &child : classNode->children)
      if (const auto *field = dynamic_cast<const FieldNode *>(child.get());
          field && field->initializer && isStaticMember(*field))
        return true;
  }
  return false;
}

}  // namespace registration

// The key under which a type is registered. With package "app", "Box" gives "app.Box" and
// "app.Box" stays as it is; without a package the text is used unchanged. The dot is part of the
// comparison, so a class "apple" in package "app" is not mistaken for a qualified name.
std::string reflectionTypeKey(const ClassNode &classNode) {
  if (classNode.package.empty()) return classNode.text;
  if (classNode.text.starts_with(classNode.package + ".")) return classNode.text;
  return classNode.package + "." + classNode.text;
}

namespace registration {

// Declared here because the two public overloads call it before its definition, which is written
// outside this namespace and needs a prior declaration in it.
void emitRegistrationFunction(std::ostream &out, const FileNode &file,
                              const std::vector<std::shared_ptr<ClassNode>> &classes, const std::string &symbolSuffix,
                              std::string_view definePrefix, std::string_view headerSuffix,
                              const std::vector<ModuleTextInitial> &texts, const std::string &moduleDefinitions);

// Each text global still null gets a fresh copy of its literal, before the
// static initialisers, which may read it.
void emitModuleTextInitials(ILGenContext &generation, const std::vector<ModuleTextInitial> &texts) {
  for (const ModuleTextInitial &initial : texts) {
    // The null test lets the function run again without replacing a text the global already holds.
    // The symbol is written as given after the type, so it must bring its own "@".
    const std::string held = generation.newTemporary();
    const std::string empty = generation.newTemporary();
    const std::string give = generation.newLabel("module_text_init");
    const std::string next = generation.newLabel("module_text_done");
    generation.emit(held + " = load i8*, i8** " + initial.symbol);
    generation.emit(empty + " = icmp eq i8* " + held + ", null");
    generation.emit("br i1 " + empty + ", label %" + give + ", label %" + next);
    generation.emitLabel(give);
    const ILValue constant = generation.stringConstant(initial.text);
    const std::string copy = generation.newTemporary();
    // The global receives a duplicate, not the address of the constant, which lies in the module's
    // constant data.
    generation.emit(copy + " = call i8* @Zolv_stringDuplicate(i8* " + constant.value + ")");
    generation.emit("store i8* " + copy + ", i8** " + initial.symbol);
    generation.emit("br label %" + next);
    // Emission goes on in this block, reached with or without the store, so the next text or the
    // code after the loop is on both paths.
    generation.emitLabel(next);
  }
}

}  // namespace registration

// The form for a whole module: the function is named after the module identifier, and text
// initials and module definitions run ahead of the registration.
void emitReflectionRegistrationFunction(std::ostream &out, const FileNode &file,
                                        const std::vector<std::shared_ptr<ClassNode>> &classes,
                                        const std::vector<ModuleTextInitial> &texts,
                                        const std::string &moduleDefinitions) {
  registration::emitRegistrationFunction(out, file, classes, file.moduleIdentifier, "define ", "", texts,
                                         moduleDefinitions);
}

// The form for callers that choose the symbol suffix, the text before the return type and the text
// after the attributes. It has no module texts and no definitions function, so both of those steps
// fall away.
void emitReflectionRegistrationFunction(std::ostream &out, const FileNode &file,
                                        const std::vector<std::shared_ptr<ClassNode>> &classes,
                                        const std::string &symbolSuffix, std::string_view definePrefix,
                                        std::string_view headerSuffix) {
  registration::emitRegistrationFunction(out, file, classes, symbolSuffix, definePrefix, headerSuffix, {}, {});
}

// The emitted function runs in a fixed order: module texts, module definitions, opening of the
// batch, the classes one by one, closing of the batch. Static initialisers are executed within the
// batch, which is why their error exit has to close it too.
void registration::emitRegistrationFunction(std::ostream &out, const FileNode &file,
                                            const std::vector<std::shared_ptr<ClassNode>> &classes,
                                            const std::string &symbolSuffix, std::string_view definePrefix,
                                            std::string_view headerSuffix,
                                            const std::vector<ModuleTextInitial> &texts,
                                            const std::string &moduleDefinitions) {
  // LLVM accepts optnone only together with noinline. nounwind fits because errors stay pending in
  // the runtime and are checked for after a call, instead of being unwound.
  out << definePrefix << "void @__zolv_register_types_" << symbolSuffix << "() noinline optnone nounwind"
      << headerSuffix << " {\nentry:\n";
  {
    // The function's context; module globals for the static initialisers.
    ILGenContext generation(&out);
    generation.setModulePrefix(symbolSuffix);
    setCurrentILGenContext(&generation);
    // Clears the current context on leaving the block, also when emission throws. Declared after
    // the context, it is destroyed first, so the global pointer does not outlive what it points
    // to.
    struct Restore {
      ~Restore() { setCurrentILGenContext(nullptr); }
    } restore;
    declareModuleGlobals(generation, file.context);
    // Static initialisers may raise: their errors leave through one block.
    const bool initialises = registration::hasStaticInitialiser(classes);
    const std::string failed = initialises ? generation.newLabel("register_error") : std::string();
    // Set before anything that may raise is generated, as the error checks branch to the target in
    // force when they are emitted.
    if (initialises) generation.setErrorTarget(failed);
    registration::emitModuleTextInitials(generation, texts);
    if (!moduleDefinitions.empty()) {
      // A definition that raised: nothing is registered, the error stays
      // pending for the caller.
      const std::string defined = generation.newLabel("module_definitions_failed");
      // While the definitions run, errors go to a block of their own. The batch is not open yet,
      // so this exit must return without closing it, unlike the exit for static initialisers.
      generation.setErrorTarget(defined);
      generation.emit("call void @" + moduleDefinitions + "()");
      emitPendingErrorCheck(generation);
      // Without an error control jumps over the failure block to the registration; with one it
      // reaches that block and returns.
      const std::string go = generation.newLabel("module_definitions_done");
      generation.emit("br label %" + go);
      generation.emitLabel(defined);
      generation.emit("ret void");
      generation.emitLabel(go);
      // The temporary target must not stay in force, or a later initialiser's error would return
      // with the batch still open.
      if (initialises) generation.setErrorTarget(failed);
      else generation.clearErrorTarget();
    }
    generation.emit("call void @Reflection_beginRegistrationBatch()");
    // Read once per file, before the loop, as the markers stand at the head of the unit and serve
    // all its classes.
    const UnitGenericHeader header = readUnitGenericHeader(file.context);
    for (const auto &classNode : classes) {
      if (!classNode) continue;
      // Taken once and shared by the type block and the members, so both register under the same
      // key.
      const std::string t = registration::ref(generation, reflectionTypeKey(*classNode));
      registration::emitTypeBlock(generation, file, *classNode, header, t);
      registration::emitMembers(generation, file, *classNode, t);
    }
    // The normal path closes the batch here and returns; the return also ends the block, as the
    // label of the error exit may follow.
    generation.emit("call void @Reflection_endRegistrationBatch()");
    generation.emit("ret void");
    // A static initialiser's error: the batch is closed and the error stays
    // pending for the caller.
    if (initialises) {
      // Repeats the closing call so that one end matches the one begin on this path too. What was
      // registered before the error is not withdrawn.
      generation.emitLabel(failed);
      generation.emit("call void @Reflection_endRegistrationBatch()");
      generation.emit("ret void");
      generation.clearErrorTarget();
    }
  }
  out << "}\n\n";
}

// Used for types, fields, properties and methods, told apart by the kind text. For a type the
// caller passes the type reference as the member too.
void emitAnnotationRegistration(ILGenContext &generation, const std::string &kind, const std::string &typeReference,
                                const std::string &memberReference, const std::shared_ptr<AnnotationNode> &annotation) {
  // Tested before the kind is referenced, since that would add a string to the module for nothing.
  if (!annotation) return;
  const std::string kindReference = registration::ref(generation, kind);
  // Annotation and argument calls begin with the same operands, built once here, so an argument is
  // tied to its annotation by target and annotation name.
  const std::string target = "i8* " + kindReference + ", i8* " + typeReference + ", i8* " + memberReference;
  registration::emitAnnotationCalls(
      generation, annotation,
      [&](const std::string &name) {
        generation.emit("call void @Reflection_registerAnnotation(" + target + ", i8* " + name + ")");
      },
      [&](const std::string &name, const std::string &rest) {
        generation.emit("call void @Reflection_registerAnnotationArgument(" + target + ", i8* " + name + rest);
      });
}

// Addresses the constructor by index, passed as an i32, in place of kind and member name. The
// index must be the one emitMembers counts, which follows declaration order.
void emitConstructorAnnotationRegistration(ILGenContext &generation, const std::string &typeReference,
                                           std::int32_t constructorIndex,
                                           const std::shared_ptr<AnnotationNode> &annotation) {
  const std::string target = "i8* " + typeReference + ", i32 " + std::to_string(constructorIndex);
  registration::emitAnnotationCalls(
      generation, annotation,
      [&](const std::string &name) {
        generation.emit("call void @Reflection_registerConstructorAnnotation(" + target + ", i8* " + name + ")");
      },
      [&](const std::string &name, const std::string &rest) {
        generation.emit("call void @Reflection_registerConstructorAnnotationArgument(" + target + ", i8* " + name + rest);
      });
}

void emitConstructorParameterAnnotationRegistration(ILGenContext &generation, const std::string &typeReference,
                                                    std::int32_t constructorIndex,
                                                    const std::string &parameterReference,
                                                    const std::shared_ptr<AnnotationNode> &annotation) {
  // Constructor index and parameter name together form the target, so equally named parameters of
  // two constructors stay distinct.
  const std::string target =
      "i8* " + typeReference + ", i32 " + std::to_string(constructorIndex) + ", i8* " + parameterReference;
  registration::emitAnnotationCalls(
      generation, annotation,
      [&](const std::string &name) {
        generation.emit("call void @Reflection_registerConstructorParameterAnnotation(" + target + ", i8* " + name + ")");
      },
      [&](const std::string &name, const std::string &rest) {
        generation.emit("call void @Reflection_registerConstructorParameterAnnotationArgument(" + target + ", i8* " +
                        name + rest);
      });
}

void emitMethodParameterAnnotationRegistration(ILGenContext &generation, const std::string &typeReference,
                                               const std::string &methodReference,
                                               const std::string &parameterReference,
                                               const std::shared_ptr<AnnotationNode> &annotation) {
  // No kind text is needed, as the runtime function itself stands for method parameters; the
  // target is type, method name and parameter name.
  const std::string target = "i8* " + typeReference + ", i8* " + methodReference + ", i8* " + parameterReference;
  registration::emitAnnotationCalls(
      generation, annotation,
      [&](const std::string &name) {
        generation.emit("call void @Reflection_registerMethodParameterAnnotation(" + target + ", i8* " + name + ")");
      },
      [&](const std::string &name, const std::string &rest) {
        generation.emit("call void @Reflection_registerMethodParameterAnnotationArgument(" + target + ", i8* " + name +
                        rest);
      });
}

} // namespace zolv::compiler
