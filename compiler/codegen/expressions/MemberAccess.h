// Members of objects and classes in IR: reading a field or property (straight
// to its getter or storage, or through the object's run-time class when a
// subclass may declare it again), the run-time property access by name, the
// static properties of Application, the run-time type object of a class,
// the store into what a plain name denotes, and the walk of a dotted name.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class ILGenContext;
struct FieldInfo;
struct MemberReadRequest;

// ---- Decisions and names -----------------------------------------------------------------------------

// The classes whose native properties the runtime serves (String,
// Application, the path classes, Terminal, concrete collection classes).
bool isBuiltinStaticClassName(std::string_view typeName);
// The exact names whose native or abstract properties are read and written
// through their accessor functions (String, Application, the path classes,
// ImmutableList, in their listed spellings).
bool isBuiltinPropertyClassName(std::string_view typeName);
// The type is an interface, also through the source-level name of a generic
// instance; false without a Context or for the empty text.
bool isInterfaceTypeName(const std::shared_ptr<Context> &context, const std::string &typeName);
// instantiateTypeName of the name, or the name itself when that is empty or throws.
std::string instantiateTypeNameOrKeep(const std::string &typeName, const std::shared_ptr<Context> &context,
                                      const TokenPtr &token);
// The class a member written through the type name belongs to: the file's own
// class under its registered name ("file$Logger" for a script's Logger that is
// named unlike its file) when that class has the member, even when a class of
// another package with the same simple name is loaded too; else typeName.
std::string fileRegisteredMemberOwner(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                      const std::string &typeName, const std::string &memberName);
// The class name a static field's slot is stored under: the owner, instantiated,
// with its package in front as the class registers itself, so that a script's
// own class and a library class of one simple name keep their slots apart.
// Each instance of a generic class keeps static fields of its own, so the
// class written without type arguments (Box.count for a Box<T>) has none:
// that raises a TypeError naming the member at the token.
std::string staticFieldClassName(const std::string &owner, const std::shared_ptr<Context> &context,
                                 const TokenPtr &token, const std::string &memberName);
// The TypeError of a static member reached through a generic class written
// without type arguments; nothing for any other owner.
void refuseStaticMemberWithoutTypeArguments(const std::string &owner, const std::shared_ptr<Context> &context,
                                            const TokenPtr &token, const std::string &memberName);
// Whether a property read or write through an object must test the object's
// run-time class for an overriding accessor.
bool needsDynamicPropertyDispatch(const std::shared_ptr<Context> &context, const FieldInfo &member,
                                  const std::string &declaringClass, const std::string &receiverClass,
                                  bool staticAccess, bool throughSuper, const ILValue &receiver);
// The class whose accessor a property read names: a class among the
// receiver's spellings that declares the property through accessors replaces
// owner and record; a plain stored property keeps the caller's owner.
void resolvePropertyReadOwner(std::string &owner, FieldInfo &member, const std::string &propertyName, bool staticAccess,
                              const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &receiverClass);
// The receiver named by its generic instance class when the declared type is
// that instance's source-level form; else the candidate.
std::string resolveReceiverTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    const std::string &declaredType, const std::string &candidate);
// The class of the value bound to the name in the running program; empty
// while nothing runs beside the compiler (no interactive loop in this build).
std::string runtimeTypeNameOfBinding(const std::string &name);
// "Cannot access <visibility> constant|member <name> in <class>" when the
// class whose code assigns may not see the member (TypeError).
void checkTargetMemberAccess(const std::shared_ptr<Context> &context, const TokenPtr &token,
                             const std::string &declaringClass, const std::string &memberName,
                             const FieldInfo &member, const std::string &accessingClass);
// The longest prefix of at least two segments of a dotted name of three or
// more (a.b.c...) that names a class, loading it as a side effect: its name
// (instantiated) and its segment count; at least one segment remains for the
// member. False without a Context or for fewer than three segments.
bool findLongestClassPrefix(const std::shared_ptr<Context> &context, const std::vector<std::string> &segments,
                            const TokenPtr &token, std::string &className, std::size_t &segmentCount);
// The canonical name under which the members of a class are registered:
// the class loader's resolution, else the Context's qualification of a
// class of the file; the type itself when neither knows more.
std::string memberOwnerTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &type);
// The class that has a field or property of that name: the type, else its
// canonical name (each loaded first); empty when neither has one.
std::string memberFieldOwnerTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                     const std::string &type, const std::string &name);
// The class that declares the member reached through the type: its own
// answer, else the type itself.
std::string declaringClassOf(const std::shared_ptr<Context> &context, const std::string &type,
                             const std::string &memberName);
// The class above receiverClass that implements a property the interface
// `owner` declares (the lookup names an interface before the superclass that
// a class inherits the accessors from); owner itself when it is a class or
// no class above implements it.
std::string implementingClassOf(const std::shared_ptr<Context> &context, const std::string &receiverClass,
                                const std::string &memberName, const std::string &owner);

// ---- Reads -------------------------------------------------------------------------------------------

// The value of a field or property: owner is the declaring class, receiver
// the static class of the object expression (may be empty), object the
// object value (ignored for a static member). `heldByLocal`: the object was
// just loaded from a local variable of this function (not a captured one),
// whose slot keeps it alive while the member is read.
ILValue emitPropertyRead(const std::string &owner, const std::string &memberName, const FieldInfo &member,
                         bool staticAccess, ILValue object, const TokenPtr &token,
                         const std::shared_ptr<Context> &context, const std::string &receiverClass,
                         bool throughSuper, bool heldByLocal = false);
// The read of a filled request: the direct read when no dispatch is
// needed, the run-time lookup alone through an interface, else a test of
// the object's run-time class against expectedClass (instantiated) that
// joins the direct read and the run-time lookup.
ILValue emitDispatchedMemberRead(const MemberReadRequest &request, bool dispatch, const std::string &expectedClass);
// The property looked up by name on the object's run-time class.
ILValue emitDynamicPropertyGet(ILGenContext &generation, const ILValue &object, const std::string &memberName,
                               const std::string &irType);
void emitDynamicPropertySet(ILGenContext &generation, const ILValue &object, const std::string &memberName,
                            const ILValue &value);
// A static property of Application: pid is "i64", every other name "i8*".
// With a context, in, out and err also write the type-dependency lines of
// their console class, so the JIT registers the class the getter makes.
ILValue emitApplicationPropertyGet(const std::string &propertyName, const std::shared_ptr<Context> &context = nullptr,
                                   const TokenPtr &token = nullptr);
// A static property of Application written as a bare name ("err"): when no
// local, global, variable or member of the class being compiled has that
// name, loads the Application class, reads the property into value with its
// declared type and answers true; otherwise emits nothing.
bool emitBareApplicationProperty(ILGenContext &generation, const std::shared_ptr<Context> &context,
                                 const TokenPtr &token, const std::string &name, ILValue &value, std::string &type);
// The run-time type object of a named class, after its type-dependency line.
ILValue emitTypeByName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName);

// ---- Stores ------------------------------------------------------------------------------------------

// Stores an object value into what the name denotes: a local, a member of
// the current class, or a global; false (nothing emitted) when the value is
// no object or the name none of these.
bool emitMemberAssignment(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                          const ILValue &value);

// ---- Dotted names ------------------------------------------------------------------------------------

// The value of a dotted name split into its segments, and its static type.
ILValue emitMemberAccess(const std::shared_ptr<Context> &context, const TokenPtr &token,
                         const std::vector<std::string> &segments, std::string &staticType);

} // namespace zolv::compiler
