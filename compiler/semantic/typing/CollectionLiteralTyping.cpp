/*
 * Turns the parser's marker texts for collection literals and comprehensions into type strings,
 * working from one constant table that maps each marker to a family, a class name and a map kind.
 * An expression goes through full inference first, and its literal shape is consulted when that
 * yields nothing; nested literals recurse, so an inner list is typed before the list around it. An
 * empty string stands for an unknown type until a type argument is written, where it becomes
 * Object. Loop variables of comprehensions are either declared through a scope guard or checked
 * against the variable they reuse. Code generation gets at these functions through two tables of
 * function pointers, filled during static initialization.
 */
#include "compiler/semantic/typing/CollectionLiteralTyping.h"

#include "compiler/codegen/calls/CollectionLiterals.h"
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ComprehensionVariableBinding.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/LoopElementTypes.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/ScopedVariableBinding.h"
#include "compiler/semantic/typing/CommonSupertypes.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/IdentifierTyping.h"
#include "compiler/semantic/typing/NumericTypes.h"
#include "compiler/semantic/typing/TypingMessages.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <array>

namespace zolv::compiler {

namespace literal_detail {

using F = CollectionMarkerFamily;

// Lookups take the first row that matches, so marker texts must stay unique across both columns.
// The map kinds 1 to 4 must also stay distinct, because mapClassForKind goes back from the number
// to the class. The array size has to follow the number of rows: a size larger than the rows would
// add blank entries.
constexpr std::array<CollectionMarker, 15> kCollectionMarkers = {{
    {"__zolv_list_literal__", "__zolv_list_comprehension__", F::List, "zolv.collections.ArrayList", 0},
    {"__zolv_sync_list_literal__", "__zolv_sync_list_comprehension__", F::List, "zolv.collections.ArrayListSync", 0},
    {"__zolv_linked_list_literal__", "__zolv_linked_list_comprehension__", F::List, "zolv.collections.LinkedList", 0},
    {"__zolv_sync_linked_list_literal__", "__zolv_sync_linked_list_comprehension__", F::List,
     "zolv.collections.LinkedListSync", 0},
    {"__zolv_immutable_list_literal__", "__zolv_immutable_list_comprehension__", F::List,
     "zolv.collections.ImmutableList", 0},
    {"__zolv_fixed_array_literal__", "__zolv_fixed_array_comprehension__", F::Array, "zolv.collections.Array", 0},
    {"__zolv_sync_fixed_array_literal__", "__zolv_sync_fixed_array_comprehension__", F::Array,
     "zolv.collections.ArraySync", 0},
    {"__zolv_set_literal__", "__zolv_set_comprehension__", F::Set, "zolv.collections.HashSet", 0},
    {"__zolv_sync_set_literal__", "__zolv_sync_set_comprehension__", F::Set, "zolv.collections.HashSetSync", 0},
    {"__zolv_map_literal__", "__zolv_map_comprehension__", F::Map, "zolv.collections.HashMap", 1},
    {"__zolv_sync_map_literal__", "__zolv_sync_map_comprehension__", F::Map, "zolv.collections.HashMapSync", 2},
    {"__zolv_sorted_map_literal__", "__zolv_sorted_map_comprehension__", F::Map, "zolv.collections.SortedMap", 3},
    {"__zolv_sync_sorted_map_literal__", "__zolv_sync_sorted_map_comprehension__", F::Map,
     "zolv.collections.SortedMapSync", 4},
    {"__zolv_tuple_literal__", "", F::Tuple, "zolv.collections.Tuple", 0},
    {"__zolv_packed_object_array__", "", F::PackedObjects, "", 0},
}};

bool isListArrayOrSet(CollectionMarkerFamily family) {
  return family == F::List || family == F::Array || family == F::Set;
}

// The node kind is tested as well as the text, so a plain value whose token happens to spell the
// marker does not count as a call.
bool isCall(const std::shared_ptr<AbstractNode> &node, std::string_view callee) {
  return node && dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr && node->token &&
         node->token->text == callee;
}

// The literal shape of a value: its token kind.
std::string valueShapeType(const ValueExpressionNode &value, const std::shared_ptr<Context> &context) {
  const TokenPtr &token = value.token;
  if (!token) return {};
  switch (token->type) {
    // The two boolean words have a type by themselves; any other keyword gives the empty string,
    // meaning unknown.
    case TokenTypes::KEYWORD: return token->text == "true" || token->text == "false" ? "Boolean" : "";
    case TokenTypes::IDENTIFIER: return identifierExpressionType(context, token, token->text);
    case TokenTypes::INT_VALUE: return intLiteralType(token->text);
    case TokenTypes::FLOAT_VALUE: return floatLiteralType(token->text);
    case TokenTypes::CHAR: return "Char";
    case TokenTypes::CODE_UNIT: return "CodeUnit";
    case TokenTypes::STRING: return "String";
    case TokenTypes::REGEX: return regexLiteralType(context, token);
    default: return {};
  }
}

// Applied where a type argument is written out, so the result never has a blank slot: an unknown
// type followed by Int becomes "Object, Int".
std::string orObject(std::string type) { return type.empty() ? "Object" : type; }

// An empty list, array, set or map literal: a collection that can still be
// built with any element type.
bool isEmptyCollectionLiteral(const std::shared_ptr<ExpressionNode> &node) {
  if (!node || !node->children.empty() || !node->token ||
      dynamic_cast<const CallableExpressionNode *>(node.get()) == nullptr) {
    return false;
  }
  const CollectionMarker *marker = findCollectionMarker(node->token->text);
  // The lookup also matches comprehension markers, so the literal column is compared again: a
  // comprehension without children is not an empty literal. Tuples and packed object arrays are
  // left out, as their types have no element type that siblings could supply.
  return marker != nullptr && marker->literal == node->token->text &&
         (isListArrayOrSet(marker->family) || marker->family == F::Map);
}

// The operands' types folded into one, refined to the elements' common
// supertype; the empty collection literals among them left out on request.
std::string foldElementTypes(const std::vector<std::shared_ptr<ExpressionNode>> &operands,
                             const std::shared_ptr<Context> &context, const TokenPtr &token, bool allowComplex,
                             bool withoutEmptyLiterals) {
  std::string element;
  std::vector<std::string> elementTypes;
  for (const auto &operand : operands) {
    // Null operands occur because callers cast child nodes to expressions and keep the failed
    // casts in the list.
    if (!operand || (withoutEmptyLiterals && isEmptyCollectionLiteral(operand))) continue;
    // For a nested literal this leads back into literalElementType, so the inner element type is
    // settled before it is merged here.
    elementTypes.push_back(collectionLiteralType(operand, context));
    // The merge keeps one running type and is given the operand's own token, while the refinement
    // after the loop sees the complete list of types and the token of the whole literal.
    mergeElementType(element, elementTypes.back(), context, operand->token, allowComplex);
  }
  refineObjectElementType(element, elementTypes, context, token);
  return element;
}

}  // namespace literal_detail

std::string literalElementType(const std::vector<std::shared_ptr<ExpressionNode>> &operands,
                               const std::shared_ptr<Context> &context, const TokenPtr &token, bool allowComplex) {
  using literal_detail::isEmptyCollectionLiteral;
  // A null context takes the plain fold, because the sibling check below calls the context
  // directly. An operand list without empty literals, including one with no operands at all, has
  // nothing to adapt and ends here too.
  if (!context || std::none_of(operands.begin(), operands.end(), isEmptyCollectionLiteral)) {
    return literal_detail::foldElementTypes(operands, context, token, allowComplex, false);
  }
  // Empty literals take the type their siblings agree on when they can be
  // built as it (an empty list beside lists of Int is a list of Int);
  // otherwise every operand counts as it is.
  const std::string siblings = literal_detail::foldElementTypes(operands, context, token, allowComplex, true);
  // An empty result means the siblings gave no type, and Object means they share nothing more
  // precise; in both cases there is no type for the empty literals to adopt.
  bool taken = !siblings.empty() && siblings != "Object";
  const std::string siblingClass = taken ? ClassLoader::resolveTypeName(siblings, context, token) : std::string();
  // All empty literals must fit or none is adapted: the first failure ends the loop and the fold
  // below counts every operand as it stands. For siblings of type zolv.collections.ArrayList<Int>,
  // an empty array list passes the class test, while an empty linked list resets the flag.
  for (std::size_t i = 0; taken && i < operands.size(); ++i) {
    if (!isEmptyCollectionLiteral(operands[i])) continue;
    // Only a literal of the siblings' own class (an empty linked list stays
    // a linked list beside array lists).
    if (markerClassName(operands[i]->token->text) != siblingClass) {
      taken = false;
      break;
    }
    // The literal is typed again with the sibling type as the expected one, and its own unaided
    // type is passed along as the third argument. The answer must then be assignable to the
    // sibling type, so an expected type that was not taken up is caught here.
    const std::string as = inferExpressionTypeWithExpected(operands[i], siblings, inferExpressionType(operands[i]));
    taken = !as.empty() && context->isAssignable(siblings, as);
  }
  if (taken) return siblings;
  return literal_detail::foldElementTypes(operands, context, token, allowComplex, false);
}

const CollectionMarker *findCollectionMarker(std::string_view text) {
  // Rows without a comprehension form store an empty text there, so without this check an empty
  // text would match the tuple row. The returned pointer refers to the constant table and stays
  // valid for the whole run.
  if (text.empty()) return nullptr;
  for (const CollectionMarker &marker : literal_detail::kCollectionMarkers) {
    if (marker.literal == text || marker.comprehension == text) return &marker;
  }
  return nullptr;
}

std::string_view markerClassName(std::string_view text) {
  const CollectionMarker *marker = findCollectionMarker(text);
  // An empty view does not prove that the text is no marker: the packed object array has a row but
  // no class name.
  return marker == nullptr ? std::string_view() : marker->className;
}

bool isListArrayOrSetLiteralMarker(std::string_view text) {
  const CollectionMarker *marker = findCollectionMarker(text);
  // A lookup succeeds for either column, so the literal column is compared again to turn away the
  // comprehension marker of the same row.
  return marker != nullptr && marker->literal == text && literal_detail::isListArrayOrSet(marker->family);
}

bool isListArrayOrSetComprehensionMarker(std::string_view text) {
  const CollectionMarker *marker = findCollectionMarker(text);
  return marker != nullptr && marker->comprehension == text && literal_detail::isListArrayOrSet(marker->family);
}

int mapMarkerKind(std::string_view text) {
  const CollectionMarker *marker = findCollectionMarker(text);
  // Zero covers both an unknown text and a marker of another family.
  return marker == nullptr ? 0 : marker->mapKind;
}

std::string mapClassForKind(int kind) {
  for (const CollectionMarker &marker : literal_detail::kCollectionMarkers) {
    // Rows outside the map family carry kind 0, so without the test for zero a request for kind 0
    // would return the array list class. Kind 3, for example, gives zolv.collections.SortedMap.
    if (kind != 0 && marker.mapKind == kind) return std::string(marker.className);
  }
  return {};
}

bool isMapLiteralMarker(std::string_view text) {
  // Both markers of a map row share one kind, so the kind alone cannot tell them apart.
  // "__zolv_map_literal__" and "__zolv_map_comprehension__" both have kind 1, and the text search
  // lets the first through and rejects the second.
  return text.find("_literal__") != std::string_view::npos && mapMarkerKind(text) != 0;
}

bool isMapComprehensionMarker(std::string_view text) {
  return text.find("_comprehension__") != std::string_view::npos && mapMarkerKind(text) != 0;
}

std::string collectionLiteralType(const std::shared_ptr<ExpressionNode> &node, const std::shared_ptr<Context> &context) {
  // Full inference first.
  if (!node) return {};
  // Inference takes no context here; the context matters just for the fallbacks that follow, which
  // run when inference returns an empty string.
  std::string inferred = inferExpressionType(node);
  if (!inferred.empty()) return inferred;
  // A value by its token.
  if (const auto *value = dynamic_cast<const ValueExpressionNode *>(node.get())) {
    return literal_detail::valueShapeType(*value, context);
  }
  // A literal by its marker.
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) == nullptr || !node->token) return {};
  const std::string &marker = node->token->text;
  if (isListArrayOrSetLiteralMarker(marker)) {
    std::vector<std::shared_ptr<ExpressionNode>> operands;
    // A child that is no expression becomes a null entry, which the fold skips.
    for (const auto &child : node->children) operands.push_back(std::dynamic_pointer_cast<ExpressionNode>(child));
    const std::string element = literalElementType(operands, context, node->token, true);
    // With an unknown element type, as for an empty array list literal, the result is
    // zolv.collections.ArrayList<Object>.
    return std::string(markerClassName(marker)) + "<" + literal_detail::orObject(element) + ">";
  }
  if (marker == "__zolv_tuple_literal__") {
    std::string types;
    for (const auto &child : node->children) {
      auto operand = std::dynamic_pointer_cast<ExpressionNode>(child);
      if (!operand) continue;
      // Tuple elements are typed by position and never merged, so an unknown element keeps its
      // place as Object instead of shifting the later ones.
      types += (types.empty() ? "" : ", ") + literal_detail::orObject(collectionLiteralType(operand, context));
    }
    return "zolv.collections.Tuple<" + types + ">";
  }
  if (isMapLiteralMarker(marker)) {
    std::string keyType;
    std::string valueType;
    // Keys and values unify by equal texts; unknown ones are ignored.
    auto unify = [](std::string &unified, const std::string &next) {
      // Int, unknown, Int stays Int, while Int followed by String becomes Object. Object is final,
      // since any later differing type sets it to Object again. No common supertype is looked up,
      // unlike for list elements.
      if (unified.empty()) unified = next;
      else if (!next.empty() && next != unified) unified = "Object";
    };
    // Children alternate between key and value. Writing the bound as i + 1 < size leaves out a key
    // without a value and also holds for an empty map, where size - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < node->children.size(); i += 2) {
      auto key = std::dynamic_pointer_cast<ExpressionNode>(node->children[i]);
      auto value = std::dynamic_pointer_cast<ExpressionNode>(node->children[i + 1]);
      if (!key || !value) continue;
      unify(keyType, collectionLiteralType(key, context));
      unify(valueType, collectionLiteralType(value, context));
    }
    return mapClassForKind(mapMarkerKind(marker)) + "<" + literal_detail::orObject(keyType) + ", " +
           literal_detail::orObject(valueType) + ">";
  }
  if (marker == "__zolv_packed_object_array__") return "Object[]";
  return {};
}

