#include "compiler/codegen/expressions/TypeNameQualification.h"

#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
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

std::vector<std::string> typeArgumentsWithObjectDefault(std::string_view typeName) {
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return {"Object", "Object"};
  const std::string_view inner = typeName.substr(open + 1, close - open - 1);
  std::vector<std::string> pieces;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i == inner.size() || (inner[i] == ',' && depth == 0)) {
      const std::string piece = trimSpacesAndTabs(trimWhitespaceView(inner.substr(start, i - start)));
      pieces.push_back(piece.empty() ? std::string("Object") : piece);
      start = i + 1;
      continue;
    }
    const char c = inner[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    const bool arrow = c == '>' && i > 0 && inner[i - 1] == '-';
    if (c == ')' || c == ']' || (c == '>' && !arrow)) --depth;
  }
  if (pieces.size() != 2) return {"Object", "Object"};
  return pieces;
}

std::string invocableResultType(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                const std::string &typeName) {
  if (!context || typeName.empty()) return {};
  const auto concrete = [&](const std::string &type) {
    if (type.empty()) return type;
    std::string instance = ClassLoader::instantiateTypeName(type, context, token);
    return instance.empty() ? type : instance;
  };
  FunctionTypeParts parts;
  if (parseFunctionType(typeName, parts)) return concrete(parts.returnType);
  std::vector<std::string> names;
  std::vector<std::string> arguments;
  if (ClassLoader::genericSignatureOf(typeName, context, token, names, arguments) && !arguments.empty() &&
      !arguments.front().empty()) {
    return concrete(arguments.front());
  }
  return concrete(firstGenericArgumentText(typeName));
}

std::string loadedQualifiedTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                    const std::string &typeName) {
  if (typeName.empty()) return typeName;
  std::string result = ClassLoader::instantiateTypeName(typeName, context, token);
  if (result.empty()) result = typeName;
  if (context) {
    (void)ClassLoader::ensureClassLoaded(result, context, token);
    if (result.find('.') == std::string::npos) {
      const std::string package = context->packageOfType(result);
      if (!package.empty()) result = package + "." + result;
    }
  }
  return result;
}

bool typeNameResolves(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                      const std::string &typeName, const std::string &concreteName) {
  if (!context || typeName.empty()) return false;
  if (!context->qualifyTypeName(typeName).empty()) return true;
  if (!concreteName.empty() && concreteName != typeName && !context->qualifyTypeName(concreteName).empty()) return true;
  const std::string &candidate = concreteName.empty() ? typeName : concreteName;
  return context->isKnownType(candidate) || ClassLoader::ensureClassLoaded(candidate, context, token);
}

} // namespace zolv::compiler
