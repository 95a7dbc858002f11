// ClassLoader::instantiateTypeName: the concrete class a type text denotes,
// as the requester sees it. Built-in names come back unchanged, function
// types part by part, plain class names qualified; results are memoised in
// the requesting Context. Generic applications are not instantiated yet.
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/GenericInstanceErrors.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/base/SourcePaths.h"
#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassLoading.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/ClassSourceMaps.h"
#include "compiler/sources/EvaluationUnits.h"
#include "compiler/sources/GenericConstraints.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/GenericInstanceGenerator.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/GenericInstanceNaming.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/sources/TypeNameResolution.h"
#include "compiler/sources/UnitQualification.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace zolv::compiler {

namespace fs = std::filesystem;

bool class_loading::tokenFollowsDot(const std::shared_ptr<Token> &token) {
  if (!token || !token->sourceName || token->sourceName->empty()) return false;
  // Looked up without building a key: by the source name, then the position.
  LoaderMap<std::unordered_map<std::uint64_t, bool>> &sources = classLoaderState().tokenFollowsDotCache;
  const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(token->line)) << 32) |
                            static_cast<std::uint32_t>(token->column);
  if (const auto source = sources.find(std::string_view(*token->sourceName)); source != sources.end()) {
    if (const auto hit = source->second.find(key); hit != source->second.end()) return hit->second;
  }
  bool follows = false;
  const auto contents = SourceManager::instance().readContents(*token->sourceName);
  if (contents && token->line >= 1 && static_cast<std::size_t>(token->line) <= contents->lines.size() &&
      token->column > 1) {
    const std::string_view line = contents->lines[static_cast<std::size_t>(token->line) - 1];
    const std::size_t end = std::min(static_cast<std::size_t>(token->column) - 1, line.size());
    for (std::size_t i = end; i-- > 0;) {
      if (isScanWhitespace(line[i])) continue;
      follows = line[i] == '.';
      break;
    }
  }
  sources[*token->sourceName].emplace(key, follows);
  return follows;
}

