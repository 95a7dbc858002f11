/*
 * Turns names such as a.b.c, property reads and object stores into IR text, written to the current
 * ILGenContext. emitMemberAccess settles the first segment as a value or a class, then walks the
 * rest, carrying the current value, its type name and whether access is still static. Each
 * declared member goes through emitPropertyRead, which picks the accessor's class and the storage
 * name and hands a MemberReadRequest to emitDispatchedMemberRead for a direct read, a run-time
 * lookup or both. emitMemberAssignment is the storing side and makes the same kind of choice
 * between storage and accessor. Both sides rely on the Context's records, so a class has to be
 * loaded through ClassLoader before its fields are looked up.
 */
#include "compiler/codegen/expressions/MemberAccess.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CastTargets.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/MemberReads.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <array>

namespace zolv::compiler {

namespace member_access_detail {

// Spellings are compared as they stand, so a class appears once for each form in which a type name
// may arrive: bare, dotted or joined by underscores. The array size must match the list: spare
// entries would be empty strings, and an empty type name would then match.
constexpr std::array<std::string_view, 15> builtinStaticClassNames = {
    "String",     "zolv.String",        "Application",       "zolv.Application",
    "zolv_Application", "Path",         "zolv.io.Path",      "zolv_io_Path",
    "FilePath",   "zolv.io.FilePath",   "FolderPath",        "zolv.io.FolderPath",
    "Terminal",   "zolv.gui.terminal.Terminal", "zolv_gui_terminal_Terminal"};

// Narrower in one way and wider in another than the list above: ImmutableList is here and Terminal
// is not. A class added to one list is not thereby in the other.
constexpr std::array<std::string_view, 14> builtinPropertyClassNames = {
    "String",   "zolv.String",   "Application",      "zolv.Application", "zolv_Application",
    "Path",     "zolv.io.Path",  "zolv_io_Path",     "FilePath",         "zolv.io.FilePath",
    "FolderPath", "zolv.io.FolderPath", "ImmutableList", "zolv.collections.ImmutableList"};

// Exact, case-sensitive comparison; no package or type argument is stripped first.
bool contains(const auto &names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Being noreturn, it lets callers end a branch with it and go on as if the checked condition held.
[[noreturn]] void raise(const TokenPtr &token, std::string message, std::int32_t kind) {
  throw CompilerException(token, std::move(message), kind);
}

// A variable whose type is still the auto marker counts as having no class, just like one with an
// empty type.
bool hasClass(const std::string &type) { return !type.empty() && type != AutoTypedMarker; }

// The class loader knows the type, or the Context does.
bool isUsableClass(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  // An empty name is turned away before the loader sees it. The loader is asked first because
  // loading may bring in the class; the Context's own knowledge counts only when that fails.
  if (type.empty()) return false;
  return ClassLoader::ensureClassLoaded(type, context, token) || (context && context->isKnownType(type));
}

} // namespace member_access_detail

// Tries the longest dotted prefix first, so a.b.C.x is tried as a.b.C and then as a.b. The last
// segment is never part of the prefix, since a member must remain to be read, and a single segment
// is not tried either. On failure both outputs keep their values.
bool findLongestClassPrefix(const std::shared_ptr<Context> &context, const std::vector<std::string> &segments,
                            const TokenPtr &token, std::string &className, std::size_t &segmentCount) {
  // The size test must come before size() - 1 below, which would wrap around for an empty list.
  // With two segments there is no prefix of two names that leaves a member over.
  if (!context || segments.size() < 3) return false;
  for (std::size_t n = segments.size() - 1; n >= 2; --n) {
    std::string candidate = segments[0];
    for (std::size_t i = 1; i < n; ++i) candidate += "." + segments[i];
    // The instantiated name is preferred, and it is what className receives; the spelling in the
    // source is used only when instantiation gives nothing.
    std::string instance = ClassLoader::instantiateTypeName(candidate, context, token);
    if (instance.empty()) instance = candidate;
    if (member_access_detail::isUsableClass(context, token, instance)) {
      className = std::move(instance);
      segmentCount = n;
      return true;
    }
  }
  return false;
}

// Gives the name under which the type's members are registered: the loader's resolved name if it
// differs from the one given, else the Context's qualified name, else the type unchanged. Callers
// compare the result with their input to see whether there is a second name to try.
std::string memberOwnerTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &type) {
  if (!context || type.empty()) return type;
  std::string resolved;
  // A name that cannot be resolved is no error here. The exception leaves resolved empty, and the
  // lookup goes on with the Context's qualification.
  try {
    resolved = ClassLoader::resolveTypeName(type, context, token);
  } catch (const CompilerException &) {
  }
  // A resolved name equal to the input brings nothing new, so it too falls through to the
  // qualification. That step is skipped for generic applications, those with a '<'.
  if (!resolved.empty() && resolved != type) return resolved;
  // A class of the file under the name the file registered it with.
  std::string qualified = type.find('<') == std::string::npos ? context->qualifyTypeName(type) : std::string();
  return qualified.empty() ? type : qualified;
}

// Finds which of two names of a type carries the field: the one given, then its canonical name.
// Each is loaded before it is asked, and the result is empty when neither has the field. The
// context must not be null.
std::string memberFieldOwnerTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                     const std::string &type, const std::string &name) {
  (void)ClassLoader::ensureClassLoaded(type, context, token);
  if (!type.empty() && context->hasField(type, name)) return type;
  const std::string canonical = memberOwnerTypeName(context, token, type);
  // Without a different canonical name the second lookup would only repeat the first.
  if (canonical.empty() || canonical == type) return {};
  (void)ClassLoader::ensureClassLoaded(canonical, context, token);
  return context->hasField(canonical, name) ? canonical : std::string();
}

namespace member_access_detail {

std::string canonicalName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  return memberOwnerTypeName(context, token, type);
}

// The value of "this" for a member access.
ILValue loadThis(const TokenPtr &token) { return emitTypedFieldLoad("this", token); }

// The superclass reached by "super", instantiated; "Unknown identifier 'super'" otherwise.
std::string superClassForAccess(const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // The lines after each call of this lambda rely on it throwing: they use the context and the
  // type without testing them again.
  const auto unknown = [&]() { raise(token, "Unknown identifier 'super'", CompilerException::TypeErrorKind); };
  if (!context || !context->isVariableDeclared("this")) unknown();
  std::string type = context->variableType("this");
  if (!hasClass(type)) unknown();
  // The type is instantiated before its superclass is asked for, and the superclass is
  // instantiated in turn, so that the caller gets a name whose members can be looked up.
  type = instantiateTypeNameOrKeep(type, context, token);
  std::string base = context->superClassOf(type);
  if (base.empty()) unknown();
  return instantiateTypeNameOrKeep(base, context, token);
}

