// The class-level rules of a finished type declaration: member modifiers
// that need the whole declaration, overrides of methods and properties, and
// the members a concrete class must implement.
#include "compiler/semantic/checks/DeclarationChecks.h"

#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/TreeGenerator.h"
#include "compiler/syntax/TypeNameText.h"

#include <algorithm>
#include <set>

namespace zolv::compiler {

namespace class_semantics_detail {

// A method that a concrete class has to supply. The owner is the type name whose table entries
// were searched, used in messages, and the overload already has that owner's type arguments in
// place of its parameters.
struct RequiredMethod {
  std::string owner;
  std::string name;
  MethodOverload overload;
};

struct RequiredProperty {
  std::string owner;
  std::string name;
  FieldInfo info;
};

// One run of the rules over one class.
class ClassRules {
public:
  // Keeps references to the generator and the node, so both must outlive this object. For
  // "app.Outer$Inner" the cut after the last '$' leaves "Inner" as the simple name, while the
  // qualified name keeps the full text for look-ups.
  ClassRules(TreeGenerator &generator, const ClassNode &node, const std::shared_ptr<Context> &context,
             const TokenPtr &token)
      : generator_(generator), node_(node), context_(context), token_(token), qualified_(node.text) {
    const std::size_t dollar = qualified_.rfind('$');
    simple_ = dollar == std::string::npos ? qualified_ : qualified_.substr(dollar + 1);
    simple_ = simpleTypeName(simple_);
  }

  // Ancestry comes first because the later rules walk the lists it fills. The first broken rule
  // throws and ends the run, so one error at most is reported for a class.
  void run(const std::vector<DeclaredProperty> &properties) {
    buildAncestry();
    for (const auto &child : node_.children) {
      const auto *method = dynamic_cast<const MethodNode *>(child.get());
      if (method != nullptr && !method->isConstructor) checkMethod(*method);
    }
    for (const DeclaredProperty &property : properties) checkProperty(property);
    // Interfaces and abstract types may leave members unimplemented, so only concrete classes go
    // on to the three checks below. The rules for declared members above have applied to all of
    // them.
    if (node_.isInterface || context_->isAbstractType(qualified_)) return;
    checkRequiredMethods();
    checkAbstractProperties();
    checkInterfaceProperties();
  }

private:
  // ---- Comparisons ----------------------------------------------------------------
  bool sameTypeName(const std::string &a, const std::string &b) const {
    if (a == b) return true;
    const std::string qa = context_->qualifyTypeName(a);
    const std::string qb = context_->qualifyTypeName(b);
    // An empty qualified name means nothing could be settled, so two empty results must not count
    // as equal.
    if (!qa.empty() && qa == qb) return true;
    if (baseSimpleName(a) != baseSimpleName(b)) return false;
    const std::string pa = context_->packageOfType(a);
    const std::string pb = context_->packageOfType(b);
    // With equal simple names, an unknown package on either side counts as a match. "Shape" and
    // "geo.Shape" are the same type if the first has no known package, but "ui.Shape" and
    // "geo.Shape" differ once both packages are known.
    return pa.empty() || pb.empty() || pa == pb;
  }

  // Tries the cheap comparison of normalised text first, then the instantiated names, then
  // assignability. An empty instantiated name falls back to the normalised text, so two failed
  // instantiations are not taken for equal types.
  bool typesEquivalent(const std::string &a, const std::string &b) const {
    const std::string na = normalizeTypeText(a);
    const std::string nb = normalizeTypeText(b);
    if (na == nb) return true;
    std::string ia = ClassLoader::instantiateTypeName(na, context_, token_);
    std::string ib = ClassLoader::instantiateTypeName(nb, context_, token_);
    if (ia.empty()) ia = na;
    if (ib.empty()) ib = nb;
    if (ia == ib) return true;
    // Assignability must hold both ways. One direction alone would also accept a subtype, and a
    // method taking Circle would then match one taking Shape.
    return context_->isAssignable(ia, ib) && context_->isAssignable(ib, ia);
  }

  // Compares staticness, parameter count and parameter types only. Return type, visibility,
  // notnull and passing modes are left out, so callers check those after a match.
  bool signatureMatches(const MethodOverload &overload, const std::vector<std::string> &parameterTypes,
                        bool isStatic) const {
    if (overload.isStatic != isStatic || overload.parameterTypes.size() != parameterTypes.size()) return false;
    for (std::size_t i = 0; i < parameterTypes.size(); ++i) {
      if (!typesEquivalent(overload.parameterTypes[i], parameterTypes[i])) return false;
    }
    return true;
  }

