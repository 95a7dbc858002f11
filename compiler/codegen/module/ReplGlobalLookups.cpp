/*
 * Answers questions about names met in interactive code: whether a type has a member, which class
 * owns it, whether a type can be loaded, and how a type text or a call's arguments split. The
 * functions keep no state of their own; what is known about types comes from the Context and from
 * ClassLoader. The member search turns each type name into its owner with resolveMemberOwnerType,
 * looks in the field table, then repeats this for the ancestors. The two splitters at the end work
 * on their arguments alone.
 */
#include "compiler/codegen/module/ReplGlobalLookups.h"

#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <set>

namespace zolv::compiler {

namespace repl_lookup_detail {

// Depth-first search that stops at the first hit. The visited set is shared by all branches, so an
// interface reached by two paths is probed once and a cycle among ancestors ends. False for a
// visited owner means only that this path adds nothing new.
bool probeMember(const Context &context, const std::shared_ptr<Context> &shared, const std::string &typeName,
                 const std::string &member, std::set<std::string> &visited) {
  // The owner, each once.
  if (typeName.empty()) return false;
  const std::string owner = resolveMemberOwnerType(typeName, shared, nullptr);
  if (owner.empty() || !visited.insert(owner).second) return false;
  // The owner's own member, also under its simple name.
  const auto &table = context.fieldTable();
  // Table keys are owner, dot, member. For owner geo.Point and member x the first key is
  // geo.Point.x, and the second try below is Point.x.
  if (table.count(owner + "." + member) != 0) return true;
  const std::size_t open = owner.find('<');
  std::string simple = open == std::string::npos ? owner : owner.substr(0, open);
  const std::size_t dot = simple.rfind('.');
  if (dot != std::string::npos) simple = simple.substr(dot + 1);
  if (open == 0) simple.clear();
  if (simple != owner && table.count(simple + "." + member) != 0) return true;
  // The interfaces, then the superclass.
  for (const std::string &interfaceName : context.interfacesOf(owner)) {
    if (probeMember(context, shared, interfaceName, member, visited)) return true;
  }
  // An empty superclass name ends the chain.
  const std::string superclass = context.superClassOf(owner);
  return !superclass.empty() && probeMember(context, shared, superclass, member, visited);
}

}  // namespace repl_lookup_detail

bool hasMemberFastForRepl(const std::shared_ptr<Context> &context, const std::string &typeName,
                          const std::string &member) {
  if (!context || typeName.empty() || member.empty()) return false;
  std::set<std::string> visited;
  return repl_lookup_detail::probeMember(*context, context, typeName, member, visited);
}

std::string resolveMemberOwnerType(const std::string &typeName, const std::shared_ptr<Context> &context,
                                   const TokenPtr &token) {
  // A type known as written.
  if (context && context->isKnownType(typeName)) return typeName;
  // Resolved, else instantiated, else as written.
  std::string resolved = ClassLoader::resolveTypeName(typeName, context, token);
  // The order matters: instantiation is tried only when resolving gives nothing, and the text as
  // written only when both do, so the cuts below have a name to work on.
  if (resolved.empty()) resolved = ClassLoader::instantiateTypeName(typeName, context, token);
  if (resolved.empty()) resolved = typeName;
  // Without generic arguments and instance suffix.
  resolved = resolved.substr(0, resolved.find('<'));
  // A find without a hit gives npos, which keeps the whole text. Box__T_Int becomes Box, and a
  // name without the suffix passes unchanged.
  return resolved.substr(0, resolved.find("__T_"));
}

std::string resolveLoadableTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    const std::string &typeName) {
  if (!context || typeName.empty()) return {};
  std::string instance = ClassLoader::instantiateTypeName(typeName, context, token);
  if (instance.empty()) instance = typeName;
  // The known-type test comes first, so a load is attempted only for a type the Context does not
  // know yet.
  if (context->isKnownType(instance) || ClassLoader::ensureClassLoaded(instance, context, token)) return instance;
  const std::string resolved = ClassLoader::resolveTypeName(instance, context, token);
  if (!resolved.empty() &&
      (context->isKnownType(resolved) || ClassLoader::ensureClassLoaded(resolved, context, token))) {
    // The resolved name only proves that the type exists; the caller still gets the instantiated
    // spelling.
    return instance;
  }
  return {};
}