// Application's in, out and err are made by their getters as objects of a
// console class: its type-dependency lines make the JIT register that class
// before the unit runs, since the program itself may never name it.
void emitConsoleClassDependency(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &propertyName) {
  // Only these three names yield objects of a console class; for any other property nothing is
  // emitted.
  if (propertyName == "in") emitJitTypeDependencies(context, token, "zolv.io.ConsoleTextReader");
  if (propertyName == "out" || propertyName == "err") emitJitTypeDependencies(context, token, "zolv.io.ConsoleTextWriter");
}

} // namespace member_access_detail

namespace mad = member_access_detail;

// ---- Decisions and names -----------------------------------------------------------------------------

bool isBuiltinStaticClassName(std::string_view typeName) {
  // Three tests, from exact to loose: the list of spellings, the simple name Terminal under
  // whatever package, then the table of collection classes. A true answer makes a property with
  // bodiless accessors count as natively implemented, so it steers both reads and stores.
  if (mad::contains(mad::builtinStaticClassNames, typeName)) return true;
  if (simpleTypeName(typeName) == "Terminal") return true;
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(typeName);
  // The full name is looked up first and the simple name only if that finds no row. A row counts
  // only when it is marked concrete.
  if (!row) row = findBuiltinCollectionClass(simpleTypeName(typeName));
  return row && row->concrete;
}

// Unlike the test for static class names, this one has no fallback to simple names: a spelling
// missing from the list is not matched.
bool isBuiltinPropertyClassName(std::string_view typeName) {
  return mad::contains(mad::builtinPropertyClassNames, typeName);
}

bool isInterfaceTypeName(const std::shared_ptr<Context> &context, const std::string &typeName) {
  if (!context || typeName.empty()) return false;
  // The name itself is tried first. An instance of a generic type may be registered under another
  // name than its display form, so the display name gets a second try.
  if (context->isInterface(typeName)) return true;
  std::string display;
  return ClassLoader::genericInstanceDisplayName(typeName, display) && !display.empty() &&
         context->isInterface(display);
}

// The form of instantiation for callers that want a usable name in any case: a null context, an
// empty result or an exception all give back the name as it came. An error in the type is
// therefore not reported from here.
std::string instantiateTypeNameOrKeep(const std::string &typeName, const std::shared_ptr<Context> &context,
                                      const TokenPtr &token) {
  if (!context || typeName.empty()) return typeName;
  try {
    std::string instance = ClassLoader::instantiateTypeName(typeName, context, token);
    return instance.empty() ? typeName : instance;
  } catch (const std::exception &) {
    return typeName;
  }
}

// Gives a name of the form file$Box for Box when the file registered the class that way and that
// class has the member; in all other cases the name comes back unchanged. Callers detect the
// renaming by comparing the result with what they passed.
std::string fileRegisteredMemberOwner(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                      const std::string &typeName, const std::string &memberName) {
  if (!context || typeName.find('$') != std::string::npos) return typeName;
  const std::string registered = memberOwnerTypeName(context, token, typeName);
  // A canonical name without '$' is an ordinary package name, not a file-private class, and does
  // not count as a renaming.
  if (registered == typeName || registered.find('$') == std::string::npos) return typeName;
  return context->hasField(registered, memberName) ? registered : typeName;
}

namespace member_access_detail {

std::string staticFieldOwnerName(const std::string &owner, const std::shared_ptr<Context> &context,
                                 const TokenPtr &token) {
  // Puts the registered package in front unless it is already there: with package a.b, Box becomes
  // a.b.Box and a.b.Box stays. Static slots are keyed by this text, so loads and stores must
  // arrive at the same spelling.
  const auto qualified = [&](const std::string &name) {
    // A file-private class ("file$Name") is registered under that name alone.
    if (!context || name.empty() || name.find('$') != std::string::npos) return name;
    bool found = false;
    const std::string package = context->registeredPackageOfType(name, found);
    if (package.empty() || name.starts_with(package + ".")) return name;
    return package + "." + name;
  };
  // The package first: the file's own class of the same simple name would
  // otherwise take the name over. A generic application is instantiated first.
  if (owner.find('<') != std::string::npos) return qualified(instantiateTypeNameOrKeep(owner, context, token));
  return instantiateTypeNameOrKeep(qualified(owner), context, token);
}

} // namespace member_access_detail

// Stops a static member from being used on a generic class without real arguments. It returns
// quietly when the class has no type parameters or when the arguments written differ from the
// class's own parameters.
void refuseStaticMemberWithoutTypeArguments(const std::string &owner, const std::shared_ptr<Context> &context,
                                            const TokenPtr &token, const std::string &memberName) {
  // Names containing "__T_" are let through before any signature is looked up.
  if (!context || owner.empty() || owner.find("__T_") != std::string::npos) return;
  // The class as written, or its own form Box<T> (its parameters for
  // arguments); a class whose parameters all have defaults is no exception,
  // its instance is written Box<>.
  const std::size_t open = owner.find('<');
  // Without a '<', open is npos and substr yields the whole name, so the same line serves both
  // spellings.
  const std::string base = owner.substr(0, open);
  std::vector<std::string> parameters;
  std::vector<std::string> arguments;
  (void)ClassLoader::genericSignatureOf(base, context, token, parameters, arguments);
  if (parameters.empty()) return;
  // Compares the written arguments with the parameter list, ignoring spaces. For parameters K and
  // V, own is "K,V": the spelling <K, V> becomes <K,V>, matches and is refused, while <Int, V>
  // differs and returns.
  if (open != std::string::npos) {
    std::string own;
    for (const std::string &parameter : parameters) own += (own.empty() ? "" : ",") + parameter;
    std::string written;
    for (const char c : owner.substr(open)) {
      if (c != ' ') written += c;
    }
    if (written != "<" + own + ">") return;
  }
  const std::string shown = shownTypeName(base);
  throw CompilerException(token,
                          "Static member '" + memberName + "' of generic class " + shown + " needs type arguments (" +
                              shown + "<...>." + memberName + "): each instance has its own",
                          CompilerException::TypeErrorKind);
}