  // ---- Generic owners ---------------------------------------------------------------
  struct GenericBinding {
    // The two lists go together to rewriteTypeNames: with parameters {T} and arguments {String}, a
    // member type T of the owner is read as String. When bound is false, substitute changes
    // nothing.
    std::vector<std::string> parameters;
    std::vector<std::string> arguments;
    bool bound = false;
  };

  GenericBinding genericBindingOf(const std::string &owner) const {
    GenericBinding binding;
    binding.bound = genericSignatureIfGeneric(owner, context_, token_, binding.parameters, binding.arguments) &&
                    !binding.parameters.empty();
    return binding;
  }

  // Rewrites the overload in place, so callers pass a copy and never an entry of the Context's own
  // table.
  static void substitute(const GenericBinding &binding, MethodOverload &overload) {
    if (!binding.bound) return;
    for (std::string &type : overload.parameterTypes) type = rewriteTypeNames(type, binding.parameters, binding.arguments);
    overload.returnType = rewriteTypeNames(overload.returnType, binding.parameters, binding.arguments);
  }

  static void substitute(const GenericBinding &binding, FieldInfo &info) {
    if (binding.bound) info.type = rewriteTypeNames(info.type, binding.parameters, binding.arguments);
  }

  // ---- Table walks ------------------------------------------------------------------------
  // The entries of a member table whose owner part is the same type as the
  // given one, in key order: the keys under each spelling the Context
  // registers members of the type with (and its simple name), instead of a
  // walk over the whole table.
  template <class Table>
  std::vector<typename Table::const_iterator> ownerEntries(const Table &table, const std::string &typeName) const {
    // Duplicates are removed from the spellings because a repeated one would return its entries
    // twice.
    std::vector<std::string> spellings = context_->memberOwnerNames(typeName);
    spellings.push_back(simpleTypeName(typeName));
    std::sort(spellings.begin(), spellings.end());
    spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
    std::vector<typename Table::const_iterator> entries;
    for (const std::string &spelling : spellings) {
      // The simple name can also belong to a type of another package, so each spelling is compared
      // with the wanted type before its keys are used.
      if (spelling.empty() || !sameTypeName(spelling, typeName)) continue;
      // The closing dot keeps "Shape." from matching "ShapeList.size". In an ordered table the
      // keys with one prefix lie side by side, so the scan starts at lower_bound and stops at the
      // first key without it.
      const std::string prefix = spelling + ".";
      for (auto it = table.lower_bound(prefix); it != table.end() && it->first.starts_with(prefix); ++it) {
        // A further dot means a longer owner name: under the prefix "geo.", the key
        // "geo.Shape.area" belongs to geo.Shape and is passed over.
        if (it->first.find('.', prefix.size()) == std::string::npos) entries.push_back(it);
      }
    }
    // Sorted spellings do not guarantee sorted keys. "A" sorts before "A$B", yet "A$B.m" sorts
    // before "A.m" because '$' precedes '.', so the collected entries are sorted once more.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a->first < b->first; });
    return entries;
  }

  // ---- Lookups ---------------------------------------------------------------------------
  bool findInheritedMethod(const std::string &owner, const std::string &name,
                           const std::vector<std::string> &parameterTypes, bool isStatic, MethodOverload &out) const {
    // Looks for an overload with exactly this signature under one owner. The output is written
    // only on success, so a caller can try owner after owner with the same variable.
    std::vector<MethodOverload> overloads = context_->methodOverloads(owner, name);
    if (overloads.empty()) {
      std::string sourceName;
      // A generic instance may have no methods under its instance name. The call to
      // resolveConstructorCallType is made for its effect on the Context, its result being
      // dropped, and the overloads are then asked for under the display name.
      if (ClassLoader::genericInstanceDisplayName(owner, sourceName) && !sourceName.empty()) {
        resolveConstructorCallType(generator_, sourceName, context_, token_);
        overloads = context_->methodOverloads(sourceName, name);
      }
    }
    if (overloads.empty()) return false;
    const GenericBinding binding = genericBindingOf(owner);
    for (MethodOverload &overload : overloads) {
      // Substitution has to come before the comparison: put(T) inherited from a Box of String
      // matches a declared put(String) only once T has been replaced.
      substitute(binding, overload);
      if (signatureMatches(overload, parameterTypes, isStatic)) {
        out = std::move(overload);
        return true;
      }
    }
    return false;
  }

