#include "query/zql/ZqlTyping.h"

#include "compiler/base/CompilerException.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "query/zql/QuerySourceTypes.h"
#include "query/zql/ZqlVocabulary.h"

#include <set>
#include <vector>

namespace zolv::compiler::zql {

std::string zqlCollectionElementType(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                     const std::string &typeName) {
  // 1. A bound instance of a collection class.
  if (context) {
    std::vector<std::string> parameters;
    std::vector<std::string> bound;
    try {
      if (ClassLoader::genericSignatureOf(typeName, context, position, parameters, bound) && bound.size() == 1 &&
          isZqlCollectionType(ClassLoader::resolveTypeName(typeName, context, position))) {
        return bound.front();
      }
    } catch (const CompilerException &) {
    }
  }
  // 2.-5. The type and its interfaces, depth first, each name once.
  std::vector<std::string> work{typeName};
  std::set<std::string, std::less<>> visited;
  std::string base;
  std::vector<std::string> arguments;
  while (!work.empty()) {
    std::string name = std::move(work.back());
    work.pop_back();
    if (name.empty() || !visited.insert(name).second) continue;
    splitGenericTypeName(name, base, arguments);
    if (isZqlCollectionType(base) && arguments.size() == 1 &&
        !(context && context->isGenericTypeParameter(arguments.front()))) {
      return arguments.front();
    }
    if (!context) continue;
    try {
      (void)ClassLoader::ensureClassLoaded(name, context, position);
    } catch (const CompilerException &) {
      continue;
    }
    for (std::string &interfaceName : context->interfacesOf(base.empty() ? name : base)) {
      work.push_back(std::move(interfaceName));
    }
  }
  return std::string();
}

} // namespace zolv::compiler::zql