// The check comes first because the name computed afterwards would otherwise be accepted for a
// generic class without arguments.
std::string staticFieldClassName(const std::string &owner, const std::shared_ptr<Context> &context,
                                 const TokenPtr &token, const std::string &memberName) {
  refuseStaticMemberWithoutTypeArguments(owner, context, token, memberName);
  return mad::staticFieldOwnerName(owner, context, token);
}

// Decides whether a read must consider an override in a subclass of the static type. The tests run
// from cheap to costly, and their order matters: an interface answers true before the later tests
// can answer false.
bool needsDynamicPropertyDispatch(const std::shared_ptr<Context> &context, const FieldInfo &member,
                                  const std::string &declaringClass, const std::string &receiverClass,
                                  bool staticAccess, bool throughSuper, const ILValue &receiver) {
  if (!context || !member.flag(FieldInfo::Property) || staticAccess || throughSuper) return false;
  // The run-time lookup needs an object pointer to ask; without one only the direct read is
  // possible.
  if (receiver.type != "i8*" || receiver.value.empty()) return false;
  if (isInterfaceTypeName(context, declaringClass)) return true;
  // Accessors without a body are read directly when the declaring class is concrete; an abstract
  // class leaves them to its subclasses, so there the lookup is still needed.
  if (member.flag(FieldInfo::BodilessAccessors) && !context->isAbstractType(declaringClass)) return false;
  // A private property is never dispatched: the accessor of the declaring class is the one meant.
  if (member.visibility == VisibilityPrivate) return false;
  const std::string type =
      instantiateTypeNameOrKeep(receiverClass.empty() ? declaringClass : receiverClass, context, nullptr);
  // For a final receiver class no subclass can supply another accessor, so the direct read is
  // exact. The receiver's class is tested if known, the declaring class otherwise.
  return !context->isFinalClass(type);
}

// Moves a property read from the owner found first to the class whose accessor really serves the
// receiver. It tries several spellings of the receiver's type and rewrites owner and member
// together; if no candidate fits, both are left as they were.
void resolvePropertyReadOwner(std::string &owner, FieldInfo &member, const std::string &propertyName, bool staticAccess,
                              const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &receiverClass) {
  if (!context || receiverClass.empty() || !member.flag(FieldInfo::Property)) return;
  // The receiver's spellings, in order, without repeats.
  std::vector<std::string> candidates;
  // Keeps the first occurrence only, so the order of the calls below is the order of preference.
  const auto add = [&](const std::string &name) {
    if (!name.empty() && std::find(candidates.begin(), candidates.end(), name) == candidates.end())
      candidates.push_back(name);
  };
  // A spelling that cannot be computed is simply not a candidate; its exception must not end the
  // read.
  const auto tryAdd = [&](auto compute) {
    try {
      add(compute());
    } catch (const std::exception &) {
    }
  };
  add(receiverClass);
  tryAdd([&] { return ClassLoader::instantiateTypeName(receiverClass, context, token); });
  tryAdd([&] { return ClassLoader::resolveTypeName(receiverClass, context, token); });
  std::string display;
  if (ClassLoader::genericInstanceDisplayName(receiverClass, display) && !display.empty()) {
    add(display);
    tryAdd([&] { return ClassLoader::resolveTypeName(display, context, token); });
  }
  // The first that declares the property through accessors.
  for (const std::string &candidate : candidates) {
    (void)ClassLoader::ensureClassLoaded(candidate, context, token);
    // A candidate lacking the property, holding a plain field of that name or differing in
    // staticness is passed over, not refused.
    if (!context->hasField(candidate, propertyName)) continue;
    FieldInfo record = context->findField(candidate, propertyName);
    if (!record.flag(FieldInfo::Property) || record.flag(FieldInfo::Static) != staticAccess) continue;
    const std::string declaring = declaringClassOf(context, candidate, propertyName);
    const bool nativeBacked = record.flag(FieldInfo::BodilessAccessors) && !isInterfaceTypeName(context, declaring) &&
                              isBuiltinStaticClassName(declaring);
    // A property that is merely stored, with no accessor code, no signal and no native backing,
    // does not settle the owner, and the next spelling is tried. Such a property is read from its
    // storage.
    if (!record.flag(FieldInfo::Stored) || nativeBacked || record.flag(FieldInfo::Signal) ||
        record.flag(FieldInfo::AccessorCode)) {
      owner = declaring;
      member = record;
      return;
    }
  }
}

// Keeps the type arguments that a candidate name has lost. If the declared type is an instance of
// a generic type and its display name resolves to the same name as the candidate, the instance's
// name is returned; otherwise the candidate is.
std::string resolveReceiverTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    const std::string &declaredType, const std::string &candidate) {
  if (declaredType.empty() || candidate.empty()) return candidate;
  std::string type = declaredType;
  // Only a name written with arguments is instantiated; a failure leaves the declared name, which
  // the display lookup below may still accept or turn down.
  if (type.find('<') != std::string::npos && type.find('>') != std::string::npos) {
    try {
      std::string instance = ClassLoader::instantiateTypeName(type, context, token);
      if (!instance.empty()) type = std::move(instance);
    } catch (const std::exception &) {
    }
  }
  std::string display;
  if (!ClassLoader::genericInstanceDisplayName(type, display) || display.empty()) return candidate;
  const auto resolved = [&](const std::string &name) {
    std::string result = context ? ClassLoader::resolveTypeName(name, context, token) : std::string();
    return result.empty() ? name : result;
  };
  // Both sides are resolved before the comparison, so that a short and a qualified spelling of one
  // class compare equal.
  return resolved(candidate) == resolved(display) ? type : candidate;
}

std::string runtimeTypeNameOfBinding(const std::string &) { return {}; }

// Returns quietly when access is allowed and raises a type error naming visibility, kind, member
// and class otherwise. With no context or no declaring class there is nothing to test against, and
// access passes.
void checkTargetMemberAccess(const std::shared_ptr<Context> &context, const TokenPtr &token,
                             const std::string &declaringClass, const std::string &memberName,
                             const FieldInfo &member, const std::string &accessingClass) {
  if (!context || declaringClass.empty()) return;
  (void)accessingClass;  // the Context's own class is the accessing class
  if (context->isMemberAccessible(declaringClass, member)) return;
  mad::raise(token,
             "Cannot access " + std::string(visibilityName(member.visibility)) + " " +
                 std::string(memberKindLabel(member)) + " " + withoutLeadingUnderscore(memberName) + " in " +
                 shownTypeName(declaringClass),
             CompilerException::TypeErrorKind);
}

