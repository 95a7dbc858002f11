#include "query/zql/ZqlSourceTypes.h"

#include "compiler/base/CompilerException.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "query/zql/ZqlVocabulary.h"

#include <cstdint>
#include <set>
#include <unordered_set>

namespace zolv::compiler::zql {

namespace {

std::string trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

} // namespace

bool splitGenericTypeName(std::string_view typeText, std::string &base, std::vector<std::string> &arguments) {
  base.clear();
  arguments.clear();
  const std::size_t open = typeText.find('<');
  if (open == std::string_view::npos || typeText.empty() || typeText.back() != '>') {
    base.assign(typeText);
    return false;
  }
  base.assign(typeText.substr(0, open));
  int depth = 0;
  std::string piece;
  for (char c : typeText.substr(open + 1, typeText.size() - open - 2)) {
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (c == ',' && depth == 0) {
      arguments.push_back(trimBlanks(piece));
      piece.clear();
      continue;
    }
    piece.push_back(c);
  }
  std::string last = trimBlanks(piece);
  if (!last.empty()) arguments.push_back(std::move(last));
  return true;
}

namespace {

std::string findQueryableElementType(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                     const std::string &typeName) {
  // A bound instance of a query source kind.
  if (context) {
    std::vector<std::string> parameters;
    std::vector<std::string> bound;
    try {
      if (ClassLoader::genericSignatureOf(typeName, context, position, parameters, bound) && !bound.empty() &&
          isZqlQueryableSourceType(ClassLoader::resolveTypeName(typeName, context, position))) {
        return bound.front();
      }
    } catch (const CompilerException &) {
    }
  }
  // Its supertypes, depth first, each name once.
  std::vector<std::string> stack{typeName};
  std::set<std::string, std::less<>> visited;
  std::string base;
  std::vector<std::string> arguments;
  while (!stack.empty()) {
    std::string name = std::move(stack.back());
    stack.pop_back();
    if (name.empty() || !visited.insert(name).second) continue;
    const bool generic = splitGenericTypeName(name, base, arguments);
    if (generic && isZqlQueryableSourceType(base) && !arguments.empty() &&
        (!context || !context->isGenericTypeParameter(arguments.front()))) {
      return arguments.front();
    }
    if (!context) continue;
    try {
      std::string resolved = ClassLoader::resolveTypeName(name, context, position);
      if (!resolved.empty() && resolved != name) stack.push_back(std::move(resolved));
      (void)ClassLoader::ensureClassLoaded(name, context, position);
    } catch (const CompilerException &) {
    }
    for (std::string &interfaceName : context->interfacesOf(base.empty() ? name : base)) {
      stack.push_back(std::move(interfaceName));
    }
  }
  return std::string();
}

} // namespace

std::string queryableElementType(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                 const std::string &typeName) {
  if (!context) return findQueryableElementType(context, position, typeName);
  // The walk over the supertypes is the same for every query over a source of
  // this type: its answer is kept in the scope's memo with the type names the
  // class loader keeps there (stamped with the revision, so a class loaded or
  // declared since asks again). The key cannot be a type text's: those never
  // start with the separator.
  const std::string key = "\x1F" "queryable element\x1F" + ClassLoader::instanceCacheKey(typeName, position);
  std::string element;
  if (context->getScopeMemo(key, element)) return element;
  element = findQueryableElementType(context, position, typeName);
  context->putScopeMemo(key, element);
  return element;
}

namespace {

// The simple names of the collection kinds a to-many relationship is held in.
bool isRelationshipCollectionKind(std::string_view simpleName) {
  static const std::set<std::string, std::less<>> kinds = {"Collection",    "IList",      "List",          "ArrayList",
                                                           "ArrayListSync", "LinkedList", "LinkedListSync"};
  return kinds.contains(simpleName);
}

// A property, not static, typed, and carrying a relationship annotation
// (recorded as the member's accessor code).
bool isMappedRelationship(const FieldInfo &member) {
  return member.flag(FieldInfo::Property) && !member.flag(FieldInfo::Static) && !member.type.empty() &&
         member.flag(FieldInfo::AccessorCode);
}

// The classes found loaded for one tree and source under one loader.
struct LoadedQueryClasses {
  const ClassLoaderOperations *loader = nullptr;
  std::uint64_t treeId = 0;
  std::string sourcePath;
  std::unordered_set<std::string> names;
};

thread_local LoadedQueryClasses loadedQueryClasses;

// The memo of the context's tree and source, emptied when they or the loader changed.
LoadedQueryClasses &loadedClassesFor(const Context &context) {
  LoadedQueryClasses &loaded = loadedQueryClasses;
  const ClassLoaderOperations *loader = &classLoaderSeam().get();
  if (loaded.loader != loader || loaded.treeId != context.treeId() || loaded.sourcePath != context.sourcePath()) {
    loaded = LoadedQueryClasses{loader, context.treeId(), context.sourcePath(), {}};
  }
  return loaded;
}

// ensureClassLoaded, answered by the memo once it said true; its errors pass.
bool ensureZqlClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                          const TokenPtr &position) {
  if (!context) return ClassLoader::ensureClassLoaded(typeName, context, position);
  if (loadedClassesFor(*context).names.contains(typeName)) return true;
  if (!ClassLoader::ensureClassLoaded(typeName, context, position)) return false;
  loadedClassesFor(*context).names.insert(typeName);
  return true;
}

} // namespace