namespace type_instantiation_detail {

// The requester wrote the name qualified: the token holds a '.' and ends with
// the name, or the source has a '.' right before the token.
bool isQualifiedReference(const std::shared_ptr<Token> &token, const std::string &name) {
  if (token && token->text.find('.') != std::string::npos && token->text.ends_with(name)) return true;
  return class_loading::tokenFollowsDot(token);
}

bool isVisible(const std::string &package, const std::shared_ptr<Context> &context,
               const std::shared_ptr<Token> &token) {
  return ClassLoader::isPackageVisible(package, context, token);
}

// The token's source name, its unit, and the Context's unit, each once.
std::vector<std::string> candidateUnits(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token) {
  std::vector<std::string> units;
  auto add = [&units](const std::string &unit) {
    if (!unit.empty() && std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
  };
  if (token && token->sourceName && !token->sourceName->empty()) {
    add(*token->sourceName);
    add(ClassLoader::sourceUnitOf(*token->sourceName));
  }
  if (context) add(ClassLoader::sourceUnitOf(context->sourcePath()));
  return units;
}

// Classes nested deeper than this are not searched for a short name: a
// type question about a name of hundreds of parts costs as much as the parts.
constexpr std::ptrdiff_t nestedLookupDepth = 16;

// A parameter-shaped name (T, K_V) names a class of the program when the
// requesting units declare one or the Context knows it; a generic parameter
// in scope was answered before this is asked.
bool namesDeclaredClass(const std::string &name, const std::shared_ptr<Context> &context,
                        const std::shared_ptr<Token> &token) {
  if (!context) return false;
  for (const std::string &unit : candidateUnits(context, token)) {
    if (!qualifyThroughUnitDeclarations(name, unit).empty()) return true;
  }
  return context->isKnownType(name);
}

// The plain name as it is, or a generic class named without arguments as its
// instance with default arguments (qualifyGenericRelation).
std::string completePlainTypeName(const std::string &name, const fs::path &relationSource,
                                  const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token) {
  if (relationSource.empty() || !token) return name;
  const std::size_t dot = name.rfind('.');
  const std::string simple = dot == std::string::npos ? name : name.substr(dot + 1);
  if (context && !context->sourcePath().empty() && readGenericBaseHeader(context->sourcePath()) == simple) return name;
  std::unordered_map<std::string, std::string> defaults;
  const std::vector<GenericParamSpec> parameters = readClassGenericParameters(relationSource, simple, defaults);
  if (parameters.empty()) return name;
  // In generated code (an instance's body, a generic method's bundle) a
  // generic class named bare whose constrained parameter has no default
  // stays the class, as in the program's own code: the default instance
  // cannot be made, and such a name is how generated code names the owner
  // of the class's members.
  if (token->sourceName && isGeneratedClassInstancePath(*token->sourceName) &&
      std::ranges::any_of(parameters, [&](const GenericParamSpec &parameter) {
        return !parameter.constraint.empty() && !defaults.contains(parameter.name);
      })) {
    return name;
  }
  return ClassLoader::instantiateTypeName(name + "<>", context, token);
}

// The class file of a simple name decides its package: package + "." + name,
// or the name unchanged when no file (or no package) is found, or when the
// package is neither visible to the request nor written qualified. The
// package found is recorded in the Context either way.
struct ClassPathQualification {
  std::string name;
  fs::path file;
};

ClassPathQualification qualifyThroughClassPath(const std::string &name, const std::shared_ptr<Context> &context,
                                               const std::shared_ptr<Token> &token) {
  fs::path file = classFileFor(name, context);
  if (file.empty()) file = classFileFor(name, nullptr);
  if (file.empty()) return {name, {}};
  const std::string package = sourceMetadataForPath(file)->packageName;
  if (package.empty()) return {name, {}};
  if (context) {
    context->setRegisteredPackageOfType(name, package);
    if (token && !isVisible(package, context, token) && !isQualifiedReference(token, name)) return {name, {}};
  }
  return {package + "." + name, file};
}

// P3: the class path decides the package.
std::string plainNameFromClassPath(const std::string &name, const std::shared_ptr<Context> &context,
                                   const std::shared_ptr<Token> &token) {
  const ClassPathQualification found = qualifyThroughClassPath(name, context, token);
  if (found.file.empty()) return name;
  return completePlainTypeName(found.name, found.file, context, token);
}

// P1: a simple name (the class nested in the requesting class aside).
std::string simplePlainNameOutsideClass(const std::string &name, const std::shared_ptr<Context> &context,
                            const std::shared_ptr<Token> &token) {
  if (builtinTypeNames().contains(name)) return name;
  if (!context) return plainNameFromClassPath(name, context, token);
  // In a package, a class nested in the requesting class (or in one of the
  // few classes around it) before the package's classes: the package holds
  // no class of that name.
  if (!context->root().packageName().empty()) {
    std::string scope = context->currentClassName();
    scope.resize(std::min(scope.size(), scope.find('<')));
    if (std::count(scope.begin(), scope.end(), '.') >= nestedLookupDepth) scope.clear();
    while (!scope.empty()) {
      const std::string candidate = scope + "." + name;
      if (context->isKnownType(candidate)) return candidate;
      const std::size_t dot = scope.rfind('.');
      if (dot == std::string::npos) break;
      scope.resize(dot);
    }
  }
  // The requesting units: their declarations, the visible packages, their imports.
  for (const std::string &unit : candidateUnits(context, token)) {
    std::string declared = qualifyThroughUnitDeclarations(name, unit);
    if (!declared.empty()) {
      if (declared.find('.') == std::string::npos) {
        const std::string qualified = context->qualifyTypeName(name);
        const std::string &package = context->packageName();
        if (!package.empty() && (context->isKnownType(package + "." + declared) ||
                                 package + "." + declared == qualified)) {
          declared = package + "." + declared;
        } else if (!qualified.empty() && qualified.find(declared) != std::string::npos &&
                   context->isKnownType(qualified)) {
          declared = qualified;
        }
      }
      return completePlainTypeName(declared, unit, context, token);
    }
    const ShortNameMatch match = resolveShortClassName(name, context, token);
    if (!match.qualifiedName.empty()) return completePlainTypeName(match.qualifiedName, match.sourcePath, context, token);
    const std::string imported = qualifyThroughUnitImports(name, unit);
    if (!imported.empty() && imported != name) {
      return completePlainTypeName(imported, classFileFor(imported, context), context, token);
    }
  }
  // The name the Context knows, when its package is visible.
  if (const std::string qualified = context->qualifyTypeName(name); !qualified.empty()) {
    std::string package = context->packageOfType(qualified);
    const std::size_t dot = qualified.rfind('.');
    if (package.empty() && dot != std::string::npos) package = qualified.substr(0, dot);
    if (package.empty() || isVisible(package, context, token)) {
      const std::string full =
          package.empty() ? qualified : package + "." + (dot == std::string::npos ? qualified : qualified.substr(dot + 1));
      return completePlainTypeName(full, classFileFor(full, context), context, token);
    }
  }
  // The package the Context registered for it.
  const std::string package = context->packageOfType(name);
  if (package.empty()) {
    const fs::path directory = class_loading::tokenSourceDirectory(token);
    if (!directory.empty()) {
      const fs::path beside = directory / (name + ".zv");
      if (isExistingSourceFile(beside)) return completePlainTypeName(name, beside, context, token);
    }
    return plainNameFromClassPath(name, context, token);
  }
  if (!token || isVisible(package, context, token) || isQualifiedReference(token, name)) {
    const std::string full = package + "." + name;
    return completePlainTypeName(full, classFileFor(full, context), context, token);
  }
  return name;
}

// P1: a simple name. Inside a class that nests a class of that name (or
// inside a class around it), the nested class hides any other class the name
// would mean: a top-level class of the file, one beside it or on the class
// path. A name that means no other class keeps the road above.
std::string simplePlainName(const std::string &name, const std::shared_ptr<Context> &context,
                            const std::shared_ptr<Token> &token) {
  std::string plain = simplePlainNameOutsideClass(name, context, token);
  if (!context || builtinTypeNames().contains(name) || plain.empty()) return plain;
  const std::string nested = context->enclosedNestedTypeName(name);
  if (nested.empty() || plain == nested) return plain;
  if (plain == name) {
    const fs::path directory = class_loading::tokenSourceDirectory(token);
    const bool besideFile = !directory.empty() && isExistingSourceFile(directory / (name + ".zv"));
    if (!besideFile && classFileFor(name, context).empty()) return plain;
  }
  return nested;
}

// A class nested in a class of another source unit, written through the
// outer class's short name (Shelf.Plain where the unit registers Shelf as
// a1$Shelf): the nested class under the outer class's registered name; empty
// when the Context knows the name as written or no requesting unit
// declares the first part.
std::string nestedInUnitClass(const std::string &name, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &token) {
  const std::size_t dot = name.find('.');
  if (!context || dot == std::string::npos || context->isKnownType(name)) return {};
  const std::string head = name.substr(0, dot);
  for (const std::string &unit : candidateUnits(context, token)) {
    const std::string outer = qualifyThroughUnitDeclarations(head, unit);
    if (outer.empty() || outer == head || outer.find('.') != std::string::npos) continue;
    const std::string candidate = outer + name.substr(dot);
    if (context->isKnownType(candidate)) return candidate;
    if (ClassLoader::ensureClassLoaded(outer, context, token) && context->isKnownType(candidate)) return candidate;
  }
  return {};
}

// P2: a qualified name.
std::string qualifiedPlainName(const std::string &name, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token) {
  if (std::string nested = nestedInUnitClass(name, context, token); !nested.empty()) return nested;
  const std::size_t dot = name.rfind('.');
  const std::string simple = name.substr(dot + 1);
  for (const std::string &unit : candidateUnits(context, token)) {
    if (sourceDeclaresType(name, unit) || sourceDeclaresType(simple, unit)) {
      return completePlainTypeName(name, unit, context, token);
    }
  }
  return completePlainTypeName(name, classFileFor(name, context), context, token);
}


// ---- Generic applications -------------------------------------------------------

bool isVisibleForRequest(const std::string &package, const std::shared_ptr<Context> &context,
                         const std::shared_ptr<Token> &token) {
  if (!token || package == "zolv" || !context) return true;
  if (package == context->packageName()) return true;
  NameSet imported;
  context->importedPackages(imported);
  return imported.contains(package);
}

// A simple name as one source unit sees it; empty when the unit gives nothing.
std::string qualifyInSourceUnit(const std::string &name, const std::string &unit) {
  if (unit.empty()) return {};
  if (std::string declared = qualifyThroughUnitDeclarations(name, unit); !declared.empty()) return declared;
  const std::string imported = qualifyThroughUnitImports(name, unit);
  return imported != name ? imported : std::string();
}

// A simple name (a generic base or an argument) qualified as the requester
// sees it; the name unchanged when nothing visible names it.
std::string qualifyInstanceArgument(const std::string &name, const std::shared_ptr<Context> &context,
                                    const std::shared_ptr<Token> &token) {
  if (name.find('.') != std::string::npos || builtinTypeNames().contains(name)) return name;
  if (context) {
    std::vector<std::string> units;
    if (token && token->sourceName && !token->sourceName->empty()) {
      units.push_back(*token->sourceName);
      const std::string unit = ClassLoader::sourceUnitOf(*token->sourceName);
      if (unit != *token->sourceName) units.push_back(unit);
    }
    units.push_back(ClassLoader::sourceUnitOf(context->sourcePath()));
    for (const std::string &unit : units) {
      if (std::string found = qualifyInSourceUnit(name, unit); !found.empty()) return found;
    }
    if (const ShortNameMatch match = resolveShortClassName(name, context, token); !match.qualifiedName.empty()) {
      return match.qualifiedName;
    }
    if (const std::string qualified = context->qualifyTypeName(name); !qualified.empty()) {
      std::string package = context->packageOfType(qualified);
      if (package.empty() && qualified.find('.') != std::string::npos) package = qualified.substr(0, qualified.rfind('.'));
      if (package.empty() || ClassLoader::isPackageVisible(package, context, token)) return qualified;
    }
    if (const std::string package = context->packageOfType(name); !package.empty()) {
      return isVisibleForRequest(package, context, token) || isQualifiedReference(token, name) ? package + "." + name
                                                                                                : name;
    }
    const fs::path directory = class_loading::tokenSourceDirectory(token);
    if (!directory.empty() && isExistingSourceFile(directory / (name + ".zv"))) return name;
  }
  return qualifyThroughClassPath(name, context, token).name;
}

// G3: the generic class a short base names.
std::string resolveGenericBase(const std::string &base, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token) {
  if (base.find('.') != std::string::npos) {
    if (std::string nested = nestedInUnitClass(base, context, token); !nested.empty()) return nested;
    // A class of another file not loaded yet, or of another package named
    // by its simple name (an imported package's Shelf in Shelf.Holder): the
    // outer class loaded, the nested class under its qualified name.
    const std::string head = base.substr(0, base.find('.'));
    if (context && !context->isKnownType(head) && class_loading::looksLikeClassName(head)) {
      const std::string outer = qualifyInstanceArgument(head, context, token);
      if (context->isKnownType(outer) || ClassLoader::ensureClassLoaded(outer, context, token)) {
        return outer + base.substr(head.size());
      }
    }
    return base;
  }
  if (builtinTypeNames().contains(base)) return base;
  // A generic class nested in the requesting class or in a class around it.
  if (context) {
    if (std::string nested = context->enclosedNestedTypeName(base); !nested.empty()) return nested;
  }
  std::string baseName = qualifyInstanceArgument(base, context, token);
  if (baseName != base) return baseName;
  if (const std::string used = qualifyThroughUsedSources(base); !used.empty() && used != base) {
    const std::size_t dot = used.rfind('.');
    if (dot == std::string::npos || ClassLoader::isPackageVisible(used.substr(0, dot), context, token)) return used;
  }
  std::vector<std::string> units;
  if (token && token->sourceName && !token->sourceName->empty()) {
    units.push_back(*token->sourceName);
    const std::string unit = ClassLoader::sourceUnitOf(*token->sourceName);
    if (!unit.empty() && unit != *token->sourceName) units.push_back(unit);
  }
  for (const std::string &unit : units) {
    if (std::string found = qualifyInSourceUnit(base, unit); !found.empty()) return found;
  }
  for (const std::string &unit : units) {
    const std::string package = sourceMetadataFor(unit)->packageName;
    if (!package.empty() && isExistingSourceFile(fs::path(unit).parent_path() / (base + ".zv"))) {
      return package + "." + base;
    }
  }
  const bool known = context && (context->isKnownType(base) || ClassLoader::ensureClassLoaded(base, context, nullptr));
  bool visible = false;
  if (known) {
    const std::string package = context->packageOfType(base);
    visible = (token && token->text.find('.') != std::string::npos && token->text.find(base) != std::string::npos) ||
              class_loading::tokenFollowsDot(token) || package.empty() || package == "zolv" ||
              package == context->packageName();
    if (!visible) {
      NameSet imported;
      context->importedPackages(imported);
      visible = imported.contains(package);
    }
  }
  if (!known || !visible) {
    throw CompilerException(token, "Unknown generic type " + base, CompilerException::TypeErrorKind,
                            "ClassNotFoundException");
  }
  return base;
}

// A class nested in others: the name the Context gives it, the name of the
// outermost class around it, and the names the source writes for the
// classes around it, outermost first.
struct NestedClass {
  std::string qualifiedName;
  std::string outermost;
  std::vector<std::string> enclosing;
};

bool findNestedClass(const std::string &name, const std::shared_ptr<Context> &context, NestedClass &nested) {
  if (!context || name.empty()) return false;
  std::string qualified = context->qualifyTypeName(name);
  if (qualified.empty()) qualified = name;
  std::size_t last = qualified.rfind('.');
  if (last == std::string::npos || !context->isKnownType(qualified.substr(0, last))) return false;
  // The outer classes: the shortest qualifier that is a class begins them
  // (what stands before it is the package).
  std::size_t begin = 0;
  for (std::size_t end = qualified.find('.'); end != std::string::npos && end <= last;
       end = qualified.find('.', end + 1)) {
    if (context->isKnownType(qualified.substr(0, end))) {
      nested.outermost = qualified.substr(0, end);
      break;
    }
    begin = end + 1;
  }
  if (nested.outermost.empty()) return false;
  // An outermost class of a package, named by its simple name (as the
  // sources of its own package name it): the nested class under its
  // qualified name, whoever names it.
  if (begin == 0 && nested.outermost.find('$') == std::string::npos) {
    if (const std::string package = context->packageOfType(nested.outermost);
        !package.empty() && package != "zolv" && context->isKnownType(package + "." + nested.outermost)) {
      nested.outermost = package + "." + nested.outermost;
      qualified = package + "." + qualified;
      begin = package.size() + 1;
      last += package.size() + 1;
    }
  }
  nested.qualifiedName = qualified;
  nested.enclosing.clear();
  std::string_view outers = std::string_view(qualified).substr(begin, last - begin);
  while (!outers.empty()) {
    const std::size_t dot = outers.find('.');
    nested.enclosing.emplace_back(outers.substr(0, dot));
    if (dot == std::string_view::npos) break;
    outers.remove_prefix(dot + 1);
  }
  // A file-private outermost class is registered under its file's key, which
  // its source does not write; the source generated for an instance of a
  // generic class writes its name in full.
  if (!nested.enclosing.empty() && nested.enclosing.front().find("__T_") == std::string::npos) {
    nested.enclosing.front() = afterLastDollar(nested.enclosing.front());
  }
  return !nested.enclosing.empty();
}

// A class nested in a class of a package, named by the package and its own
// name (a member's declared type reads so once qualified by its class's
// package): the nested class the Context knows by that name, when its
// outermost class lies in that package and the package has no class file
// of that name.
bool findPackageQualifiedNestedClass(const std::string &name, const std::shared_ptr<Context> &context,
                                     NestedClass &nested) {
  const std::size_t dot = name.rfind('.');
  if (!context || dot == std::string::npos || context->isKnownType(name.substr(0, dot))) return false;
  const std::string package = name.substr(0, dot);
  const std::string simple = name.substr(dot + 1);
  const std::string known = context->qualifyTypeName(simple);
  if (known.empty() || known == simple || !classFileFor(name, context).empty()) return false;
  return findNestedClass(known, context, nested) && nested.outermost.starts_with(package + ".") &&
         nested.outermost.find('.', package.size() + 1) == std::string::npos;
}

std::string joinArguments(const std::vector<std::string> &arguments) {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) text += (i == 0 ? "" : ", ") + arguments[i];
  return text;
}

// Generic arguments nest at most this deep in one instance (Box<Box<Int>>
// nests two deep). A class whose members mention a deeper nesting of itself,
// as wrap() as Box<Box<T>> in Box<T>, would otherwise ask for ever deeper
// instances, each met while compiling the one before it.
constexpr int maximumInstanceNesting = 64;

// The nesting depth of each instance name met on this thread. An instance's
// name fixes its arguments, so a depth found once holds for good.
thread_local std::unordered_map<std::string, int> instanceNestingDepths;

struct Nesting {
  int depth = 0;
  // False when the walk stopped at the bound below: the depth is only known
  // to be beyond the maximum, and is not kept.
  bool exact = true;
};

Nesting instanceNesting(const std::string &name, int level);

// The deepest nesting in a type text: the angle brackets around each name,
// plus the nesting of the instance the name denotes.
Nesting typeTextNesting(std::string_view text, int level) {
  Nesting deepest;
  int angles = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '<') ++angles;
    if (c == '>' && angles > 0) --angles;
    const bool nameChar = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.';
    if (!nameChar) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                 text[end] == '$' || text[end] == '.')) {
      ++end;
    }
    Nesting here{angles, true};
    const std::string word(text.substr(i, end - i));
    if (isGenericInstanceName(word)) {
      const Nesting inner = instanceNesting(word, level);
      here.depth += inner.depth;
      here.exact = inner.exact;
    }
    if (here.depth > deepest.depth) deepest.depth = here.depth;
    deepest.exact = deepest.exact && here.exact;
    i = end;
  }
  return deepest;
}