// Falls back to the type itself when the Context knows no owner, so the result is never empty for
// a non-empty type.
std::string declaringClassOf(const std::shared_ptr<Context> &context, const std::string &type,
                             const std::string &memberName) {
  if (!context) return type;
  std::string owner = context->fieldOwner(type, memberName);
  return owner.empty() ? type : owner;
}

// Walks up from the superclass of the receiver, not from the receiver itself, until the member is
// declared by something other than an interface. An owner that is already a class is returned at
// once, and every dead end returns the owner unchanged.
std::string implementingClassOf(const std::shared_ptr<Context> &context, const std::string &receiverClass,
                                const std::string &memberName, const std::string &owner) {
  if (!context || receiverClass.empty() || !isInterfaceTypeName(context, owner)) return owner;
  std::string type = receiverClass;
  // The bound ends the walk even if the superclass links form a cycle; past 64 steps the owner
  // given stands.
  for (int depth = 0; depth < 64; ++depth) {
    const std::string superType = context->superClassOf(type);
    if (superType.empty()) return owner;
    type = instantiateTypeNameOrKeep(superType, context, nullptr);
    // A superclass that does not have the member ends the search without looking further up.
    if (!context->hasField(type, memberName)) return owner;
    const std::string declaring = declaringClassOf(context, type, memberName);
    if (!isInterfaceTypeName(context, declaring)) return declaring;
  }
  return owner;
}

// ---- Reads -------------------------------------------------------------------------------------------

ILValue emitPropertyRead(const std::string &owner, const std::string &memberName, const FieldInfo &member,
                         bool staticAccess, ILValue object, const TokenPtr &token,
                         const std::shared_ptr<Context> &context, const std::string &receiverClass,
                         bool throughSuper, bool heldByLocal) {
  ILGenContext &generation = currentILGenContext();
  // The class whose accessor the read names.
  std::string accessorOwner = owner;
  // Copies are taken because the owner and the record may be replaced below. From here on the
  // record and accessorOwner must change together, as flags, IR type and accessor name are all
  // read from the pair.
  FieldInfo record = member;
  resolvePropertyReadOwner(accessorOwner, record, memberName, staticAccess, context, token, receiverClass);
  // A read through super runs the accessor of a class, never an interface's.
  if (throughSuper && !staticAccess) {
    if (const std::string implementing = implementingClassOf(context, receiverClass, memberName, accessorOwner);
        implementing != accessorOwner) {
      accessorOwner = implementing;
      record = context->findField(implementing, memberName);
    }
  }
  // Tested on the settled owner, and emitted before the read, so that the class of the object
  // returned is already listed as a dependency.
  if (staticAccess && (accessorOwner == "zolv.Application" || accessorOwner == "Application")) {
    mad::emitConsoleClassDependency(context, token, memberName);
  }
  // Checked after the owner is settled, since the record of the accessor's class decides whether
  // there is a getter. A plain field is not subject to this test.
  if (record.flag(FieldInfo::Property) && !record.flag(FieldInfo::Readable)) {
    mad::raise(token, "Property " + accessorOwner + "." + memberName + " is write-only",
               CompilerException::TypeErrorKind);
  }
  const std::string irType = irTypeOf(record.type);
  // The object passes through a stack slot of the current block, unless
  // the local it was loaded from holds it (only this function's own code
  // assigns that local, and none runs before the read is done).
  if (!staticAccess && !heldByLocal && object.type == "i8*" && !object.value.empty()) {
    // The reloaded pointer replaces the object for everything below, the dispatch test and the
    // read request alike, so no later instruction uses the original value.
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca i8*");
    generation.emit("store i8* " + object.value + ", i8** " + slot);
    const std::string reloaded = generation.newTemporary();
    generation.emit(reloaded + " = load i8*, i8** " + slot);
    object = makeILValue("i8*", reloaded);
  }
  // The flags of the direct read.
  const std::string holder = receiverClass.empty() ? owner : receiverClass;
  const bool isProperty = record.flag(FieldInfo::Property);
  const bool viaInterface = isProperty && isInterfaceTypeName(context, accessorOwner);
  const bool builtinNative = isProperty && record.flag(FieldInfo::BodilessAccessors) && !viaInterface &&
                             isBuiltinStaticClassName(accessorOwner);
  // A stored property without code of its own is read from the field named with a leading
  // underscore: count is read from _count, provided the holder has that field. Interfaces, signals
  // and native classes must not take this path, since their value does not come from that slot.
  const bool readBacking = isProperty && record.flag(FieldInfo::Stored) && !record.flag(FieldInfo::Signal) &&
                           !record.flag(FieldInfo::AccessorCode) && !viaInterface && !builtinNative && context &&
                           context->hasField(holder, "_" + memberName);
  // The storage name.
  ILValue nameConstant = generation.stringConstant(memberName);
  // Only the storage key gets the underscore. The request's memberName stays plain, because the
  // run-time lookup goes by the property's own name.
  if (readBacking) nameConstant = generation.stringConstant("_" + memberName);
  // A static constant with a literal initializer is that literal.
  if (staticAccess && context) {
    // The literal is returned before any read is emitted. An initializer alone is not enough: a
    // static that is not const may have changed since, so it is dropped unless the record has both
    // flags, and it must also consist of a token.
    std::shared_ptr<ExpressionNode> initializer = context->fieldInitializer(accessorOwner, memberName);
    if (initializer && context->hasField(accessorOwner, memberName)) {
      const FieldInfo declared = context->findField(accessorOwner, memberName);
      if (!(declared.flag(FieldInfo::Static) && declared.flag(FieldInfo::Const))) initializer = nullptr;
    }
    if (initializer && initializer->token) return makeValueNode(context, initializer->token)->generateILValue();
  }
  // The direct read.
  MemberReadRequest request;
  request.member = record;
  request.receiverIsInterface = viaInterface;
  request.isNativeBuiltinProperty = builtinNative;
  // Accessors and static slots belong to the declaring class: a subclass
  // defines no accessor of an inherited property.
  request.receiverTypeName = accessorOwner;
  // Both type names are the accessor's class, even if the receiver is of a subclass; the subclass
  // enters only through the dispatch decision and the expected class below.
  request.declaringTypeName = accessorOwner;
  request.context = context;
  request.token = token;
  request.memberName = memberName;
  request.isStaticAccess = staticAccess;
  request.memberIRType = irType;
  request.ilContext = &generation;
  request.object = object;
  request.fieldNameConstant = nameConstant.value;
  request.readsBackingField = readBacking;
  // The decision uses the original receiverClass, which may be empty, while the expected class
  // passed on falls back to the accessor's owner.
  const bool dispatch =
      needsDynamicPropertyDispatch(context, record, accessorOwner, receiverClass, staticAccess, throughSuper, object);
  return emitDispatchedMemberRead(request, dispatch, receiverClass.empty() ? accessorOwner : receiverClass);
}