  bool findInheritedProperty(const std::string &owner, const std::string &name, FieldInfo &out) const {
    for (const auto &entry : ownerEntries(context_->fieldTable(), owner)) {
      const FieldInfo &info = entry->second;
      // The length test keeps the index below from wrapping around. For "geo.Shape.area" and
      // "area" the index is 14 - 4 - 1 = 9, which is a dot, so the key matches; in
      // "geo.Shape.subarea" index 12 is 'b', so it does not. Plain fields are skipped as well.
      if (entry->first.size() <= name.size() || !entry->first.ends_with(name) ||
          entry->first[entry->first.size() - name.size() - 1] != '.' || !info.flag(FieldInfo::Property)) {
        continue;
      }
      out = info;
      substitute(genericBindingOf(owner), out);
      return true;
    }
    return false;
  }

  // ---- Ancestry ----------------------------------------------------------------------------
  void collectInterfaces(const std::string &name) {
    // The set ends the recursion on a cycle and keeps an interface reached by two paths from being
    // listed twice, while the vector keeps the order of discovery, each interface ahead of the
    // parents it brings in.
    if (name.empty() || !interfaceSet_.insert(name).second) return;
    interfaces_.push_back(name);
    for (const std::string &parent : context_->interfacesOf(name)) collectInterfaces(parent);
    // A parent interface may also be recorded as the superclass, so that link is followed too, but
    // only when it leads to an interface.
    const std::string superClass = context_->superClassOf(name);
    if (!superClass.empty() && context_->isInterface(superClass)) collectInterfaces(superClass);
  }

  void buildAncestry() {
    // Index 0 becomes the class itself, followed by its superclasses from nearest to farthest. The
    // set of seen names ends the walk if the superclass links form a cycle.
    std::set<std::string> seen;
    for (std::string name = qualified_; !name.empty() && seen.insert(name).second; name = context_->superClassOf(name)) {
      ancestors_.push_back(name);
    }
    for (std::size_t i = 0; i < ancestors_.size(); ++i) {
      // Beyond the class itself, only abstract superclasses add their interfaces, since they may
      // have left interface members unimplemented. A concrete superclass has to meet its
      // interfaces in a run of its own.
      if (i != 0 && !context_->isAbstractType(ancestors_[i])) continue;
      for (const std::string &name : context_->interfacesOf(ancestors_[i])) collectInterfaces(name);
    }
  }

  bool findOnAncestorsThenInterfaces(const std::string &name, const std::vector<std::string> &parameterTypes,
                                     bool isStatic, MethodOverload &out) const {
    // Starts at 1 so that a method is not found as its own inherited version. The nearest
    // superclass with a match sets the contract, and interfaces are asked only when no superclass
    // has one.
    for (std::size_t i = 1; i < ancestors_.size(); ++i) {
      if (findInheritedMethod(ancestors_[i], name, parameterTypes, isStatic, out)) return true;
    }
    for (const std::string &interfaceName : interfaces_) {
      if (findInheritedMethod(interfaceName, name, parameterTypes, isStatic, out)) return true;
    }
    return false;
  }

  bool findPropertyOnAncestorsThenInterfaces(const std::string &name, FieldInfo &out) const {
    // Skips the class itself for the same reason as the method search: its own entry would
    // otherwise pass for an inherited property.
    for (std::size_t i = 1; i < ancestors_.size(); ++i) {
      if (findInheritedProperty(ancestors_[i], name, out)) return true;
    }
    for (const std::string &interfaceName : interfaces_) {
      if (findInheritedProperty(interfaceName, name, out)) return true;
    }
    return false;
  }

  // ---- Member rules ---------------------------------------------------------------------------
  [[noreturn]] static void fail(const TokenPtr &token, const std::string &message, bool typeError = false) {
    throw CompilerException(token, message,
                            typeError ? CompilerException::TypeErrorKind : CompilerException::SyntaxErrorKind);
  }