bool namesKnownTypeForRepl(const std::shared_ptr<Context> &context, const std::string &callee, const TokenPtr &token) {
  if (!context) return false;
  // A built-in value type (Int(text), Double(x.y)) is its own known name.
  if (callee.find_first_of(".<[") == std::string::npos && callee != "Void" && isPrimitiveTypeName(callee)) return true;
  // A class of a file beside the script keeps its plain name: the same name
  // as the callee names a type when it is known or loadable.
  const std::string instance = ClassLoader::instantiateTypeName(callee, context, token);
  // An empty instance name counts as unknown and is never handed to the loader.
  return !instance.empty() &&
         (context->isKnownType(instance) || ClassLoader::ensureClassLoaded(instance, context, token));
}

std::string stripTrailingGenericArguments(const std::string &name) {
  if (name.empty() || name.back() != '>') return name;
  // Scans from the end so that only the last list is cut. In Map<String, List<Int>> the two
  // closing brackets raise depth to 2, the bracket after List lowers it to 1, and the one after
  // Map is met at depth 1, which leaves Map. A<B>.C<D> gives A<B>.C.
  int depth = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '>') {
      ++depth;
    } else if (name[i] == '<') {
      if (depth == 1) return name.substr(0, i);
      --depth;
    }
  }
  // No matching opening bracket: the name comes back whole, which trailingGenericArguments reads
  // as having no list.
  return name;
}

std::vector<std::string> trailingGenericArguments(const std::string &name) {
  const std::string base = stripTrailingGenericArguments(name);
  if (base == name) return {};
  // Takes the text between the outer brackets. For Box<Int> the size is 8 and the base 3, so it
  // starts at 4 and is 8 - 3 - 2 = 3 long: Int.
  return splitGenericArguments(std::string_view(name).substr(base.size() + 1, name.size() - base.size() - 2));
}

std::vector<std::pair<std::string, std::shared_ptr<ExpressionNode>>> splitNamedCallArguments(
    const std::vector<std::shared_ptr<AbstractNode>> &arguments) {
  // Pairs keep the order and number of the arguments, so an index into one is valid for the other.
  std::vector<std::pair<std::string, std::shared_ptr<ExpressionNode>>> pairs;
  pairs.reserve(arguments.size());
  for (const auto &argument : arguments) {
    // Named means an = operator whose left side is a plain identifier without a dot and whose
    // right side is an expression. With x = 1 the pair is x and 1; with a.b = 1 the whole
    // assignment stays one unnamed value.
    const bool named = argument && dynamic_cast<const OperatorExpressionNode *>(argument.get()) != nullptr &&
                       argument->token && argument->token->text == "=" && argument->children.size() == 2 &&
                       argument->children[0] &&
                       dynamic_cast<const ValueExpressionNode *>(argument->children[0].get()) != nullptr &&
                       argument->children[0]->token &&
                       argument->children[0]->token->type == TokenTypes::IDENTIFIER &&
                       argument->children[0]->token->text.find('.') == std::string::npos &&
                       std::dynamic_pointer_cast<ExpressionNode>(argument->children[1]);
    if (named) {
      pairs.emplace_back(argument->children[0]->token->text,
                         std::dynamic_pointer_cast<ExpressionNode>(argument->children[1]));
    } else {
      // The cast gives null for a null argument or a node that is no expression, so the value of
      // an unnamed pair can be null.
      pairs.emplace_back(std::string(), std::dynamic_pointer_cast<ExpressionNode>(argument));
    }
  }
  return pairs;
}

}  // namespace zolv::compiler