// Has three outcomes: the direct read, the run-time lookup, or a branch between them on the
// object's actual type. The branch keeps the common case of an exact type match free of the lookup
// by name.
ILValue emitDispatchedMemberRead(const MemberReadRequest &request, bool dispatch, const std::string &expectedClass) {
  if (!dispatch) return emitMemberRead(request);
  ILGenContext &generation = request.ilContext != nullptr ? *request.ilContext : currentILGenContext();
  const std::string &irType = request.memberIRType;
  // Through an interface: the run-time lookup alone.
  if (request.receiverIsInterface) return emitDynamicPropertyGet(generation, request.object, request.memberName, irType);
  // The owner test joins the direct read and the run-time lookup.
  const std::string expected = instantiateTypeNameOrKeep(expectedClass, request.context, request.token);
  // When the object's type is not the expected one, it may be of a subclass with its own accessor,
  // and the test sends it to the lookup.
  const std::string condition = emitRuntimeOwnerTypeMatches(request.object.value, expected, simpleTypeName(expected));
  const std::string direct = generation.newLabel("property_direct");
  const std::string dynamic = generation.newLabel("property_dynamic");
  const std::string end = generation.newLabel("property_end");
  generation.emit("br i1 " + condition + ", label %" + direct + ", label %" + dynamic);
  generation.emitLabel(direct);
  const ILValue directValue = emitMemberRead(request);
  // Taken after the read, not assumed to be the label opened above: the read may itself open
  // blocks, and the phi must name the block that really jumps to the end.
  const std::string directExit = generation.currentBlockLabel();
  generation.emit("br label %" + end);
  generation.emitLabel(dynamic);
  const ILValue dynamicValue = emitDynamicPropertyGet(generation, request.object, request.memberName, irType);
  // The same rule for the second path: the label is asked for once the lookup has been emitted.
  const std::string dynamicExit = generation.currentBlockLabel();
  generation.emit("br label %" + end);
  generation.emitLabel(end);
  const std::string joined = generation.newTemporary();
  // The phi gives both values the one type irType, so the direct read and the lookup must each
  // yield the member's IR type.
  generation.emit(joined + " = phi " + irType + " [" + directValue.value + ", %" + directExit + "], [" +
                  dynamicValue.value + ", %" + dynamicExit + "]");
  return makeILValue(irType, joined);
}

namespace member_access_detail {

// The suffix of the run-time property functions for an IR type; empty for
// a type they do not carry.
std::string_view dynamicPropertySuffix(std::string_view irType) {
  // The suffix selects one of the run-time functions by value type: an i1 property is read with
  // Zolv_getVirtualProperty_i1, an object with Zolv_getVirtualProperty_ptr. Adding a type here
  // requires matching get and set functions in the run time.
  if (irType == "i64") return "i64";
  if (irType == "double") return "double";
  if (irType == "i1") return "i1";
  if (irType == "i8*") return "ptr";
  return {};
}

// The emitters that call this have no token of their own, so the position comes from the
// expression now being compiled.
[[noreturn]] void raiseUnsupportedDynamicType(const std::string &irType) {
  throw CompilerException(currentExpressionDiagnosticToken(), "Unsupported dynamic property type " + irType,
                          CompilerException::TypeErrorKind);
}

} // namespace member_access_detail

ILValue emitDynamicPropertyGet(ILGenContext &generation, const ILValue &object, const std::string &memberName,
                               const std::string &irType) {
  const std::string result = generation.newTemporary();
  const ILValue name = generation.stringConstant(memberName);
  const std::string_view suffix = mad::dynamicPropertySuffix(irType);
  // Raised before the call is written, so no function name with an empty suffix reaches the IR.
  if (suffix.empty()) mad::raiseUnsupportedDynamicType(irType);
  generation.emit(result + " = call " + irType + " @Zolv_getVirtualProperty_" + std::string(suffix) + "(i8* " +
                  object.value + ", i8* " + name.value + ")");
  return makeILValue(irType, result);
}

void emitDynamicPropertySet(ILGenContext &generation, const ILValue &object, const std::string &memberName,
                            const ILValue &value) {
  const ILValue name = generation.stringConstant(memberName);
  // The value's own IR type picks the function, not the declared type of the property. A value
  // must therefore be converted to the property's type before it comes here.
  const std::string_view suffix = mad::dynamicPropertySuffix(value.type);
  if (suffix.empty()) mad::raiseUnsupportedDynamicType(value.type);
  generation.emit("call void @Zolv_setVirtualProperty_" + std::string(suffix) + "(i8* " + object.value + ", i8* " +
                  name.value + ", " + value.type + " " + value.value + ")");
}

ILValue emitApplicationPropertyGet(const std::string &propertyName, const std::shared_ptr<Context> &context,
                                   const TokenPtr &token) {
  ILGenContext &generation = currentILGenContext();
  // The dependency line precedes the getter call, as the getter may create an object of that
  // console class.
  mad::emitConsoleClassDependency(context, token, propertyName);
  // The type must agree with the getter's signature: pid is the one integer, every other name is
  // read as a pointer. The name goes straight into the symbol, so it must be a real Application
  // property.
  const std::string type = propertyName == "pid" ? "i64" : "i8*";
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call " + type + " @__zolv_propget_zolv_Application_" + propertyName + "()");
  return makeILValue(type, result);
}

// Lets a property of Application be written without its class. Anything else of that name wins: a
// local, a global, a declared variable or a member of the current class makes this return false,
// with value and type untouched.
bool emitBareApplicationProperty(ILGenContext &generation, const std::shared_ptr<Context> &context,
                                 const TokenPtr &token, const std::string &name, ILValue &value, std::string &type) {
  if (!isApplicationPropertyName(name) || generation.hasLocal(name) || generation.hasGlobal(name) ||
      (context && context->isVariableDeclared(name)) || isImplicitThisMember(context, token, name))
    return false;
  if (context) (void)ClassLoader::ensureClassLoaded("zolv.Application", context, token);
  value = emitApplicationPropertyGet(name, context, token);
  type = applicationMemberType(name);
  return true;
}

