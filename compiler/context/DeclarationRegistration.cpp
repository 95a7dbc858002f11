// Declaration registration: types and their hierarchy, annotation types,
// fields and properties, constructors, methods and generic methods, free and
// local functions, generic templates, imports, generic parameters and class
// nodes. A repeated declaration never fails: it is merged by fixed rules.
#include "compiler/context/Context.h"


#include <algorithm>

namespace zolv::compiler {

namespace {

// The package-qualified copy of an unqualified name; empty when none applies.
std::string qualifiedCopyName(const Context &context, const std::string &name) {
  // A dot marks a name as already qualified. With package "geo", "Point" gives "geo.Point", while
  // "geo.Point" gives an empty result, which callers read as "no second spelling to write".
  if (name.empty() || name.find('.') != std::string::npos) return {};
  std::string package = context.packageOfType(name);
  if (package.empty()) return {};
  return package + "." + name;
}

// The result says whether the set changed, which lets callers leave the revision alone for a
// repeated name; eraseName reports in the same way.
bool insertName(NameSet &set, const std::string &name) { return set.insert(name).second; }

bool eraseName(NameSet &set, const std::string &name) { return set.erase(name) > 0; }

// Widens the bits to the longer of the two lists and ORs the new ones in.
bool mergeNotnullBits(std::vector<bool> &existing, const std::vector<bool> &added) {
  bool changed = false;
  // Bits only ever go from false to true here: existing 1,0 with added 0,1,1 is widened to 1,0,0
  // and ends as 1,1,1. Widening counts as a change even if the added bits are all false, and a
  // shorter added list leaves the tail as it was.
  if (existing.size() < added.size()) {
    existing.resize(added.size(), false);
    changed = true;
  }
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (added[i] && !existing[i]) {
      existing[i] = true;
      changed = true;
    }
  }
  return changed;
}

// Sets the field to the value; true when that changed it.
template <class Field, class Value>
bool replaceIfDifferent(Field &field, const Value &value) {
  if (field == value) return false;
  field = value;
  return true;
}

// The parameter part of a record, to be given a declaration's shape at once.
ParameterShape &parametersOf(ParameterShape &record) { return record; }

// Default values written the same way: equal runs of equal token texts.
bool sameDefaultTexts(const DefaultValueRuns &a, const DefaultValueRuns &b) {
  // Texts are compared because TokenPtr equality is by pointer: the same source read twice yields
  // other token objects and would look different.
  if (a.size() != b.size()) return false;
  for (std::size_t run = 0; run < a.size(); ++run) {
    if (a[run].size() != b[run].size()) return false;
    for (std::size_t i = 0; i < a[run].size(); ++i) {
      const TokenPtr &x = a[run][i];
      const TokenPtr &y = b[run][i];
      // The condition of the ternary is "either pointer is null". In that case the two match only
      // if both are null; otherwise the texts decide, and token types are not looked at.
      if (!x || !y ? x != y : x->text != y->text) return false;
    }
  }
  return true;
}

bool sameFunctionInfo(const FunctionSignature &a, const FunctionSignature &b) {
  return a.sourcePath == b.sourcePath && a.line == b.line && a.parameterCount == b.parameterCount &&
         a.parameterNames == b.parameterNames && a.parameterTypes == b.parameterTypes &&
         a.notnullBits == b.notnullBits && a.passingModes == b.passingModes && a.sameVariadicShape(b) &&
         sameDefaultTexts(a.defaultValues, b.defaultValues);
}

// Exact, case-sensitive match on whole names, answered without a context; isResolvableTypeName
// asks this before any table.
bool isBasicResolvableName(std::string_view name) {
  static constexpr std::string_view names[] = {"this",  "Void",   "Boolean", "Byte",     "SByte", "Short",
                                               "UShort", "Int",   "UInt",    "Long",     "ULong", "Float",
                                               "Double", "CodeUnit", "Char", "String", "Object", "Type"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

} // namespace

// ---- Types and hierarchy ------------------------------------------------------

void Context::declareTypeName(const std::string &typeName) {
  if (!insertName(knownTypeNameSet_, typeName)) return;
  // The suffix index has to follow the name set, so it is updated exactly when the name is new.
  knownTypeSuffixIndex_.insert(typeName);
  markMutated();
}

void Context::declareClass(const std::string &name, const std::string &supertype, bool isInterface, bool isFinal,
                           bool isAbstract) {
  // Resolve the supertype relative to the declaring class.
  std::string resolved = instantiateTypeNameOrSelf(this, qualifySupertypeReference(this, name, supertype));

  // Note whether the class was already a declared class.
  Context &r = root();
  // Taken before any table is written, so it describes the state prior to this declaration.
  const bool wasDeclared = r.isDeclaredClass(name);

  // 3-4. Known type, finality, abstractness, for the name and its qualified copy.
  bool changed = false;
  const std::string qualified = qualifiedCopyName(*this, name);
  auto recordFacts = [&](const std::string &spelling) {
    if (insertName(r.knownTypeNameSet_, spelling)) {
      r.knownTypeSuffixIndex_.insert(spelling);
      changed = true;
    }
    // Both flags are taken from the latest declaration and not accumulated: a class first declared
    // final and later without it is erased from the set again. An interface counts as abstract
    // whatever isAbstract says.
    changed |= isFinal ? insertName(r.finalClassSet_, spelling) : eraseName(r.finalClassSet_, spelling);
    changed |= (isAbstract || isInterface) ? insertName(r.abstractTypeSet_, spelling)
                                           : eraseName(r.abstractTypeSet_, spelling);
  };
  recordFacts(name);
  if (!qualified.empty()) recordFacts(qualified);

  // Supertype: "Object" by default for classes, except for Object itself.
  std::string stored = resolved;
  // An interface without a supertype keeps an empty string, and so does Object, which would
  // otherwise become its own supertype.
  if (!isInterface && stored.empty() && name != "Object") stored = "Object";
  auto recordSupertype = [&](const std::string &spelling) {
    // An entry is made even for an empty supertype, because setRegisteredPackageOfType takes the
    // presence of the key as the sign of a declared class. The simple-name index depends on the
    // key alone, so replacing the supertype does not touch it.
    auto [entry, inserted] = r.superclassTable_.try_emplace(spelling, stored);
    if (inserted) {
      r.superclassSimpleNameIndex_.insert(spelling);
      changed = true;
    } else if (entry->second != stored) {
      entry->second = stored;
      changed = true;
    }
  };
  recordSupertype(name);
  if (!qualified.empty()) recordSupertype(qualified);

  // Publish the change.
  if (!changed) return;
  // rootAssignabilityCache_ is not among the caches that clearQueryCaches empties, so it needs its
  // own clearing when a class that was already declared changes.
  if (wasDeclared) r.rootAssignabilityCache_.clear();
  root().markMutated();
}

void Context::declareInterface(const std::string &name) {
  Context &r = root();
  // declareClass does not write this set, so passing isInterface there does not by itself list the
  // name as an interface.
  bool changed = insertName(r.interfaceNameSet_, name);
  const std::string qualified = qualifiedCopyName(*this, name);
  if (!qualified.empty()) changed |= insertName(r.interfaceNameSet_, qualified);
  if (changed) root().markMutated();
}

void Context::declareImplementedInterfaces(const std::string &className, const std::string &interfaceText) {
  // Resolve like a supertype.
  std::string resolved = instantiateTypeNameOrSelf(this, qualifySupertypeReference(this, className, interfaceText));
  // Returning here keeps an unusable text from creating an empty list for the class.
  if (resolved.empty()) return;

  // Append to the class's list and to its qualified copy's.
  Context &r = root();
  const bool wasDeclared = r.isDeclaredClass(className);
  bool changed = false;
  auto append = [&](const std::string &spelling) {
    // A list just created is empty, so the duplicate test below cannot stop it from receiving the
    // name. Later calls append in call order, and a name already present leaves both list and
    // revision as they are.
    auto [entry, inserted] = r.interfaceListTable_.try_emplace(spelling);
    if (inserted) r.interfaceListSimpleNameIndex_.insert(spelling);
    StringList &list = entry->second;
    if (std::find(list.begin(), list.end(), resolved) != list.end()) return;
    list.push_back(resolved);
    changed = true;
  };
  append(className);
  const std::string qualified = qualifiedCopyName(*this, className);
  if (!qualified.empty()) append(qualified);

  // Publish the change.
  if (!changed) return;
  // As in declareClass, this cache is outside clearQueryCaches and has to be emptied by hand.
  if (wasDeclared) r.rootAssignabilityCache_.clear();
  root().markMutated();
}

void Context::declareAnnotationType(const std::string &name, const StringList &targets) {
  if (name.empty()) return;
  Context &r = root();
  // The annotation is stored under each distinct spelling: if packageOfType answers "geo" for
  // "Mark", these are "Mark" and "geo.Mark". A lookup by either one then finds the same targets.
  StringList spellings{name};
  const std::string simple(simpleTypeNameView(name));
  pushBackUnique(spellings, simple);
  const std::string package = packageOfType(name);
  if (!package.empty() && !simple.empty()) pushBackUnique(spellings, package + "." + simple);
  for (const std::string &spelling : spellings) {
    r.annotationTypeSet_.insert(spelling);
    // A non-empty target list overwrites the earlier one. An empty list only makes sure that an
    // entry exists, so a later declaration without targets does not wipe out known ones.
    if (!targets.empty())
      r.annotationTargetTable_[spelling] = targets;
    else
      r.annotationTargetTable_.try_emplace(spelling);
  }
}

void Context::setMemberAnnotationMapping(const std::string &className, const std::string &memberName,
                                         const std::string &memberType) {
  // Checked before the table access below, which would create an empty list for the class.
  if (className.empty() || memberName.empty() || memberType.empty()) return;
  MemberAnnotationList &pairs = root().identityMemberTable_[className];
  for (auto &pair : pairs) {
    if (pair.first != memberName) continue;
    // A repeated member keeps its place and only its type is replaced, so the list has one pair
    // per member name in order of first mention.
    pair.second = memberType;
    return;
  }
  pairs.emplace_back(memberName, memberType);
}

void Context::registerDeclaredClass(const std::string &typeName) {
  if (typeName.empty()) return;
  Context &r = root();
  // The name goes in as written, then in its simple form, then with its package, so that later
  // tests succeed for each of these spellings. If there is no simple part, the first is all that
  // is stored.
  r.declaredClassSet_.insert(typeName);
  const std::string simple(simpleTypeNameView(typeName));
  if (simple.empty()) return;
  r.declaredClassSet_.insert(simple);
  const std::string package = packageOfType(typeName);
  if (!package.empty()) r.declaredClassSet_.insert(package + "." + simple);
}

// ---- Fields and properties ------------------------------------------------------

void Context::declareField(const std::string &owner, const std::string &name, const std::string &type,
                           bool isStatic, bool isReadonly, std::int32_t visibility, bool isConst) {
  FieldInfo field;
  // The flags for stored, readable and writable are not set below and keep the true that the
  // FieldInfo constructor gave them.
  field.type = type;
  field.setFlag(FieldInfo::Static, isStatic);
  field.setFlag(FieldInfo::Property, false);
  field.setFlag(FieldInfo::Readonly, isReadonly);
  field.setFlag(FieldInfo::Const, isConst);
  field.visibility = visibility;
  auto [entry, inserted] = root().memberTable_.try_emplace(owner + "." + name, field);
  if (!inserted) {
    if (entry->second == field) return;
    // A differing record replaces the old one whole, even one that declareProperty made; fields
    // are not merged as properties are.
    entry->second = field;
  }
  root().markMutated();
}

void Context::declareProperty(const std::string &owner, const std::string &name, const std::string &type,
                              bool isStatic, bool isStored, bool isReadable, bool isWritable, bool isReadonly,
                              bool hasBodilessAccessors, std::int32_t visibility, bool isSignal,
                              bool hasAccessorCode, bool isAbstract, bool isFinal, bool isOverride) {
  FieldInfo added;
  added.type = type;
  added.setFlag(FieldInfo::Static, isStatic);
  added.setFlag(FieldInfo::Property, true);
  added.setFlag(FieldInfo::BodilessAccessors, hasBodilessAccessors);
  added.setFlag(FieldInfo::Stored, isStored);
  added.setFlag(FieldInfo::Readable, isReadable);
  added.setFlag(FieldInfo::Writable, isWritable);
  added.setFlag(FieldInfo::Readonly, isReadonly);
  added.setFlag(FieldInfo::Const, false);
  added.setFlag(FieldInfo::Signal, isSignal);
  added.setFlag(FieldInfo::AccessorCode, hasAccessorCode);
  added.setFlag(FieldInfo::Abstract, isAbstract);
  added.setFlag(FieldInfo::Final, isFinal);
  added.setFlag(FieldInfo::Override, isOverride);
  added.visibility = visibility;

  // A new key stores the record as given.
  auto [entry, inserted] = root().memberTable_.try_emplace(owner + "." + name, added);
  if (inserted) {
    root().markMutated();
    return;
  }

  // Merge into the existing record.
  FieldInfo &existing = entry->second;
  // The copy lets the end of the merge tell whether anything really changed, since several steps
  // below write values that may be the same as before.
  const FieldInfo before = existing;
  auto isOpenType = [](const std::string &t) { return t.empty() || t == "Object" || t == AutoTypedMarker; };
  // An open type gives way to whatever comes. A concrete one yields only to a concrete type with
  // another simple name: "Int" then "Object" stays "Int", "Int" then "Long" becomes "Long", and
  // "geo.Point" then "Point" keeps the longer spelling.
  if (isOpenType(existing.type)) {
    existing.type = type;
  } else if (!isOpenType(type) && simpleTypeNameView(existing.type) != simpleTypeNameView(type)) {
    existing.type = type;
  }
  // These flags accumulate: set by either declaration, they stay set. Const is not in the list and
  // keeps the value of the existing record.
  for (FieldInfo::Flag flag : {FieldInfo::Static, FieldInfo::BodilessAccessors, FieldInfo::Readable,
                               FieldInfo::Writable, FieldInfo::Readonly, FieldInfo::Signal, FieldInfo::AccessorCode,
                               FieldInfo::Abstract, FieldInfo::Final, FieldInfo::Override})
    existing.setFlag(flag, existing.flag(flag) || added.flag(flag));
  existing.setFlag(FieldInfo::Property, true);
  // Stored is combined the other way round: a single declaration that says the property is not
  // stored settles it.
  existing.setFlag(FieldInfo::Stored, existing.flag(FieldInfo::Stored) && added.flag(FieldInfo::Stored));
  // The narrowest visibility wins, in the order private, package, protected, public. The numeric
  // codes cannot replace this chain: package is 1 and protected 2, yet the two together give
  // package, where a maximum would give protected.
  if (existing.visibility == VisibilityPrivate || visibility == VisibilityPrivate)
    existing.visibility = VisibilityPrivate;
  else if (existing.visibility == VisibilityPackage || visibility == VisibilityPackage)
    existing.visibility = VisibilityPackage;
  else if (existing.visibility == VisibilityProtected || visibility == VisibilityProtected)
    existing.visibility = VisibilityProtected;
  if (!(existing == before)) root().markMutated();
}

void Context::declareFieldInitializer(const std::string &owner, const std::string &fieldName,
                                      std::shared_ptr<ExpressionNode> initializer) {
  // A missing initializer leaves an earlier one in place; it does not erase it.
  if (!initializer) return;
  root().fieldInitializerTable_[owner + "." + fieldName] = std::move(initializer);
}

// ---- Constructors, methods, functions -------------------------------------------

void Context::declareConstructor(const std::string &className, const StringList &parameterTypes,
                                 const StringList &parameterNames, const DefaultValueRuns &defaultValues,
                                 bool positionalVariadic, std::int32_t positionalVariadicIndex,
                                 const std::vector<bool> &notnullBits, bool namedVariadic,
                                 std::int32_t namedVariadicIndex, std::int32_t visibility,
                                 const std::vector<char> &passingModes,
                                 const std::shared_ptr<Context> &declaringScope) {
  // The new record.
  ConstructorOverload added;
  // parametersOf refers to the base part of the record, so this assignment fills the parameter
  // fields only. Assigning the shape to the whole record would not compile, and the remaining
  // fields are set one by one.
  parametersOf(added) = ParameterShape::declared(parameterNames, parameterTypes, defaultValues, positionalVariadic,
                                                 positionalVariadicIndex, notnullBits, namedVariadic,
                                                 namedVariadicIndex, passingModes);
  added.declaringScope = declaringScope;
  added.visibility = visibility;

  // 2-3. Merge into the first overload with the same signature.
  Context &r = root();
  std::vector<ConstructorOverload> &overloads = r.constructorOverloadTable_[className];
  for (ConstructorOverload &existing : overloads) {
    if (!ConstructorOverload::sameSignature(*this, existing, added)) continue;
    // On a match the latest visibility wins, existing names stay unless there were none, and
    // notnull bits only accumulate.
    existing.visibility = visibility;
    if (existing.parameterNames.empty()) existing.parameterNames = parameterNames;
    mergeNotnullBits(existing.notnullBits, notnullBits);
    if (!passingModes.empty()) existing.passingModes = passingModes;
    // Only a strictly larger count replaces the defaults. An existing 5 (count 1) stays against a
    // new null (count 0), and on a tie the first declaration keeps its runs.
    if (countingDefaultCount(defaultValues) > countingDefaultCount(existing.defaultValues)) {
      existing.defaultValues = defaultValues;
      r.constructorDefaultValueTable_[className] = defaultValues;
    }
    // A weak pointer that was never set also reports expired, so this fills a missing scope as
    // well as replacing a dead one.
    if (existing.declaringScope.expired()) existing.declaringScope = declaringScope;
    return;
  }

  // A new overload.
  added.overloadIndex = overloads.size() + 1;
  overloads.push_back(std::move(added));
  // try_emplace succeeds for the first overload of the class only, so the class-level parameter
  // types stay those of that overload. The && ties the defaults to the same condition, and a later
  // new overload writes neither.
  if (r.constructorParameterTypeTable_.try_emplace(className, parameterTypes).second && !defaultValues.empty())
    r.constructorDefaultValueTable_[className] = defaultValues;
}

void Context::declareMethod(const std::string &owner, const std::string &methodName, const StringList &parameterTypes,
                            const std::string &returnType, bool isStatic, bool isNative,
                            const StringList &parameterNames, const DefaultValueRuns &defaultValues,
                            bool positionalVariadic, std::int32_t positionalVariadicIndex, bool isAbstract,
                            bool isFinal, bool isOverride, std::int32_t visibility,
                            const std::vector<bool> &notnullBits, bool namedVariadic,
                            std::int32_t namedVariadicIndex, const std::vector<char> &passingModes,
                            const std::shared_ptr<Context> &declaringScope) {
  // The new record.
  MethodOverload record;
  parametersOf(record) = ParameterShape::declared(parameterNames, parameterTypes, defaultValues, positionalVariadic,
                                                  positionalVariadicIndex, notnullBits, namedVariadic,
                                                  namedVariadicIndex, passingModes);
  record.returnType = returnType;
  record.isStatic = isStatic;
  record.isNative = isNative;
  record.isAbstract = isAbstract;
  record.isFinal = isFinal;
  record.isOverride = isOverride;
  record.declaringScope = declaringScope;
  record.visibility = visibility;
  // This form only assembles the record; merging and numbering are left to the form that takes
  // one.
  declareMethod(owner, methodName, std::move(record));
}

void Context::declareMethod(const std::string &owner, const std::string &methodName, MethodOverload record) {
  MethodRegistration registration;
  registration.methodName = methodName;
  registration.root = &root();
  // The scope must be locked before the record is moved away below. The shared pointer also keeps
  // the scope alive until the registration is done.
  registration.declaringScope = record.declaringScope.lock();
  registration.record = std::move(record);

  // 2-4. Register under the owner as written.
  const std::int32_t index = addMethodOverload(registration, owner, 0);

  // The package-qualified spelling carries the same overload index.
  const std::string qualified = qualifiedCopyName(*this, owner);
  // With package "geo", a new overload 2 of "Point.run" is also entered as number 2 of
  // "geo.Point.run". If an equal signature is already listed there, the record is merged into it
  // and that overload keeps its own number.
  if (!qualified.empty()) addMethodOverload(registration, qualified, index);
  // Either call may have set the flag, and both spellings are published as one mutation.
  if (registration.mutated) root().markMutated();
}

// Merges the record into the list under one spelling of the owner, or appends it, and returns the
// overload's number. It does not move the revision but sets registration.mutated, which the caller
// has to act on.
std::int32_t Context::addMethodOverload(MethodRegistration &registration, const std::string &owner,
                                        std::int32_t requestedIndex) {
  Context &r = registration.root != nullptr ? *registration.root : root();
  const std::string key = owner + "." + registration.methodName;
  const MethodOverload &added = registration.record;
  // A registration may bring separate runs for methodDefaultValueTable_; without them the record's
  // own are used. The overload itself takes the record's runs in both cases.
  const DefaultValueRuns &defaults =
      registration.defaultValues != nullptr ? *registration.defaultValues : added.defaultValues;
  std::vector<MethodOverload> &overloads = r.methodOverloadTable_[key];

  // Merge into the first overload with the same signature.
  for (MethodOverload &existing : overloads) {
    if (!MethodOverload::sameSignature(*this, existing, added)) continue;
    bool changed = false;
    // These modifiers follow the latest declaration, also when it turns one of them off, unlike
    // the accumulating flags of a property.
    changed |= replaceIfDifferent(existing.isAbstract, added.isAbstract);
    changed |= replaceIfDifferent(existing.isFinal, added.isFinal);
    changed |= replaceIfDifferent(existing.isOverride, added.isOverride);
    changed |= replaceIfDifferent(existing.visibility, added.visibility);
    if (existing.parameterNames.empty() && !added.parameterNames.empty())
      changed |= replaceIfDifferent(existing.parameterNames, added.parameterNames);
    changed |= mergeNotnullBits(existing.notnullBits, added.notnullBits);
    if (!added.passingModes.empty()) changed |= replaceIfDifferent(existing.passingModes, added.passingModes);
    // The return type is only ever improved, from one that cannot be resolved to one that can.
    // "Int" stays when "String" arrives, while an unknown simple name gives way to "Int".
    if (existing.returnType != added.returnType && !isResolvableTypeName(existing.returnType) &&
        isResolvableTypeName(added.returnType))
      changed |= replaceIfDifferent(existing.returnType, added.returnType);
    if (countingDefaultCount(added.defaultValues) > countingDefaultCount(existing.defaultValues)) {
      existing.defaultValues = added.defaultValues;
      changed = true;
      // The table by key is updated only when this overload gained defaults, so a redeclaration
      // with no more of them does not overwrite it.
      if (!defaults.empty()) r.methodDefaultValueTable_[key] = defaults;
    }
    if (existing.declaringScope.expired() && registration.declaringScope) {
      existing.declaringScope = registration.declaringScope;
      changed = true;
    }
    if (changed) {
      // The primary table stores a copy. If it is a copy of this overload, recognised by its
      // index, it has to be renewed or its readers would go on seeing the old modifiers and types.
      auto primary = r.primaryMethodOverloadTable_.find(key);
      if (primary != r.primaryMethodOverloadTable_.end() && primary->second.overloadIndex == existing.overloadIndex)
        primary->second = existing;
      registration.mutated = true;
    }
    return static_cast<std::int32_t>(existing.overloadIndex);
  }

  // A new overload.
  const std::int32_t index = requestedIndex >= 1 ? requestedIndex : static_cast<std::int32_t>(overloads.size() + 1);
  MethodOverload copy = added;
  copy.overloadIndex = static_cast<std::uint64_t>(index);
  // An existing primary entry is left alone, so the overload that first created the key remains
  // the primary one. This must run before copy is moved into the list.
  r.primaryMethodOverloadTable_.try_emplace(key, copy);
  overloads.push_back(std::move(copy));
  if (!defaults.empty()) r.methodDefaultValueTable_[key] = defaults;
  registration.mutated = true;
  return index;
}

std::uint64_t Context::declareGenericMethod(const std::string &owner, const std::string &methodName,
                                            const std::string &sourcePath, std::int32_t line,
                                            const std::vector<GenericParameterEntry> &genericParameters,
                                            const StringList &parameterNames, const StringList &parameterTypes,
                                            const DefaultValueRuns &defaultValues, const std::string &returnType,
                                            bool isStatic, bool isNative, bool positionalVariadic,
                                            std::int32_t positionalVariadicIndex, std::int32_t visibility,
                                            const std::vector<bool> &notnullBits, bool namedVariadic,
                                            std::int32_t namedVariadicIndex, const std::vector<char> &passingModes) {
  // The new record.
  GenericMethodDeclaration added;
  added.owner = owner;
  added.name = methodName;
  added.sourcePath = sourcePath;
  added.line = line;
  added.genericParameters = genericParameters;
  // The count is taken from the types, so a declaration with fewer names than types still reports
  // all its parameters.
  added.parameterCount = parameterTypes.size();
  parametersOf(added) = ParameterShape::declared(parameterNames, parameterTypes, defaultValues, positionalVariadic,
                                                 positionalVariadicIndex, notnullBits, namedVariadic,
                                                 namedVariadicIndex, passingModes);
  added.returnType = returnType;
  added.isStatic = isStatic;
  added.isNative = isNative;
  added.visibility = visibility;

  // Merge into the first declaration with the same signature.
  Context &r = root();
  const std::string key = owner + "." + methodName;
  std::vector<GenericMethodDeclaration> &declarations = r.genericMethodDeclarationTable_[key];
  for (GenericMethodDeclaration &existing : declarations) {
    if (!GenericMethodDeclaration::sameSignature(*this, existing, added)) continue;
    bool changed = false;
    // Source path, line and names are only filled in where they are missing; the first declaration
    // that supplied them keeps its say.
    if (existing.sourcePath.empty()) changed |= replaceIfDifferent(existing.sourcePath, sourcePath);
    if (existing.line == 0) changed |= replaceIfDifferent(existing.line, line);
    if (existing.parameterNames.empty()) changed |= replaceIfDifferent(existing.parameterNames, parameterNames);
    // The test here is for an empty list, not for counting defaults as in addMethodOverload: an
    // existing list with one empty run is not empty and therefore stays.
    if (existing.defaultValues.empty() && !defaultValues.empty()) {
      existing.defaultValues = defaultValues;
      changed = true;
    }
    changed |= mergeNotnullBits(existing.notnullBits, notnullBits);
    if (!passingModes.empty()) changed |= replaceIfDifferent(existing.passingModes, passingModes);
    changed |= replaceIfDifferent(existing.visibility, visibility);
    if (changed) r.markMutated();
    // A repeated declaration returns the number it was first given, so callers can use the result
    // without knowing whether it was new.
    return existing.overloadIndex;
  }

  // A new declaration continues the numbering of every overload of the member.
  std::uint64_t largest = 0;
  // Uses find rather than operator[], so that looking at a key does not create an empty list for
  // it.
  auto scanKey = [&](const std::string &memberKey) {
    if (auto found = r.methodOverloadTable_.find(memberKey); found != r.methodOverloadTable_.end())
      for (const MethodOverload &overload : found->second) largest = std::max(largest, overload.overloadIndex);
    if (auto found = r.genericMethodDeclarationTable_.find(memberKey); found != r.genericMethodDeclarationTable_.end())
      for (const GenericMethodDeclaration &declaration : found->second)
        largest = std::max(largest, declaration.overloadIndex);
  };
  // Ordinary and generic overloads share one numbering. With ordinary overloads 1 and 2 under
  // "Box.map" and a generic one numbered 3 under "geo.Box.map", the new declaration becomes 4.
  scanKey(key);
  const std::string qualified = qualifiedCopyName(*this, owner);
  if (!qualified.empty()) scanKey(qualified + "." + methodName);
  added.overloadIndex = largest + 1;
  declarations.push_back(std::move(added));
  r.markMutated();
  // The number is read from the stored record, since added has been moved from.
  return declarations.back().overloadIndex;
}

std::uint64_t Context::declareFunction(const std::string &name, const StringList &parameterTypes,
                                       const std::string &returnType, const StringList &parameterNames,
                                       const DefaultValueRuns &defaultValues, bool positionalVariadic,
                                       std::int32_t positionalVariadicIndex, const std::vector<bool> &notnullBits,
                                       bool namedVariadic, std::int32_t namedVariadicIndex,
                                       const std::vector<char> &passingModes,
                                       const std::shared_ptr<Context> &declaringScope,
                                       const std::string &emittedSymbol) {
  // The new record.
  FunctionOverload added;
  parametersOf(added) = ParameterShape::declared(parameterNames, parameterTypes, defaultValues, positionalVariadic,
                                                 positionalVariadicIndex, notnullBits, namedVariadic,
                                                 namedVariadicIndex, passingModes);
  added.returnType = returnType;
  added.declaringScope = declaringScope;
  // Without a symbol of its own the function is emitted under its name, so a new record has an
  // empty symbol only if the name is empty too.
  added.emittedSymbol = emittedSymbol.empty() ? name : emittedSymbol;

  // 2-3. Merge into the first overload of this scope with the same signature.
  std::vector<FunctionOverload> &overloads = functionOverloadTable_[name];
  for (FunctionOverload &existing : overloads) {
    if (!FunctionOverload::sameSignature(*this, existing, added)) continue;
    bool changed = false;
    if (existing.parameterNames.empty()) changed |= replaceIfDifferent(existing.parameterNames, parameterNames);
    changed |= mergeNotnullBits(existing.notnullBits, notnullBits);
    if (!passingModes.empty()) changed |= replaceIfDifferent(existing.passingModes, passingModes);
    if (countingDefaultCount(defaultValues) > countingDefaultCount(existing.defaultValues)) {
      existing.defaultValues = defaultValues;
      changed = true;
    }
    // "Void" is treated like a type not yet known: "Void" followed by "Int" becomes "Int", whereas
    // "Int" followed by "String" stays "Int".
    if (existing.returnType.empty() || existing.returnType == "Void")
      changed |= replaceIfDifferent(existing.returnType, returnType);
    if (existing.declaringScope.expired() && declaringScope) {
      existing.declaringScope = declaringScope;
      changed = true;
    }
    if (existing.emittedSymbol.empty()) changed |= replaceIfDifferent(existing.emittedSymbol, added.emittedSymbol);
    const std::uint64_t index = existing.overloadIndex;
    // An identical redeclaration ends here, sparing both the primary tables and the caches.
    if (!changed) return index;
    // The primary tables are copies, so they are renewed before the change is announced.
    refreshPrimaryFunctionSignature(name);
    markFunctionRecordsChanged();
    return index;
  }

  // A new overload continues the numbering of the whole scope chain.
  std::uint64_t largest = 0;
  // If the outer scope shows overloads 1 and 2, a first local overload gets 3, so a number picks
  // out one overload among those visible here.
  for (const FunctionOverload &visible : functionOverloads(name)) largest = std::max(largest, visible.overloadIndex);
  added.overloadIndex = largest + 1;
  const std::uint64_t index = added.overloadIndex;
  // The list is looked up again, so the append does not depend on the reference taken before the
  // functionOverloads call.
  functionOverloadTable_[name].push_back(std::move(added));
  refreshPrimaryFunctionSignature(name);
  markFunctionRecordsChanged();
  return index;
}

void Context::declareFunctionInfo(const std::string &name, const std::string &sourcePath, std::int32_t line,
                                  const StringList &parameterNames, const StringList &parameterTypes,
                                  const DefaultValueRuns &defaultValues, bool positionalVariadic,
                                  std::int32_t positionalVariadicIndex, const std::vector<bool> &notnullBits,
                                  bool namedVariadic, std::int32_t namedVariadicIndex,
                                  const std::vector<char> &passingModes) {
  FunctionSignature signature;
  signature.sourcePath = sourcePath;
  signature.line = line;
  signature.parameterCount = parameterTypes.size();
  parametersOf(signature) = ParameterShape::declared(parameterNames, parameterTypes, defaultValues,
                                                     positionalVariadic, positionalVariadicIndex, notnullBits,
                                                     namedVariadic, namedVariadicIndex, passingModes);
  // This relies on try_emplace leaving its argument unmoved when the key exists, as the standard
  // maps guarantee, because signature is still compared and stored below.
  auto [entry, inserted] = functionInfoTable_.try_emplace(name, std::move(signature));
  if (!inserted) {
    // Defaults are compared by token text, so declaring the same function from the same place
    // again does not disturb the caches.
    if (sameFunctionInfo(entry->second, signature)) return;
    entry->second = std::move(signature);
  }
  markFunctionRecordsChanged();
}

// ---- Generic templates --------------------------------------------------------------

void Context::declareGenericFunctionTemplate(Context *context, const std::string &sourcePath,
                                             const std::string &functionName, std::shared_ptr<FunctionNode> node) {
  if (context == nullptr) return;
  Context &r = context->root();
  // The path decides the table: without one the template is filed by name alone, with one it is
  // filed under the canonical key of its file, so that files can hold templates of the same name.
  // A later template under the same keys replaces the earlier one.
  const std::string key = sourcePath.empty() ? std::string() : canonicalSourceKey(sourcePath);
  if (key.empty()) {
    r.genericFunctionTemplateTable_[functionName] = std::move(node);
    return;
  }
  r.fileGenericFunctionTemplateTable_[key][functionName] = std::move(node);
}

void Context::declareGenericMethodTemplate(Context *context, const std::string &sourcePath,
                                           const std::string &methodName, const std::string &owner,
                                           std::shared_ptr<MethodNode> node, const std::string &extraText) {
  if (context == nullptr) return;
  Context &r = context->root();
  // The initialisers follow the member order of GenericMethodTemplate, owner before name, while
  // the parameters arrive the other way round. Both are strings, so a swap would compile.
  GenericMethodTemplate record{owner, methodName, std::move(node), extraText};
  const std::string key = sourcePath.empty() ? std::string() : canonicalSourceKey(sourcePath);
  if (key.empty()) {
    r.genericMethodTemplateTable_[methodName] = std::move(record);
    return;
  }
  r.fileGenericMethodTemplateTable_[key][methodName] = std::move(record);
}

// ---- Imports, packages, generic parameters, class nodes ---------------------------------

void Context::addFileImport(Context *context, const std::string &sourcePath, const std::string &shortName,
                            const std::string &qualifiedName) {
  if (context == nullptr || shortName.empty() || qualifiedName.empty()) return;
  const std::string key = sourcePath.empty() ? std::string() : canonicalSourceKey(sourcePath);
  // An import without a file is dropped; unlike the templates above, imports have no table for
  // that case.
  if (key.empty()) return;
  NameMap<std::string> &imports = context->root().fileImportTable_[key];
  // One short name stands for one qualified name per file. Importing "geo.Point" and then
  // "plot.Point" as "Point" leaves the second, while repeating the same import does not move the
  // revision.
  auto [entry, inserted] = imports.try_emplace(shortName, qualifiedName);
  if (!inserted) {
    if (entry->second == qualifiedName) return;
    entry->second = qualifiedName;
  }
  context->root().markMutated();
}

void Context::addImportedPackage(const std::string &package) {
  // The set belongs to this scope and is compared by namesTypesAsParent, so an added package can
  // end the sharing of the parent's memo.
  if (insertName(importedPackageSet_, package)) markMutated();
}

void Context::addGenericTypeParameter(const std::string &name) {
  if (name.empty()) return;
  // A scope whose type parameters differ from its parent's no longer names types as the parent
  // does and uses a memo of its own, so a new name must count as a mutation.
  if (insertName(genericParameterSet_, name)) markMutated();
}

void Context::registerClassNode(const std::shared_ptr<ClassNode> &node, const std::string &name) {
  // The node is recorded at the scope that cacheOwner gives, which need not be this one; without
  // such a scope the call does nothing.
  Context *owner = cacheOwner(this);
  if (owner == nullptr || !node) return;
  // The first node registered under a name wins. Both lists grow only past this test and together,
  // so the name at position i belongs to the node at position i.
  if (!owner->classNodeNameSet_.insert(name).second) return;
  owner->classNodeList_.push_back(node);
  owner->classNodeNameList_.push_back(name);
}

// Decides from the name itself where it can and asks isKnownType last. addMethodOverload uses the
// answer to judge whether a new return type is better than the stored one.
bool Context::isResolvableTypeName(std::string_view typeName) const {
  if (typeName.empty()) return false;
  if (isBasicResolvableName(typeName)) return true;
  // Names of these forms are accepted by their spelling alone: "List<Foo>" and "geo.Foo" give true
  // even when Foo is not a known type.
  if (typeName.find('<') != std::string_view::npos || typeName.find("__T_") != std::string_view::npos ||
      typeName.find('.') != std::string_view::npos)
    return true;
  return isKnownType(typeName);
}

} // namespace zolv::compiler
