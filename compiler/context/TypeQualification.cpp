// Type-name qualification and known types: under which key the type context
// knows a type name, whether it knows it at all, and the declared-class test.
#include "compiler/context/Context.h"

#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"

#include <algorithm>

namespace zolv::compiler {

namespace {

bool contains(const NameSet &set, std::string_view name) { return set.find(name) != set.end(); }

} // namespace

namespace {

// Classes nested deeper than this are not searched around for a short name:
// a type question about a name of hundreds of parts costs as much as the
// parts, and so would every scope and class around it.
constexpr std::ptrdiff_t enclosingClassLevels = 16;

bool isDeeplyNested(const std::string &className) {
  return std::count(className.begin(), className.end(), '.') >= enclosingClassLevels;
}

} // namespace

std::string Context::enclosedNestedTypeName(std::string_view simpleName) const {
  if (simpleName.empty() || hasDot(simpleName)) return {};
  std::string className = currentClassName();
  if (className.empty() || isDeeplyNested(className)) return {};
  const std::string package = packageOfType(className);
  if (!package.empty() && className.size() > package.size() && className.compare(0, package.size(), package) == 0 &&
      className[package.size()] == '.')
    className.erase(0, package.size() + 1);
  className.resize(std::min(className.size(), className.find('<')));
  // Known in this scope or at the root, where the classes of a file are
  // declared (not in every scope between: a body nested hundreds of blocks
  // deep would pay for each).
  const Context &top = root();
  auto knownInChain = [this, &top](const std::string &type) {
    return contains(knownTypeNameSet_, type) || (&top != this && contains(top.knownTypeNameSet_, type));
  };
  // The class and the classes around it (a text before a '.' that is no
  // known class is a package, where the search ends).
  for (std::ptrdiff_t level = 0; level < enclosingClassLevels && !className.empty(); ++level) {
    if (level > 0 && !knownInChain(className)) break;
    std::string candidate = className + "." + std::string(simpleName);
    if (knownInChain(candidate)) return candidate;
    const std::size_t dot = className.rfind('.');
    if (dot == std::string::npos) break;
    className.resize(dot);
  }
  return {};
}

std::string Context::qualifyTypeName(std::string_view typeName) const {
  // Nothing to qualify.
  if (typeName.empty()) return {};
  const std::string name(typeName);

  // A nested type of the current class, or of a class around it: inside its
  // enclosing classes it hides a type of the same name known elsewhere.
  if (!hasDot(name)) {
    if (std::string nested = enclosedNestedTypeName(name); !nested.empty()) return nested;
    // A deeply nested class: its own nested type, known in this scope.
    if (std::string className = currentClassName(); isDeeplyNested(className)) {
      const std::string package = packageOfType(className);
      if (!package.empty() && className.size() > package.size() &&
          className.compare(0, package.size(), package) == 0 && className[package.size()] == '.')
        className.erase(0, package.size() + 1);
      std::string candidate = className + "." + name;
      if (contains(knownTypeNameSet_, candidate)) return candidate;
    }
  }

  // Known here as written.
  if (contains(knownTypeNameSet_, name)) return name;

  // The imports of the current file.
  const Context &r = root();
  const std::string &path = sourcePath();
  const std::string key = path.empty() ? std::string() : canonicalSourceKey(path);
  if (auto imports = r.fileImportTable_.find(key); imports != r.fileImportTable_.end()) {
    // 4.1 A name that begins with an imported short name and a '.'. The
    // short names that can match are the name's prefixes before a '.'; only
    // when several are imported does the import table's order decide.
    auto knownCandidate = [&](std::size_t shortNameSize, const std::string &qualified, std::string &candidate) {
      candidate = qualified + name.substr(shortNameSize);
      return contains(r.knownTypeNameSet_, candidate);
    };
    const NameMap<std::string>::value_type *onlyMatch = nullptr;
    bool severalMatch = false;
    for (std::size_t dot = name.find('.'); dot != std::string::npos && !severalMatch; dot = name.find('.', dot + 1)) {
      auto imported = imports->second.find(std::string_view(name).substr(0, dot));
      if (imported == imports->second.end()) continue;
      severalMatch = onlyMatch != nullptr;
      onlyMatch = &*imported;
    }
    std::string candidate;
    if (severalMatch) {
      for (const auto &[shortName, qualified] : imports->second) {
        if (name.size() <= shortName.size() || name.compare(0, shortName.size(), shortName) != 0 ||
            name[shortName.size()] != '.')
          continue;
        if (knownCandidate(shortName.size(), qualified, candidate)) return candidate;
      }
    } else if (onlyMatch != nullptr && knownCandidate(onlyMatch->first.size(), onlyMatch->second, candidate)) {
      return candidate;
    }
    // 4.2 An imported last segment whose qualifier is absent or its package.
    const std::size_t lastDot = name.rfind('.');
    const std::string qualifier = lastDot == std::string::npos ? std::string() : name.substr(0, lastDot);
    const std::string last = lastDot == std::string::npos ? name : name.substr(lastDot + 1);
    if (auto imported = imports->second.find(last); imported != imports->second.end()) {
      auto registered = r.typePackageTable_.find(imported->second);
      const std::string package = registered != r.typePackageTable_.end() ? registered->second : std::string();
      if (qualifier.empty() || qualifier == package) return imported->second;
    }
  }

  // A dotted name known under its simple name in the same package.
  if (hasDot(name)) {
    const std::string simple(simpleTypeNameView(name));
    if (contains(knownTypeNameSet_, simple)) {
      const std::string package = packageOfType(simple);
      if (!package.empty() && package == packageOfQualifiedName(name)) return simple;
    }
  }

  // A simple name by the unique-suffix rule.
  if (!hasDot(name)) {
    std::string resolved = resolveSimpleTypeName(name);
    if (!resolved.empty()) return resolved;
  }

  // The enclosing scopes.
  return parent_ ? parent_->qualifyTypeName(name) : std::string();
}

bool Context::isKnownType(std::string_view typeName) const {
  // 1-2. As written, or under its qualified key. The key of an imported name
  // is checked against the root's names too: a file scope below a shared root
  // holds no names of its own.
  if (contains(knownTypeNameSet_, typeName)) return true;
  const std::string qualified = qualifyTypeName(typeName);
  if (!qualified.empty() && (contains(knownTypeNameSet_, qualified) || contains(root().knownTypeNameSet_, qualified)))
    return true;

  if (!hasDot(typeName)) {
    // The package-qualified base of a simple name.
    const std::string base = qualifiedBaseTypeName(this, typeName);
    if (!base.empty() && base != typeName &&
        (contains(knownTypeNameSet_, base) || contains(knownTypeNameSet_, simpleTypeNameView(base))))
      return true;
    // The unique-suffix rule.
    if (!resolveSimpleTypeName(typeName).empty()) return true;
  } else {
    // A dotted name known under its simple name in the same package.
    const std::string simple(simpleTypeNameView(typeName));
    if (contains(knownTypeNameSet_, simple)) {
      const std::string package = packageOfType(simple);
      if (!package.empty() && package == packageOfQualifiedName(typeName)) return true;
    }
  }

  // The enclosing scopes.
  return parent_ ? parent_->isKnownType(typeName) : false;
}

std::string Context::qualifiedBaseTypeName(const Context *context, std::string_view typeName) {
  if (typeName.empty()) return {};
  std::string base(withoutArraySuffixes(typeName));
  if (std::size_t angle = base.find('<'); angle != std::string::npos) base.resize(angle);
  if (context == nullptr || base.empty() || hasDot(base)) return base;
  const std::string package = context->packageOfType(base);
  return package.empty() ? base : package + "." + base;
}

std::string Context::resolveSimpleTypeName(std::string_view simpleName) const {
  if (simpleName.empty() || hasDot(simpleName)) return {};
  validateQueryCaches(this);
  const Context &owner = queryCacheScope();
  if (auto cached = owner.knownTypeBySimpleNameCache_.find(simpleName); cached != owner.knownTypeBySimpleNameCache_.end())
    return cached->second;
  // The unique-suffix rule over the root's known names, through their suffix index.
  const Context &r = root();
  std::string resolved;
  if (contains(r.knownTypeNameSet_, simpleName)) {
    resolved = simpleName;
  } else if (const TypeNameIndex::KeySet *matches = r.knownTypeSuffixIndex_.keysUnder(simpleName);
             matches != nullptr && matches->size() == 1) {
    resolved = *matches->begin();
  }
  owner.knownTypeBySimpleNameCache_.emplace(std::string(simpleName), resolved);
  return resolved;
}

bool Context::isDeclaredClass(std::string_view typeName) const {
  const Context &r = root();
  if (typeName.empty()) return false;
  const NameSet &declared = r.declaredClassSet_;
  // As written.
  if (contains(declared, typeName)) return true;
  // The package-qualified base, unless a generated instance.
  if (typeName.find("__T_") == std::string_view::npos) {
    const std::string base = qualifiedBaseTypeName(&r, typeName);
    if (!base.empty() && base != typeName && contains(declared, base)) return true;
  }
  // A dotted name: only its qualified key.
  if (hasDot(typeName)) {
    const std::string qualified = r.qualifyTypeName(typeName);
    return !qualified.empty() && contains(declared, qualified);
  }
  // A simple name: its simple name, then package + "." + name.
  if (contains(declared, simpleTypeNameView(typeName))) return true;
  const std::string package = r.packageOfType(typeName);
  return !package.empty() && contains(declared, package + "." + std::string(typeName));
}

StringList Context::lookupNameVariants(const std::string &typeName) const {
  validateQueryCaches(this);
  const Context &owner = queryCacheScope();
  if (auto cached = owner.lookupNameVariantsCache_.find(typeName); cached != owner.lookupNameVariantsCache_.end())
    return cached->second;
  StringList variants;
  collectLookupNameVariants(typeName, variants);
  owner.lookupNameVariantsCache_.emplace(typeName, variants);
  return variants;
}

void Context::collectLookupNameVariants(const std::string &typeName, StringList &out) const {
  out.clear();
  pushBackUnique(out, typeName);
  const std::string qualified = qualifiedTypeNameThroughLoader(this, typeName);
  pushBackUnique(out, qualified);
  pushBackUnique(out, simpleTypeNameView(qualified));
  std::string registeredBase;
  if (classloadercalls::instanceBaseName(typeName, registeredBase)) return;
  const std::string base = qualifiedBaseTypeName(this, typeName);
  pushBackUnique(out, base);
  pushBackUnique(out, simpleTypeNameView(base));
}

bool Context::isValueOrPackageSegment(std::string_view name) {
  if (name.empty()) return false;
  const char first = name.front();
  return first == '_' || (first >= 'a' && first <= 'z');
}

std::string Context::concreteQualifiedName(std::string_view typeName) const {
  return qualifiedTypeNameThroughLoader(this, typeName);
}

} // namespace zolv::compiler