// One more than the deepest of the instance's arguments (as the registry or
// the instance's generated source records them); 1 when none are known.
Nesting instanceNesting(const std::string &name, int level) {
  if (const auto found = instanceNestingDepths.find(name); found != instanceNestingDepths.end()) {
    return {found->second, true};
  }
  // Records of an older cache may chain further than any instance made now.
  if (level > maximumInstanceNesting) return {maximumInstanceNesting + 1, false};
  // A record that named itself would count no deeper.
  instanceNestingDepths.emplace(name, 1);
  Nesting result{1, true};
  std::vector<std::string> arguments;
  if (ClassLoader::genericInstanceArguments(name, arguments)) {
    for (const std::string &argument : arguments) {
      const Nesting inner = typeTextNesting(argument, level + 1);
      result.depth = std::max(result.depth, inner.depth + 1);
      result.exact = result.exact && inner.exact;
    }
  }
  if (result.exact) {
    instanceNestingDepths[name] = result.depth;
  } else {
    instanceNestingDepths.erase(name);
  }
  return result;
}

// The refusal of an instance nested too deeply, naming its base and that of
// its deepest argument.
CompilerException nestedTooDeeply(const std::string &base, const std::vector<std::string> &arguments,
                                  const std::shared_ptr<Token> &token) {
  int depth = -1;
  std::string inner;
  for (const std::string &argument : arguments) {
    const int nesting = typeTextNesting(argument, 1).depth;
    if (nesting > depth) {
      depth = nesting;
      inner = argument;
    }
  }
  std::string innerBase;
  if (isGenericInstanceName(inner) && ClassLoader::genericInstanceBaseName(inner, innerBase) && !innerBase.empty()) {
    inner = innerBase;
  }
  // Its simple name, without the package or the script's prefix.
  inner.resize(std::min(inner.size(), inner.find('<')));
  for (const char separator : {'.', '$'}) {
    if (const std::size_t at = inner.rfind(separator); at != std::string::npos) inner.erase(0, at + 1);
  }
  return CompilerException(token, "Generic instantiation nested too deeply: " + base + "<" + inner + "<...>>",
                           CompilerException::TypeErrorKind);
}

