// Read access to a Context's tables for the context tests, and the helpers
// the tests share: a clearer that counts the thread-cache clears, and short
// builders of tokens and records.
#pragma once

#include "compiler/context/Context.h"
#include "compiler/context/ThreadTypeQueryCaches.h"

#include <memory>
#include <string>

namespace zolv::compiler {

// Gives the tests the stored tables and flags of a Context directly, so that an assertion can look
// at what a declaring call wrote instead of at what a query answers. The table accessors read the
// very context they are given, so a test must name the scope that holds the record; the revision
// counter, the batch depth and the dirty and observed flags are read through root() instead. A
// handful of writers change one table and touch no revision. The free functions in the testing
// namespace build the scopes, tokens and records that the tests then inspect through this class.
class ContextTestAccess {
public:
  // These accessors return references to the live tables, not copies, so a later declaration shows
  // through a reference taken earlier. A reference to a single element follows the container's own
  // invalidation rules, so look the entry up again after declaring more.
  static const auto &knownTypes(const Context &c) { return c.knownTypeNameSet_; }
  static const auto &finalClasses(const Context &c) { return c.finalClassSet_; }
  static const auto &abstractTypes(const Context &c) { return c.abstractTypeSet_; }
  static const auto &interfaces(const Context &c) { return c.interfaceNameSet_; }
  static const auto &annotationTypes(const Context &c) { return c.annotationTypeSet_; }
  static const auto &annotationTargetTable(const Context &c) { return c.annotationTargetTable_; }
  static const auto &declaredClasses(const Context &c) { return c.declaredClassSet_; }
  static const auto &superclasses(const Context &c) { return c.superclassTable_; }
  static const auto &interfaceLists(const Context &c) { return c.interfaceListTable_; }
  static const auto &knownTypeSuffixIndex(const Context &c) { return c.knownTypeSuffixIndex_; }
  static const auto &superclassIndex(const Context &c) { return c.superclassSimpleNameIndex_; }
  static const auto &interfaceListIndex(const Context &c) { return c.interfaceListSimpleNameIndex_; }
  static const auto &typePackages(const Context &c) { return c.typePackageTable_; }
  static const auto &members(const Context &c) { return c.memberTable_; }
  static const auto &methods(const Context &c) { return c.methodOverloadTable_; }
  static const auto &primaryMethods(const Context &c) { return c.primaryMethodOverloadTable_; }
  static const auto &methodDefaults(const Context &c) { return c.methodDefaultValueTable_; }
  static const auto &genericMethods(const Context &c) { return c.genericMethodDeclarationTable_; }
  static const auto &constructors(const Context &c) { return c.constructorOverloadTable_; }
  static const auto &constructorParameterTypes(const Context &c) { return c.constructorParameterTypeTable_; }
  static const auto &constructorDefaults(const Context &c) { return c.constructorDefaultValueTable_; }
  static const auto &functions(const Context &c) { return c.functionOverloadTable_; }
  static const auto &functionInfos(const Context &c) { return c.functionInfoTable_; }
  static const auto &primaryParameterTypes(const Context &c) { return c.primaryParameterTypeTable_; }
  static const auto &primaryParameterNames(const Context &c) { return c.primaryParameterNameTable_; }
  static const auto &primaryDefaults(const Context &c) { return c.primaryDefaultValueTable_; }
  static const auto &primaryReturnTypes(const Context &c) { return c.primaryReturnTypeTable_; }
  static const auto &variables(const Context &c) { return c.variableTypeTable_; }
  static const auto &variableSignatures(const Context &c) { return c.variableSignatureTable_; }
  static const auto &parameters(const Context &c) { return c.parameterSet_; }
  static const auto &importedPackageSet(const Context &c) { return c.importedPackageSet_; }
  static const auto &genericParameters(const Context &c) { return c.genericParameterSet_; }
  static const auto &fileImports(const Context &c) { return c.fileImportTable_; }
  static const auto &identityMembers(const Context &c) { return c.identityMemberTable_; }
  static const auto &idClasses(const Context &c) { return c.idClassTable_; }
  static const auto &fieldInitializers(const Context &c) { return c.fieldInitializerTable_; }
  static const auto &supertypeTexts(const Context &c) { return c.supertypeTextTable_; }
  static const auto &classGenericParameters(const Context &c) { return c.classGenericParameterTable_; }
  static const auto &initializerTypes(const Context &c) { return c.initializerTypeTable_; }
  static const auto &memberFacts(const Context &c) { return c.variableMemberFactTable_; }
  static const auto &constantValues(const Context &c) { return c.constantValueTable_; }
  static const auto &classNodeNames(const Context &c) { return c.classNodeNameSet_; }
  // With "auto &" the constness comes from the member: through a const Context the result is
  // writable only where the member is mutable. The tests depend on that here, since one of them
  // plants an entry in this cache and later checks that it is gone.
  static auto &rootAssignabilityCache(const Context &c) { return c.rootAssignabilityCache_; }
  static auto &assignabilityCache(const Context &c) { return c.assignabilityCache_; }
  static auto &knownTypeBySimpleNameCache(const Context &c) { return c.knownTypeBySimpleNameCache_; }
  static auto &constructorLookupNamesCache(const Context &c) { return c.constructorLookupNamesCache_; }
  // Read from the given context itself, unlike the counter below, which comes from the root. Pass
  // the scope whose caches are meant, not just some scope of the same tree.
  static std::uint64_t cacheRevision(const Context &c) { return c.cacheRevision_; }
  static std::uint64_t revisionCounter(const Context &c) { return c.root().revisionCounter_; }
  static std::uint32_t batchDepth(const Context &c) { return c.root().batchDepth_; }
  static bool dirty(const Context &c) { return c.root().dirtyFlag_; }
  static bool observed(const Context &c) { return c.root().revisionObservedFlag_; }
  static bool ownPackageNameSet(const Context &c) { return c.ownPackageNameSet_; }
  static const std::string &ownPackageName(const Context &c) { return c.ownPackageName_; }
  static bool functionBoundary(const Context &c) { return c.functionBoundaryFlag_; }
  // Replaces the whole list, or creates the entry when the name is new. The name is used exactly
  // as spelled: no qualified copy is written, so a test that needs both spellings calls this
  // twice.
  static void setClassGenericParameters(Context &c, const std::string &name, const StringList &parameters) {
    c.classGenericParameterTable_[name] = parameters;
  }
  // Removes the primary copy alone. The overload list under the same key stays, so afterwards the
  // two tables disagree on purpose; an absent key changes nothing.
  static void erasePrimaryMethod(Context &c, const std::string &key) { c.primaryMethodOverloadTable_.erase(key); }
  // Table writes that bypass the revision, so that the query caches keep
  // answering what they answered before: shows what a cache answers.
  static void appendMethodOverloadQuietly(Context &c, const std::string &key, const MethodOverload &overload) {
    // A new key starts as an empty list, so the first append also creates the entry. The overload
    // goes in as given: it is not merged with an equal signature, gets no number and does not
    // update the primary copy.
    c.methodOverloadTable_[key].push_back(overload);
  }
  // Drops the complete overload list of the key, while the primary copy and the recorded default
  // values stay behind.
  static void eraseMethodOverloadsQuietly(Context &c, const std::string &key) { c.methodOverloadTable_.erase(key); }
  static void setSupertypeText(Context &c, const std::string &name, const std::string &text) {
    c.supertypeTextTable_[name] = text;
  }
  // Every table of a context, as text, for comparing whole contexts.
  static std::string dumpTables(const Context &c);
};

namespace testing {

// Counts the calling thread's cache clears while it lives.
class ThreadCacheClearCounter {
public:
  ThreadCacheClearCounter();
  ~ThreadCacheClearCounter();
  int count() const;
  void reset();

private:
  ThreadTypeQueryCacheClearer previous_;
};

std::shared_ptr<Context> newRoot();
// Tests nest these calls, as in childOf(childOf(root)), and keep only the innermost handle. The
// middle scope then has no owner in the test, so the child has to keep its parent alive.
std::shared_ptr<Context> childOf(const std::shared_ptr<Context> &parent);
TokenPtr keywordToken(const std::string &text);
// Used mainly for default values: a run holding one such token counts as a default, an empty run
// as a parameter without one.
TokenPtr literalToken(const std::string &text);

// Short registration helpers with the defaults most tests want.
void declareSimpleMethod(Context &c, const std::string &owner, const std::string &name, const StringList &types,
                         const std::string &returnType = "Void", bool isStatic = false,
                         const StringList &names = {}, const DefaultValueRuns &defaults = {},
                         std::int32_t visibility = VisibilityPublic);
// Returns the number of the overload, counted from 1. Repeating a known signature returns the
// number it already has, so the result does not tell whether a record was added.
std::uint64_t declareSimpleFunction(Context &c, const std::string &name, const StringList &types,
                                    const std::string &returnType = "Void", const StringList &names = {},
                                    const DefaultValueRuns &defaults = {});
// Visibility comes last, so a test that sets it must also spell out the names and defaults before
// it.
void declareSimpleConstructor(Context &c, const std::string &className, const StringList &types,
                              const StringList &names = {}, const DefaultValueRuns &defaults = {},
                              std::int32_t visibility = VisibilityPublic);

}  // namespace testing
}  // namespace zolv::compiler