std::string tupleLiteralType(const std::shared_ptr<ExpressionNode> &node) {
  // Only a "," chain or a tuple literal.
  const bool commaChain = node && dynamic_cast<const OperatorExpressionNode *>(node.get()) != nullptr &&
                          node->token && node->token->text == ",";
  // The empty string tells the caller that the node is not a tuple; a real tuple yields a Tuple
  // type even when its elements are unknown.
  if (!commaChain && !literal_detail::isCall(node, "__zolv_tuple_literal__")) return {};
  // The elements' own types.
  std::vector<std::shared_ptr<ExpressionNode>> elements;
  collectTupleElements(node, elements);
  std::string types;
  for (const auto &element : elements) {
    // Elements go straight to inference without the literal-shape fallback of
    // collectionLiteralType, so whatever inference leaves unknown is written as Object.
    types += (types.empty() ? "" : ", ") + literal_detail::orObject(inferExpressionTypeImpl(element));
  }
  return "zolv.collections.Tuple<" + types + ">";
}

std::vector<std::string> comprehensionBindingNames(const TokenPtr &bindings) {
  std::vector<std::string> names;
  if (!bindings) return names;
  if (const auto *many = dynamic_cast<const ComprehensionBindingToken *>(bindings.get())) {
    // A missing binding still adds an empty name, which keeps positions in the result equal to
    // positions in the bindings.
    for (const TokenPtr &binding : many->bindings) names.push_back(binding ? binding->text : std::string());
    return names;
  }
  names.push_back(bindings->text);
  return names;
}