// Refuses an instance whose arguments nest deeper than the maximum.
void checkInstanceNesting(const std::string &base, const std::vector<std::string> &arguments,
                          const std::shared_ptr<Token> &token) {
  int depth = 0;
  for (const std::string &argument : arguments) depth = std::max(depth, typeTextNesting(argument, 1).depth);
  if (depth + 1 > maximumInstanceNesting) throw nestedTooDeeply(base, arguments, token);
}

std::string instantiateGenericApplication(const std::string &name, const std::shared_ptr<Context> &context,
                                          const std::shared_ptr<Token> &token) {
  // G1. A generic call on a member is no type.
  const TypeNameParts parts = splitArraySuffixes(name);
  const std::size_t memberDot = parts.base.rfind('.');
  if (parts.base.empty() || (memberDot != std::string::npos && memberDot + 1 < parts.base.size() &&
                             parts.base[memberDot + 1] >= 'a' && parts.base[memberDot + 1] <= 'z')) {
    return name;
  }
  const std::string &base = parts.base;
  // G2. The arguments.
  bool anyNotConcrete = false;
  std::vector<std::string> arguments;
  for (const std::string &written : parts.arguments) {
    // "Bool" (the display spelling of Boolean, which reflection names carry)
    // is Boolean: one instance for both spellings.
    const std::string argument = written == "Bool" ? std::string("Boolean")
                                 : written == "zolv.Bool" ? std::string("zolv.Boolean")
                                                          : written;
    if (!isConcreteTypeArgument(argument, context, token)) {
      anyNotConcrete = true;
      arguments.push_back(argument);
      continue;
    }
    try {
      arguments.push_back(ClassLoader::instantiateTypeName(argument, context, token));
    } catch (...) {
      arguments.push_back(argument);
    }
  }
  const bool diamond = token && name.find("<>") != std::string::npos;
  // G3.-G4. The base; an argument that names a parameter keeps the text.
  const std::string baseName = resolveGenericBase(base, context, token);
  if (anyNotConcrete) return baseName + "<" + joinArguments(arguments) + ">" + parts.arraySuffix;
  // G5. The template.
  const std::size_t dot = baseName.rfind('.');
  std::string package = dot == std::string::npos ? (context ? context->packageOfType(baseName) : std::string())
                                                 : baseName.substr(0, dot);
  const std::string simple = dot == std::string::npos ? baseName : baseName.substr(dot + 1);
  const std::string tokenSource = token && token->sourceName ? *token->sourceName : std::string();
  fs::path templatePath;
  // A generic class nested in a class (Shelf.Holder, or Holder where its
  // outer class names it) is the one its outer class's source declares, the
  // template that source gives; its instances' base is the name the Context
  // gives it, whoever names it, and the qualifier is no package.
  std::string nestedBase;
  if (NestedClass nested;
      findNestedClass(baseName, context, nested) || findPackageQualifiedNestedClass(baseName, context, nested)) {
    const fs::path outerFile = classFileFor(nested.outermost, context);
    const std::string outerSource = outerFile.empty() ? tokenSource : outerFile.string();
    std::string inMemory;
    if (!outerSource.empty() && (fs::exists(outerSource) || readInMemorySource(outerSource, inMemory))) {
      templatePath = generateTemplateSource(outerSource, simple, nested.enclosing);
    }
    if (templatePath.empty()) throw CompilerException(token, "Unknown generic type " + base, CompilerException::TypeErrorKind);
    package.clear();
    nestedBase = nested.qualifiedName;
  } else if (dot != std::string::npos && context && context->isKnownType(package)) {
    const fs::path outerFile = classFileFor(package, context);
    const std::string outerSource = outerFile.empty() ? tokenSource : outerFile.string();
    std::string inMemory;
    if (!outerSource.empty() && (fs::exists(outerSource) || readInMemorySource(outerSource, inMemory))) {
      templatePath = generateTemplateSource(outerSource, simple);
    }
    if (templatePath.empty()) throw CompilerException(token, "Unknown generic type " + base, CompilerException::TypeErrorKind);
    package.clear();
  } else {
    templatePath = classFileFor(package.empty() ? simple : package + "." + simple, context);
  }
  if (templatePath.empty() && package.empty() && !tokenSource.empty()) {
    const std::string unit = ClassLoader::sourceUnitOf(tokenSource);
    const std::string unitPackage = sourceMetadataFor(unit)->packageName;
    if (!unitPackage.empty()) {
      templatePath = classFileFor(unitPackage + "." + simple, context);
      if (templatePath.empty()) {
        const fs::path beside = fs::path(unit).parent_path() / (simple + ".zv");
        if (isExistingSourceFile(beside)) templatePath = beside;
      }
      if (!templatePath.empty()) package = unitPackage;
    }
  }
  // A class the interactive loop declared, named by code its session
  // evaluates: its unit has no file, only the session's text under the
  // unit's name.
  // The class's registered source is asked for the plain name: asking as
  // the requester sees it would instantiate the class again, without end
  // when this instance is being generated for a default value of another.
  if (templatePath.empty() && package.empty() && context && context->isKnownType(simple)) {
    const std::string unit = fs::path(registeredSourceOfClass(simple)).filename().string();
    std::string inMemory;
    if (!unit.empty() && isReplUnitPath(unit) && unit != tokenSource && readInMemorySource(unit, inMemory)) {
      templatePath = generateTemplateSource(unit, simple);
    }
  }
  // A class of the program named by code compiled apart from it (an eval
  // snippet): the source that declares the class is its template, as it is
  // for that source's own code, so both name the same instance.
  if (templatePath.empty() && package.empty() && context && context->isKnownType(simple)) {
    const std::string declaring = ClassLoader::sourceFileForClass(simple, context, token);
    if (!declaring.empty() && declaring != tokenSource && isExistingSourceFile(fs::path(declaring)) &&
        [&] {
          std::unordered_map<std::string, std::string> unused;
          return !readClassGenericParameters(fs::path(declaring), simple, unused).empty();
        }()) {
      templatePath = declaring;
    }
  }
  if (templatePath.empty()) {
    if (!context || !token || !context->isKnownType(simple)) {
      throw CompilerException(token, "Unknown generic type " + base, CompilerException::TypeErrorKind);
    }
    std::string inMemory;
    if (tokenSource.empty() || (!fs::exists(tokenSource) && !readInMemorySource(tokenSource, inMemory))) {
      throw CompilerException(token, "Unknown generic type " + base, CompilerException::TypeErrorKind);
    }
    templatePath = generateTemplateSource(tokenSource, simple);
    if (templatePath.empty()) templatePath = tokenSource;
  }
  const std::string templateText = templatePath.string();
  if (package.empty() || sourceDeclaresType(simple, templateText)) {
    const std::string declared = sourceMetadataForPath(templatePath)->packageName;
    if (!declared.empty() || package.empty()) package = declared;
  }
  const std::string qualifiedBase = !nestedBase.empty() ? nestedBase
                                    : package.empty()   ? simple
                                                        : package + "." + simple;
  // G6. The parameters; the class's own parameters name no instance.
  std::unordered_map<std::string, std::string> defaults;
  const std::vector<GenericParamSpec> parameters = readClassGenericParameters(templatePath, simple, defaults);
  if (parameters.empty()) {
    throw CompilerException(token, "Generic parameters not found for " + base, CompilerException::TypeErrorKind);
  }
  if (arguments.empty()) {
    if (context && !token) {
      const std::string current = context->currentClassName();
      if (!current.empty()) {
        const TypeNameParts own = splitArraySuffixes(current);
        const std::string ownBase = own.base.empty() ? current : own.base;
        const std::size_t ownDot = ownBase.rfind('.');
        if ((ownDot == std::string::npos ? ownBase : ownBase.substr(ownDot + 1)) == simple && !own.arguments.empty()) {
          return qualifiedBase + "<" + joinArguments(own.arguments) + ">" + parts.arraySuffix;
        }
      }
    }
    if (token && !tokenSource.empty()) {
      try {
        const std::string tokenKey = canonicalSourcePathString(tokenSource);
        const std::string templateKey = canonicalSourcePath(templatePath);
        if (!tokenKey.empty() && tokenKey == templateKey) {
          std::vector<std::string> names;
          for (const GenericParamSpec &parameter : parameters) names.push_back(parameter.name);
          return baseName + "<" + joinArguments(names) + ">" + parts.arraySuffix;
        }
      } catch (...) {
      }
    }
  }
  // G7. Defaults (a default may name the parameters before it).
  std::vector<std::string> names;
  for (const GenericParamSpec &parameter : parameters) names.push_back(parameter.name);
  const std::size_t required = diamond ? parameters.size() : minimumGenericArgumentCount(parameters);
  for (std::size_t i = arguments.size(); i < required; ++i) {
    const auto found = defaults.find(parameters[i].name);
    std::string value;
    if (found != defaults.end() && !found->second.empty()) {
      value = substituteGenericParameters(found->second, names, arguments);
    } else if (diamond) {
      value = "Object";
    } else {
      throw CompilerException(token, "Missing generic argument for " + base, CompilerException::TypeErrorKind);
    }
    arguments.push_back(ClassLoader::instantiateTypeName(value, context, token));
  }
  // G8.-G9. Count and constraints.
  if (!acceptsGenericArgumentCount(parameters, arguments.size())) {
    throw CompilerException(token, "Invalid number of generic arguments for " + base, CompilerException::TypeErrorKind);
  }
  checkGenericConstraints(parameters, arguments, context, token);
  // G10.-G14. Canonical arguments, identity, reuse or generation, registration.
  const std::string hint = requestingSourceUnit(context, token);
  InstanceRequest request;
  request.qualifiedBase = qualifiedBase;
  request.simpleName = simple;
  request.package = package;
  request.templatePath = templateText;
  request.parameters = parameters;
  for (const std::string &argument : arguments) {
    request.arguments.push_back(normalizeLookupTypeName(qualifyGeneratedTypeText(argument, context, hint, templateText)));
  }
  request.keptUnit = instanceCallerUnit(request.arguments, hint);
  // An instance of a class that names ever deeper instances, of itself or
  // through another class of its unit: the bound would be reached only after
  // ever more instances (two ways of growing double them at each level), so
  // it is refused when first asked for. A class named without arguments is
  // asked for with its defaults only to be known; the instance the program
  // names is refused.
  if (!diamond) refuseEndlesslyGrowingInstance(token, templateText, qualifiedBase, request.arguments);
  checkInstanceNesting(base, request.arguments, token);
  std::string instanceName;
  std::string output;
  if (!materializeGenericInstance(request, instanceName, output)) {
    throw CompilerException(token, "Failed to generate generic instance for " + base + " from " + templateText +
                                       " to " + output,
                            CompilerException::GeneralErrorKind);
  }
  // G15.
  noteGenericInstantiationSite(instanceName, token);
  return instanceName + parts.arraySuffix;
}

} // namespace type_instantiation_detail