bool resolveRelationshipMember(const std::shared_ptr<Context> &context, const TokenPtr &position,
                               const std::string &ownerType, const std::string &memberName, std::string &targetType,
                               bool &toMany) {
  targetType.clear();
  toMany = false;
  if (!context || ownerType.empty() || memberName.empty()) return false;
  // The owner declares the member, or inherits it.
  (void)ensureZqlClassLoaded(ownerType, context, position);
  if (!context->hasField(ownerType, memberName)) return false;
  // A mapped relationship the query may read.
  const FieldInfo member = context->findField(ownerType, memberName);
  if (!isMappedRelationship(member)) return false;
  const std::string accessOwner = context->fieldOwner(ownerType, memberName);
  if (!accessOwner.empty() && !context->isMemberAccessible(accessOwner, member)) return false;
  // The member type's arguments, also of a generated instance.
  const std::string &memberType = member.type;
  std::string base;
  std::vector<std::string> arguments;
  splitGenericTypeName(memberType, base, arguments);
  if (arguments.empty()) ClassLoader::genericInstanceArguments(memberType, arguments);
  if (arguments.empty() && memberType.find('<') != std::string::npos) {
    std::vector<std::string> parameters;
    ClassLoader::genericSignatureOf(memberType, context, position, parameters, arguments);
  }
  // Its simple name.
  std::string resolved = ClassLoader::resolveTypeName(memberType, context, position);
  if (resolved.empty()) resolved = base;
  const std::string_view simple = zqlSimpleTypeName(resolved);
  // A collection of the target, or the target itself.
  std::string written;
  if (isRelationshipCollectionKind(simple)) {
    toMany = true;
    if (arguments.size() != 1 || arguments.front().empty()) return false;
    written = arguments.front();
  } else {
    if (!arguments.empty()) return false;
    written = memberType;
  }
  targetType = ClassLoader::instantiateTypeName(written, context, position);
  if (targetType.empty()) targetType = written;
  // A class the context can load, or at least knows.
  return ensureZqlClassLoaded(targetType, context, position) || context->isKnownType(targetType);
}

bool zqlClassLoads(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &position) {
  if (!context) return false;
  try {
    return ensureZqlClassLoaded(typeName, context, position);
  } catch (const CompilerException &) {
    return false;
  }
}

} // namespace zolv::compiler::zql
