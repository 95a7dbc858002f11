// The supertype walk of the inheritance checks: over the classes of a parsed
// file and over classes loaded without a parse, following other types
// through the Context and the class loader.
#include "compiler/semantic/checks/DeclarationChecks.h"

#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/LoadedClassChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <functional>
#include <unordered_map>

namespace zolv::compiler {

namespace supertype_graph_detail {

// The simple name of a class node as messages give it.
std::string classNodeSimpleName(const ClassNode &node) {
  return node.simpleName.empty() ? simpleTypeName(node.text) : node.simpleName;
}

// The supertype graph reachable from classes being checked (the roots): a
// parsed file's classes answer with their supertypes as written, classes read
// without a parse with what their reading declared, the Context (loading what
// it does not know) for every other type. One depth-first walk per root with
// an explicit stack visits each type once and reports the first cycle.
//
// Loading a supertype reads other files, whose readings check their classes
// too: while a graph walks it collects the classes such nested readings
// declare as further roots, so that a cycle is reported once. A cycle is
// reported at the first class of a parsed file on it, else at the parsed
// class the walk came from, else at the first class read without a parse.
class SupertypeGraph final : public DeclaredTypeSiteCollector {
public:
  // loadGenericApplications: whether supertypes written as generic
  // applications are instantiated to be followed (a parsed file's check), or
  // only followed when the Context knows them already.
  SupertypeGraph(std::shared_ptr<Context> context, bool loadGenericApplications)
      : context_(std::move(context)), loadGenericApplications_(loadGenericApplications) {}

  // A class of a parsed file: its supertypes as written, resolved among the
  // file's classes first.
  void addParsedRoot(const ClassNode &node) {
    std::vector<std::string> names{node.text, classNodeSimpleName(node)};
    if (context_) {
      std::string qualified = context_->qualifyTypeName(node.text);
      if (!qualified.empty()) names.push_back(std::move(qualified));
    }
    std::vector<std::string> written{node.parentName};
    written.insert(written.end(), node.interfaces.begin(), node.interfaces.end());
    const int id = addRoot(names, node.text, nullptr);
    Vertex &vertex = vertices_[id];
    vertex.token = node.token;
    vertex.locate = nullptr;
    vertex.isParsed = true;
    vertex.simpleName = classNodeSimpleName(node);
    if (!vertex.expanded) {
      vertex.written = std::move(written);
      vertex.hasWritten = true;
    }
  }

  // A class declared by a reading of its file (without a parse): its
  // supertypes are those the reading declared in the site's Context.
  void addDeclaredRoot(const DeclaredTypeSite &site, const std::shared_ptr<Context> &context) {
    std::vector<std::string> names{site.name};
    if (!site.package.empty()) names.push_back(site.package + "." + site.name);
    if (context_) {
      std::string qualified = context_->qualifyTypeName(site.name);
      if (!qualified.empty()) names.push_back(std::move(qualified));
    }
    const int id = addRoot(names, site.name, context);
    Vertex &vertex = vertices_[id];
    if (vertex.isParsed) return;
    if (!vertex.token) {
      vertex.token = site.token;
      vertex.locate = site.locate;
    }
    vertex.simpleName = simpleTypeName(site.name);
  }

  void collect(const DeclaredTypeSite &site, const std::shared_ptr<Context> &context) override {
    addDeclaredRoot(site, context);
  }

  // Throws "Cyclic inheritance involving ..." for the first cycle met.
  void rejectCycles() {
    const Scope collecting(*this);
    std::vector<int> states;
    // Roots that nested readings add while the walk runs are walked too.
    for (std::size_t next = 0; next < roots_.size(); ++next) {
      const int root = roots_[next];
      states.resize(vertices_.size(), 0);
      if (states[root] != 0) continue;
      std::vector<std::pair<int, std::size_t>> stack{{root, 0}};
      states[root] = 1;
      while (!stack.empty()) {
        const int id = stack.back().first;
        expand(id, root);
        if (stack.back().second >= vertices_[id].successors.size()) {
          states.resize(vertices_.size(), 0);
          states[id] = 2;
          stack.pop_back();
          continue;
        }
        const int successor = vertices_[id].successors[stack.back().second++];
        states.resize(vertices_.size(), 0);
        if (states[successor] == 2) continue;
        if (states[successor] == 1) reportCycle(stack, successor, root);
        states[successor] = 1;
        stack.emplace_back(successor, 0);
      }
    }
  }

private:
  struct Vertex {
    std::string name;                  // as the Context knows it
    std::shared_ptr<Context> context;  // where a declared root's supertypes are; else the graph's
    bool isRoot = false;
    bool isParsed = false;             // a root of a parsed file
    TokenPtr token;                    // a root's declaration
    std::function<TokenPtr()> locate;  // finds it when token is empty
    std::string simpleName;            // a root's name in messages
    bool hasWritten = false;           // a parsed root: its supertypes as written
    std::vector<std::string> written;
    std::vector<int> successors;
    bool expanded = false;
  };

  // The vertex of the first of the names that has one (made a root), else a
  // new root vertex; every name then leads to it.
  int addRoot(const std::vector<std::string> &names, const std::string &name,
              const std::shared_ptr<Context> &context) {
    int id = -1;
    for (const std::string &candidate : names) {
      const auto found = byName_.find(candidate);
      if (found != byName_.end()) {
        id = found->second;
        break;
      }
    }
    if (id < 0) {
      id = static_cast<int>(vertices_.size());
      vertices_.push_back(Vertex{});
      vertices_[id].name = name;
    }
    if (context && !vertices_[id].expanded) {
      vertices_[id].name = name;
      vertices_[id].context = context;
    }
    for (const std::string &candidate : names) byName_.emplace(candidate, id);
    if (!vertices_[id].isRoot) {
      vertices_[id].isRoot = true;
      roots_.push_back(id);
    }
    return id;
  }