TokenPtr comprehensionBindingAt(const TokenPtr &bindings, std::size_t index) {
  if (const auto *many = dynamic_cast<const ComprehensionBindingToken *>(bindings.get())) {
    // An index past the end gives null, which bindComprehensionVariable treats as nothing to
    // declare.
    return index < many->bindings.size() ? many->bindings[index] : nullptr;
  }
  // A single binding is returned for whatever index is asked. Null bindings also end here and come
  // back as null.
  return bindings;
}

std::unique_ptr<ScopedVariableBinding> bindComprehensionVariable(const std::shared_ptr<Context> &context,
                                                                 const TokenPtr &bindings, std::size_t index,
                                                                 const std::string &type) {
  // The binding's name.
  const TokenPtr token = comprehensionBindingAt(bindings, index);
  // Without a usable name or a context there is nothing to declare or check, and the null result
  // is the same as for a reused variable.
  if (!token || token->text.empty() || !context) return nullptr;
  const std::string &name = token->text;
  // A reused variable is assigned, not declared.
  const auto *many = dynamic_cast<const ComprehensionBindingToken *>(bindings.get());
  // The flags may be fewer than the bindings; a position without a flag counts as a new variable,
  // as does a single plain binding.
  if (many != nullptr && index < many->bindsExistingVariable.size() && many->bindsExistingVariable[index]) {
    if (context->isReadonlyVariable(name)) {
      throw CompilerException(token, std::string(node_messages::readOnlyVariablePrefix) + name + "'",
                              CompilerException::SyntaxErrorKind);
    }
    const std::string existing = context->variableType(name);
    // The check needs both types to be known and neither to be the auto marker. Equal texts pass
    // without asking the context; otherwise the loop's type must be assignable to the variable's
    // existing type.
    if (!type.empty() && !existing.empty() && type != AutoTypedMarker && existing != AutoTypedMarker &&
        type != existing && !context->isAssignable(existing, type)) {
      throw CompilerException(token, name + TypingMessages::mustBeA + existing + TypingMessages::notA + type + ")",
                              CompilerException::TypeErrorKind);
    }
    // The variable belongs to an outer scope, so no guard is created that would end it with the
    // comprehension. For a new variable the caller must hold the returned guard as long as the
    // body is being typed.
    return nullptr;
  }
  // A new variable for the comprehension's body.
  return std::make_unique<ScopedVariableBinding>(context, name, type);
}

