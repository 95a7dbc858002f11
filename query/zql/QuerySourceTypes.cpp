#include "query/zql/QuerySourceTypes.h"

#include "compiler/base/CompilerException.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "query/zql/ZqlVocabulary.h"

#include <set>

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

std::string queryableElementType(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                 const std::string &typeName) {
  // 1. A bound instance of a query source kind.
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
  // 2. Its supertypes, depth first, each name once.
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
  // 3.
  return std::string();
}

bool resolveRelationshipMember(const std::shared_ptr<Context> &context, const TokenPtr &position,
                               const std::string &ownerType, const std::string &memberName, std::string &targetType,
                               bool &toMany) {
  // The mapping of entity relationships is read with the typing of
  // queries; until then no member counts as one.
  (void)context;
  (void)position;
  (void)ownerType;
  (void)memberName;
  targetType.clear();
  toMany = false;
  return false;
}

} // namespace zolv::compiler::zql
