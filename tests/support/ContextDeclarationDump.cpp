/*
 * Renders the declaration tables of a root Context as text, reading most of them through
 * ContextTestAccess. Tables about types add lines to a map from type name to lines, so facts
 * spread over many tables meet in one block, while small helpers render parameters, flags and
 * visibility. Several of these tables are first compared by key with a newly built root. Once they
 * are read, each block is sorted and printed, and functions, templates and renaming imports
 * follow.
 */
#include "tests/support/ContextDeclarationDump.h"

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/TreeDump.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace zolv::compiler {

namespace context_dump_detail {

using Access = ContextTestAccess;

std::string fileName(const std::string &path) {
  return path.empty() ? std::string() : std::filesystem::path(path).filename().string();
}

// The word carries its own leading space so that callers can append it directly; a value other
// than these three adds nothing to the line.
std::string visibilityText(std::int32_t visibility) {
  switch (visibility) {
  case VisibilityPackage: return " package";
  case VisibilityProtected: return " protected";
  case VisibilityPrivate: return " private";
  default: return "";
  }
}

// "(out name as T!, rest... as T = 1)": '!' notnull, "..." positional and
// "**" named variadic, "out" the passing mode by reference.
template <typename Record>
std::string parameters(const Record &r) {
  // The type list sets the number of items. The other lists run parallel to it but may be shorter,
  // hence the bounds check before each read. One parameter of type T, named x, with passing mode 1
  // and its notnull bit set, gives "(out x as T!)"; without a name entry it would read "(out _ as
  // T!)".
  std::vector<std::string> items;
  for (std::size_t i = 0; i < r.parameterTypes.size(); ++i) {
    std::string item;
    if (i < r.passingModes.size() && r.passingModes[i] == 1) item += "out ";
    item += i < r.parameterNames.size() ? r.parameterNames[i] : std::string("_");
    if (r.positionalVariadic && r.positionalVariadicIndex == static_cast<std::int32_t>(i)) item += "...";
    if (r.namedVariadic && r.namedVariadicIndex == static_cast<std::int32_t>(i)) item += "**";
    if (!r.parameterTypes[i].empty()) item += " as " + r.parameterTypes[i];
    if (i < r.notnullBits.size() && r.notnullBits[i]) item += "!";
    if (i < r.defaultValues.size() && !r.defaultValues[i].empty()) item += " = " + describeRun(r.defaultValues[i]);
    items.push_back(item);
  }
  return "(" + joinTexts(items) + ")";
}

std::string fieldText(const FieldInfo &field) {
  std::string out = " as " + field.type;
  // The names are read at the same index as the flags, so both must keep the same order and the
  // name table needs at least FlagCount entries.
  const auto &names = fieldInfoFlagNames();
  for (std::size_t i = 0; i < FieldInfo::FlagCount; ++i) {
    if (field.flags[i]) out += std::string(" ") + names[i];
  }
  return out + visibilityText(field.visibility);
}

std::string methodText(const MethodOverload &m) {
  std::string out = parameters(m) + " -> " + m.returnType;
  if (m.isStatic) out += " static";
  if (m.isNative) out += " native";
  if (m.isAbstract) out += " abstract";
  if (m.isFinal) out += " final";
  if (m.isOverride) out += " override";
  // The overload index is part of the text, so the same overloads numbered differently give a
  // different dump.
  return out + visibilityText(m.visibility) + " #" + std::to_string(m.overloadIndex);
}

std::string genericsText(const std::vector<GenericParameterEntry> &generics) {
  std::vector<std::string> items;
  for (const GenericParameterEntry &g : generics) {
    // A variadic T with constraint A and default B gives "<...T extends A = B>"; an empty list
    // gives "<>".
    std::string item = (g.variadic ? "..." : "") + g.name;
    if (!g.constraint.empty()) item += " extends " + g.constraint;
    if (!g.defaultType.empty()) item += " = " + g.defaultType;
    items.push_back(item);
  }
  return "<" + joinTexts(items) + ">";
}

// The owner of a member key "Owner.member" (owners may hold dots themselves).
std::pair<std::string, std::string> splitMemberKey(const std::string &key) {
  // The last dot separates the member, so "a.b.C.run" splits into "a.b.C" and "run". A key without
  // a dot gets an empty owner, and its lines land in a block with an empty name.
  const std::size_t dot = key.rfind('.');
  if (dot == std::string::npos) return {std::string(), key};
  return {key.substr(0, dot), key.substr(dot + 1)};
}

template <typename Set>
std::set<std::string> sortedNames(const Set &set) {
  return std::set<std::string>(set.begin(), set.end());
}

// Everything the dump says about one type, line by line.
using Lines = std::map<std::string, std::vector<std::string>>;

// The first line for an owner creates its block, so a type with nothing to report does not appear
// at all.
void addLine(Lines &types, const std::string &owner, std::string line) { types[owner].push_back(std::move(line)); }

} // namespace context_dump_detail

std::string dumpContextDeclarations(const Context &root) {
  namespace d = context_dump_detail;
  using Access = d::Access;
  // The baseline is built anew on each call, so what a new root registers for itself need not be
  // listed here.
  const Context fresh(nullptr);
  // Only the key is compared, not the value: an entry under a key the fresh root also holds is
  // left out even where its contents differ.
  auto isNew = [](const auto &freshTable, const std::string &key) { return freshTable.find(key) == freshTable.end(); };

  d::Lines types;
  for (const auto &[name, package] : Access::typePackages(root)) {
    if (isNew(Access::typePackages(fresh), name) && !package.empty()) {
      d::addLine(types, name, "package " + package);
    }
  }
  for (const auto &[name, supertype] : Access::superclasses(root)) {
    if (isNew(Access::superclasses(fresh), name)) d::addLine(types, name, "super " + supertype);
  }
  for (const auto &[name, interfaces] : Access::interfaceLists(root)) {
    if (isNew(Access::interfaceLists(fresh), name)) d::addLine(types, name, "implements " + joinTexts(interfaces));
  }
  // A generic lambda, since the sets passed in need not share one type. The order of the calls
  // below is the order in which the words appear within a block.
  auto kind = [&](const auto &rootSet, const auto &freshSet, const char *word) {
    for (const std::string &name : d::sortedNames(rootSet)) {
      if (freshSet.find(name) == freshSet.end()) d::addLine(types, name, word);
    }
  };
  kind(Access::interfaces(root), Access::interfaces(fresh), "interface");
  kind(Access::annotationTypes(root), Access::annotationTypes(fresh), "annotation");
  kind(Access::finalClasses(root), Access::finalClasses(fresh), "final");
  kind(Access::abstractTypes(root), Access::abstractTypes(fresh), "abstract");
  kind(Access::declaredClasses(root), Access::declaredClasses(fresh), "declared");
  for (const auto &[name, targets] : Access::annotationTargetTable(root)) {
    if (isNew(Access::annotationTargetTable(fresh), name)) d::addLine(types, name, "targets " + joinTexts(targets));
  }
  for (const auto &[name, parameters] : Access::classGenericParameters(root)) {
    if (isNew(Access::classGenericParameters(fresh), name)) {
      d::addLine(types, name, "generic parameters " + joinTexts(parameters));
    }
  }
  // The identity tables are printed whole, without the comparison against the fresh root.
  for (const auto &[name, identity] : Access::idClasses(root)) d::addLine(types, name, "id class " + identity);
  for (const auto &[name, members] : Access::identityMembers(root)) {
    for (const auto &[member, type] : members) d::addLine(types, name, "id " + member + " as " + type);
  }
  for (const auto &[name, overloads] : Access::constructors(root)) {
    // The key stands for the whole overload list, so one match in the fresh root skips all
    // constructors of that type.
    if (!isNew(Access::constructors(fresh), name)) continue;
    for (const ConstructorOverload &c : overloads) {
      d::addLine(types, name,
                 "constructor " + d::parameters(c) + d::visibilityText(c.visibility) + " #" +
                     std::to_string(c.overloadIndex));
    }
  }
  for (const auto &[key, field] : Access::members(root)) {
    if (!isNew(Access::members(fresh), key)) continue;
    const auto [owner, member] = d::splitMemberKey(key);
    d::addLine(types, owner, (field.flag(FieldInfo::Property) ? "property " : "field ") + member + d::fieldText(field));
  }
  for (const auto &[key, initializer] : Access::fieldInitializers(root)) {
    const auto [owner, member] = d::splitMemberKey(key);
    const std::string value = initializer && initializer->token
                                  ? describeToken(*initializer->token) + " " + std::string(tokenTypeName(initializer->token->type))
                                  : std::string("<none>");
    d::addLine(types, owner, "initializer " + member + " = " + value);
  }
  for (const auto &[key, overloads] : Access::methods(root)) {
    if (!isNew(Access::methods(fresh), key)) continue;
    const auto [owner, member] = d::splitMemberKey(key);
    for (const MethodOverload &m : overloads) d::addLine(types, owner, "method " + member + d::methodText(m));
  }
  for (const auto &[key, declarations] : Access::genericMethods(root)) {
    const auto [owner, member] = d::splitMemberKey(key);
    for (const GenericMethodDeclaration &g : declarations) {
      // Unlike ordinary methods, a generic one also shows its file name and line, so moving its
      // declaration within the source changes the dump.
      d::addLine(types, owner,
                 "generic method " + member + d::genericsText(g.genericParameters) + d::parameters(g) + " -> " +
                     g.returnType + (g.isStatic ? " static" : "") + (g.isNative ? " native" : "") +
                     d::visibilityText(g.visibility) + " #" + std::to_string(g.overloadIndex) + " in " +
                     d::fileName(g.sourcePath) + ":" + std::to_string(g.line));
    }
  }

  std::string out;
  for (auto &[name, lines] : types) {
    out += "type " + name + "\n";
    // Kind and relation lines first, in a fixed order; members after, sorted.
    std::stable_sort(lines.begin(), lines.end(), [](const std::string &a, const std::string &b) {
      // These prefixes decide what counts as a member, and both lists must stay identical for the
      // ordering to be consistent. "generic method" is spelled out because "generic parameters" is
      // a relation line. A new kind of member line needs its prefix in both.
      const bool aMember = a.starts_with("constructor") || a.starts_with("field") || a.starts_with("property") ||
                           a.starts_with("method") || a.starts_with("generic method") || a.starts_with("initializer");
      const bool bMember = b.starts_with("constructor") || b.starts_with("field") || b.starts_with("property") ||
                           b.starts_with("method") || b.starts_with("generic method") || b.starts_with("initializer");
      if (aMember != bMember) return !aMember;
      // Two relation lines compare as equal, so the stable sort leaves them in the order they were
      // added; two member lines compare by their text. An unstable sort could shuffle the relation
      // lines.
      return aMember && a < b;
    });
    for (const std::string &line : lines) out += "    " + line + "\n";
  }
  for (const auto &[name, overloads] : Access::functions(root)) {
    for (const FunctionOverload &f : overloads) {
      out += "function " + name + d::parameters(f) + " -> " + f.returnType + " #" + std::to_string(f.overloadIndex) +
             "\n";
    }
  }
  for (const auto &[name, info] : Access::functionInfos(root)) {
    out += "function record " + name + d::parameters(info) + " in " + d::fileName(info.sourcePath) + ":" +
           std::to_string(info.line) + "\n";
  }
  for (const auto &[key, node] : Context::genericFunctionTemplates(&root)) {
    out += "function template " + key + (node ? "" : " <none>") + "\n";
  }
  for (const auto &[key, entry] : Context::genericMethodTemplates(&root)) {
    out += "method template " + key + " of " + entry.owner + "." + entry.name + (entry.method ? "" : " <none>") + "\n";
  }
  // Collecting into nested maps first sorts the lines by file name and then by short name. Paths
  // that share a file name merge into one entry, where a later path's target replaces an earlier
  // one for the same short name.
  std::map<std::string, std::map<std::string, std::string>> fileImports;
  for (const auto &[path, imports] : Access::fileImports(root)) {
    for (const auto &[shortName, target] : imports) {
      if (shortName != target) fileImports[d::fileName(path)][shortName] = target;
    }
  }
  for (const auto &[file, imports] : fileImports) {
    for (const auto &[shortName, target] : imports) out += "file import " + file + ": " + shortName + " -> " + target + "\n";
  }
  return out;
}

} // namespace zolv::compiler