  [[noreturn]] void reportCycle(const std::vector<std::pair<int, std::size_t>> &stack, int reentered,
                                int root) const {
    std::size_t from = 0;
    while (from < stack.size() && stack[from].first != reentered) ++from;
    for (std::size_t i = from; i < stack.size(); ++i) {
      const Vertex &vertex = vertices_[stack[i].first];
      if (vertex.isParsed) failAt(vertex, vertex.simpleName);
    }
    // A cycle among types of other files, met on the way up from a parsed file.
    if (vertices_[root].isParsed) failAt(vertices_[root], simpleTypeName(vertices_[reentered].name));
    for (std::size_t i = from; i < stack.size(); ++i) {
      const Vertex &vertex = vertices_[stack[i].first];
      if (vertex.isRoot) failAt(vertex, vertex.simpleName);
    }
    failAt(vertices_[root], simpleTypeName(vertices_[reentered].name));
  }

  [[noreturn]] static void failAt(const Vertex &vertex, const std::string &name) {
    TokenPtr token = vertex.token;
    if (!token && vertex.locate) token = vertex.locate();
    throw CompilerException(token, "Cyclic inheritance involving " + name, CompilerException::SyntaxErrorKind);
  }

  void expand(int id, int root) {
    if (vertices_[id].expanded) return;
    vertices_[id].expanded = true;
    // Copies: loading below may add vertices.
    const std::string name = vertices_[id].name;
    const std::shared_ptr<Context> context = vertices_[id].context ? vertices_[id].context : context_;
    std::vector<std::string> names;
    if (vertices_[id].hasWritten) {
      names = vertices_[id].written;
    } else if (context && isFollowed(name, context, vertices_[root].token)) {
      names.push_back(context->superClassOf(name));
      for (const std::string &interfaceName : context->interfacesOf(name)) names.push_back(interfaceName);
    }
    std::vector<int> successors;
    for (const std::string &supertype : names) {
      if (supertype.empty()) continue;
      successors.push_back(vertexOf(supertype));
    }
    vertices_[id].successors = std::move(successors);
  }

  // Whether the type's supertypes can be read: known to the Context, or
  // loaded now.
  bool isFollowed(const std::string &name, const std::shared_ptr<Context> &context, const TokenPtr &token) {
    if (context->isKnownType(name)) return true;
    if (!loadGenericApplications_ && (name.find('<') != std::string::npos || name.find('(') != std::string::npos)) {
      return false;
    }
    return ClassLoader::ensureClassLoaded(name, context, token);
  }

  int vertexOf(const std::string &name) {
    auto found = byName_.find(name);
    if (found != byName_.end()) return found->second;
    std::string qualified = context_ ? context_->qualifyTypeName(name) : std::string();
    if (qualified.empty()) qualified = name;
    found = byName_.find(qualified);
    if (found != byName_.end()) return found->second;
    const int id = static_cast<int>(vertices_.size());
    vertices_.push_back(Vertex{});
    vertices_[id].name = qualified;
    byName_.emplace(qualified, id);
    return id;
  }

  std::shared_ptr<Context> context_;
  bool loadGenericApplications_;
  std::unordered_map<std::string, int> byName_;
  std::vector<Vertex> vertices_;
  std::vector<int> roots_;
};

}  // namespace supertype_graph_detail

void rejectSupertypeCycles(const std::vector<ClassNode *> &classes, const std::shared_ptr<Context> &context,
                           const std::vector<std::pair<DeclaredTypeSite, std::shared_ptr<Context>>> &loaded) {
  supertype_graph_detail::SupertypeGraph graph(context, true);
  for (ClassNode *node : classes) graph.addParsedRoot(*node);
  for (const auto &[site, siteContext] : loaded) graph.addDeclaredRoot(site, siteContext);
  graph.rejectCycles();
}

void validateDeclaredInheritanceGraph(const std::vector<DeclaredTypeSite> &sites,
                                      const std::shared_ptr<Context> &context) {
  if (sites.empty() || !context) return;
  // A file being parsed or a walk that runs on this thread takes them over.
  if (DeclaredTypeSiteCollector *collector = DeclaredTypeSiteCollector::innermost()) {
    for (const DeclaredTypeSite &site : sites) collector->collect(site, context);
    return;
  }
  supertype_graph_detail::SupertypeGraph graph(context, false);
  for (const DeclaredTypeSite &site : sites) graph.addDeclaredRoot(site, context);
  graph.rejectCycles();
}

namespace supertype_graph_detail {

// The checks the class loader asks for, installed as the program starts
// (wherever the checks are linked).
class InstalledLoadedClassChecks final : public LoadedClassChecks {
public:
  void rejectInheritanceCycles(const std::vector<DeclaredTypeSite> &sites,
                               const std::shared_ptr<Context> &context) override {
    validateDeclaredInheritanceGraph(sites, context);
  }
};

InstalledLoadedClassChecks installedLoadedClassChecks;
const bool loadedClassChecksInstalledAtStartUp = (loadedClassChecksSeam().install(&installedLoadedClassChecks), true);

}  // namespace supertype_graph_detail

}  // namespace zolv::compiler