  // Checks the modifiers first, which need nothing but the declaration, and then the contract of
  // the inherited method. A method that matches nothing inherited and lacks "override" is done
  // after the modifier checks.
  void checkMethod(const MethodNode &method) {
    const std::string &m = method.text;
    const TokenPtr &token = method.token;
    const std::string member = qualified_ + "." + m;
    const bool isAbstract = hasModifier(method.modifiers, "abstract");
    const bool isNative = hasModifier(method.modifiers, "native");
    const bool isFinal = hasModifier(method.modifiers, "final");
    const bool isOverride = hasModifier(method.modifiers, "override");
    const bool isStatic = hasModifier(method.modifiers, "static");
    const bool hasBody = !method.children.empty();
    // 3.1-3.5 Modifiers.
    if ((isAbstract || isNative) && hasBody) {
      // For a method marked both abstract and native, the native message is the one reported.
      fail(token, isNative ? "A native method cannot declare a body" : "An abstract method cannot declare a body");
    }
    if (node_.isInterface && hasModifier(method.modifiers, "private")) fail(token, "An interface method cannot be private");
    if (node_.isInterface && !isStatic && hasBody) {
      fail(token, "Interface instance method " + simple_ + "." + m + " cannot declare a body");
    }
    // Within an interface any final method is refused, whether or not it is also marked abstract.
    if (isFinal && (isAbstract || node_.isInterface)) fail(token, "Method " + member + " cannot be both final and abstract");
    if (isOverride && isStatic) fail(token, "Static method " + member + " cannot be declared override");
    // 3.6-3.9 The inherited method, and the contract it sets. A matching
    // method without "override" takes the inherited slot as well, so it is
    // held to the same contract.
    std::vector<std::string> parameterTypes;
    for (const FunctionParam &parameter : method.parameters) {
      // Prefers the type as written and falls back to the resolved type when no text was kept;
      // typesEquivalent evens out differences in spelling.
      parameterTypes.push_back(parameter.typeText.empty() ? parameter.type : parameter.typeText);
    }
    MethodOverload inherited;
    // Staticness is part of the match, so a static method is compared only with static ones and an
    // instance method only with instance ones.
    const bool found = findOnAncestorsThenInterfaces(m, parameterTypes, isStatic, inherited);
    if (isOverride && !found) fail(token, "Method " + member + " is marked override but no inherited method matches");
    if (!found) return;
    if (inherited.isFinal) fail(token, "Method " + member + " cannot override a final method");
    const std::string returnType = method.returnType.empty() ? "Void" : method.returnType;
    const std::string inheritedReturn = inherited.returnType.empty() ? "Void" : inherited.returnType;
    // The inherited type is the target: where it returns Shape, an override may return Circle, but
    // one returning Shape cannot replace one returning Circle. Missing return types were turned
    // into Void above so that they compare as a type.
    if (!context_->isAssignable(inheritedReturn, returnType)) {
      fail(token, "Method " + member + " has an incompatible override return type");
    }
    const std::int32_t visibility = visibilityFromModifiers(method.modifiers);
    // Accepts the inherited visibility unchanged, or public.
    if (visibility != inherited.visibility && visibility != VisibilityPublic) {
      fail(token, "Method " + member + " cannot reduce the visibility of the inherited method");
    }
    for (std::size_t i = 0; i < method.parameters.size(); ++i) {
      // The bits may be fewer than the parameters, and a missing one means the parameter accepts
      // null. An override may drop notnull but not add it, since callers going through the
      // inherited type could pass null.
      const bool inheritedNotnull = i < inherited.notnullBits.size() && inherited.notnullBits[i];
      if (method.parameters[i].notnull && !inheritedNotnull) {
        fail(token, "Method " + member + " cannot strengthen an inherited notnull parameter contract", true);
      }
    }
    for (std::size_t i = 0; i < method.parameters.size(); ++i) {
      // A missing mode counts as 0. Modes must be equal, with no leeway in either direction,
      // because a caller passes arguments the way the inherited method declares.
      const char inheritedMode = i < inherited.passingModes.size() ? inherited.passingModes[i] : 0;
      if (static_cast<char>(method.parameters[i].passingMode) != inheritedMode) {
        fail(token, "Method " + member + " cannot change an inherited parameter passing mode", true);
      }
    }
  }