namespace comprehension_services_detail {

void checkExistingComprehensionVariable(const std::shared_ptr<Context> &context, const TokenPtr &bindings,
                                        std::size_t index, const std::string &elementType) {
  (void)bindComprehensionVariable(context, bindings, index, elementType);
}

std::shared_ptr<AbstractNode> makeComprehensionAssignment(const std::string &target,
                                                          const std::shared_ptr<Context> &context,
                                                          const TokenPtr &token, std::shared_ptr<AbstractNode> value) {
  // Builds a plain "=" assignment to the target, with the moved value added as its child.
  auto assignment = std::make_shared<AssignmentNode>(target, "=", context, token);
  assignment->addChild(std::move(value));
  return assignment;
}

// Code generation reaches the bindings of comprehensions through these; they
// are installed as expression typing is loaded.
const bool comprehensionServicesInstalled = [] {
  // The lambda runs once as the initializer of a namespace-scope constant. The order of such
  // initializers across source files is not fixed, so another file's static initializer must not
  // count on these services being installed.
  ComprehensionBindingServices services;
  services.bindingAt = &comprehensionBindingAt;
  services.checkExistingVariable = &checkExistingComprehensionVariable;
  services.makeAssignment = &makeComprehensionAssignment;
  installComprehensionBindingServices(services);
  CollectionTypingServices collections;
  // The two entries differ on untyped nodes: expressionType may return an empty string where
  // elementType still tries the literal's shape.
  collections.expressionType = &inferExpressionType;
  collections.elementType = &collectionLiteralType;
  collections.mergeElementType = &mergeElementType;
  collections.literalElementType = &literalElementType;
  collections.bindingNames = &comprehensionBindingNames;
  collections.elementTypes = &destructuringElementTypes;
  collections.markerClassName = &markerClassName;
  collections.mapMarkerKind = &mapMarkerKind;
  installCollectionTypingServices(collections);
  return true;
}();

}  // namespace comprehension_services_detail

}  // namespace zolv::compiler