namespace tid = type_instantiation_detail;

std::string SourceClassLoader::instanceCacheKey(const std::string &typeText, const std::shared_ptr<Token> &token) {
  // Built in one allocation: a hit of the memo costs the key and one lookup.
  std::string key;
  if (!token) {
    key.reserve(typeText.size() + 2);
    key.append(typeText);
    key.push_back('\x1F');
    key.push_back('0');
    return key;
  }
  key.reserve(typeText.size() + (token->sourceName ? token->sourceName->size() : 0) + tokenTypeName(token->type).size() +
              token->text.size() + 8);
  key.append(typeText);
  key.push_back('\x1F');
  key.push_back('1');
  key.push_back('\x1F');
  if (token->sourceName) key.append(*token->sourceName);
  key.push_back('\x1F');
  key.append(tokenTypeName(token->type));
  key.push_back('\x1F');
  key.append(token->text);
  key.push_back('\x1F');
  key.append(class_loading::tokenFollowsDot(token) ? "Q" : "U");
  return key;
}

std::string SourceClassLoader::instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                                                   const std::shared_ptr<Token> &token) {
  // Built-in names as written.
  if (typeText.empty() || builtinTypeNames().contains(typeText)) return typeText;
  // Function types part by part (not memoised).
  FunctionTypeParts function;
  if (parseFunctionType(typeText, function)) {
    for (std::string &parameter : function.parameterTypes) parameter = instantiateTypeName(parameter, context, token);
    function.returnType = instantiateTypeName(function.returnType, context, token);
    return formatFunctionType(function);
  }
  // Without a Context nothing is memoised.
  if (!context) return generateGenericClassInstance(typeText, context, token);
  // The Context's memo, valid for one revision of its root.
  const std::string key = instanceCacheKey(typeText, token);
  std::string memo;
  if (context->getScopeMemo(key, memo)) return memo;
  std::string result = generateGenericClassInstance(typeText, context, token);
  const bool textual = typeText.find('<') != std::string::npos && !result.empty() &&
                       result.find('<') != std::string::npos && !isGenericInstanceName(result);
  if (!textual) context->putScopeMemo(key, result);
  return result;
}