  void checkProperty(const DeclaredProperty &property) {
    const TokenPtr &token = property.token;
    const std::string member = qualified_ + "." + property.name;
    const bool isOverride = hasModifier(property.modifiers, "override");
    FieldInfo inherited;
    // Properties are matched by name alone, so staticness, unlike for methods, is compared
    // afterwards as part of the contract.
    const bool found = findPropertyOnAncestorsThenInterfaces(property.name, inherited);
    if (isOverride && !found) {
      fail(token, "Property " + member + " is marked override but no inherited property matches");
    }
    if (!found) return;
    if (inherited.flag(FieldInfo::Final)) fail(token, "Property " + member + " cannot override a final property");
    // The contract holds with or without "override".
    if (inherited.flag(FieldInfo::Static) != hasModifier(property.modifiers, "static")) {
      fail(token, "Property " + member + " cannot change staticness when overriding");
    }
    const std::int32_t visibility = visibilityFromModifiers(property.modifiers);
    if (visibility != inherited.visibility && visibility != VisibilityPublic) {
      fail(token, "Property " + member + " cannot reduce the visibility of the inherited property");
    }
    // Only accessors the inherited property offers are demanded. Reading allows a narrower type: a
    // readable Shape may be overridden by a Circle with a getter.
    const bool readOk = !inherited.flag(FieldInfo::Readable) ||
                        (property.hasGetter && context_->isAssignable(inherited.type, property.type));
    // Writing needs an equivalent type, because a setter narrowed to Circle could not take every
    // Shape the inherited one accepts. A property that is both readable and writable therefore
    // cannot change its type.
    const bool writeOk = !inherited.flag(FieldInfo::Writable) ||
                         (property.hasSetter && typesEquivalent(property.type, inherited.type));
    if (!readOk || !writeOk) {
      fail(token, "Property " + member + " has an incompatible override type or setter contract", true);
    }
  }

  // ---- What a concrete class must implement ---------------------------------------------------
  void collectRequiredMethods(const std::string &typeName, bool fromInterface, std::vector<RequiredMethod> &out) const {
    // Appends to a list shared by the calls for all ancestors and interfaces, so a requirement
    // already found under an earlier type is not added again.
    const GenericBinding binding = genericBindingOf(typeName);
    std::string owner;
    std::string name;
    for (const auto &entry : ownerEntries(context_->methodTable(), typeName)) {
      splitMemberKey(entry->first, owner, name);
      // Copies each overload, since the substitution would otherwise change the Context's table.
      for (MethodOverload overload : entry->second) {
        substitute(binding, overload);
        // Static methods are never required. A class contributes just its abstract methods, an
        // interface all its instance methods, whether or not they carry the abstract flag.
        if (overload.isStatic || (!fromInterface && !overload.isAbstract)) continue;
        // Passing modes count towards identity here, though signatureMatches ignores them. Two
        // requirements that differ only in a mode both stay, and each is later compared with the
        // implementation.
        const bool duplicate = std::any_of(out.begin(), out.end(), [&](const RequiredMethod &entry) {
          if (entry.name != name || !signatureMatches(entry.overload, overload.parameterTypes, false)) return false;
          for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
            const char a = i < entry.overload.passingModes.size() ? entry.overload.passingModes[i] : 0;
            const char b = i < overload.passingModes.size() ? overload.passingModes[i] : 0;
            if (a != b) return false;
          }
          return true;
        });
        if (!duplicate) out.push_back(RequiredMethod{typeName, name, overload});
      }
    }
  }

  // False when the candidate is abstract; throws when it breaks the contract.
  bool overrideCompatibilityCheck(const RequiredMethod &required, const MethodOverload &candidate) const {
    const std::string &m = required.name;
    const std::string member = qualified_ + "." + m;
    const std::string requiredMember = required.owner + "." + m;
    if (candidate.isAbstract) return false;
    if (!context_->isAssignable(required.overload.returnType, candidate.returnType)) {
      fail(token_, "Method " + member + " has an incompatible return type for " + required.owner, true);
    }
    if (candidate.visibility != required.overload.visibility && candidate.visibility != VisibilityPublic) {
      fail(token_, "Method " + member + " is not visible enough to implement " + requiredMember, true);
    }
    // The loop runs over the candidate's bits, as only a notnull added by the candidate breaks the
    // contract; bits missing on the required side mean that null is allowed.
    for (std::size_t i = 0; i < candidate.notnullBits.size(); ++i) {
      const bool requiredNotnull = i < required.overload.notnullBits.size() && required.overload.notnullBits[i];
      if (candidate.notnullBits[i] && !requiredNotnull) {
        fail(token_, "Method " + member + " cannot strengthen the notnull contract of " + requiredMember, true);
      }
    }
    for (std::size_t i = 0; i < required.overload.parameterTypes.size(); ++i) {
      const char a = i < required.overload.passingModes.size() ? required.overload.passingModes[i] : 0;
      const char b = i < candidate.passingModes.size() ? candidate.passingModes[i] : 0;
      if (a != b) fail(token_, "Method " + member + " has incompatible parameter passing modes for " + requiredMember, true);
    }
    return true;
  }

