// Declaration replay: merges the declaration tables of a source context (a
// file parsed once into a context of its own) into the root of this tree.
// Set-like tables merge additively; members the target already has are
// registered again through the declaration operations, so that their merge
// rules apply as if the source file had been parsed into the target.
#include "compiler/context/Context.h"

#include "compiler/context/ContextMutationBatch.h"
#include "compiler/context/ThreadTypeQueryCaches.h"

#include <algorithm>

namespace zolv::compiler {

namespace {

// Fills gaps only. try_emplace does nothing when the key exists, so a value the target already
// holds survives, and the source's value for that key is dropped.
template <class Map>
void copyMissing(Map &target, const Map &source) {
  for (const auto &[key, value] : source) target.try_emplace(key, value);
}

// The source's classes of a package whose simple names are already the keys
// of classes of no package or of another package in the target (a script's
// own Logger beside the library's, shop.stock.Price beside shop.money.Price):
// simple name to package. Their records, and the records of their members
// and nested classes, move under the package-qualified name.
class ReplayNames {
public:
  // Decides every move up front from the two package tables and keeps its own copies, so later
  // writes to the target's table cannot change a decision. A class the target does not know gets
  // no entry and keeps its simple name.
  ReplayNames(const OrderedNameMap<std::string> &sourcePackages, const OrderedNameMap<std::string> &targetPackages) {
    for (const auto &[type, package] : sourcePackages) {
      // Types without a package have no prefix to move under. Names that contain a dot get no
      // entry of their own: a nested class follows the entry of its first segment when its key is
      // looked up.
      if (package.empty() || type.find('.') != std::string::npos) continue;
      // Only a different package counts as a clash. With Price in shop.stock here and Price in
      // shop.money in the target, Price maps to shop.stock. If both sides say shop.stock, nothing
      // moves and the two records merge under the same key.
      if (auto held = targetPackages.find(type);
          held != targetPackages.end() && held->second != package)
        moved_.emplace(type, package);
    }
  }

