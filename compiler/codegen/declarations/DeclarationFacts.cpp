/*
 * Answers type questions about declarations and constructor calls, and records per-variable facts
 * for later code generation. Type names are resolved through Context and ClassLoader, with an
 * unusable name giving false or an empty string instead of an error. The two recording functions
 * keep their results in ILGenContext under the variable's name. Both drop the old entry before any
 * test can return, so a redeclared name never keeps facts about its previous value.
 */
#include "compiler/codegen/declarations/DeclarationFacts.h"

#include "compiler/codegen/expressions/IntegerBounds.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

namespace declaration_facts_detail {

bool startsUpperCase(std::string_view text) { return !text.empty() && text.front() >= 'A' && text.front() <= 'Z'; }

// The load is tried only when the context does not know the type yet.
bool isKnownOrLoadable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  return context->isKnownType(type) || ClassLoader::ensureClassLoaded(type, context, token);
}

// A dotted text whose last part begins with a lower-case letter or '_'.
bool isMethodCallText(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  return dot != std::string_view::npos && isValueOrPackageSegment(text.substr(dot + 1));
}

} // namespace declaration_facts_detail

namespace dfd = declaration_facts_detail;

bool isDeclaredArrayTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                             const TokenPtr &token) {
  // Bracketed text is settled without the context, so "Int[]" passes even when the context is
  // null.
  if (endsWithArrayBrackets(typeText)) return true;
  return context && ClassLoader::resolveTypeName(typeText, context, token) == "zolv.collections.Array";
}

bool isListLiteralForArrayType(const std::shared_ptr<ExpressionNode> &value, const std::string &typeText,
                               const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // A null expression makes the cast yield null, so a declaration without a value gives false.
  const auto *call = dynamic_cast<const CallableExpressionNode *>(value.get());
  return call != nullptr && call->token && call->token->text == "__zolv_list_literal__" &&
         isDeclaredArrayTypeName(typeText, context, token);
}

bool isTypePackageVisible(const std::shared_ptr<Context> &context, const std::string &package) {
  // An empty package counts as not visible here; constructorCallTypeName accepts a known type
  // without a package before asking.
  if (!context || package.empty()) return false;
  if (package == "zolv" || package == context->packageName()) return true;
  NameSet imported;
  context->importedPackages(imported);
  return imported.contains(package);
}

// Returns the type name to construct, or an empty string when the callee is not a construction.
// The result can differ from the callee, since a generic form may come back as its instance name.
std::string constructorCallTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    const std::string &callee) {
  // Nothing to construct, or a method call.
  if (!context || callee.empty() || dfd::isMethodCallText(callee)) return {};
  // A known type of a visible package.
  if (context->isKnownType(callee)) {
    const std::string package = context->packageOfType(callee);
    if (package.empty() || isTypePackageVisible(context, package)) return callee;
  }
  // A generic construction of a member (a.b<T>) is a method call.
  const std::size_t open = callee.find('<');
  // The first test looks after the last dot, which may lie inside the arguments: in
  // "items.map<geo.Point>" it sees "Point>". Cutting at '<' leaves "items.map", whose last part
  // marks a method call.
  if (callee.back() == '>' && open != std::string::npos && dfd::isMethodCallText(callee.substr(0, open))) return {};
  // A dotted name of a class.
  if (callee.find('.') != std::string::npos) {
    if (dfd::isKnownOrLoadable(context, token, callee)) return callee;
    const std::size_t dot = callee.rfind('.');
    const std::string last = callee.substr(dot + 1);
    if (dfd::startsUpperCase(last)) {
      // Two or more dots before a capitalised last part are taken as a qualified class without a
      // lookup. With one dot, as in "geo.Point", the context must place "Point" in package "geo";
      // otherwise the checks below decide.
      if (std::count(callee.begin(), callee.end(), '.') >= 2) return callee;
      const std::string package = context->packageOfType(last);
      if (!package.empty() && package == callee.substr(0, dot)) return callee;
    }
  }
  // The name itself or its instance.
  const std::size_t firstDot = callee.find('.');
  // Only a dot before '<' qualifies the generic itself. "geo.Box<Int>" (dot at 3, '<' at 7) stays
  // as written, while "Box<geo.Point>" (dot at 7, '<' at 3) is instantiated.
  const bool dottedGeneric = open != std::string::npos && firstDot != std::string::npos && firstDot < open;
  const std::string candidate = dottedGeneric ? callee : ClassLoader::instantiateTypeName(callee, context, token);
  // An unchanged name must belong to a visible package; an instance name only has to be known or
  // loadable.
  if (candidate == callee) {
    const std::string package = context->packageOfType(callee);
    if (!package.empty() && isTypePackageVisible(context, package) && dfd::isKnownOrLoadable(context, token, callee)) {
      return callee;
    }
  } else if (!candidate.empty() && dfd::isKnownOrLoadable(context, token, candidate)) {
    return candidate;
  }
  return {};
}

