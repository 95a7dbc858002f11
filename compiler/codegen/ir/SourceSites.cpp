#include "compiler/codegen/ir/SourceSites.h"

#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/ShownTypeNames.h"

#include <unordered_map>

namespace zolv::compiler {

namespace {

// Per code-generation thread: whether the last source name seen is an
// instance source (the name is held, so its address is not reused), and one
// shared text per template unit for the copies' source names.
struct SiteCache {
  const std::string *lastSource = nullptr;
  std::shared_ptr<const std::string> lastSourceHolder;
  bool lastIsInstance = false;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> unitNames;
};

SiteCache &siteCache() {
  thread_local SiteCache cache;
  return cache;
}

bool isInstanceSource(SiteCache &cache, const std::shared_ptr<const std::string> &source) {
  if (source.get() != cache.lastSource) {
    cache.lastSourceHolder = source;
    cache.lastSource = source.get();
    cache.lastIsInstance = !source->empty() && ClassLoader::isGeneratedInstanceSource(*source);
  }
  return cache.lastIsInstance;
}

} // namespace

TokenPtr sourceSiteToken(const TokenPtr &token) {
  if (!token || !token->sourceName) return token;
  SiteCache &cache = siteCache();
  if (!isInstanceSource(cache, token->sourceName)) return token;
  std::string unitPath;
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (!ClassLoader::templatePositionOf(*token->sourceName, token->line, token->column, token->text, unitPath, line,
                                       column)) {
    return token;
  }
  TokenPtr site = makeToken(nullptr, token->type, token->text, column, line);
  std::shared_ptr<const std::string> &unit = cache.unitNames[unitPath];
  if (!unit) unit = std::make_shared<const std::string>(unitPath);
  site->sourceName = unit;
  return site;
}

std::string shownFrameName(const std::string &name) {
  if (name.find("__T_") == std::string::npos) return name;
  // The owner's part before the last '.' outside brackets names the class.
  int depth = 0;
  std::size_t dot = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '(' || c == '[') ++depth;
    else if ((c == '>' || c == ')' || c == ']') && depth > 0) --depth;
    else if (c == '.' && depth == 0) dot = i;
  }
  if (dot == std::string::npos) return shownTypeName(name);
  const std::string owner = name.substr(0, dot);
  if (owner.find("__T_") == std::string::npos) return name;
  return shownTypeName(owner) + name.substr(dot);
}

} // namespace zolv::compiler