  // The key as the target records it: a class name or a "Class.member" key.
  std::string operator()(const std::string &key) const {
    // Without clashes every key passes through unchanged, with no lookup.
    if (moved_.empty()) return key;
    // Only the text before the first dot is looked up, or the whole key when it has no dot. With
    // Price mapped to shop.stock, "Price" becomes "shop.stock.Price" and "Price.amount" becomes
    // "shop.stock.Price.amount", so a class and its members always move together.
    const auto hit = moved_.find(std::string_view(key).substr(0, key.find('.')));
    return hit == moved_.end() ? key : hit->second + "." + key;
  }

private:
  // Simple class name to the source's package, for clashing classes only. It does not change after
  // construction.
  OrderedNameMap<std::string> moved_;
};

} // namespace

// Merges into the root whichever context of the tree it is called on, and only reads the source.
// Most tables follow one pattern: a key the target lacks takes the source's record whole, while a
// key it has is merged or declared again. Keys that name classes or members go through the
// renaming first; function names and file paths are used as they are.
void Context::importDeclarations(const Context &source) {
  Context &target = root();
  // A root merged into itself would read the tables it writes.
  if (&source == &target) return;
  // One batch for the whole import, left also when an exception passes.
  ContextMutationBatch batch(&target);

  // Must be built before the first loop, which writes the target's package table. Once a package
  // there had been replaced by the source's, the clash would no longer be visible and the class
  // would not be moved.
  const ReplayNames named(source.typePackageTable_, target.typePackageTable_);

  // 2-4. Packages, known types, per-file imports.
  for (const auto &[type, package] : source.typePackageTable_) {
    // An existing entry can still differ here, because a source type with an empty package is
    // never moved. For Logger with no package against the target's packaged Logger,
    // keepsPackageOfType decides whether the target's package stays or the source's replaces it.
    auto [entry, inserted] = target.typePackageTable_.try_emplace(named(type), package);
    if (!inserted && !keepsPackageOfType(entry->first, entry->second)) entry->second = package;
  }
  // The suffix index is extended only when the name is new to the set, so the two grow together.
  for (const std::string &name : source.knownTypeNameSet_)
    if (target.knownTypeNameSet_.insert(named(name)).second) target.knownTypeSuffixIndex_.insert(named(name));
  // Imports merge per file path. Where both sides bind the same short name, the source's binding
  // replaces the target's.
  for (const auto &[path, imports] : source.fileImportTable_) {
    NameMap<std::string> &targetImports = target.fileImportTable_[path];
    for (const auto &[shortName, qualified] : imports) targetImports[shortName] = qualified;
  }

  // 5-7. Class facts.
  for (const std::string &name : source.interfaceNameSet_) target.interfaceNameSet_.insert(named(name));
  for (const std::string &name : source.annotationTypeSet_) target.annotationTypeSet_.insert(named(name));
  // The target's annotation targets win for a name it already has, unlike the generic parameters
  // below, where the source's list replaces the old one.
  for (const auto &[name, targets] : source.annotationTargetTable_)
    target.annotationTargetTable_.try_emplace(named(name), targets);
  for (const auto &[className, parameters] : source.classGenericParameterTable_)
    target.classGenericParameterTable_[named(className)] = parameters;
  for (const std::string &name : source.finalClassSet_) target.finalClassSet_.insert(named(name));
  for (const std::string &name : source.abstractTypeSet_) target.abstractTypeSet_.insert(named(name));
  for (const std::string &name : source.declaredClassSet_) target.declaredClassSet_.insert(named(name));

  // 8-9. Hierarchy.
  for (const auto &[sourceClass, superclass] : source.superclassTable_) {
    const std::string className = named(sourceClass);
    // The source's superclass replaces an existing one. The index holds class names, not
    // superclasses, so it needs an update only when the class itself is new.
    auto [entry, inserted] = target.superclassTable_.insert_or_assign(className, superclass);
    if (inserted) target.superclassSimpleNameIndex_.insert(className);
  }
  for (const auto &[sourceClass, interfaces] : source.interfaceListTable_) {
    const std::string className = named(sourceClass);
    auto [entry, inserted] = target.interfaceListTable_.try_emplace(className);
    if (inserted) target.interfaceListSimpleNameIndex_.insert(className);
    // The lists are united with the target's order first: [A, B] merged with [B, C] gives [A, B,
    // C]. For a new class the list starts empty, so the same loop copies the source's interfaces
    // and drops repeats.
    StringList &list = entry->second;
    for (const std::string &interfaceName : interfaces)
      if (std::find(list.begin(), list.end(), interfaceName) == list.end()) list.push_back(interfaceName);
  }

  // Functions.
  for (const auto &[name, overloads] : source.functionOverloadTable_) {
    // A new function brings its whole overload list and whichever primary entries the source has.
    // For a known function the primary tables are not written here; each overload goes through
    // declareFunction instead.
    if (target.functionOverloadTable_.find(name) == target.functionOverloadTable_.end()) {
      target.functionOverloadTable_.emplace(name, overloads);
      if (auto found = source.primaryParameterTypeTable_.find(name); found != source.primaryParameterTypeTable_.end())
        target.primaryParameterTypeTable_.try_emplace(name, found->second);
      if (auto found = source.primaryParameterNameTable_.find(name); found != source.primaryParameterNameTable_.end())
        target.primaryParameterNameTable_.try_emplace(name, found->second);
      if (auto found = source.primaryDefaultValueTable_.find(name); found != source.primaryDefaultValueTable_.end())
        target.primaryDefaultValueTable_.try_emplace(name, found->second);
      if (auto found = source.primaryReturnTypeTable_.find(name); found != source.primaryReturnTypeTable_.end())
        target.primaryReturnTypeTable_.try_emplace(name, found->second);
      // Without this the overloads just copied would be declared a second time.
      continue;
    }
    // The declaring scope is held weakly. lock() yields a null pointer if that scope no longer
    // exists, and that is what gets passed on.
    for (const FunctionOverload &overload : overloads)
      target.declareFunction(name, overload.parameterTypes, overload.returnType, overload.parameterNames,
                             overload.defaultValues, overload.positionalVariadic, overload.positionalVariadicIndex,
                             overload.notnullBits, overload.namedVariadic, overload.namedVariadicIndex,
                             overload.passingModes, overload.declaringScope.lock(), overload.emittedSymbol);
  }

  // Function information.
  for (const auto &[name, info] : source.functionInfoTable_) {
    if (target.functionInfoTable_.try_emplace(name, info).second) continue;
    target.declareFunctionInfo(name, info.sourcePath, info.line, info.parameterNames, info.parameterTypes,
                               info.defaultValues, info.positionalVariadic, info.positionalVariadicIndex,
                               info.notnullBits, info.namedVariadic, info.namedVariadicIndex, info.passingModes);
  }

  // Constructors.
  for (const auto &[sourceClass, overloads] : source.constructorOverloadTable_) {
    const std::string className = named(sourceClass);
    if (target.constructorOverloadTable_.find(className) == target.constructorOverloadTable_.end()) {
      target.constructorOverloadTable_.emplace(className, overloads);
      // Source tables are searched by the source's own name and target tables by the renamed one.
      // For a moved Price, searching the source for "shop.stock.Price" would miss the record
      // stored under "Price".
      if (auto found = source.constructorParameterTypeTable_.find(sourceClass);
          found != source.constructorParameterTypeTable_.end())
        target.constructorParameterTypeTable_.try_emplace(className, found->second);
      if (auto found = source.constructorDefaultValueTable_.find(sourceClass);
          found != source.constructorDefaultValueTable_.end())
        target.constructorDefaultValueTable_.try_emplace(className, found->second);
      continue;
    }
    for (const ConstructorOverload &overload : overloads)
      target.declareConstructor(className, overload.parameterTypes, overload.parameterNames, overload.defaultValues,
                                overload.positionalVariadic, overload.positionalVariadicIndex, overload.notnullBits,
                                overload.namedVariadic, overload.namedVariadicIndex, overload.visibility,
                                overload.passingModes, overload.declaringScope.lock());
  }

  // Methods.
  std::string owner;
  // Scratch strings shared by the loops below. splitMemberKey fills them, so they are meaningful
  // only after it has returned true for the current key.
  std::string member;
  for (const auto &[sourceKey, overloads] : source.methodOverloadTable_) {
    const std::string key = named(sourceKey);
    if (target.methodOverloadTable_.find(key) == target.methodOverloadTable_.end()) {
      target.methodOverloadTable_.emplace(key, overloads);
      // A primary overload the target already has is kept. Otherwise the source's primary is
      // taken, or failing that the first overload in the list; an empty list leaves the method
      // without a primary.
      if (target.primaryMethodOverloadTable_.find(key) == target.primaryMethodOverloadTable_.end()) {
        if (auto primary = source.primaryMethodOverloadTable_.find(sourceKey);
            primary != source.primaryMethodOverloadTable_.end())
          target.primaryMethodOverloadTable_.emplace(key, primary->second);
        else if (!overloads.empty())
          target.primaryMethodOverloadTable_.emplace(key, overloads.front());
      }
      if (auto defaults = source.methodDefaultValueTable_.find(sourceKey);
          defaults != source.methodDefaultValueTable_.end())
        target.methodDefaultValueTable_.try_emplace(key, defaults->second);
      continue;
    }
    // The renamed key is split, so the owner is the class name as the target records it. A key
    // that cannot be split is skipped, and the target's record stays as it was.
    if (!splitMemberKey(key, owner, member)) continue;
    for (const MethodOverload &overload : overloads) target.declareMethod(owner, member, overload);
  }

  // Generic method declarations.
  for (const auto &[sourceKey, sourceDeclarations] : source.genericMethodDeclarationTable_) {
    const std::string key = named(sourceKey);
    // A working copy, because the source is const and each declaration carries its owner's name.
    // The owners are renamed before the insert, so they agree with the key whether the list is
    // stored whole or declared one by one.
    std::vector<GenericMethodDeclaration> declarations = sourceDeclarations;
    for (GenericMethodDeclaration &declaration : declarations) declaration.owner = named(declaration.owner);
    if (target.genericMethodDeclarationTable_.try_emplace(key, declarations).second) continue;
    for (const GenericMethodDeclaration &declaration : declarations)
      target.declareGenericMethod(declaration.owner, declaration.name, declaration.sourcePath, declaration.line,
                                  declaration.genericParameters, declaration.parameterNames,
                                  declaration.parameterTypes, declaration.defaultValues, declaration.returnType,
                                  declaration.isStatic, declaration.isNative, declaration.positionalVariadic,
                                  declaration.positionalVariadicIndex, declaration.visibility,
                                  declaration.notnullBits, declaration.namedVariadic, declaration.namedVariadicIndex,
                                  declaration.passingModes);
  }

  // Fields and properties.
  for (const auto &[sourceKey, field] : source.memberTable_) {
    const std::string key = named(sourceKey);
    // A new key takes the record with all its flags. For an existing one, the source's Property
    // flag, not the target's, chooses between declareProperty and declareField.
    if (target.memberTable_.try_emplace(key, field).second) continue;
    if (!splitMemberKey(key, owner, member)) continue;
    if (field.flag(FieldInfo::Property))
      target.declareProperty(owner, member, field.type, field.flag(FieldInfo::Static), field.flag(FieldInfo::Stored),
                             field.flag(FieldInfo::Readable), field.flag(FieldInfo::Writable),
                             field.flag(FieldInfo::Readonly), field.flag(FieldInfo::BodilessAccessors),
                             field.visibility, field.flag(FieldInfo::Signal), field.flag(FieldInfo::AccessorCode),
                             field.flag(FieldInfo::Abstract), field.flag(FieldInfo::Final),
                             field.flag(FieldInfo::Override));
    else
      target.declareField(owner, member, field.type, field.flag(FieldInfo::Static), field.flag(FieldInfo::Readonly),
                          field.visibility, field.flag(FieldInfo::Const));
  }

  // Identity members and identity classes.
  for (const auto &[sourceClass, pairs] : source.identityMemberTable_) {
    const std::string className = named(sourceClass);
    if (target.identityMemberTable_.try_emplace(className, pairs).second) continue;
    for (const auto &[memberName, memberType] : pairs)
      target.setMemberAnnotationMapping(className, memberName, memberType);
  }
  for (const auto &[className, identity] : source.idClassTable_) target.idClassTable_.try_emplace(named(className), identity);

  // Supertype texts.
  for (const auto &[sourceClass, text] : source.supertypeTextTable_) {
    const std::string className = named(sourceClass);
    auto [entry, inserted] = target.supertypeTextTable_.try_emplace(className, text);
    // An existing text gives way to the source's, but an empty source text never erases it.
    if (!inserted && !className.empty() && !text.empty()) entry->second = text;
  }

  // Field initializers.
  for (const auto &[sourceKey, initializer] : source.fieldInitializerTable_) {
    const std::string key = named(sourceKey);
    if (target.fieldInitializerTable_.try_emplace(key, initializer).second) continue;
    if (!splitMemberKey(key, owner, member)) continue;
    target.declareFieldInitializer(owner, member, initializer);
  }

  // Generic templates of the source that the target lacks.
  copyMissing(target.genericFunctionTemplateTable_, source.genericFunctionTemplateTable_);
  copyMissing(target.genericMethodTemplateTable_, source.genericMethodTemplateTable_);
  // Templates are merged within each file path: the path's table is created if needed, then only
  // the names it lacks are added.
  for (const auto &[path, templates] : source.fileGenericFunctionTemplateTable_)
    copyMissing(target.fileGenericFunctionTemplateTable_[path], templates);
  for (const auto &[path, templates] : source.fileGenericMethodTemplateTable_)
    copyMissing(target.fileGenericMethodTemplateTable_[path], templates);

  // Class declaration nodes, once per name.
  for (std::size_t i = 0; i < source.classNodeList_.size(); ++i) {
    // The node list and the name list are parallel, so index i must refer to the same class in
    // both. The node itself is not cloned; the target shares ownership of it with the source.
    const std::shared_ptr<ClassNode> &node = source.classNodeList_[i];
    const std::string name = named(source.classNodeNameList_[i]);
    // The null test has to come first. Inserting the name for a null node would claim it, and a
    // later real node of that name would be turned away.
    if (!node || !target.classNodeNameSet_.insert(name).second) continue;
    target.classNodeList_.push_back(node);
    target.classNodeNameList_.push_back(name);
  }

  // One recorded mutation; the batch ends with this scope.
  target.markMutated();
  // Comes after the last table write, so that answers cached on this thread while the tables were
  // still changing are dropped too. The batch is still open here and closes when the function
  // returns.
  clearThreadTypeQueryCaches();
}

} // namespace zolv::compiler
