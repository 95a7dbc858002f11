// Package of a type: the registered package of a type name, with the fixed
// answers for arrays and built-in class names.
#include "compiler/context/Context.h"

#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/TypeNameGrammar.h"

namespace zolv::compiler {

namespace {

constexpr std::string_view CollectionsPackage = "zolv.collections";

// Array suffixes removed, a generated instance replaced by its registered
// base, cut before the first '<' and before the first "__T_".
std::string packageLookupBase(std::string_view name) {
  std::string base(withoutArraySuffixes(name));
  std::string registered;
  if (classloadercalls::instanceBaseName(base, registered) && !registered.empty()) base = registered;
  if (std::size_t angle = base.find('<'); angle != std::string::npos) base.resize(angle);
  if (std::size_t marker = base.find("__T_"); marker != std::string::npos) base.resize(marker);
  return base;
}

} // namespace

std::string Context::registeredPackageOfType(std::string_view typeName, bool &found) const {
  found = false;
  // 1-2. Empty names and arrays.
  if (typeName.empty()) return {};
  if (endsWithArraySuffix(typeName)) return std::string(CollectionsPackage);

  // The name as given.
  const Context &r = root();
  const auto &table = r.typePackageTable_;
  if (auto hit = table.find(typeName); hit != table.end()) {
    found = true;
    return hit->second;
  }

  // The base name.
  const std::string base = packageLookupBase(typeName);

  // A qualified base.
  if (base.find('.') != std::string::npos) {
    if (auto hit = table.find(base); hit != table.end()) {
      found = true;
      return hit->second;
    }
    // The base of an instance of a class nested in another (Outer.Nested,
    // a1$Shelf.Holder): the package is what stands before the outermost
    // class (a file-private class, its name holding '$', or a known one).
    std::string registered;
    if (classloadercalls::instanceBaseName(std::string(withoutArraySuffixes(typeName)), registered) &&
        registered == base) {
      for (std::size_t end = base.find('.'); end != std::string::npos; end = base.find('.', end + 1)) {
        const std::string qualifier = base.substr(0, end);
        const std::size_t part = qualifier.rfind('.') + 1;
        if (qualifier.find('$', part) == std::string::npos && !isKnownType(qualifier)) continue;
        found = true;
        return part == 0 ? std::string() : qualifier.substr(0, part - 1);
      }
    }
    if (isRoot()) {
      std::string package = packageOfQualifiedName(base);
      if (!package.empty()) return package;
    }
    if (auto hit = table.find(simpleTypeNameView(base)); hit != table.end()) {
      found = true;
      return hit->second;
    }
    return {};
  }

  // A simple base through the one known type it denotes.
  const std::string qualified = resolveSimpleTypeName(base);
  if (qualified.empty()) return {};
  if (auto hit = table.find(qualified); hit != table.end()) {
    found = true;
    return hit->second;
  }
  return {};
}

bool Context::keepsPackageOfType(std::string_view typeName, std::string_view registeredPackage) {
  return registeredPackage.empty() && !typeName.empty() && typeName.find('.') == std::string_view::npos;
}

std::string Context::packagedClassRegistrationName(const std::string &name, const std::string &package) const {
  if (package.empty() || name.empty() || (name.size() > package.size() && name.starts_with(package) &&
                                          name[package.size()] == '.'))
    return name;
  const std::string_view head = std::string_view(name).substr(0, name.find('.'));
  const auto &table = root().typePackageTable_;
  const auto hit = table.find(head);
  // The simple name is another class's key: one of no package, or of
  // another package (shop.money.Price beside shop.stock.Price).
  if (hit == table.end() || hit->second == package) return name;
  return package + "." + name;
}

std::string Context::packageOfType(std::string_view typeName) const {
  // The registered package.
  bool found = false;
  std::string package = registeredPackageOfType(typeName, found);
  if (found || !package.empty()) return package;

  // Arrays.
  if (endsWithArraySuffix(typeName)) return std::string(CollectionsPackage);

  // The registered package of the base.
  const std::string base = typeName.empty() ? std::string() : packageLookupBase(typeName);
  if (!base.empty() && base != typeName) {
    package = registeredPackageOfType(base, found);
    if (found || !package.empty()) return package;
  }

  // The parent's answer. Below the root the registered lookups read only
  // the root's tables (the root's packages, its known names through the
  // revision-checked cache of the file), so every scope between this one and
  // the root fails them as this one did: the root answers for the chain. A
  // chain of nested classes would otherwise repeat them at every level.
  if (parent_) return root().packageOfType(typeName);

  // Built-in class names live in "zolv".
  if (isCoreTypeName(typeName) || (!base.empty() && isCoreTypeName(base))) return "zolv";
  return {};
}

} // namespace zolv::compiler
