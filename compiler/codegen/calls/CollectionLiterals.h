// Collection literals and comprehensions: the call families that lower the
// parser's marker calls for lists, linked and immutable lists, arrays, sets,
// maps and tuples and their comprehensions, slices and event emission, and
// the typing questions they ask of the stage above code generation.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class CallableExpressionNode;
class Context;
class ExpressionNode;
class ILGenContext;

// What collection lowering needs of expression typing (and of the loop
// typing of statements): installed as expression typing is loaded
// (semantic/typing/CollectionLiteralTyping.cpp). Using one before that is an
// internal error naming the service.
struct CollectionTypingServices {
  std::string (*expressionType)(const std::shared_ptr<ExpressionNode> &expression) = nullptr;
  // The type of an expression as a collection element: its inferred type,
  // else what its literal shape tells.
  std::string (*elementType)(const std::shared_ptr<ExpressionNode> &expression,
                             const std::shared_ptr<Context> &context) = nullptr;
  // The marker table: the class a literal or comprehension marker stands
  // for ("" for any other text) and the map kind of a map marker (1 to 4).
  std::string_view (*markerClassName)(std::string_view marker) = nullptr;
  int (*mapMarkerKind)(std::string_view marker) = nullptr;
  // Folds the next element type into the accumulated one (complex numbers
  // only for list and array literals).
  void (*mergeElementType)(std::string &accumulated, const std::string &next, const std::shared_ptr<Context> &context,
                           const TokenPtr &token, bool allowComplex) = nullptr;
  // The element type of a list, array or set literal's operands, merged and
  // refined as typing gives it ("" when nothing types).
  std::string (*literalElementType)(const std::vector<std::shared_ptr<ExpressionNode>> &operands,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    bool allowComplex) = nullptr;
  std::vector<std::string> (*bindingNames)(const TokenPtr &bindings) = nullptr;
  // One element type per loop variable; throws for a shape that cannot be
  // destructured.
  std::vector<std::string> (*elementTypes)(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                           const std::string &iterableType, std::size_t variableCount) = nullptr;
};
void installCollectionTypingServices(const CollectionTypingServices &services);

// The static type of an expression (expression typing, through the services).
std::string collectionExpressionType(const std::shared_ptr<ExpressionNode> &expression);

// The marker families, in the order of the call dispatch; true when the
// callee text is one of them and the call was lowered into `result`.
bool lowerCollectionMarkerCall(CallableExpressionNode &node, ILValue &result);

// How a comprehension reads its source, chosen by the source's static type.
enum class CollectionAccessPath { ArrayList, ImmutableList, Array, Tuple, String, Set, Map, None };
// The access path of a static type; None for a type no path serves (an
// object of a class that is no collection). Empty and Object types take the
// ArrayList path, which serves any list at run time.
CollectionAccessPath collectionAccessPathOf(const std::string &type, const std::shared_ptr<Context> &context,
                                            const TokenPtr &token);

// The IR type in which a value of the named element type travels
// ("double", "i1", "i64" or "i8*"), by its simple name.
std::string primitiveStorageIRType(const std::string &typeName);

// The map class of a map literal or comprehension marker; "" otherwise.
std::string mapKindForLiteral(std::string_view marker);

} // namespace zolv::compiler
