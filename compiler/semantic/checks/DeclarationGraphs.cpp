// Structural checks of declarations: cycles among supertypes, the placement
// of this(...) and super(...) calls, and cycles among a class's constructor
// delegations.
#include "compiler/semantic/checks/DeclarationChecks.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace zolv::compiler {

namespace declaration_graph_detail {

// The simple name of a class node as messages give it.
std::string simpleNameOf(const ClassNode &node) {
  return node.simpleName.empty() ? simpleTypeName(node.text) : node.simpleName;
}

[[noreturn]] void failCyclicInheritance(const ClassNode &node) {
  throw CompilerException(node.token, "Cyclic inheritance involving " + simpleNameOf(node),
                          CompilerException::SyntaxErrorKind);
}

// The top-level walk: states 0 unvisited, 1 on the path, 2 finished.
struct FileInheritanceWalk {
  // Maps both spellings of a top-level class, its text and its simple name, to its node, so a
  // supertype matches whichever way it was written.
  std::unordered_map<std::string, ClassNode *> names;
  std::unordered_map<const ClassNode *, int> states;

  // A name that is not a top-level class of the file is passed over here; rejectSupertypeCycles
  // follows such names later.
  void visitName(const std::string &name) {
    const auto found = names.find(name);
    if (found != names.end()) visit(found->second);
  }

  // Depth-first search over the parent and then the interfaces. With A extending B and B extending
  // A, visit(A) sets A to 1, visit(B) sets B to 1, and the return to A finds state 1 and fails
  // naming A.
  void visit(ClassNode *node) {
    if (node == nullptr) return;
    int &state = states[node];
    if (state == 2) return;
    if (state == 1) failCyclicInheritance(*node);
    state = 1;
    visitName(node->parentName);
    for (const std::string &name : node->interfaces) visitName(name);
    // Finished classes end a later visit at once, so two classes sharing one supertype are no
    // cycle.
    states[node] = 2;
  }
};

// Descends through class nodes alone, so a class inside a method body is not collected. The
// starting node itself is not added, and an outer class comes before its nested ones.
void collectClassNodes(const std::shared_ptr<AbstractNode> &node, std::vector<ClassNode *> &out) {
  if (!node) return;
  for (const auto &child : node->children) {
    if (auto *classNode = dynamic_cast<ClassNode *>(child.get())) {
      out.push_back(classNode);
      collectClassNodes(child, out);
    }
  }
}

// The isCall test keeps a plain use of this or super as a value from counting as a constructor
// call.
bool isDelegationCall(const std::shared_ptr<AbstractNode> &node) {
  const auto *call = dynamic_cast<const CallableExpressionNode *>(node.get());
  return call != nullptr && call->token && call->token->isCall && (call->text == "this" || call->text == "super");
}

}  // namespace declaration_graph_detail

void collectConstructorCalls(const std::shared_ptr<AbstractNode> &node, std::vector<std::shared_ptr<AbstractNode>> &out) {
  if (!node) return;
  if (declaration_graph_detail::isDelegationCall(node)) out.push_back(node);
  for (const auto &child : node->children) collectConstructorCalls(child, out);
}

void SemanticParseTimeChecks::validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode) {
  using namespace declaration_graph_detail;
  if (!fileNode) return;
  // Cycles among the top-level classes, in file order.
  FileInheritanceWalk walk;
  std::vector<ClassNode *> topLevel;
  for (const auto &child : fileNode->children) {
    auto *node = dynamic_cast<ClassNode *>(child.get());
    if (node == nullptr) continue;
    topLevel.push_back(node);
    walk.names[node->text] = node;
    walk.names[simpleNameOf(*node)] = node;
  }
  // A lone class is left to rejectSupertypeCycles, which runs below in either case.
  if (topLevel.size() >= 2) {
    for (ClassNode *node : topLevel) {
      if (walk.states[node] == 0) walk.visit(node);
    }
  }
  // Every other cycle through a class of the file: a class that extends
  // itself, cycles through nested types, cycles closed in other files, and
  // cycles through the classes its parse loaded.
  std::vector<ClassNode *> classes;
  collectClassNodes(fileNode, classes);
  std::vector<std::pair<DeclaredTypeSite, std::shared_ptr<Context>>> loaded;
  // Takes the sites over from the collector and empties it, so they are not handed on a second
  // time. With no collector, or one of another kind, the list stays empty.
  if (auto *sites = dynamic_cast<ParsedFileTypeSites *>(DeclaredTypeSiteCollector::innermost())) {
    loaded = std::move(sites->sites);
    sites->sites.clear();
  }
  rejectSupertypeCycles(classes, fileNode->context, loaded);
}

