// Context: the compiler's type table and scope chain.
//
// Contexts form a tree through their parent pointers and are always held by
// std::shared_ptr. The root holds the program-wide tables (types, members,
// overloads, hierarchy, imports, templates); every scope below it holds its
// own variables, constants, local functions and a few inherited strings. The
// file-level scope (the topmost scope that still has the file's source path,
// see cacheOwner) owns the per-file query caches.
//
// A tree is built and queried by one thread at a time and has no lock. Trees
// shared between threads are only read once complete. The process-wide state
// this class touches is the atomic tree-id counter (Context.cpp) and the
// sharded caches of ProcessWideCaches.h.
//
// The operations are implemented in one file per concern:
//   Context.cpp                  structure, lifecycle, root delegation
//   ContextRevision.cpp          revision, mutation batches, caches, memo
//   DeclarationRegistration.cpp  declare* operations
//   ContextSetters.cpp           setters, removals, function summaries
//   RootPruning.cpp              retainOnlyTypes
//   ScopeVariables.cpp           variables, parameters, marks, variable queries
//   ScopeLookups.cpp             scope-chain lookups and root accessors
//   ContextCopies.cpp            snapshots, flattening, visible-name collections
//   DeclarationReplay.cpp        importDeclarations
//   PackageOfType.cpp            packageOfType, registeredPackageOfType
//   TypeQualification.cpp        qualifyTypeName, isKnownType, declared classes
//   ConstructorLookups.cpp       constructor and overload lookups
//   GenericTemplates.cpp         generic template tables
//   SupertypeReferences.cpp      supertype qualification, resolved type keys
//   EntityIdentity.cpp           entityIdentityType
//   TypeAncestry.cpp             typeAndAncestors
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeNameIndex.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zolv::compiler {

class ClassNode;
class ExpressionNode;
class FunctionNode;
class MethodNode;
class ContextMutationBatch;

using StringList = std::vector<std::string>;
// The empty list: the answer of lookups that find nothing, and the type
// lists of queries that name no types.
const StringList &emptyStringList();
// Hash set of names (transparent: looks up views too).
using NameSet = TypeNameSet;
template <class Value>
using NameMap = std::unordered_map<std::string, Value, TransparentStringHash, std::equal_to<>>;
// Ordered by byte-wise comparison.
template <class Value>
using OrderedNameMap = std::map<std::string, Value, std::less<>>;

using GenericFunctionTemplateMap = OrderedNameMap<std::shared_ptr<FunctionNode>>;
using GenericMethodTemplateMap = OrderedNameMap<GenericMethodTemplate>;
using MemberAnnotationList = std::vector<std::pair<std::string, std::string>>;

class Context {
public:
  // A child of the parent, or a new root when the parent is empty.
  explicit Context(std::shared_ptr<Context> parent);
  // A child of the parent with a package of its own from the start, as
  // setPackageName would give it. A scope that does not exist yet is read by
  // nothing: no cached answer (the per-file caches, the scope memos, the
  // thread's typing memo) can depend on it, so unlike the setter this moves
  // no revision. The parent must not be empty.
  Context(std::shared_ptr<Context> parent, std::string ownPackageName);
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
  virtual ~Context();

  // ---- Structure -----------------------------------------------------------
  const std::shared_ptr<Context> &parent() const { return parent_; }
  Context &root();
  const Context &root() const;
  bool isRoot() const { return !parent_; }
  std::uint64_t treeId() const { return treeId_; }
  // The context that owns the per-file caches of c: the topmost ancestor with
  // c's source path (the root when the path never changes); null for null.
  static Context *cacheOwner(Context *c);
  static const Context *cacheOwner(const Context *c);
  // The scope whose per-file caches queries use: the cache owner, else the root.
  const Context &queryCacheScope() const;

  // The file-level scope flag, set by the file node on its context.
  void setFileScope(bool isFileScope) {
    fileScopeFlag_ = isFileScope;
    touchVariables();
  }
  bool isFileScope() const { return fileScopeFlag_; }
  // A number no other state of any context's variables ever had: drawn anew
  // when this scope is made and whenever its variable types, its var-declared
  // names, its source path or its file-scope flag change. A memo of what a
  // chain of scopes declares stays right while each scope's stamp is the one
  // it read.
  std::uint64_t variablesStamp() const { return variablesStamp_; }

  // ---- Revision, batches and caches -----------------------------------------
  // Records one change of the tree's tables (on the root).
  void markMutated();
  // The root revision; inside a batch reading it marks it observed.
  std::uint64_t revision() const;
  // Empties the per-file caches of c's cache owner when the root revision
  // moved since they were filled. Null does nothing.
  static void validateQueryCaches(const Context *c);
  // Empties this context's per-file caches and its memo (not the root
  // assignability cache); the revision fields stay.
  void clearQueryCaches() const;
  // The revision-stamped memo of this scope (the class loader's instance
  // names). A scope that names types as its parent does (it declares no type,
  // import or generic parameter of its own and keeps its parent's package,
  // source path and class: a block, a function body, a query's scopes) reads
  // and writes the memo that all such scopes below the nearest scope that
  // names types on its own share with each other.
  bool getScopeMemo(const std::string &key, std::string &value) const;
  void putScopeMemo(const std::string &key, const std::string &value) const;

  // ---- Declaration registration ----------------------------------------------
  void declareTypeName(const std::string &typeName);
  void declareClass(const std::string &name, const std::string &supertype, bool isInterface, bool isFinal,
                    bool isAbstract);
  void declareInterface(const std::string &name);
  void declareImplementedInterfaces(const std::string &className, const std::string &interfaceText);
  void declareAnnotationType(const std::string &name, const StringList &targets);
  void setMemberAnnotationMapping(const std::string &className, const std::string &memberName,
                                  const std::string &memberType);
  // Adds the name, its simple name and its package-qualified simple name to
  // the root's declared-class set.
  void registerDeclaredClass(const std::string &typeName);

  void declareField(const std::string &owner, const std::string &name, const std::string &type, bool isStatic,
                    bool isReadonly, std::int32_t visibility, bool isConst);
  void declareProperty(const std::string &owner, const std::string &name, const std::string &type, bool isStatic,
                       bool isStored, bool isReadable, bool isWritable, bool isReadonly, bool hasBodilessAccessors,
                       std::int32_t visibility, bool isSignal, bool hasAccessorCode, bool isAbstract, bool isFinal,
                       bool isOverride);
  void declareFieldInitializer(const std::string &owner, const std::string &fieldName,
                               std::shared_ptr<ExpressionNode> initializer);

  void declareConstructor(const std::string &className, const StringList &parameterTypes,
                          const StringList &parameterNames, const DefaultValueRuns &defaultValues,
                          bool positionalVariadic, std::int32_t positionalVariadicIndex,
                          const std::vector<bool> &notnullBits, bool namedVariadic, std::int32_t namedVariadicIndex,
                          std::int32_t visibility, const std::vector<char> &passingModes,
                          const std::shared_ptr<Context> &declaringScope);
  void declareMethod(const std::string &owner, const std::string &methodName, const StringList &parameterTypes,
                     const std::string &returnType, bool isStatic, bool isNative, const StringList &parameterNames,
                     const DefaultValueRuns &defaultValues, bool positionalVariadic,
                     std::int32_t positionalVariadicIndex, bool isAbstract, bool isFinal, bool isOverride,
                     std::int32_t visibility, const std::vector<bool> &notnullBits, bool namedVariadic,
                     std::int32_t namedVariadicIndex, const std::vector<char> &passingModes,
                     const std::shared_ptr<Context> &declaringScope);
  // Registers one method record under the owner as written and under its
  // package-qualified spelling; the record's overload index is assigned here.
  void declareMethod(const std::string &owner, const std::string &methodName, MethodOverload record);
  // The state of one method registration, passed to addMethodOverload.
  struct MethodRegistration {
    std::string methodName;
    Context *root = nullptr;
    MethodOverload record;
    const DefaultValueRuns *defaultValues = nullptr;
    std::shared_ptr<Context> declaringScope;
    bool mutated = false;
  };
  // Registers the record under owner.method; requestedIndex 0 takes the next
  // free index. Returns the overload index of the new or merged overload.
  std::int32_t addMethodOverload(MethodRegistration &registration, const std::string &owner,
                                 std::int32_t requestedIndex);
  std::uint64_t declareGenericMethod(const std::string &owner, const std::string &methodName,
                                     const std::string &sourcePath, std::int32_t line,
                                     const std::vector<GenericParameterEntry> &genericParameters,
                                     const StringList &parameterNames, const StringList &parameterTypes,
                                     const DefaultValueRuns &defaultValues, const std::string &returnType,
                                     bool isStatic, bool isNative, bool positionalVariadic,
                                     std::int32_t positionalVariadicIndex, std::int32_t visibility,
                                     const std::vector<bool> &notnullBits, bool namedVariadic,
                                     std::int32_t namedVariadicIndex, const std::vector<char> &passingModes);
  std::uint64_t declareFunction(const std::string &name, const StringList &parameterTypes,
                                const std::string &returnType, const StringList &parameterNames,
                                const DefaultValueRuns &defaultValues, bool positionalVariadic,
                                std::int32_t positionalVariadicIndex, const std::vector<bool> &notnullBits,
                                bool namedVariadic, std::int32_t namedVariadicIndex,
                                const std::vector<char> &passingModes, const std::shared_ptr<Context> &declaringScope,
                                const std::string &emittedSymbol);
  void declareFunctionInfo(const std::string &name, const std::string &sourcePath, std::int32_t line,
                           const StringList &parameterNames, const StringList &parameterTypes,
                           const DefaultValueRuns &defaultValues, bool positionalVariadic,
                           std::int32_t positionalVariadicIndex, const std::vector<bool> &notnullBits,
                           bool namedVariadic, std::int32_t namedVariadicIndex, const std::vector<char> &passingModes);

  static void declareGenericFunctionTemplate(Context *context, const std::string &sourcePath,
                                             const std::string &functionName, std::shared_ptr<FunctionNode> node);
  static void declareGenericMethodTemplate(Context *context, const std::string &sourcePath,
                                           const std::string &methodName, const std::string &owner,
                                           std::shared_ptr<MethodNode> node, const std::string &extraText);

  static void addFileImport(Context *context, const std::string &sourcePath, const std::string &shortName,
                            const std::string &qualifiedName);
  void addImportedPackage(const std::string &package);
  void addGenericTypeParameter(const std::string &name);
  // Keeps a parsed class node in the file-level scope under its class name
  // (the node's text), once per name.
  void registerClassNode(const std::shared_ptr<ClassNode> &node, const std::string &name);
  // False for "", true for the basic built-in names, for names holding '<',
  // "__T_" or '.', else isKnownType.
  bool isResolvableTypeName(std::string_view typeName) const;

  // ---- Variables, parameters and scoped bindings ------------------------------
  void declareVariable(const std::string &name, const std::string &type, bool isParameter = false);
  void declareParameter(const std::string &name, const std::string &type);
  // declareParameter for the first name of a scope made a moment ago, below
  // which nothing has been typed yet: when the function boundary already
  // records the name no typing answer can differ, so the calling thread's
  // type-query caches are kept.
  void declareParameterOfNewScope(const std::string &name, const std::string &type);
  // Recomputes the function signature of a variable of this scope from its type.
  void setVariableTypeInScope(const std::string &name);
  void clearVariableFunctionSignature(const std::string &name);
  void clearVariableMemberFacts(const std::string &name);

  // ---- Setters and removals --------------------------------------------------
  void setVariableType(const std::string &name, const std::string &type);
  void setVariableFunctionSignature(const std::string &name, const FunctionTypeParts &signature);
  // The lambda with a parameter of no type that a variable was given where
  // it is declared, kept in the declaring scope (null forgets it); calls of
  // the variable type its body with their arguments' types.
  void setVariableUntypedLambda(const std::string &name, const std::shared_ptr<ExpressionNode> &lambda);
  void setVariableInitializerType(const std::string &name, const std::string &type);
  void setVariableMemberFacts(const std::string &name, const OrderedNameMap<std::string> &facts);
  // Forgets the fact of one key of a variable (of every key when the key is
  // empty) in this scope and every enclosing one: a keyed store may have
  // changed what the map holds there.
  void forgetVariableMemberFacts(std::string_view name, std::string_view factKey);
  // Removes the name and its marks from this scope's tables; true when
  // anything was removed.
  bool undeclareVariable(const std::string &name);
  void setConstantValue(const std::string &name, TokenPtr value);
  void setCurrentFunctionSymbol(const std::string &symbol);
  void setCurrentMemberName(const std::string &name);
  void setCurrentClassName(const std::string &name);
  void setPackageName(const std::string &name);
  void setSourcePath(const std::string &path);
  void setStaticScope(bool isStatic);
  void setConstructorScope(bool isConstructor);
  void setImportedPackages(const NameSet &packages);
  void setRegisteredPackageOfType(const std::string &typeName, const std::string &package);
  void setEntityIdClass(const std::string &entityClass, const std::string &identityClass);
  void setMemberType(const std::string &owner, const std::string &member, const std::string &type);
  void setMethodOverloadReturnType(const std::string &owner, const std::string &method, std::uint64_t overloadIndex,
                                   const std::string &returnType);
  bool setFunctionOverloadSymbol(const std::string &name, std::uint64_t overloadIndex, const std::string &symbol);
  // The result type of that overload in this scope's function table; false
  // when the name or the index is absent.
  bool setFunctionOverloadReturnType(const std::string &name, std::uint64_t overloadIndex, const std::string &type);
  bool removeFunctionOverload(const std::string &name, std::uint64_t overloadIndex);
  // Keeps the four primary tables of this scope in step with the overload of
  // the name with the lowest index.
  void refreshPrimaryFunctionSignature(const std::string &name);
  // Prunes the root down to the core types and the kept types.
  void retainOnlyTypes(const NameSet &keep);
  // Removes the named types (never a core type) and their members from the
  // root, as retainOnlyTypes removes the types it does not keep.
  void forgetTypes(const NameSet &drop);

  // ---- Scope variable tables -------------------------------------------------
  const std::string &packageName() const;
  std::string currentMemberName() const;
  bool isInsideMember() const;
  std::string variableType(std::string_view name) const;
  std::string sourcePathOfVariable(std::string_view name) const;
  bool isVariableDeclared(std::string_view name) const;
  // The line of a file-scope variable's first declaration in this scope; 0
  // when none was noted.
  void noteVariableDeclarationLine(const std::string &name, std::int32_t line);
  // The variables of this file scope that a declaration at the line of the
  // file does not see: those declared at or after the line, or all of them
  // when the declaration is in another file (a variable without a noted line
  // stays visible in its own file).
  NameSet variablesHiddenFrom(const std::string &path, std::int32_t line) const;
  // Names declared in outer scopes that isVariableDeclared, variableType and
  // sourcePathOfVariable do not find from this scope or the scopes below it;
  // set while a copy of a generic declaration is parsed, so that its first
  // assignments declare locals as they did at the declaration's own place.
  void setHiddenOuterVariables(NameSet names);
  bool isDeclaredInThisScope(std::string_view name) const;
  bool isDeclaredInOuterBlock(std::string_view name) const;
  // The name is a local of an enclosing function, not of this function's
  // own scopes nor of the file: a nested function neither reads nor writes
  // it, so a plain assignment to it declares a local of its own.
  bool isLocalOfEnclosingFunction(std::string_view name) const;
  bool isVarDeclaredVariable(std::string_view name) const;
  bool isAutoTypedVariable(std::string_view name) const;
  bool isConstant(std::string_view name) const;
  bool isReadonlyVariable(std::string_view name) const;
  bool isAtomicVariable(std::string_view name) const;
  bool isGenericTypeParameter(std::string_view name) const;
  bool isFunction(std::string_view name) const;
  bool hasFunctionInfo(std::string_view name) const;
  // One of the overloads of the name visible from here (functionOverloads)
  // has the same variadic flags and indexes (an absent index is -1) and
  // parameter types that are equal, or equal in number and pairwise
  // equivalent (FunctionOverload::sameSignature).
  bool hasEquivalentFunctionOverload(std::string_view name, const StringList &parameterTypes,
                                     bool positionalVariadic, std::int32_t positionalVariadicIndex,
                                     bool namedVariadic, std::int32_t namedVariadicIndex) const;
  bool isStaticScope() const;
  bool isConstructorScope() const;
  bool isParameterOfEnclosingFunction(std::string_view name) const;
  bool isEmptyListLiteralVariable(std::string_view name) const;
  void markVarDeclaredVariable(const std::string &name);
  void markAutoTypedVariable(const std::string &name);
  void markEmptyListLiteralVariable(const std::string &name);
  void markReadonlyVariable(const std::string &name);
  void markConstant(const std::string &name);
  void markAtomicVariable(const std::string &name);
  void markFunctionScope();

  // ---- Function signature queries ----------------------------------------------
  bool hasFunctionSignatureHere(const std::string &name, const StringList &parameterTypes, bool positionalVariadic,
                                std::int32_t positionalVariadicIndex, bool namedVariadic,
                                std::int32_t namedVariadicIndex) const;
  bool hasFunctionSignature(const std::string &name, const StringList &parameterTypes, bool positionalVariadic,
                            std::int32_t positionalVariadicIndex, bool namedVariadic,
                            std::int32_t namedVariadicIndex) const;
  bool hasFunctionInfoHere(std::string_view name) const;

  // ---- Scope-chain lookups and root accessors --------------------------------
  // The nearest non-empty source path; a process-wide empty string when none.
  const std::string &sourcePath() const;
  std::string currentClassName() const;
  std::string currentFunctionSymbol() const;
  TokenPtr constantValue(std::string_view name) const;
  std::string variableInitializerType(std::string_view name) const;
  bool variableFunctionSignature(std::string_view name, FunctionTypeParts &signature) const;
  // Whether the variable the name reads here was given functions of two
  // different signatures (each with all its types known): the signature
  // held is then only the last one given, not the one a call meets.
  bool variableHoldsMixedFunctions(std::string_view name) const;
  // The lambda of setVariableUntypedLambda for the variable the name reads
  // here (the nearest scope that declares it); null when none.
  std::shared_ptr<ExpressionNode> variableUntypedLambda(std::string_view name) const;
  bool variableMemberFact(std::string_view name, std::string_view factKey, std::string &fact) const;
  const FunctionSignature *findFunctionInfo(std::string_view name) const;
  const StringList *scopeListLookup(std::string_view name) const;
  std::string scopeStringLookup(std::string_view name) const;
  std::vector<FunctionOverload> functionOverloads(std::string_view name) const;
  const Context *fileScopeDeclaring(std::string_view name) const;
  // The nearest scope that declares the variable, past no scope that hides it.
  const Context *scopeDeclaringVariable(std::string_view name) const;
  const OrderedNameMap<FieldInfo> &fieldTable() const;
  const OrderedNameMap<MethodOverload> &primaryMethodTable() const;
  StringList annotationTargets(const std::string &annotationType) const;

  // ---- Copies and visible-name collections -----------------------------------
  // A deep copy of this context and its ancestors; out receives the copy of this one.
  void snapshotInto(std::shared_ptr<Context> &out) const;
  // A new root holding the declarations of c's whole chain, without scope state.
  static std::shared_ptr<Context> &flattenDeclarations(const Context &c, std::shared_ptr<Context> &out);
  void collectVisibleFunctions(OrderedNameMap<std::vector<FunctionOverload>> &out) const;
  void importedPackages(NameSet &out) const;
  // This scope's own variables (name -> declared type), without its parents'.
  const OrderedNameMap<std::string> &ownVariableTypes() const { return variableTypeTable_; }
  // This scope's own var-declared variable names, without its parents'.
  const NameSet &ownVarDeclaredVariables() const { return varDeclaredVariableSet_; }
  // This scope's own imported packages, without those of its parents.
  const NameSet &ownImportedPackages() const { return importedPackageSet_; }
  static OrderedNameMap<std::string> &fileScopeVariables(const Context &c, OrderedNameMap<std::string> &out);
  void collectVisibleVariables(OrderedNameMap<std::string> &out) const;

  // ---- Declaration replay ------------------------------------------------------
  // Merges the declaration tables of source (a root) into this tree's root.
  void importDeclarations(const Context &source);

  // ---- Package of a type ----------------------------------------------------------
  std::string packageOfType(std::string_view typeName) const;
  std::string registeredPackageOfType(std::string_view typeName, bool &found) const;
  // Whether the registered package of a type name stays when another is
  // registered: a simple name recorded without a package is the key of a
  // class of no package (a script's own Logger), which a class of a package
  // sharing that simple name never takes over.
  static bool keepsPackageOfType(std::string_view typeName, std::string_view registeredPackage);
  // The name under which a class of a package (its simple or nested name)
  // registers its declarations in this tree: the name itself, or its
  // package-qualified name when the simple name is already the key of a
  // class of no package or of another package here, so that the two never
  // share a record.
  std::string packagedClassRegistrationName(const std::string &name, const std::string &package) const;

  // ---- Type-name qualification and known types ------------------------------------
  std::string qualifyTypeName(std::string_view typeName) const;
  // The class of that simple name nested in the current class, or in one of
  // the classes around it, as the scope chain knows it; empty when none is.
  std::string enclosedNestedTypeName(std::string_view simpleName) const;
  bool isKnownType(std::string_view typeName) const;
  // The name without array suffixes and generic arguments, prefixed with its
  // package when it was simple; the context may be null.
  static std::string qualifiedBaseTypeName(const Context *context, std::string_view typeName);
  // The one known type a simple name denotes, or empty (cached per file).
  std::string resolveSimpleTypeName(std::string_view simpleName) const;
  // The root's declared-class set holds the name under one of its spellings.
  bool isDeclaredClass(std::string_view typeName) const;
  // The spellings under which the type's entries may be registered (cached per file).
  StringList lookupNameVariants(const std::string &typeName) const;
  // The language's case convention: a non-empty segment beginning with '_' or
  // an ASCII lower-case letter names a variable, member or package.
  static bool isValueOrPackageSegment(std::string_view name);

  // ---- Constructor and overload lookups -------------------------------------------
  StringList constructorLookupNames(const std::string &className) const;
  const std::vector<ConstructorOverload> &constructorOverloads(const std::string &className) const;
  const StringList &firstConstructorParameterTypes(const std::string &className) const;
  std::vector<MethodOverload> methodOverloads(const std::string &typeName, const std::string &methodName) const;
  std::uint64_t constructorOverloadIndex(const std::string &className, const ConstructorOverload &record) const;
  std::uint64_t methodOverloadIndex(const std::string &typeName, const std::string &methodName,
                                    const MethodOverload &record) const;
  // The class loader's instance of the name, prefixed with its package when
  // unqualified; empty for an empty name.
  std::string concreteQualifiedName(std::string_view typeName) const;
  // The type followed by its supertypes (cached per file).
  StringList typeAndAncestors(const std::string &typeName) const;

  // ---- Generic template tables ------------------------------------------------------
  static const GenericFunctionTemplateMap &genericFunctionTemplates(const Context *context);
  static const GenericFunctionTemplateMap &genericFunctionTemplatesOfFile(const Context *context,
                                                                          const std::string &sourcePath);
  static const GenericMethodTemplateMap &genericMethodTemplates(const Context *context);
  static const GenericMethodTemplateMap &genericMethodTemplatesOfFile(const Context *context,
                                                                      const std::string &sourcePath);
  static bool hasGenericFunctionTemplate(const Context *context, const std::string &sourcePath,
                                         const std::string &functionName);
  static bool hasGenericMethodTemplate(const Context *context, const std::string &sourcePath,
                                       const std::string &methodName);

  // ---- Supertype references and resolved type keys --------------------------------------
  static std::string qualifySupertypeReference(const Context *context, const std::string &className,
                                               const std::string &reference);
  static std::string resolvedTypeKey(const Context *context, std::string_view typeName);
  static std::string normalizedClassName(const Context *context, std::string_view typeName);

  // ---- Entity identity ------------------------------------------------------------------
  // 0 no identity, 1 one identity type (written out), 2 ambiguous.
  int entityIdentityType(const std::string &typeName, std::string &identityType) const;

  // ==== Type relations ==================================================================
  // Assignability.cpp, InterfaceTests.cpp, ClassFacts.cpp, MemberLookup.cpp,
  // OverloadResolution.cpp, ConstructorOverloads.cpp, MemberAccessibility.cpp.

  // ---- Assignability ----------------------------------------------------------------
  bool isAssignable(const std::string &target, const std::string &source) const;
  // The fast path over built-in simple names: true when it decided (answer
  // in the out value), false when it declines.
  static bool builtinAssignability(std::string_view target, std::string_view source, bool &answer);
  static bool isNumericWidening(std::string_view target, std::string_view source);
  // Answers over the type may be kept in the root cache (context may be null).
  static bool isRootCacheableType(const Context *context, std::string_view type);
  // Answers over the type may be kept process-wide (standard library only).
  static bool isProcessCacheableType(const Context *context, std::string_view type);
  // "null" may be stored in the type.
  bool acceptsNull(const std::string &type) const;
  // Interfaces, then the superclass, of the type, its generic arguments substituted (cached per file).
  StringList directSupertypes(const std::string &type) const;
  // The registered source-level name of a generated instance, else the
  // resolved name of the text before its first '<', with its package.
  std::string resolvedClassName(const std::string &type) const;

  // ---- Interface implementation and class tests ------------------------------------
  bool implementsInterface(const std::string &type, const std::string &interfaceName) const;
  bool isAbstractType(const std::string &type) const;
  bool isAnnotationType(const std::string &type) const;
  bool hasDeclaredConstructor(const std::string &className) const;

  // ---- Class facts and hierarchy -------------------------------------------------------
  std::string superClassOf(const std::string &type) const;
  StringList interfacesOf(const std::string &type) const;
  bool isFinalClass(const std::string &type) const;
  bool isInterface(const std::string &type) const;
  bool isSameOrSubclassOf(const std::string &type, const std::string &ancestor) const;
  bool hasGenericMethod(const std::string &type, const std::string &methodName) const;
  // Every name under which members of the type may be registered (cached per file).
  StringList memberOwnerNames(const std::string &type) const;
  // The names a generic method of the type or of an ancestor is declared
  // under: typeAndAncestors, and for a packaged class also its name without
  // the package, under which it declares its members.
  StringList genericMethodOwnerNames(const std::string &type) const;
  // The decimal tree id of c's file-level scope (0 for null), "|", the text.
  static std::string reentryGuardKey(const Context *context, std::string_view queryText);

  // ---- Member lookup ----------------------------------------------------------------------
  std::string resolveMethodOwner(const std::string &type, const std::string &methodName,
                                 const StringList &argumentNames, const StringList &argumentTypes) const;
  std::string resolveMethodOwnerByName(const std::string &type, const std::string &methodName) const;
  bool hasMethod(const std::string &type, const std::string &methodName) const;
  bool hasField(const std::string &type, const std::string &fieldName) const;
  // The declaring owner recorded by hasField (empty when absent).
  std::string fieldOwner(const std::string &type, const std::string &fieldName) const;
  // The type that declares an overload of the method reachable from the type
  // (the type itself or an ancestor); empty when hasMethod says absent.
  std::string methodDeclaringType(const std::string &type, const std::string &methodName) const;
  std::shared_ptr<ExpressionNode> fieldInitializer(const std::string &className, const std::string &fieldName) const;
  const OrderedNameMap<std::vector<MethodOverload>> &methodTable() const;
  // The field or property record reachable from the type, its type
  // specialised for the type's generic arguments; the default record when absent.
  FieldInfo findField(const std::string &type, const std::string &memberName) const;
  // The first overload of the method on the nearest declaring type; the
  // default record (empty return type) when absent.
  MethodOverload nearestMethodOverload(const std::string &type, const std::string &methodName) const;
  std::vector<GenericMethodDeclaration> genericMethodDeclarationsNamed(const std::string &type,
                                                                      const std::string &methodName) const;
  std::vector<GenericMethodDeclaration> genericMethodDeclarationsOf(const std::string &type) const;
  // The classes below the type (or implementing it) that declare a generic
  // method of the name themselves, the most derived first.
  StringList genericMethodOverriders(const std::string &type, const std::string &methodName) const;
  // Every known type that is not an interface and implements the interface.
  StringList implementorsOf(const std::string &interfaceName) const;
  // Loads the type's class (and the template of a generated instance).
  void ensureMemberOwnerLoaded(const std::string &type) const;
  // A generic class template of the root, or a class the class loader loads.
  bool isLoadableOwner(const std::string &owner) const;

  // ---- Overload resolution ----------------------------------------------------------------
  // staticFilter: 0 any, 1 instance only, 2 static only.
  bool resolveMethod(const std::string &owner, const std::string &methodName, const StringList &argumentNames,
                     const StringList &argumentTypes, std::uint8_t staticFilter, std::string &outOwner,
                     MethodOverload &outOverload) const;
  bool resolveMethodWithDefaults(const std::string &owner, const std::string &methodName, std::string &outOwner,
                                 MethodOverload &outOverload) const;
  bool resolveMethodAnyKind(const std::string &owner, const std::string &methodName, const StringList &argumentNames,
                            const StringList &argumentTypes, std::string &outOwner, MethodOverload &outOverload) const;
  bool resolveMethodOfKind(const std::string &owner, const std::string &methodName, const StringList &argumentNames,
                           const StringList &argumentTypes, bool isStatic, std::string &outOwner,
                           MethodOverload &outOverload) const;
  bool resolveMethodPositional(const std::string &owner, const std::string &methodName,
                               const StringList &argumentTypes, std::string &outOwner,
                               MethodOverload &outOverload) const;
  bool resolveMethodTypesOnly(const std::string &owner, const std::string &methodName,
                              const StringList &argumentTypes, bool isStatic, std::string &outOwner,
                              MethodOverload &outOverload) const;
  bool resolveConstructor(const std::string &className, const StringList &argumentNames,
                          const StringList &argumentTypes, ConstructorOverload &outOverload) const;
  bool resolveConstructorDefault(const std::string &className, const StringList &argumentTypes,
                                 ConstructorOverload &outOverload) const;
  bool resolveFunction(const std::string &functionName, const StringList &argumentNames,
                       const StringList &argumentTypes, FunctionOverload &outOverload) const;

  // ---- Member accessibility ------------------------------------------------------------------
  bool isAccessible(const std::string &owner, std::int32_t visibility, const std::string &receiverType,
                    bool skipReceiver) const;
  bool isAccessibleFrom(const std::string &owner, std::int32_t visibility) const;
  bool isMemberAccessible(const std::string &owner, const FieldInfo &member) const;
  bool isMemberAccessibleWithReceiver(const std::string &owner, const FieldInfo &member,
                                      const std::string &receiverType) const;
  // The declared generic parameter names of a class template (as written,
  // by qualified base, or by simple name); null when none are registered.
  const StringList *genericParametersOfClass(const std::string &className) const;
  // ==== End of type relations ============================================================

  // ---- Class nodes --------------------------------------------------------------------
  const std::vector<std::shared_ptr<ClassNode>> &classNodes() const { return classNodeList_; }

private:
  // The pruning of retainOnlyTypes (namesAreKept) and of forgetTypes.
  void pruneRootTypes(const NameSet &names, bool namesAreKept);
  // Records a change of this scope's function records (overloads, generic
  // function records). Outside a batch: markMutated. Inside one it marks the
  // batch dirty, so the revision moves at the batch's end, and at once empties
  // the answers that read these records (the thread's typing memo and the
  // function resolutions of this scope's file) rather than moving an observed
  // revision, which would empty every per-file cache in each nested function
  // of a parse.
  void markFunctionRecordsChanged();
  friend class ContextMutationBatch;
  friend class ScopedVariableBinding;
  friend class ContextTestAccess;

  // The canonical source key of a path (empty for an empty path).
  static std::string canonicalSourceKey(const std::string &path);
  // The builder behind lookupNameVariants.
  void collectLookupNameVariants(const std::string &typeName, StringList &out) const;
  // The builder behind typeAndAncestors.
  void collectTypeAndAncestors(const std::string &typeName, StringList &out) const;
  // The superclass registered at the root for a type (exactly, by its
  // qualified base, or by its simple name); empty when none.
  std::string registeredSuperclassOf(const std::string &typeName) const;

  // Members, in declaration order. Root: only the root's member is filled.
  // Scope: every context has its own. File: the cache owner's is used.
  // Copied: a child takes the parent's value at construction.
  std::shared_ptr<Context> parent_;
  OrderedNameMap<std::string> variableTypeTable_;                         // scope
  OrderedNameMap<FunctionTypeParts> variableSignatureTable_;              // scope
  OrderedNameMap<bool> mixedSignatureTable_;                              // scope
  OrderedNameMap<std::weak_ptr<ExpressionNode>> untypedLambdaTable_;      // scope
  OrderedNameMap<StringList> primaryParameterTypeTable_;                  // scope
  OrderedNameMap<StringList> primaryParameterNameTable_;                  // scope
  OrderedNameMap<DefaultValueRuns> primaryDefaultValueTable_;             // scope
  OrderedNameMap<std::string> primaryReturnTypeTable_;                    // scope
  OrderedNameMap<std::vector<FunctionOverload>> functionOverloadTable_;   // scope
  OrderedNameMap<FunctionSignature> functionInfoTable_;                   // scope
  OrderedNameMap<std::vector<GenericMethodDeclaration>> genericMethodDeclarationTable_;  // root
  GenericFunctionTemplateMap genericFunctionTemplateTable_;               // root
  GenericMethodTemplateMap genericMethodTemplateTable_;                   // root
  NameMap<GenericFunctionTemplateMap> fileGenericFunctionTemplateTable_;  // root
  NameMap<GenericMethodTemplateMap> fileGenericMethodTemplateTable_;      // root
  std::vector<std::shared_ptr<ClassNode>> classNodeList_;                 // file
  StringList classNodeNameList_;                                          // file: classNodeList_'s names
  NameSet classNodeNameSet_;                                              // file
  OrderedNameMap<StringList> constructorParameterTypeTable_;              // root
  OrderedNameMap<DefaultValueRuns> constructorDefaultValueTable_;         // root
  OrderedNameMap<std::vector<ConstructorOverload>> constructorOverloadTable_;  // root
  OrderedNameMap<MethodOverload> primaryMethodOverloadTable_;             // root
  OrderedNameMap<std::vector<MethodOverload>> methodOverloadTable_;       // root
  OrderedNameMap<DefaultValueRuns> methodDefaultValueTable_;              // root
  OrderedNameMap<FieldInfo> memberTable_;                                 // root
  OrderedNameMap<MemberAnnotationList> identityMemberTable_;              // root
  OrderedNameMap<std::string> idClassTable_;                              // root
  OrderedNameMap<std::shared_ptr<ExpressionNode>> fieldInitializerTable_;  // root
  OrderedNameMap<OrderedNameMap<std::string>> variableMemberFactTable_;   // scope
  OrderedNameMap<std::string> superclassTable_;                           // root
  OrderedNameMap<StringList> interfaceListTable_;                         // root
  OrderedNameMap<std::string> typePackageTable_;                          // root
  NameSet knownTypeNameSet_;                                              // root (and declareTypeName scopes)
  NameMap<NameMap<std::string>> fileImportTable_;                         // root
  NameSet interfaceNameSet_;                                              // root
  NameSet annotationTypeSet_;                                             // root
  OrderedNameMap<StringList> annotationTargetTable_;                      // root
  NameSet finalClassSet_;                                                 // root
  NameSet abstractTypeSet_;                                               // root
  NameSet genericParameterSet_;                                           // scope, copied
  NameSet declaredClassSet_;                                              // root (the generic class templates)
  NameSet importedPackageSet_;                                            // scope, copied
  NameSet autoTypedVariableSet_;                                          // scope
  NameMap<std::string> initializerTypeTable_;                             // scope
  NameSet emptyListVariableSet_;                                          // scope
  NameSet atomicVariableSet_;                                             // scope
  NameSet readonlyVariableSet_;                                           // scope
  NameSet constantSet_;                                                   // scope
  NameMap<TokenPtr> constantValueTable_;                                  // scope
  NameSet parameterSet_;                                                  // scope
  bool constructorScopeFlag_ = false;                                     // scope
  bool functionBoundaryFlag_ = false;                                     // scope
  bool fileScopeFlag_ = false;                                            // scope
  NameMap<std::int32_t> variableLineTable_;                               // scope
  NameSet hiddenOuterVariableSet_;                                        // scope
  std::string ownFunctionSymbol_;                                         // scope
  // Tables that only the replay and pruning operations name.
  NameSet varDeclaredVariableSet_;                                        // scope
  std::uint64_t variablesStamp_ = 0;                                      // scope
  void touchVariables();
  bool staticScopeFlag_ = false;                                          // scope
  OrderedNameMap<StringList> classGenericParameterTable_;                 // root
  OrderedNameMap<std::string> supertypeTextTable_;                        // root
  // Kept in step with their tables wherever those are written (same scope).
  TypeNameIndex knownTypeSuffixIndex_{TypeNameIndex::Grouping::SeparatorSuffixes};  // knownTypeNameSet_
  TypeNameIndex superclassSimpleNameIndex_{TypeNameIndex::Grouping::SimpleName};    // superclassTable_
  TypeNameIndex interfaceListSimpleNameIndex_{TypeNameIndex::Grouping::SimpleName};  // interfaceListTable_

  // The per-file query caches (file; rootAssignabilityCache_ root).
  mutable NameMap<bool> hasFieldCache_;
  mutable NameMap<FieldInfo> findFieldCache_;
  mutable NameMap<std::string> fieldOwnerCache_;
  mutable NameMap<bool> hasMethodCache_;
  mutable NameMap<MethodOverload> methodRecordCache_;
  mutable NameMap<std::string> methodOwnerCache_;
  mutable NameMap<MethodResolutionEntry> methodResolutionCache_;
  mutable NameMap<FunctionResolutionEntry> functionResolutionCache_;
  mutable NameMap<bool> assignabilityCache_;
  mutable NameMap<bool> isInterfaceCache_;
  mutable NameMap<std::string> superclassCache_;
  mutable NameMap<StringList> memberLookupNamesCache_;
  mutable NameMap<StringList> memberSearchRootsCache_;
  mutable NameMap<StringList> constructorLookupNamesCache_;
  mutable NameMap<StringList> typeAndAncestorsCache_;
  mutable NameMap<std::string> knownTypeBySimpleNameCache_;
  mutable NameMap<bool> rootAssignabilityCache_;
  mutable NameSet assignabilityInProgressSet_;
  mutable NameMap<StringList> interfacesCache_;
  mutable NameMap<bool> implementsInterfaceCache_;
  mutable NameMap<StringList> directSupertypesCache_;
  mutable NameMap<std::string> instanceNameMemo_;
  mutable NameMap<StringList> lookupNameVariantsCache_;
  mutable std::uint64_t instanceNameMemoRevision_ = 0;
  // The memo shared by the scopes below this one that name types as their
  // parents do (see getScopeMemo).
  mutable NameMap<std::string> sharedScopeMemo_;
  mutable std::uint64_t sharedScopeMemoRevision_ = 0;
  bool namesTypesAsParent() const;
  NameMap<std::string> &currentScopeMemo() const;

  std::string ownMemberName_;   // scope, read through the chain (not copied)
  std::string ownPackageName_;  // scope, copied
  bool ownPackageNameSet_ = false;
  std::string ownSourcePath_;   // scope, copied
  std::string ownClassName_;    // scope, copied
  std::uint64_t treeId_ = 0;    // copied

  // Revision state (cacheRevision file; the rest root).
  mutable std::uint64_t cacheRevision_ = 0;
  mutable std::uint64_t revisionCounter_ = 1;
  std::uint32_t batchDepth_ = 0;
  bool dirtyFlag_ = false;
  mutable bool revisionObservedFlag_ = false;
};

// A shared pointer to the context that does not own it (its deleter does nothing).
std::shared_ptr<Context> aliasContextPtr(const Context *context);

// Appends a non-empty text unless an equal element is already there.
void pushBackUnique(StringList &list, std::string_view text);

// The class loader's instance of the name, or the name unchanged (null
// context, empty name, or any exception).
std::string instantiateTypeNameOrSelf(const Context *context, const std::string &typeName);

// The index-th generic argument of the text, or "Object".
std::string genericArgumentOrObject(std::string_view typeText, std::size_t index);

// A return type "this" becomes the receiver type ("Object" without one).
void substituteThisReturnType(const std::string &receiverType, MethodOverload &overload);

} // namespace zolv::compiler
