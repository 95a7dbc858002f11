/*
 * Decides what a bare name means and emits the load of its value. resolveIdentifierValue tries the
 * possible meanings in turn, while isImplicitThisMember, reachesGlobal and namesVariable apply the
 * same shadowing for callers that need only the answer. Variable loads end in emitTypedFieldLoad,
 * member reads in emitPropertyRead. Two sources are consulted together: the Context knows declared
 * names and their types, and the current ILGenContext knows which names have storage at this point
 * of the emitted code.
 */
#include "compiler/codegen/expressions/IdentifierResolution.h"

#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace identifier_resolution_detail {

[[noreturn]] void raiseOutsideScope(const TokenPtr &token, const std::string &name) {
  throw CompilerException(token, "Identifier '" + name + "' is outside its lexical scope",
                          CompilerException::SyntaxErrorKind);
}

// A type still holding the auto marker counts as no class, just as an empty one does.
bool hasClass(const std::string &type) { return !type.empty() && type != AutoTypedMarker; }

// A local or global of the emission context: the lexical check, its type, its value.
void loadVariable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                  std::string &declaredType, ILValue &value) {
  // A slot can outlast the scope that declared its name, so the Context is asked before the load.
  // Without a context the check is skipped and the declared type comes back empty.
  if (context && !context->isVariableDeclared(name)) raiseOutsideScope(token, name);
  declaredType = context ? context->variableType(name) : std::string();
  value = emitTypedFieldLoad(name, token, context.get());
}

} // namespace identifier_resolution_detail

namespace ird = identifier_resolution_detail;

ILValue emitTypedFieldLoad(const std::string &name, const TokenPtr &token, const Context *scope) {
  ILGenContext &context = currentILGenContext();
  // A captured variable lives in a cell object.
  CapturedVariableInfo captured;
  // The cell has to be asked before the slots: bindLocalToCell copies the local's value into the
  // cell once, and emitCapturedVariableStore then writes only there, so the slot could hold an old
  // value.
  if (context.lookupCapturedVariable(name, captured)) {
    const ILValue key = context.stringConstant("_value");
    const std::string result = context.newTemporary();
    const std::string &type = captured.valueType;
    // i64, double and i1 are read by their own runtime function; a cell of another type is read as
    // a pointer, so its value comes back as i8*.
    const std::string reader = type == "i64" ? "i64" : type == "double" ? "double" : type == "i1" ? "i1" : "ptr";
    const std::string irType = reader == "ptr" ? "i8*" : reader;
    context.emit(result + " = call " + irType + " @Zolv_getField_" + reader + "(i8* " + captured.cellValue +
                 ", i8* " + key.value + ")");
    return makeILValue(irType, result);
  }
  // A list standing as a primitive buffer.
  if (context.hasPrimitiveBuffer(name)) return materializePrimitiveList(name, token);
  // Locals, then globals.
  // A name the scope knows as atomic is read atomically wherever it was
  // declared, so no load of it can be hoisted out of a loop.
  const bool atomic = context.isAtomic(name) || (scope != nullptr && scope->isAtomicVariable(name));
  if (context.hasLocal(name)) return context.emitLocalLoad(context.lookupLocal(name), atomic);
  if (context.hasGlobal(name)) return context.emitLocalLoad(context.lookupGlobal(name), atomic);
  throw CompilerException(token, "Unknown identifier '" + name + "'", CompilerException::TypeErrorKind);
}

// Callers try this before writing to a slot and do the slot store themselves on false. The value's
// own IR type is not looked at: it is printed after the cell's type, so it must have been
// converted already.
bool emitCapturedVariableStore(const std::string &name, const ILValue &value) {
  ILGenContext &context = currentILGenContext();
  CapturedVariableInfo captured;
  if (!context.lookupCapturedVariable(name, captured)) return false;
  const std::string &type = captured.valueType;
  // This mapping must stay the same as the one in emitTypedFieldLoad, or a cell would be written
  // as one kind and read as another.
  const std::string setter = type == "i64" ? "i64" : type == "double" ? "double" : type == "i1" ? "i1" : "ptr";
  const ILValue key = context.stringConstant("_value");
  context.emit("call void @Zolv_setField_" + setter + "(i8* " + captured.cellValue + ", i8* " + key.value + ", " +
               (setter == "ptr" ? std::string("i8*") : setter) + " " + value.value + ")");
  return true;
}

