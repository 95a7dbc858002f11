/*
 * Implements what syntax nodes share: ids, indent levels, a debug dump and child links. Each new
 * node draws its id from a block reserved by its thread, so threads meet at the atomic counter
 * only when a block runs out.
 */
#include "compiler/codegen/nodes/AbstractNode.h"

#include "compiler/codegen/nodes/ExpressionNode.h"

#include <atomic>
#include <ostream>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#include <cstdlib>
#define ZOLV_HAS_CXXABI 1
#endif

namespace zolv::compiler {

namespace {

constexpr std::int64_t nodeIdBlockSize = 1024;

// Process-wide source of node-id blocks. Touched once per 1,024 nodes per
// thread; lock-free.
constinit std::atomic<std::int64_t> nodeIdCounter{1};

// The thread's current block: ids nextNodeId .. nodeIdBlockEnd - 1.
constinit thread_local std::int64_t nextNodeId = 0;
constinit thread_local std::int64_t nodeIdBlockEnd = 0;

// Both bounds start at 0, so a thread's first call finds its block used up and fetches one. The
// first block is 1 to 1024, the next one 1025 to 2048, whichever thread asks. Ids left over when a
// thread ends are skipped, so ids do not give creation order across threads.
std::int64_t drawNodeId() {
  if (nextNodeId == nodeIdBlockEnd) {
    nextNodeId = nodeIdCounter.fetch_add(nodeIdBlockSize, std::memory_order_seq_cst);
    nodeIdBlockEnd = nextNodeId + nodeIdBlockSize;
  }
  return nextNodeId++;
}

// The run-time class name with its namespace ("zolv::compiler::BlockNode").
std::string runtimeClassName(const std::type_info &type) {
#ifdef ZOLV_HAS_CXXABI
  int status = 0;
  char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    std::string name(demangled);
    std::free(demangled);
    return name;
  }
  // Reached when demangling failed; freeing null is allowed, and the raw type name is returned
  // instead.
  std::free(demangled);
#endif
  return type.name();
}

} // namespace

AbstractNode::AbstractNode(std::string text, std::shared_ptr<Context> context, TokenPtr token)
    : context(std::move(context)), text(std::move(text)), token(std::move(token)), nodeId(drawNodeId()) {}

AbstractNode::~AbstractNode() = default;

std::int32_t AbstractNode::indentLevel() const {
  if (!token) return 0;
  // A column below 1 is no real position: it counts as the first column.
  if (token->column < 1) return 0;
  // Integer division: columns 1 to 4 give level 0, column 9 gives 2.
  return (token->column - 1) / 4;
}

void AbstractNode::dump(std::ostream &out, const std::string &indent) const {
  out << indent << runtimeClassName(typeid(*this)) << ": " << text << '\n';
  const std::string childIndent = indent + "    ";
  for (const auto &child : children) {
    if (!child) {
      out << childIndent << "<null>\n";
      continue;
    }
    child->dump(out, childIndent);
  }
}

void AbstractNode::addChild(std::shared_ptr<AbstractNode> child) {
  // Has to come before the push, which moves child away and leaves it null.
  if (child && !child->context && context) child->context = context;
  children.push_back(std::move(child));
}

std::shared_ptr<AbstractNode> AbstractNode::firstChild() const {
  return children.empty() ? nullptr : children.front();
}

std::shared_ptr<ExpressionNode> AbstractNode::firstChildExpression() const {
  if (children.empty()) return nullptr;
  return std::dynamic_pointer_cast<ExpressionNode>(children.front());
}

} // namespace zolv::compiler