ILValue emitTypeByName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName) {
  ILGenContext &generation = currentILGenContext();
  // An empty result of instantiation means the name is used as written.
  std::string type = context ? ClassLoader::instantiateTypeName(typeName, context, token) : std::string();
  if (type.empty()) type = typeName;
  // The existence test comes before any output. Its message shows the name from the source, not
  // the instantiated one.
  if (context && !ClassLoader::ensureClassLoaded(type, context, token) && !context->isKnownType(type)) {
    mad::raise(token, "Unknown type " + typeName, CompilerException::TypeErrorKind);
  }
  // The line starts with a semicolon and is thus a comment in the IR, not an instruction; it
  // carries the type's name as a dependency for the JIT.
  generation.emit("; zolv-jit-type-dependency " + type);
  // The lookup key is the canonical spelling, while the dependency line keeps the loader's name;
  // the two may differ for the same type.
  const ILValue name = generation.stringConstant(canonicalTypeSpelling(type));
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call i8* @Zolv_typeByName(i8* " + name.value + ")");
  return makeILValue("i8*", result);
}

// ---- Stores ------------------------------------------------------------------------------------------

bool emitMemberAssignment(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                          const ILValue &value) {
  ILGenContext &generation = currentILGenContext();
  // A false result means that nothing was stored and the caller must find another way. Only object
  // pointers are handled; a primitive value is declined here before any lookup.
  if (value.type != "i8*" || name.empty()) return false;
  // A local: stored through its own slot (or the cell of a lambda that
  // changes it); a primitive local takes no object.
  if (generation.hasLocal(name)) {
    const LocalVariable local = generation.lookupLocal(name);
    // A local found with another type ends the search with false. It does not fall through to a
    // global or member of the same name, since the local hides them.
    if (local.valueType != "i8*") return false;
    // The captured cell is tried first, because a store to the slot alone would not be seen
    // through the cell.
    if (!emitCapturedVariableStore(name, value)) generation.emitLocalStore(local, value, generation.isAtomic(name));
    return true;
  }
  // A global, unless the name is a member of the current class.
  if (!isImplicitThisMember(context, token, name)) {
    // A member of the current class hides a global, which is why this branch is entered only when
    // the name is no member.
    if (!generation.hasGlobal(name)) return false;
    const LocalVariable global = generation.lookupGlobal(name);
    if (global.valueType != "i8*") return false;
    generation.emitLocalStore(global, value, generation.isAtomic(name));
    return true;
  }
  // A member of the current class.
  const std::string owner = thisOwnerTypeName(context, token);
  if (!mad::hasClass(owner)) return false;
  const FieldInfo member = context->findField(owner, name);
  const std::string declaring = declaringClassOf(context, owner, name);
  // Read-only members are refused before this is loaded or any store is written. A property needs
  // the Writable flag; a plain field only must not be Readonly.
  if (member.flag(FieldInfo::Readonly) || (member.flag(FieldInfo::Property) && !member.flag(FieldInfo::Writable))) {
    throwReadOnlyMemberAssignment(token, owner, name);
  }
  const bool isStatic = member.flag(FieldInfo::Static);
  // A static member has no receiver: null stands in for it, and no load of this is emitted.
  const ILValue object = isStatic ? makeILValue("i8*", "null") : mad::loadThis(token);
  const bool isProperty = member.flag(FieldInfo::Property);
  const bool ownerIsInterface = isProperty && context->isInterface(declaring);
  const bool builtinNative = isProperty && member.flag(FieldInfo::BodilessAccessors) && !ownerIsInterface &&
                             isBuiltinStaticClassName(declaring);
  // Mirrors the choice made for reads, so that a store to count lands in the _count slot a later
  // read looks at. If the two conditions drift apart, a value stored under one key would be read
  // under another.
  const bool writeBacking = isProperty && member.flag(FieldInfo::Stored) && !member.flag(FieldInfo::Signal) &&
                            !member.flag(FieldInfo::AccessorCode) && !member.flag(FieldInfo::BodilessAccessors) &&
                            !ownerIsInterface && context->hasField(declaring, "_" + name);
  // An interface does not say which class holds the value, so the store goes by name at run time.
  if (ownerIsInterface && !isStatic) {
    const ILValue key = generation.stringConstant(name);
    generation.emit("call void @Zolv_setMemberDynamic(i8* " + object.value + ", i8* " + key.value + ", i8* " +
                    value.value + ")");
    return true;
  }
  // Storage.
  if (!isProperty || (member.flag(FieldInfo::Stored) && !builtinNative && !member.flag(FieldInfo::Signal) &&
                      !member.flag(FieldInfo::AccessorCode) && !ownerIsInterface)) {
    // The underscored key applies to a stored property with a backing field; a plain field keeps
    // its own name.
    const ILValue key = generation.stringConstant(writeBacking ? "_" + name : name);
    if (isStatic) {
      // The class name goes through staticFieldClassName, which may raise for a generic class
      // without arguments and otherwise gives the package-qualified key of the slot.
      const ILValue className = generation.stringConstant(staticFieldClassName(declaring, context, token, name));
      generation.emit("call void @Zolv_setStaticField_ptr(i8* " + className.value + ", i8* " + key.value + ", i8* " +
                      value.value + ")");
    } else {
      generation.emit("call void @Zolv_setField_ptr(i8* " + object.value + ", i8* " + key.value + ", i8* " +
                      value.value + ")");
    }
    return true;
  }
  // The setter.
  std::string setterClass = declaring;
  // The setters of the two derived path classes are defined on zolv.io.Path, so the symbol must be
  // built from that class.
  if (builtinNative && (simpleTypeName(declaring) == "FilePath" || simpleTypeName(declaring) == "FolderPath")) {
    setterClass = "zolv.io.Path";
  }
  const std::string setter = accessorSymbol(context, "__zolv_propset_", setterClass, name);
  // A static setter takes the value alone; passing a receiver would not match its parameters.
  if (isStatic) generation.emit("call void @" + setter + "(i8* " + value.value + ")");
  else generation.emit("call void @" + setter + "(i8* " + object.value + ", i8* " + value.value + ")");
  return true;
}

