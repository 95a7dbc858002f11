/*
 * Sorts the static type name of an assignment target into the built-in families that have their
 * own lowering. Most tests try the text of the name first and turn to ClassLoader or the built-in
 * class table only when the text does not settle it. The list, array and tuple tests share
 * isCollectionKind, while strings, maps and Double NDArrays have tests of their own. No state is
 * kept between calls, and a name that fails to resolve counts as a non-match instead of an error.
 */
#include "compiler/codegen/declarations/IndexedTargets.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

namespace indexed_targets_detail {

// Turns a CompilerException into an empty string, so callers can compare the result with a
// qualified name directly: empty never equals one.
std::string resolvedName(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (!context || type.empty()) return {};
  try {
    return ClassLoader::resolveTypeName(type, context, token);
  } catch (const CompilerException &) {
    return {};
  }
}

// The "__T_" mark keeps longer class names apart: for "ArrayList", "ArrayList__T_Integer" matches
// and "ArrayListView" does not.
bool namesOrInstanceOf(const std::string &unqualified, const std::string &simpleName) {
  return unqualified == simpleName || unqualified.starts_with(simpleName + "__T_");
}

// The type name without package (the part after the last '.' before any '<').
std::string unqualifiedTypeName(const std::string &type) { return simpleTypeName(type); }

} // namespace indexed_targets_detail

namespace itd = indexed_targets_detail;

// Splits only at commas outside nested brackets: "Map<String, List<Integer>>" gives base "Map" and
// the pieces "String" and "List<Integer>". Anything after the last '>' is dropped. The base must
// not be the same string as the type, which is still read after the base is written.
bool genericArgumentsOf(const std::string &type, std::string &base, std::vector<std::string> &arguments) {
  arguments.clear();
  const std::size_t open = type.find('<');
  const std::size_t close = type.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    base = type;
    return false;
  }
  base = type.substr(0, open);
  std::string piece;
  int depth = 0;
  for (std::size_t i = open + 1; i < close; ++i) {
    const char c = type[i];
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (c == ',' && depth == 0) {
      flushGenericArgument(piece, arguments);
      continue;
    }
    piece += c;
  }
  // The last argument has no comma after it, so it is flushed here.
  flushGenericArgument(piece, arguments);
  return true;
}

bool targetIsString(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (type == "String" || type == "zolv.String") return true;
  if (type.empty() || !context) return false;
  return itd::resolvedName(type, context, token) == "zolv.String";
}

// Runs from the cheapest test to the broadest, and the first match wins. The text test ignores the
// package and needs no context, so it answers even where nothing can be resolved.
bool isCollectionKind(const std::string &type, const std::string &qualifiedName, const std::string &simpleName,
                      const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // Its own name or a generated instance.
  if (type.empty()) return false;
  if (itd::namesOrInstanceOf(itd::unqualifiedTypeName(type), simpleName)) return true;
  // The source form of an instance, resolved.
  std::string name = type;
  std::string display;
  // A generated instance name is swapped for its source form, since that is what gets resolved;
  // other names go on unchanged.
  if (ClassLoader::genericInstanceDisplayName(type, display) && !display.empty()) name = display;
  const std::string resolved = itd::resolvedName(name, context, token);
  if (resolved == qualifiedName) return true;
  // The native family of its built-in row.
  std::string family;
  if (const BuiltinCollectionClass *row = findBuiltinCollectionClass(resolved); row != nullptr) {
    family = std::string(row->representation);
  }
  // Without a family from the table, the resolved name supplies it:
  // "zolv.collections.ArrayList<Integer>" is cut to its base and then to "ArrayList".
  if (family.empty()) {
    std::string base;
    std::vector<std::string> arguments;
    genericArgumentsOf(resolved, base, arguments);
    family = simpleTypeName(base);
  }
  if (family == simpleName) return true;
  return itd::namesOrInstanceOf(itd::unqualifiedTypeName(resolved), simpleName);
}

bool targetIsArrayList(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  return isCollectionKind(type, "zolv.collections.ArrayList", "ArrayList", context, token);
}

bool targetIsArray(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // The size check demands an element type before the brackets: "Integer[]" passes, a bare "[]"
  // does not.
  if (type.size() > 2 && type.ends_with("[]")) return true;
  return isCollectionKind(type, "zolv.collections.Array", "Array", context, token);
}

bool targetIsImmutableList(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  return isCollectionKind(type, "zolv.collections.ImmutableList", "ImmutableList", context, token);
}

bool targetIsTuple(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  return isCollectionKind(type, "zolv.collections.Tuple", "Tuple", context, token);
}

// Tries the table with the name cut at '<', then with the display name of a generated instance.
// Assignability comes last, for types neither lookup recognises as a map.
bool targetIsMap(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (type.empty() || !context) return false;
  const std::string base = type.substr(0, type.find('<'));
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(base);
  if (row != nullptr && row->kind == CollectionKind::Map) return true;
  std::string display;
  if (ClassLoader::genericInstanceDisplayName(type, display)) {
    row = findBuiltinCollectionClass(display);
    if (row != nullptr && row->kind == CollectionKind::Map) return true;
  }
  try {
    return context->isAssignable("zolv.collections.Map<Object, Object>", type);
  } catch (const CompilerException &) {
    return false;
  }
}

// The class must resolve to NDArray first; then the element type is sought in up to four places,
// each tried only while the earlier ones gave nothing.
bool targetIsDoubleNDArray(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (!context || type.empty()) return false;
  if (itd::resolvedName(type, context, token) != "zolv.math.NDArray") return false;
  std::string element;
  std::vector<std::string> arguments;
  if (ClassLoader::genericInstanceArguments(type, arguments) && !arguments.empty()) element = arguments.front();
  if (element.empty()) {
    std::vector<std::string> names;
    // Clears whatever the instance lookup may have left, so front() below can only be an argument
    // from the signature.
    arguments.clear();
    try {
      if (ClassLoader::genericSignatureOf(type, context, token, names, arguments) && !arguments.empty()) {
        element = arguments.front();
      }
    } catch (const CompilerException &) {
    }
  }
  if (element.empty()) element = firstGenericArgument(type);
  if (element.empty() && type.find('<') != std::string::npos) {
    element = firstGenericArgument(ClassLoader::instantiateTypeName(type, context, token));
  }
  // An NDArray with no known element type is rejected here, whereas isDoubleNDArrayTypeName
  // accepts one.
  if (element.empty()) return false;
  return simpleTypeName(element) == "Double";
}

} // namespace zolv::compiler
