// Root pruning: retainOnlyTypes prunes a root down to the core types and the
// types of one file before a shared declaration context is published;
// forgetTypes takes the types of an abandoned interactive chunk back out.
#include "compiler/context/Context.h"


namespace zolv::compiler {

namespace {

// Which type names a pruning keeps.
struct KeptTypes {
  const NameSet &names;
  bool namesAreKept;  // false: the names are the ones dropped

  bool operator()(std::string_view name) const {
    if (isCoreTypeName(name)) return true;
    return (names.find(name) != names.end()) == namesAreKept;
  }
};

bool isKept(const KeptTypes &keep, std::string_view name) { return keep(name); }

// A member key is kept when its owner (the text before its last '.') is; a
// key without an owner part is always kept.
bool isKeptMemberKey(const KeptTypes &keep, std::string_view key) {
  const std::size_t dot = key.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return true;
  return isKept(keep, key.substr(0, dot));
}

template <class Set, class Predicate>
void eraseFromSet(Set &set, Predicate shouldErase) {
  for (auto it = set.begin(); it != set.end();) it = shouldErase(*it) ? set.erase(it) : std::next(it);
}

template <class Map, class Predicate>
void eraseFromMap(Map &map, Predicate shouldErase) {
  for (auto it = map.begin(); it != map.end();) it = shouldErase(it->first, it->second) ? map.erase(it) : std::next(it);
}

} // namespace

void Context::retainOnlyTypes(const NameSet &keep) {
  pruneRootTypes(keep, true);
}

void Context::forgetTypes(const NameSet &drop) {
  if (!drop.empty()) pruneRootTypes(drop, false);
}

void Context::pruneRootTypes(const NameSet &names, bool namesAreKept) {
  const KeptTypes keep{names, namesAreKept};
  Context &r = root();
  auto notKept = [&keep](const std::string &name) { return !isKept(keep, name); };
  auto keyNotKept = [&keep](const std::string &key, const auto &) { return !isKept(keep, key); };
  auto memberNotKept = [&keep](const std::string &key, const auto &) { return !isKeptMemberKey(keep, key); };

  // Sets of type names.
  eraseFromSet(r.knownTypeNameSet_, notKept);
  eraseFromSet(r.interfaceNameSet_, notKept);
  eraseFromSet(r.annotationTypeSet_, notKept);
  eraseFromSet(r.finalClassSet_, notKept);
  eraseFromSet(r.abstractTypeSet_, notKept);

  // Declared classes: kept names and "zolv." + a core type name.
  eraseFromSet(r.declaredClassSet_, [&keep](const std::string &name) {
    if (isKept(keep, name)) return false;
    return !(name.rfind("zolv.", 0) == 0 && isCoreTypeName(std::string_view(name).substr(5)));
  });

  // Tables keyed by a type name.
  eraseFromMap(r.classGenericParameterTable_, keyNotKept);
  eraseFromMap(r.typePackageTable_, keyNotKept);
  eraseFromMap(r.superclassTable_, keyNotKept);
  eraseFromMap(r.interfaceListTable_, keyNotKept);
  eraseFromMap(r.constructorParameterTypeTable_, keyNotKept);
  eraseFromMap(r.constructorDefaultValueTable_, keyNotKept);
  eraseFromMap(r.constructorOverloadTable_, keyNotKept);
  eraseFromMap(r.identityMemberTable_, keyNotKept);
  eraseFromMap(r.idClassTable_, keyNotKept);

  // Tables keyed by owner + "." + member.
  eraseFromMap(r.primaryMethodOverloadTable_, memberNotKept);
  eraseFromMap(r.methodOverloadTable_, memberNotKept);
  eraseFromMap(r.methodDefaultValueTable_, memberNotKept);
  eraseFromMap(r.genericMethodDeclarationTable_, memberNotKept);
  eraseFromMap(r.memberTable_, memberNotKept);
  eraseFromMap(r.fieldInitializerTable_, memberNotKept);

  // Templates keyed by name: by their recorded owner type.
  auto templateOwnerNotKept = [&keep](const std::string &, const GenericMethodTemplate &entry) {
    return !isKept(keep, entry.owner);
  };
  eraseFromMap(r.genericFunctionTemplateTable_, memberNotKept);
  eraseFromMap(r.genericMethodTemplateTable_, templateOwnerNotKept);

  // The per-file template tables; a file left without templates goes.
  eraseFromMap(r.fileGenericFunctionTemplateTable_, [&](const std::string &, GenericFunctionTemplateMap &templates) {
    eraseFromMap(templates, memberNotKept);
    return templates.empty();
  });
  eraseFromMap(r.fileGenericMethodTemplateTable_, [&](const std::string &, GenericMethodTemplateMap &templates) {
    eraseFromMap(templates, templateOwnerNotKept);
    return templates.empty();
  });

  // The indexes of the pruned tables, rebuilt from what is left.
  r.knownTypeSuffixIndex_.clear();
  for (const std::string &name : r.knownTypeNameSet_) r.knownTypeSuffixIndex_.insert(name);
  r.superclassSimpleNameIndex_.clear();
  for (const auto &[key, superclass] : r.superclassTable_) r.superclassSimpleNameIndex_.insert(key);
  r.interfaceListSimpleNameIndex_.clear();
  for (const auto &[key, interfaces] : r.interfaceListTable_) r.interfaceListSimpleNameIndex_.insert(key);

  // The class nodes, in order; their name set is rebuilt.
  std::vector<std::shared_ptr<ClassNode>> nodes;
  StringList nodeNames;
  for (std::size_t i = 0; i < r.classNodeList_.size(); ++i) {
    if (!r.classNodeList_[i] || !isKept(keep, r.classNodeNameList_[i])) continue;
    nodes.push_back(std::move(r.classNodeList_[i]));
    nodeNames.push_back(std::move(r.classNodeNameList_[i]));
  }
  r.classNodeList_ = std::move(nodes);
  r.classNodeNameList_ = std::move(nodeNames);
  r.classNodeNameSet_.clear();
  for (const std::string &name : r.classNodeNameList_) r.classNodeNameSet_.insert(name);

  // The names the files import: forgotten types are no longer imported.
  if (!namesAreKept) {
    eraseFromMap(r.fileImportTable_, [&keep](const std::string &, NameMap<std::string> &imports) {
      eraseFromMap(imports, [&keep](const std::string &shortName, const std::string &qualified) {
        return !isKept(keep, shortName) || !isKept(keep, qualified);
      });
      return imports.empty();
    });
  }

  // 8-9. No imported packages when pruning down to a file's types, no
  // assignability answers; one mutation.
  if (namesAreKept) r.importedPackageSet_.clear();
  r.rootAssignabilityCache_.clear();
  r.markMutated();
}

} // namespace zolv::compiler