// The declared type of this wins; the current class name stands in when this is undeclared or has
// no class yet. The result is the instantiated name, so a generic class is looked up as its
// concrete instance.
std::string thisOwnerTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (!context) return {};
  std::string owner = context->isVariableDeclared("this") ? context->variableType("this") : std::string();
  if (!ird::hasClass(owner)) owner = context->currentClassName();
  if (ird::hasClass(owner)) owner = ClassLoader::instantiateTypeName(owner, context, token);
  return owner;
}

bool isImplicitThisMember(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name) {
  if (!context || name.empty()) return false;
  const std::string owner = thisOwnerTypeName(context, token);
  if (!ird::hasClass(owner) || !context->hasField(owner, name)) return false;
  const FieldInfo member = context->findField(owner, name);
  if (member.type.empty()) return false;
  // A static member needs no object. An instance member counts only where the emitted code has a
  // this to read it from, so in code without one its bare name is not taken as a member and may
  // still reach a global.
  if (member.flag(FieldInfo::Static)) return true;
  const ILGenContext &generation = currentILGenContext();
  return generation.hasLocal("this") || generation.hasGlobal("this");
}

bool reachesGlobal(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name) {
  return currentILGenContext().hasGlobal(name) && !isImplicitThisMember(context, token, name);
}

// A local or a cell settles the answer at once, since both shadow members. For any other declared
// name only the member test is made; whether a global slot exists is not asked here.
bool namesVariable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name) {
  if (!context || !context->isVariableDeclared(name)) return false;
  const ILGenContext &generation = currentILGenContext();
  return generation.hasLocal(name) || generation.hasCapturedVariable(name) ||
         !isImplicitThisMember(context, token, name);
}

// On false both outputs are left as they were, so a caller can go on to the next meaning of the
// name.
bool resolveImplicitThisMember(const std::shared_ptr<Context> &context, const TokenPtr &token,
                               const std::string &name, std::string &declaredType, ILValue &value) {
  if (!isImplicitThisMember(context, token, name)) return false;
  const std::string owner = thisOwnerTypeName(context, token);
  const FieldInfo member = context->findField(owner, name);
  if (member.type.empty()) return false;
  const std::string declaring = declaringClassOf(context, owner, name);
  const bool isStatic = member.flag(FieldInfo::Static);
  // isImplicitThisMember has already made sure that an instance member has a this, so this load
  // finds one. A static member gets an empty void receiver and no load is emitted.
  const ILValue receiver = isStatic ? makeILValue("void", "") : emitTypedFieldLoad("this", token);
  declaredType = member.type;
  // Both classes are passed because they differ for an inherited member: declaring is the class
  // that holds it, owner the class of this.
  value = emitPropertyRead(declaring, name, member, isStatic, receiver, token, context, owner, false);
  return true;
}

// In a method of a class with a field count, count reads the field even when a global count
// exists, unless a local count hides both. A local whose scope has ended raises inside
// loadVariable instead of falling through to the field.
bool resolveIdentifierValue(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                            std::string &declaredType, ILValue &value) {
  const ILGenContext &generation = currentILGenContext();
  // Locals shadow members of this, which shadow globals.
  if (generation.hasLocal(name)) {
    ird::loadVariable(context, token, name, declaredType, value);
    return true;
  }
  if (resolveImplicitThisMember(context, token, name, declaredType, value)) return true;
  if (generation.hasGlobal(name)) {
    ird::loadVariable(context, token, name, declaredType, value);
    return true;
  }
  return false;
}

// The given kind applies only to a name that is really unknown; a parameter of the enclosing
// function is reported as a SyntaxError whatever kind was asked for.
void throwUnknownIdentifier(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                            std::int32_t kind) {
  if (context && context->isParameterOfEnclosingFunction(name)) ird::raiseOutsideScope(token, name);
  throw CompilerException(token, "Unknown identifier '" + name + "'", kind);
}

void throwReadOnlyMemberAssignment(const TokenPtr &token, const std::string &owner, const std::string &member) {
  throw CompilerException(token, "Cannot assign to read-only member '" + shownTypeName(owner) + "." + member + "'",
                          CompilerException::SyntaxErrorKind);
}

void throwReadOnlyVariableAssignment(const TokenPtr &token, const std::string &name) {
  throw CompilerException(token, "Cannot assign to read-only variable '" + name + "'",
                          CompilerException::SyntaxErrorKind);
}

} // namespace zolv::compiler
