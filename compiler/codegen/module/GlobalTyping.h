// Typing of module globals declared without a type ("### auto typed var ###"):
// the module generators ask these before they lay the globals out, and the
// two reports find the source position and the precise error when a global
// cannot be typed.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;
class Token;

using NodeList = std::vector<std::shared_ptr<AbstractNode>>;

// Gives marked globals the type of their first inferable initialiser.
void inferReplAutoGlobals(const NodeList &nodes, const std::shared_ptr<Context> &context,
                          const std::set<std::string> &leaveAlone);
// The type of the first usable definition (a declaration or a plain "=")
// of the global; empty when none.
std::string resolveReplGlobalType(const NodeList &nodes, const std::shared_ptr<Context> &context,
                                  const std::string &name);
// Whether a declaration or assignment of the nodes defines the name.
bool definesGlobalNameInNodes(const NodeList &nodes, const std::string &name);
// Where to report a global that cannot be typed; compiling its initialiser
// first reports the real fault inside it. Null when there is nothing.
std::shared_ptr<Token> tokenForUnresolvedAutoGlobal(const NodeList &nodes, const std::shared_ptr<Context> &context,
                                                    const std::string &name);
// "Unknown type " + the token's text (TypeError, ClassNotFoundException)
// when the token names an unknown type.
void reportUnknownTypeToken(const std::shared_ptr<Token> &token, const std::shared_ptr<Context> &context);

bool isDefinitionNode(const std::shared_ptr<AbstractNode> &node);
bool isReplInferableExpression(const std::shared_ptr<ExpressionNode> &expression);
bool isCollectionLiteralMarker(const std::string &name);
// The simple part of the name starts with an upper-case ASCII letter.
bool looksLikeTypeName(const std::string &name);

} // namespace zolv::compiler