// Gathers the calls at any depth of the body, so one buried inside a nested statement is found and
// rejected too.
void SemanticParseTimeChecks::validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &method) {
  if (!method) return;
  std::vector<std::shared_ptr<AbstractNode>> calls;
  for (const auto &statement : method->children) collectConstructorCalls(statement, calls);
  for (const auto &call : calls) {
    const std::string &text = call->text;
    if (!method->isConstructor) {
      throw CompilerException(call->token, text + "() is only valid in a constructor", CompilerException::SyntaxErrorKind);
    }
    // Compares node identity: the call has to be the first statement itself, not part of it. In a
    // body of super() followed by this(), the second call fails here.
    if (method->children.empty() || method->children.front() != call) {
      throw CompilerException(call->token, text + "() must be the first constructor call",
                              CompilerException::SyntaxErrorKind);
    }
  }
}

// Treats constructors as nodes numbered by duplicateIndex, with an edge to the overload that a
// leading this(...) selects. A constructor without such a call has no edge and ends its chain.
void SemanticParseTimeChecks::validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &classNode) {
  if (!classNode || !classNode->context) return;
  // The key under which the class's constructors are recorded.
  std::string key = classNode->text;
  const std::vector<std::string> generics = classNode->genericParameterNames();
  // A class Box with the generic parameters K and V gives the key "Box<K, V>"; the separator must
  // match the recorded key, or the overload lookup below finds nothing.
  if (!generics.empty()) {
    key += "<";
    for (std::size_t i = 0; i < generics.size(); ++i) key += (i == 0 ? "" : ", ") + generics[i];
    key += ">";
  }
  // One edge per constructor that starts with this(...), in declaration order.
  struct Edge {
    std::uint64_t target;
    TokenPtr token;
  };
  std::map<std::uint64_t, Edge> edges;
  std::vector<std::uint64_t> order;
  for (const auto &child : classNode->children) {
    const auto method = std::dynamic_pointer_cast<MethodNode>(child);
    if (!method || !method->isConstructor || method->children.empty()) continue;
    const auto call = std::dynamic_pointer_cast<CallableExpressionNode>(method->children.front());
    if (!call || !call->token || !call->token->isCall || call->text != "this") continue;
    const std::vector<CallArgument> arguments = normalizeNamedArguments(call->children);
    ConstructorOverload chosen;
    if (!selectConstructorOverloadForArguments(classNode->context, key, arguments, chosen)) {
      throw CompilerException(call->token, "No matching constructor for " + classNode->text,
                              CompilerException::TypeErrorKind);
    }
    // The first edge for an index wins, and order receives each source once. The map sorts by
    // index, so order is what keeps the declaration order for the walk.
    if (edges.emplace(method->duplicateIndex, Edge{chosen.overloadIndex, call->token}).second) {
      order.push_back(method->duplicateIndex);
    }
  }
  // Depth-first from each source in recording order.
  std::map<std::uint64_t, int> states;
  // The lambda receives itself as self because it cannot refer to its own name while being
  // initialised.
  const auto visit = [&](auto &&self, std::uint64_t node) -> void {
    states[node] = 1;
    const auto edge = edges.find(node);
    if (edge != edges.end()) {
      const int targetState = states[edge->second.target];
      // If constructor 0 delegates to 1 and 1 back to 0, visiting 1 finds 0 still at state 1, and
      // the error lands on the call in constructor 1. A constructor that selects itself fails the
      // same way, since its state is set before its edge is read.
      if (targetState == 1) {
        throw CompilerException(edge->second.token, "Constructor delegation cycle in " + classNode->text,
                                CompilerException::SyntaxErrorKind);
      }
      if (targetState == 0) self(self, edge->second.target);
    }
    states[node] = 2;
  };
  for (std::uint64_t source : order) {
    if (states[source] == 0) visit(visit, source);
  }
}

} // namespace zolv::compiler