// ---- Dotted names ------------------------------------------------------------------------------------

ILValue emitMemberAccess(const std::shared_ptr<Context> &context, const TokenPtr &token,
                         const std::vector<std::string> &segments, std::string &staticType) {
  ILGenContext &generation = currentILGenContext();
  // This must precede the use of front(), which is undefined for an empty vector.
  if (segments.empty()) {
    mad::raise(token, "Member access requires at least one '.'", CompilerException::SyntaxErrorKind);
  }
  const std::string &first = segments.front();
  // ---- One segment.
  if (segments.size() == 1) {
    // super alone is the same object as this; only the static type differs, so that members are
    // looked up from the superclass on.
    if (first == "super") {
      staticType = mad::superClassForAccess(context, token);
      return mad::loadThis(token);
    }
    ILValue value = makeILValue("void", "");
    std::string declared;
    if (resolveIdentifierValue(context, token, first, declared, value)) {
      staticType = declared;
      return value;
    }
    // A dotted name needs a Context from here on: the name is then unknown.
    if (!context) throwUnknownIdentifier(context, token, first, CompilerException::GeneralErrorKind);
    // A name that is no value may be a class. The chain then yields a null pointer with the class
    // in staticType, and callers must take that null as standing for the class, not as an object.
    const std::string instance = ClassLoader::instantiateTypeName(first, context, token);
    if (!instance.empty() && instance != first) {
      (void)ClassLoader::ensureClassLoaded(instance, context, token);
      staticType = instance;
      return makeILValue("i8*", "null");
    }
    if (mad::isUsableClass(context, token, first)) {
      staticType = first;
      return makeILValue("i8*", "null");
    }
    throwUnknownIdentifier(context, token, first, CompilerException::GeneralErrorKind);
  }
  // ---- Two or more segments: the first one.
  if (!context) throwUnknownIdentifier(context, token, first, CompilerException::GeneralErrorKind);
  ILValue current = makeILValue("i8*", "");
  std::string currentType;
  std::size_t start = 1;
  bool hasValue = false;
  bool staticAccess = false;
  // Shared by locals and globals. True means the whole chain is done and current is the result;
  // false means current holds the loaded variable and the members are still to be read.
  const auto variableReceiver = [&]() -> bool {
    PrimitiveBufferInfo buffer;
    // The buffer's length holds only while no list object may have been built from it.
    if (generation.lookupPrimitiveBuffer(first, buffer) && !buffer.objectMayExist && segments.size() == 2 &&
        segments[1] == "size") {
      // The length is already a value in the function, so xs.size needs neither the list object
      // nor a read of it. This applies to exactly two segments, as an Int ends the chain here.
      staticType = "Int";
      current = makeILValue("i64", buffer.lengthValue);
      return true;
    }
    currentType = context->variableType(first);
    if (!mad::hasClass(currentType)) currentType = runtimeTypeNameOfBinding(first);
    if (!mad::hasClass(currentType)) {
      mad::raise(token, "Unknown class for instance '" + first + "'", CompilerException::TypeErrorKind);
    }
    // Loaded only after the type is known, so an untyped variable raises without leaving a load
    // behind.
    current = emitTypedFieldLoad(first, token);
    hasValue = true;
    return false;
  };
  std::string declared;
  ILValue member;
  // The first member's receiver was loaded from a local of this function.
  bool heldByLocal = false;
  // The order of these branches is the order of name lookup: super, a bare Application property, a
  // local, a member of the current class, a global, and a class last. The Application test itself
  // declines when a variable or member has the name, so standing second does not let it hide them.
  if (first == "super") {
    current = mad::loadThis(token);
    currentType = mad::superClassForAccess(context, token);
    hasValue = true;
  } else if (emitBareApplicationProperty(generation, context, token, first, current, currentType)) {
    hasValue = true;
  } else if (generation.hasLocal(first)) {
    if (variableReceiver()) return current;
    CapturedVariableInfo captured;
    // The stack slot in emitPropertyRead may be left out only if the local itself keeps the
    // object: not for a captured variable, nor for a local backed by a primitive buffer.
    heldByLocal = current.type == "i8*" && !generation.lookupCapturedVariable(first, captured) &&
                  !generation.hasPrimitiveBuffer(first);
  } else if (resolveImplicitThisMember(context, token, first, declared, member)) {
    current = member;
    currentType = declared;
    hasValue = true;
  } else if (generation.hasGlobal(first)) {
    if (variableReceiver()) return current;
  } else {
    // Nothing with a value matched, so the first segment must begin a class name. The branches
    // below only set currentType; if none does, it stays empty and the name is reported as
    // unknown.
    staticAccess = true;
    // A simple name that is the key of another package's class than the one
    // this file sees (its package's, or the one it imports) names the one
    // seen.
    if (const std::string seen = classOfSharedSimpleName(context, token, first); !seen.empty()) {
      (void)ClassLoader::ensureClassLoaded(seen, context, token);
      currentType = seen;
    } else if (mad::isUsableClass(context, token, first)) {
      currentType = first;
    } else if (const std::string instance = ClassLoader::instantiateTypeName(first, context, token);
               !instance.empty() && instance != first) {
      (void)ClassLoader::ensureClassLoaded(instance, context, token);
      currentType = instance;
    } else if (std::string prefixClass; findLongestClassPrefix(context, segments, token, prefixClass, start)) {
      // start now counts the segments used up by the class name: for a.b.C.x it becomes 3, and the
      // loop begins with x.
      currentType = std::move(prefixClass);
    }
  }
  if (currentType.empty()) throwUnknownIdentifier(context, token, first, CompilerException::GeneralErrorKind);
  // ---- The members.
  for (std::size_t index = start; index < segments.size(); ++index) {
    const std::string &part = segments[index];
    // Every branch below either returns or raises for the last segment; one that fell through
    // would leave the chain without its value.
    const bool last = index + 1 == segments.size();
    // The type object of a class.
    if (!hasValue && part == "type") {
      // Only a class gives its type object here; on a value, type is looked up like any other
      // member. From this point on the chain has a value of type Type and is no longer static.
      current = emitTypeByName(context, token, currentType);
      if (last) {
        staticType = "Type";
        return current;
      }
      currentType = "Type";
      hasValue = true;
      staticAccess = false;
      continue;
    }
    const std::string canonical = mad::canonicalName(context, token, currentType);
    // Both names are tried, as the type may be registered only under its canonical one; the test
    // also loads the class before its fields are asked for.
    if (!mad::isUsableClass(context, token, currentType) && !mad::isUsableClass(context, token, canonical)) {
      mad::raise(token, "Unknown class for instance '" + currentType + "'", CompilerException::TypeErrorKind);
    }
    // The initializer and the record, on the type, then on its canonical name.
    std::shared_ptr<ExpressionNode> initializer = context->fieldInitializer(currentType, part);
    if (!initializer && canonical != currentType) initializer = context->fieldInitializer(canonical, part);
    FieldInfo record = context->findField(currentType, part);
    std::string lookupType = currentType;
    // When the file registered its own class under a '$' name, the record found under the plain
    // name may belong to another class, so the canonical record must replace it.
    const bool fileRenamed =
        staticAccess && !hasValue && fileRegisteredMemberOwner(context, token, currentType, part) != currentType;
    if ((record.type.empty() || fileRenamed) && canonical != currentType) {
      record = context->findField(canonical, part);
      // lookupType follows the record, because the declaring class below has to be sought under
      // the name that produced the record.
      lookupType = canonical;
    }
    // A generic type written with its arguments reads the field of its
    // instance, whose type has the arguments put in.
    if (currentType.find('<') != std::string::npos) {
      const std::string instance = instantiateTypeNameOrKeep(currentType, context, token);
      if (instance != currentType) {
        // The instance's record replaces the other only if it exists; otherwise the record found
        // so far stays.
        if (FieldInfo instanceRecord = context->findField(instance, part); !instanceRecord.type.empty()) {
          record = std::move(instanceRecord);
          lookupType = instance;
        }
      }
    }
    const bool found = !record.type.empty();
    std::string declaring;
    if (found) {
      // The owner is sought under the name that gave the record, then under the canonical name,
      // and the current type is the last resort, so the access check has a class to name.
      declaring = context->fieldOwner(lookupType, part);
      if (declaring.empty() && canonical != lookupType) declaring = context->fieldOwner(canonical, part);
      if (declaring.empty()) declaring = currentType;
      // Done before the shortcut for constants, so an inaccessible constant is refused even though
      // no read would be emitted.
      checkMemberAccess(context, token, declaring, part, record, currentType);
    }
    // A constant reached through its class is its literal.
    if (initializer && !hasValue && last && found && record.flag(FieldInfo::Static) && record.flag(FieldInfo::Const) &&
        initializer->token) {
      // Only the last segment takes this path; a constant in the middle of a chain must be read as
      // an object so that its members can follow.
      const auto literal = makeValueNode(context, initializer->token);
      staticType = callArgumentTypeName(literal);
      return literal->generateILValue();
    }
    if (found) {
      // Works in both directions: an instance member through a class and a static member through a
      // value are both refused.
      if (record.flag(FieldInfo::Static) != staticAccess) {
        mad::raise(token, "Invalid member access for " + currentType + "." + part, CompilerException::TypeErrorKind);
      }
      // Holds for the first member only. In super.a.b the read of b is on an ordinary value and is
      // dispatched as usual.
      const bool throughSuper = first == "super" && index == start;
      // A value read on from may be null; this and super are not.
      const bool tested = !staticAccess && hasValue && !(index == start && (first == "this" || throughSuper));
      // A void value tells the guard that there is nothing to test. The guard is opened before the
      // read and finish closes it around the result, so the read is emitted under the null check.
      NullReceiverGuard guard(generation, tested ? current : makeILValue("void", ""), token, NullMemberAccess::Read,
                              currentType, part);
      current = guard.finish(emitPropertyRead(declaring, part, record, staticAccess, current, token, context,
                                              currentType, throughSuper, heldByLocal && index == start));
      if (last) {
        staticType = record.type;
        return current;
      }
      std::string next = record.type;
      // A generic member type is replaced by its instance, so that the next round finds fields
      // with the arguments put in.
      if (next.find('<') != std::string::npos) next = ClassLoader::instantiateTypeName(next, context, token);
      if (!mad::isUsableClass(context, token, next)) {
        mad::raise(token, "Cannot access member on non-object type " + record.type, CompilerException::TypeErrorKind);
      }
      currentType = next;
      hasValue = true;
      // Once a member has been read there is an object, and the rest of the chain cannot reach
      // static members.
      staticAccess = false;
      continue;
    }
    // A class nested in the type (Outer.Inner.count): its static members
    // are read on from there; the chain ending at it stands for the class,
    // as a single class name does.
    if (!hasValue && mad::isUsableClass(context, token, currentType + "." + part)) {
      // Neither hasValue nor staticAccess changes: the chain still stands at a class, and the next
      // segment is looked up statically in Outer.Inner.
      currentType += "." + part;
      if (last) {
        staticType = currentType;
        return makeILValue("i8*", "null");
      }
      continue;
    }
    // A member the type does not declare, read by name at run time.
    const std::string unknown = "Unknown member " + shownTypeName(currentType) + "." + part;
    // An undeclared name is a compile-time error, with two exceptions left to the run time: names
    // starting with an underscore and members of the reflection types.
    if (!(part.starts_with("_") || isReflectionKindTypeName(currentType))) {
      mad::raise(token, unknown, CompilerException::TypeErrorKind);
    }
    // The lookup by name needs an object, so a class alone cannot use it.
    if (!hasValue) mad::raise(token, unknown, CompilerException::TypeErrorKind);
    ILValue receiver = current;
    // A primitive is boxed first, as the run-time function takes a pointer. If boxing gives no
    // pointer, the member counts as unknown.
    if (receiver.type != "i8*") receiver = emitBoxPrimitive(generation, receiver, currentType);
    if (receiver.type != "i8*") mad::raise(token, unknown, CompilerException::TypeErrorKind);
    const ILValue name = generation.stringConstant(part);
    const std::string result = generation.newTemporary();
    // The read may raise: its error shows this position.
    emitUpdateCurrentCallSite(generation, token);
    generation.emit(result + " = call i8* @Zolv_getMemberDynamic(i8* " + receiver.value + ", i8* " + name.value + ")");
    current = makeILValue("i8*", result);
    if (last) {
      staticType = "Object";
      return current;
    }
    // The run-time read gives no static type, so the next segment is looked up on Object.
    currentType = "Object";
  }
  staticType.clear();
  return makeILValue("void", "");
}

} // namespace zolv::compiler