  void checkRequiredMethods() {
    std::vector<RequiredMethod> required;
    // Includes index 0, so an abstract method declared in the concrete class itself becomes a
    // requirement too. Superclasses go before interfaces, which decides whose name is reported
    // when both ask for the same method.
    for (const std::string &ancestor : ancestors_) collectRequiredMethods(ancestor, false, required);
    for (const std::string &interfaceName : interfaces_) collectRequiredMethods(interfaceName, true, required);
    for (const RequiredMethod &requirement : required) {
      const std::vector<std::string> &types = requirement.overload.parameterTypes;
      bool met = false;
      // The nearest type with a matching signature decides. The search stops there even if that
      // method is abstract, so an abstract redeclaration hides a concrete method farther up the
      // chain.
      for (const std::string &ancestor : ancestors_) {
        MethodOverload candidate;
        if (!findInheritedMethod(ancestor, requirement.name, types, false, candidate)) continue;
        met = overrideCompatibilityCheck(requirement, candidate);
        break;
      }
      // Gives the Context's own resolution a second chance when the walk found nothing or
      // something abstract. Its answer counts only if the signature matches exactly, and it is
      // then held to the same contract.
      if (!met) {
        std::string owner;
        MethodOverload candidate;
        if (context_->resolveMethodTypesOnly(qualified_, requirement.name, types, false, owner, candidate) &&
            signatureMatches(candidate, types, false)) {
          met = overrideCompatibilityCheck(requirement, candidate);
        }
      }
      if (!met) fail(token_, "Class " + qualified_ + " must implement method " + requirement.owner + "." + requirement.name);
    }
  }

  // Starts at the class itself, unlike findPropertyOnAncestorsThenInterfaces, because here the
  // class's own property is a valid implementation.
  bool findOnAncestors(const std::string &name, FieldInfo &out) const {
    for (const std::string &ancestor : ancestors_) {
      if (findInheritedProperty(ancestor, name, out)) return true;
    }
    return false;
  }

  void checkAbstractProperties() {
    std::vector<RequiredProperty> required;
    std::string owner;
    std::string name;
    // Starts with the nearest superclass, so the requirements are abstract properties that the
    // class inherits.
    for (std::size_t a = 1; a < ancestors_.size(); ++a) {
      for (const auto &entry : ownerEntries(context_->fieldTable(), ancestors_[a])) {
        splitMemberKey(entry->first, owner, name);
        const FieldInfo &info = entry->second;
        if (!info.flag(FieldInfo::Property) || info.flag(FieldInfo::Static) || !info.flag(FieldInfo::Abstract)) continue;
        // One property can be registered under several spellings of its owner, such as
        // "Shape.area" and "geo.Shape.area", and is required once.
        const bool duplicate = std::any_of(required.begin(), required.end(), [&](const RequiredProperty &entry) {
          return entry.name == name && sameTypeName(entry.owner, ancestors_[a]);
        });
        if (!duplicate) required.push_back(RequiredProperty{ancestors_[a], name, info});
      }
    }
    for (const RequiredProperty &requirement : required) {
      const std::string requiredMember = requirement.owner + "." + requirement.name;
      FieldInfo found;
      // The nearest declaration decides. If nothing below the requiring type overrides the
      // property, the search comes back to the abstract declaration itself, and its flag makes the
      // check fail.
      if (!findOnAncestors(requirement.name, found) || found.flag(FieldInfo::Abstract)) {
        fail(token_, "Class " + qualified_ + " must implement property " + requiredMember);
      }
      const FieldInfo &want = requirement.info;
      // Same variance as in checkProperty, but the accessors are read from the registered flags,
      // since the implementation may come from a superclass instead of this declaration.
      const bool readOk = !want.flag(FieldInfo::Readable) ||
                          (found.flag(FieldInfo::Readable) && context_->isAssignable(want.type, found.type));
      const bool writeOk = !want.flag(FieldInfo::Writable) ||
                           (found.flag(FieldInfo::Writable) && typesEquivalent(found.type, want.type));
      const bool visible = found.visibility == want.visibility || found.visibility == VisibilityPublic;
      if (!readOk || !writeOk || !visible) {
        fail(token_, "Property " + qualified_ + "." + requirement.name + " does not satisfy " + requiredMember, true);
      }
    }
  }