void bindDeclaredArrayFastPath(ILGenContext &generation, const std::string &name, const std::string &declaredType,
                               const ILValue &value, const std::shared_ptr<Context> &context, const TokenPtr &token,
                               bool mayLackBuffer) {
  // Only a local holding an unsynchronised Array of primitives.
  generation.forgetArrayFastPath(name);
  if (generation.isTopLevelBlock() || value.type != "i8*" || !isDeclaredArrayTypeName(declaredType, context, token)) {
    return;
  }
  // A type without a row in the builtin table goes on; only a row marked synchronized ends the
  // attempt.
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(declaredType);
  if (row != nullptr && row->synchronized) return;
  // The element type and its storage.
  std::string element = endsWithArrayBrackets(declaredType)
                            ? simpleTypeName(std::string_view(declaredType).substr(0, declaredType.size() - 2))
                            : simpleTypeName(firstGenericArgumentText(declaredType));
  if (element.empty()) {
    // A generated Array instance (what Int[n] types as) names its element
    // among its registered arguments.
    std::vector<std::string> arguments;
    if (ClassLoader::genericInstanceArguments(declaredType, arguments) && !arguments.empty()) {
      element = simpleTypeName(arguments.front());
    }
  }
  // Returning here leaves the name without a fast path, because its entry was already dropped.
  if (element.empty() || !isPrimitiveScalarTypeName(element)) return;
  ArrayFastPathInfo info;
  info.elementTypeName = element;
  info.elementIrType = primitiveStorageIrType(element);
  info.isUnsigned = isUnsignedIntegerTypeName(element);
  info.isFloatingPoint = element == "Float" || element == "Double";
  info.isBoolean = element == "Boolean";
  // Unsigned and Boolean elements cannot be below 0. For the others the flag stays false and the 0
  // stored next carries no meaning.
  info.hasKnownMinimum = info.isUnsigned || info.isBoolean;
  info.knownMinimum = 0;
  // The raw data and the size, fetched once.
  const ArrayRawBuffer buffer = emitArrayRawBuffer(generation, value.value);
  info.dataPointer = buffer.data;
  // knownArraySize fills lengthValue when it succeeds, and is not called if the caller already
  // says the buffer may be missing. Either way the flag ends up true unless the size is known, and
  // the length then comes from the fetched buffer.
  info.mayLackBuffer = mayLackBuffer || !generation.knownArraySize(value.value, info.lengthValue);
  if (info.mayLackBuffer) info.lengthValue = buffer.size;
  generation.bindArrayFastPath(name, info);
}

// The number recorded is a lower bound, not necessarily the exact value, so readers may only
// conclude that the variable is at least that large when it is initialised.
void recordKnownIntegerValue(ILGenContext &generation, const std::string &name, const std::string &declaredType,
                             const ILValue &value, const std::shared_ptr<ExpressionNode> &initialValue) {
  generation.forgetKnownIntegerValue(name);
  if (value.type != "i64" && value.type != "i1") return;
  if (const std::optional<std::int64_t> bound = evaluateIntegerLowerBound(initialValue)) {
    generation.setKnownIntegerValue(name, *bound);
    return;
  }
  const std::string simple = simpleTypeName(declaredType);
  // Without a bound from the initialiser, an unsigned type still guarantees 0; a signed one leaves
  // nothing recorded.
  if (simple == "Byte" || simple == "UShort" || simple == "UInt" || simple == "ULong") {
    generation.setKnownIntegerValue(name, 0);
  }
}

} // namespace zolv::compiler
