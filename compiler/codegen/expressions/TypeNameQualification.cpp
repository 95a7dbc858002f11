#include "compiler/codegen/expressions/TypeNameQualification.h"

#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

std::string simpleResolvedTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                   const std::string &typeName) {
  std::string base;
  if (ClassLoader::genericInstanceBaseName(typeName, base) && !base.empty()) return simpleTypeName(base);
  if (context) {
    const std::string resolved = ClassLoader::resolveTypeName(typeName, context, token);
    if (!resolved.empty() && resolved != typeName) return simpleTypeName(resolved);
  }
  return simpleTypeName(typeName);
}

bool typeNamesMatch(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                    const std::string &typeName, std::string_view simpleClassName) {
  if (simpleClassName.empty()) return false;
  const std::string instancePrefix = std::string(simpleClassName) + "__T_";
  // 1.-3. The resolved simple name, its family, its instance base.
  const std::string simple = simpleResolvedTypeName(context, token, typeName);
  if (simple == simpleClassName) return true;
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(simple);
  const std::string family =
      row != nullptr && !row->representation.empty() ? std::string(row->representation) : genericBaseName(simple);
  if (family == simpleClassName || simple.starts_with(instancePrefix)) return true;
  // 4. The name as written.
  const std::string written = simpleTypeName(typeName);
  if (!written.empty() && (written == simpleClassName || written.starts_with(instancePrefix))) return true;
  // 5. The class loader's resolution.
  if (!context) return false;
  const std::string resolved = ClassLoader::resolveTypeName(typeName, context, token);
  if (resolved.empty()) return false;
  const std::size_t dot = resolved.rfind('.');
  return std::string_view(resolved).substr(dot == std::string::npos ? 0 : dot + 1) == simpleClassName;
}

} // namespace zolv::compiler