std::string SourceClassLoader::generateGenericClassInstance(const std::string &typeText,
                                                            const std::shared_ptr<Context> &context,
                                                            const std::shared_ptr<Token> &token) {
  // Names that stay as they are.
  if (typeText.empty()) return typeText;
  const std::string name = normalizeGenericInstanceName(typeText);
  if (name == "this") return name;
  if (context && context->isGenericTypeParameter(name)) return name;
  if (isParameterLikeName(name) && !tid::namesDeclaredClass(name, context, token)) return name;
  // A cast pseudo-type.
  static constexpr std::string_view castPrefix = "__zolv_cast__";
  if (name.starts_with(castPrefix)) {
    const std::string rest = name.substr(castPrefix.size());
    return rest.empty() ? name : std::string(castPrefix) + instantiateTypeName(rest, context, token);
  }
  // An array: Array applied to the element, innermost level first.
  if (name.ends_with("[]")) {
    std::string element = name;
    const int levels = stripArraySuffixes(element);
    std::string instance = instantiateTypeName(element, context, token);
    for (int level = 0; level < levels; ++level) {
      instance = instantiateTypeName("zolv.collections.Array<" + instance + ">", context, token);
    }
    return instance;
  }
  // An instance name.
  if (isGenericInstanceName(name)) return name;
  // A plain class name.
  if (name.find('<') == std::string::npos) {
    return name.find('.') == std::string::npos ? tid::simplePlainName(name, context, token)
                                               : tid::qualifiedPlainName(name, context, token);
  }
  // Generic applications.
  return tid::instantiateGenericApplication(name, context, token);
}

} // namespace zolv::compiler
