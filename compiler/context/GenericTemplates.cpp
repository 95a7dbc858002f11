// Generic template tables: read access to the generic function and method
// templates the root keeps per source file and globally.
#include "compiler/context/Context.h"

namespace zolv::compiler {

namespace {

// One immutable empty map per Map type, for lookups that return a reference but have no table to
// point to. Its static lifetime keeps that reference valid after the call.
template <class Map>
const Map &emptyTemplateMap() {
  static const Map empty;
  return empty;
}

} // namespace

// Prefers the root's table for the context's own source file and otherwise returns the table held
// by the given context itself. A file entry that exists but is empty still wins, so the two tables
// are never merged.
const GenericFunctionTemplateMap &Context::genericFunctionTemplates(const Context *context) {
  if (context == nullptr) return emptyTemplateMap<GenericFunctionTemplateMap>();
  const Context &r = context->root();
  const std::string &path = context->sourcePath();
  const std::string key = path.empty() ? std::string() : canonicalSourceKey(path);
  // An empty path gives an empty key, which skips the per-file lookup and goes straight to the
  // fallback.
  if (!key.empty())
    if (auto file = r.fileGenericFunctionTemplateTable_.find(key); file != r.fileGenericFunctionTemplateTable_.end())
      return file->second;
  return context->genericFunctionTemplateTable_;
}

// Same selection order as genericFunctionTemplates, over the method tables.
const GenericMethodTemplateMap &Context::genericMethodTemplates(const Context *context) {
  if (context == nullptr) return emptyTemplateMap<GenericMethodTemplateMap>();
  const Context &r = context->root();
  const std::string &path = context->sourcePath();
  const std::string key = path.empty() ? std::string() : canonicalSourceKey(path);
  if (!key.empty())
    if (auto file = r.fileGenericMethodTemplateTable_.find(key); file != r.fileGenericMethodTemplateTable_.end())
      return file->second;
  return context->genericMethodTemplateTable_;
}

// Asks about a named file instead of the context's own. Only an empty path selects the root's
// global table; a file without an entry gives the empty map, with no fallback to the global
// templates.
const GenericFunctionTemplateMap &Context::genericFunctionTemplatesOfFile(const Context *context,
                                                                          const std::string &sourcePath) {
  if (context == nullptr) return emptyTemplateMap<GenericFunctionTemplateMap>();
  const Context &r = context->root();
  if (sourcePath.empty()) return r.genericFunctionTemplateTable_;
  auto file = r.fileGenericFunctionTemplateTable_.find(canonicalSourceKey(sourcePath));
  // Both branches are const lvalues of the same map type, so the result refers to the stored table
  // and not to a temporary copy.
  return file != r.fileGenericFunctionTemplateTable_.end() ? file->second
                                                           : emptyTemplateMap<GenericFunctionTemplateMap>();
}

const GenericMethodTemplateMap &Context::genericMethodTemplatesOfFile(const Context *context,
                                                                      const std::string &sourcePath) {
  if (context == nullptr) return emptyTemplateMap<GenericMethodTemplateMap>();
  const Context &r = context->root();
  if (sourcePath.empty()) return r.genericMethodTemplateTable_;
  auto file = r.fileGenericMethodTemplateTable_.find(canonicalSourceKey(sourcePath));
  return file != r.fileGenericMethodTemplateTable_.end() ? file->second : emptyTemplateMap<GenericMethodTemplateMap>();
}

// Looks in exactly one table, so a name held only by the global table is not found when a
// non-empty path is given.
bool Context::hasGenericFunctionTemplate(const Context *context, const std::string &sourcePath,
                                         const std::string &functionName) {
  if (context == nullptr) return false;
  const GenericFunctionTemplateMap &table = genericFunctionTemplatesOfFile(context, sourcePath);
  return table.find(functionName) != table.end();
}

bool Context::hasGenericMethodTemplate(const Context *context, const std::string &sourcePath,
                                       const std::string &methodName) {
  if (context == nullptr) return false;
  const GenericMethodTemplateMap &table = genericMethodTemplatesOfFile(context, sourcePath);
  return table.find(methodName) != table.end();
}

} // namespace zolv::compiler
