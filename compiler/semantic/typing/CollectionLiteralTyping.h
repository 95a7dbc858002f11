// Collection literals and comprehensions as typing sees them: the parser's
// marker texts and the collection class each stands for, the literal-aware
// element typing, tuples, and the loop variables of comprehensions.
#pragma once

#include "compiler/base/Token.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class ScopedVariableBinding;

// The family of a marker.
enum class CollectionMarkerFamily { None, List, Array, Set, Map, Tuple, PackedObjects };

struct CollectionMarker {
  std::string_view literal;        // "__zolv_..._literal__", or "" when the family has none
  std::string_view comprehension;  // "__zolv_..._comprehension__", or ""
  CollectionMarkerFamily family;
  std::string_view className;      // the class the literal is typed with
  int mapKind;                     // 1 to 4 for the map markers, else 0
};

// The row whose literal or comprehension marker is the text; null otherwise.
const CollectionMarker *findCollectionMarker(std::string_view text);
// The class of a literal or comprehension marker; "" for any other text.
std::string_view markerClassName(std::string_view text);
bool isListArrayOrSetLiteralMarker(std::string_view text);
bool isListArrayOrSetComprehensionMarker(std::string_view text);

int mapMarkerKind(std::string_view text);
std::string mapClassForKind(int kind);
bool isMapLiteralMarker(std::string_view text);
bool isMapComprehensionMarker(std::string_view text);

// The type of an expression as a collection element: its inferred type, else
// what its literal shape tells.
std::string collectionLiteralType(const std::shared_ptr<ExpressionNode> &node, const std::shared_ptr<Context> &context);
// The element type of a list, array or set literal ("" when nothing types):
// the operands' types merged and refined to a common supertype, where an
// empty collection literal takes the type its siblings agree on when it can
// be built as that type. Null operands are skipped.
std::string literalElementType(const std::vector<std::shared_ptr<ExpressionNode>> &operands,
                               const std::shared_ptr<Context> &context, const TokenPtr &token, bool allowComplex);
// The type of a tuple ("," chain or tuple literal); "" for any other node.
std::string tupleLiteralType(const std::shared_ptr<ExpressionNode> &node);
// Declares loop variable `index` of a comprehension with the type while the
// guard lives; null when nothing is declared (a reused variable).
std::unique_ptr<ScopedVariableBinding> bindComprehensionVariable(const std::shared_ptr<Context> &context,
                                                                 const TokenPtr &bindings, std::size_t index,
                                                                 const std::string &type);
std::vector<std::string> comprehensionBindingNames(const TokenPtr &bindings);
TokenPtr comprehensionBindingAt(const TokenPtr &bindings, std::size_t index);

}  // namespace zolv::compiler
