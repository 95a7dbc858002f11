/*
 * Writes the tables of a context as labelled text, so that tests can compare two contexts, or one
 * context before and after a call, as plain strings. The small formatters turn one list or record
 * into text, and dumpTables walks the tables and calls them. The testing helpers build contexts,
 * tokens and declarations with neutral values for the arguments a test does not care about. The
 * clear counter swaps in its own cache clearer for its lifetime and counts the calls in a variable
 * of the thread.
 */
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace zolv::compiler {

namespace {

// One count per thread, shared by the counters made on it. Making a second counter sets it back to
// zero, so use one at a time.
thread_local int clearCount = 0;

// A plain function without captures, since the clearer is installed as a function pointer; that is
// why the count lives outside the class. It does not pass the call on to the clearer it replaced.
void countClear() { ++clearCount; }

// Each item is followed by a comma, the last one too: a and b give "a,b,". An empty list gives no
// text while a list of one empty string gives ",", so the two stay distinct.
std::string join(const std::vector<std::string> &items) {
  std::string text;
  for (const std::string &item : items) text += item + ",";
  return text;
}

// Each run gets its own brackets, so an empty run still shows: a run holding 1 followed by an
// empty run gives "[1 ][]". A null token pointer is written as a word instead of being
// dereferenced.
std::string runs(const DefaultValueRuns &values) {
  std::string text;
  for (const TokenRun &run : values) {
    text += "[";
    for (const TokenPtr &token : run) text += token ? token->text + " " : "null ";
    text += "]";
  }
  return text;
}

std::string bits(const std::vector<bool> &values) {
  std::string text;
  for (bool bit : values) text += bit ? '1' : '0';
  return text;
}

// Modes are written as numbers, so a mode of 0 appears as the digit 0 and not as an unprintable
// character.
std::string modes(const std::vector<char> &values) {
  std::string text;
  for (char mode : values) text += std::to_string(static_cast<int>(mode));
  return text;
}

// Sorted because a hashed set has no fixed order: two sets with equal contents must give equal
// text, however they were filled.
template <class Set>
std::string sortedSet(const Set &set) {
  std::vector<std::string> items(set.begin(), set.end());
  std::sort(items.begin(), items.end());
  return join(items);
}

// Flags are written in enum order. A default record has no type and flags 3, 4 and 5 set, which
// gives "/0001110000000/0".
std::string field(const FieldInfo &info) {
  std::string text = info.type + "/";
  for (bool flag : info.flags) text += flag ? '1' : '0';
  return text + "/" + std::to_string(info.visibility);
}

// The bars keep neighbouring fields apart, and the booleans print as 0 or 1. The declaring scope
// is not written, so records that differ only there give the same text.
std::string method(const MethodOverload &m) {
  std::ostringstream out;
  out << join(m.parameterNames) << "|" << join(m.parameterTypes) << "|" << bits(m.notnullBits) << "|"
      << modes(m.passingModes) << "|" << m.returnType << "|" << m.isStatic << m.isNative << m.isAbstract << m.isFinal
      << m.isOverride << m.positionalVariadic << "|" << m.positionalVariadicIndex << "|" << m.namedVariadic << "|"
      << m.namedVariadicIndex << "|" << runs(m.defaultValues) << "|" << m.overloadIndex << "|" << m.visibility;
  return out.str();
}

// The four variadic values are run together: without variadic parameters they read "0-10-1", that
// is 0, -1, 0, -1.
std::string constructor(const ConstructorOverload &m) {
  std::ostringstream out;
  out << join(m.parameterNames) << "|" << join(m.parameterTypes) << "|" << bits(m.notnullBits) << "|"
      << modes(m.passingModes) << "|" << m.positionalVariadic << m.positionalVariadicIndex << m.namedVariadic
      << m.namedVariadicIndex << "|" << runs(m.defaultValues) << "|" << m.overloadIndex << "|" << m.visibility;
  return out.str();
}

// Unlike the method text it carries the emitted symbol and has no visibility, so a symbol set
// after the declaration shows up as a difference.
std::string function(const FunctionOverload &m) {
  std::ostringstream out;
  out << join(m.parameterNames) << "|" << join(m.parameterTypes) << "|" << bits(m.notnullBits) << "|"
      << modes(m.passingModes) << "|" << m.returnType << "|" << m.positionalVariadic << m.positionalVariadicIndex
      << m.namedVariadic << m.namedVariadicIndex << "|" << runs(m.defaultValues) << "|" << m.emittedSymbol << "|"
      << m.overloadIndex;
  return out.str();
}

}  // namespace

// Reads the context's own tables and does not climb to its parent. An empty map adds no row, while
// the set rows and the two last rows are written even when empty. A new table needs a row here, or
// comparisons will not notice changes to it.
std::string ContextTestAccess::dumpTables(const Context &c) {
  std::ostringstream out;
  for (const auto &[k, v] : c.variableTypeTable_) out << "var " << k << "=" << v << "\n";
  for (const auto &[k, v] : c.variableSignatureTable_)
    out << "sig " << k << "=" << join(v.parameterTypes) << "->" << v.returnType << "\n";
  for (const auto &[k, v] : c.primaryParameterTypeTable_) out << "ppt " << k << "=" << join(v) << "\n";
  for (const auto &[k, v] : c.primaryParameterNameTable_) out << "ppn " << k << "=" << join(v) << "\n";
  for (const auto &[k, v] : c.primaryDefaultValueTable_) out << "pdv " << k << "=" << runs(v) << "\n";
  for (const auto &[k, v] : c.primaryReturnTypeTable_) out << "prt " << k << "=" << v << "\n";
  // One row per overload, in stored order, so a changed order changes the dump. A name whose list
  // is empty writes no row.
  for (const auto &[k, v] : c.functionOverloadTable_)
    for (const auto &o : v) out << "fn " << k << "=" << function(o) << "\n";
  for (const auto &[k, v] : c.functionInfoTable_)
    out << "fi " << k << "=" << v.sourcePath << ":" << v.line << ":" << join(v.parameterTypes) << "\n";
  for (const auto &[k, v] : c.genericMethodDeclarationTable_)
    for (const auto &d : v) out << "gm " << k << "=" << join(d.parameterTypes) << "->" << d.returnType << "#" << d.overloadIndex << "\n";
  // Only whether a template is present is written, as 1 or 0, because a pointer value would differ
  // from run to run.
  for (const auto &[k, v] : c.genericFunctionTemplateTable_) out << "gft " << k << "=" << (v != nullptr) << "\n";
  for (const auto &[k, v] : c.genericMethodTemplateTable_) out << "gmt " << k << "=" << v.owner << "\n";
  for (const auto &[k, v] : c.constructorParameterTypeTable_) out << "cpt " << k << "=" << join(v) << "\n";
  for (const auto &[k, v] : c.constructorDefaultValueTable_) out << "cdv " << k << "=" << runs(v) << "\n";
  for (const auto &[k, v] : c.constructorOverloadTable_)
    for (const auto &o : v) out << "ctor " << k << "=" << constructor(o) << "\n";
  for (const auto &[k, v] : c.primaryMethodOverloadTable_) out << "pm " << k << "=" << method(v) << "\n";
  for (const auto &[k, v] : c.methodOverloadTable_)
    for (const auto &o : v) out << "m " << k << "=" << method(o) << "\n";
  for (const auto &[k, v] : c.methodDefaultValueTable_) out << "mdv " << k << "=" << runs(v) << "\n";
  for (const auto &[k, v] : c.memberTable_) out << "fld " << k << "=" << field(v) << "\n";
  for (const auto &[k, v] : c.identityMemberTable_)
    for (const auto &p : v) out << "idm " << k << "=" << p.first << ":" << p.second << "\n";
  for (const auto &[k, v] : c.idClassTable_) out << "idc " << k << "=" << v << "\n";
  for (const auto &[k, v] : c.fieldInitializerTable_) out << "init " << k << "=" << (v != nullptr) << "\n";
  for (const auto &[k, v] : c.superclassTable_) out << "super " << k << "=" << v << "\n";
  for (const auto &[k, v] : c.interfaceListTable_) out << "ifc " << k << "=" << join(v) << "\n";
  for (const auto &[k, v] : c.typePackageTable_) out << "pkg " << k << "=" << v << "\n";
  // The structure test finds this row by its label and cuts it up to the line break, so the label
  // and the single line have to stay.
  out << "known " << sortedSet(c.knownTypeNameSet_) << "\n";
  out << "interfaces " << sortedSet(c.interfaceNameSet_) << "\n";
  out << "annotations " << sortedSet(c.annotationTypeSet_) << "\n";
  for (const auto &[k, v] : c.annotationTargetTable_) out << "targets " << k << "=" << join(v) << "\n";
  out << "final " << sortedSet(c.finalClassSet_) << "\n";
  out << "abstract " << sortedSet(c.abstractTypeSet_) << "\n";
  out << "generic " << sortedSet(c.genericParameterSet_) << "\n";
  out << "declared " << sortedSet(c.declaredClassSet_) << "\n";
  out << "packages " << sortedSet(c.importedPackageSet_) << "\n";
  out << "auto " << sortedSet(c.autoTypedVariableSet_) << "\n";
  out << "emptylist " << sortedSet(c.emptyListVariableSet_) << "\n";
  out << "atomic " << sortedSet(c.atomicVariableSet_) << "\n";
  out << "readonly " << sortedSet(c.readonlyVariableSet_) << "\n";
  out << "const " << sortedSet(c.constantSet_) << "\n";
  out << "params " << sortedSet(c.parameterSet_) << "\n";
  out << "vardecl " << sortedSet(c.varDeclaredVariableSet_) << "\n";
  // Four digits in the order constructor scope, function boundary, static scope, package name set.
  // A scope with just its package name set gives 0001.
  out << "flags " << c.constructorScopeFlag_ << c.functionBoundaryFlag_ << c.staticScopeFlag_ << c.ownPackageNameSet_
      << "\n";
  // These are the strings held by this scope itself; with all five empty the row ends in four
  // bars.
  out << "strings " << c.ownFunctionSymbol_ << "|" << c.ownMemberName_ << "|" << c.ownPackageName_ << "|"
      << c.ownSourcePath_ << "|" << c.ownClassName_ << "\n";
  return out.str();
}

namespace testing {

// The old clearer is saved as the new one goes in, and the count is zeroed afterwards, so a count
// left by an earlier counter does not show.
ThreadCacheClearCounter::ThreadCacheClearCounter() : previous_(installThreadTypeQueryCacheClearer(&countClear)) {
  clearCount = 0;
}

// Puts the saved clearer back, so counters that overlap must end in the reverse order of their
// making.
ThreadCacheClearCounter::~ThreadCacheClearCounter() { installThreadTypeQueryCacheClearer(previous_); }

int ThreadCacheClearCounter::count() const { return clearCount; }

void ThreadCacheClearCounter::reset() { clearCount = 0; }

// A null parent is what makes a context a root.
std::shared_ptr<Context> newRoot() { return std::make_shared<Context>(nullptr); }

std::shared_ptr<Context> childOf(const std::shared_ptr<Context> &parent) { return std::make_shared<Context>(parent); }

TokenPtr keywordToken(const std::string &text) { return makeToken(nullptr, TokenTypes::KEYWORD, text, 1, 1); }

// The type is INT_VALUE whatever the text is. That lets a test build a token that reads null but
// is not the keyword.
TokenPtr literalToken(const std::string &text) { return makeToken(nullptr, TokenTypes::INT_VALUE, text, 1, 1); }

// Passes no variadic parameters, with -1 as their index, and leaves the other flags false. A test
// that needs one of those has to call declareMethod itself.
void declareSimpleMethod(Context &c, const std::string &owner, const std::string &name, const StringList &types,
                         const std::string &returnType, bool isStatic, const StringList &names,
                         const DefaultValueRuns &defaults, std::int32_t visibility) {
  c.declareMethod(owner, name, types, returnType, isStatic, false, names, defaults, false, -1, false, false, false,
                  visibility, {}, false, -1, {}, nullptr);
}

// Hands back the result of declareFunction unchanged.
std::uint64_t declareSimpleFunction(Context &c, const std::string &name, const StringList &types,
                                    const std::string &returnType, const StringList &names,
                                    const DefaultValueRuns &defaults) {
  return c.declareFunction(name, types, returnType, names, defaults, false, -1, {}, false, -1, {}, nullptr, "");
}

// Takes the class name in place of an owner and a method name, and has no return type to pass.
void declareSimpleConstructor(Context &c, const std::string &className, const StringList &types,
                              const StringList &names, const DefaultValueRuns &defaults, std::int32_t visibility) {
  c.declareConstructor(className, types, names, defaults, false, -1, {}, false, -1, visibility, {}, nullptr);
}

}  // namespace testing
}  // namespace zolv::compiler