  void checkInterfaceProperties() {
    std::string owner;
    std::string name;
    for (const std::string &interfaceName : interfaces_) {
      for (const auto &table : ownerEntries(context_->fieldTable(), interfaceName)) {
        splitMemberKey(table->first, owner, name);
        const FieldInfo &entry = table->second;
        if (!entry.flag(FieldInfo::Property)) continue;
        const std::string member = qualified_ + "." + name;
        FieldInfo found;
        // Searches the class and its superclasses only. The interface's own entry is therefore
        // never taken for an implementation.
        if (!findOnAncestors(name, found)) {
          fail(token_, "Class " + qualified_ + " must implement property " + interfaceName + "." + name);
        }
        if (found.visibility != entry.visibility && found.visibility != VisibilityPublic) {
          fail(token_, "Property " + member + " is not visible enough to implement " + interfaceName + "." + name, true);
        }
        // Written as failures instead of successes: an accessor the interface offers is broken if
        // the found property lacks it, or if its type is not assignable for reading or not
        // equivalent for writing.
        const bool readBroken = entry.flag(FieldInfo::Readable) &&
                                (!found.flag(FieldInfo::Readable) || !context_->isAssignable(entry.type, found.type));
        const bool writeBroken = entry.flag(FieldInfo::Writable) &&
                                 (!found.flag(FieldInfo::Writable) || !typesEquivalent(found.type, entry.type));
        if (readBroken || writeBroken) {
          fail(token_, "Property " + member + " has an incompatible type for interface " + interfaceName);
        }
      }
    }
  }

  TreeGenerator &generator_;
  const ClassNode &node_;
  std::shared_ptr<Context> context_;
  TokenPtr token_;
  std::string qualified_;
  std::string simple_;
  // Filled by buildAncestry and read-only from then on. Loops that begin at 1 look at inherited
  // members only, while those over the whole list include the class's own.
  std::vector<std::string> ancestors_;
  std::vector<std::string> interfaces_;
  std::set<std::string> interfaceSet_;
};

}  // namespace class_semantics_detail

// Lists the properties in declaration order, which is also the order in which they are checked. A
// null class gives an empty list.
std::vector<DeclaredProperty> declaredPropertiesOf(const std::shared_ptr<ClassNode> &classNode) {
  std::vector<DeclaredProperty> properties;
  if (!classNode) return properties;
  for (const auto &child : classNode->children) {
    const auto *property = dynamic_cast<const PropertyNode *>(child.get());
    if (property == nullptr) continue;
    properties.push_back(DeclaredProperty{property->text, property->type, property->modifiers, property->hasGetter,
                                          property->hasSetter, property->token});
  }
  return properties;
}

// Takes the properties as a list of its own instead of reading them from the node, so the caller
// decides which ones are checked.
void validateClassRules(TreeGenerator &generator, const std::shared_ptr<ClassNode> &classNode,
                        const std::shared_ptr<Context> &context, const TokenPtr &token,
                        const std::vector<DeclaredProperty> &properties) {
  if (!classNode || !context) return;
  // A class whose name holds either marker anywhere is left out entirely, so neither its members
  // nor its missing implementations are looked at.
  if (classNode->text.find("__T_") != std::string::npos || classNode->text.find("__GM_") != std::string::npos) return;
  class_semantics_detail::ClassRules(generator, *classNode, context, token).run(properties);
}

// A null class passes without error: the property list comes back empty and validateClassRules
// returns at once.
void SemanticParseTimeChecks::validateClassSemantics(TreeGenerator &generator, const std::shared_ptr<ClassNode> &classNode,
                                                     const std::shared_ptr<Context> &context, const TokenPtr &token) {
  validateClassRules(generator, classNode, context, token, declaredPropertiesOf(classNode));
}

} // namespace zolv::compiler
