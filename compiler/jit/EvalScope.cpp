#include "compiler/jit/EvalScope.h"

#include "compiler/base/Token.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeObject.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

namespace eval_scope_detail {

// One parsed version of a file; the mutex is held while its Contexts are
// read for a copy.
struct ParsedCallerFile {
  std::filesystem::file_time_type writeTime;
  std::shared_ptr<FileNode> tree;
  std::mutex treeMutex;
};

struct CallerParseCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<ParsedCallerFile>> files;
};

CallerParseCache &callerParseCache() {
  static CallerParseCache *cache = new CallerParseCache();
  return *cache;
}

std::atomic<std::uint64_t> parseCount{0};

const std::vector<std::string> &evalBuiltinTypeNames() {
  static const std::vector<std::string> names = {
      "Void",  "Boolean", "Byte",   "SByte", "Short",    "UShort", "Int",    "UInt",      "Long", "ULong",
      "Float", "Double",  "CodeUnit", "Char", "String", "Type",   "Object", "Exception", "TypeError"};
  return names;
}

bool isScopeNode(const AbstractNode &node) {
  return dynamic_cast<const FileNode *>(&node) || dynamic_cast<const ClassNode *>(&node) ||
         dynamic_cast<const FunctionNode *>(&node) || dynamic_cast<const MethodNode *>(&node) ||
         dynamic_cast<const BlockNode *>(&node);
}

std::int32_t nodeLine(const AbstractNode &node) { return node.token ? node.token->line : 0; }

std::int32_t maxLineInSubtree(const AbstractNode &node) {
  std::int32_t line = nodeLine(node);
  for (const auto &child : node.children)
    if (child) line = std::max(line, maxLineInSubtree(*child));
  return line;
}

// The simple name of an error or class type: before the first '<', after the last '.'.
std::string simpleTypeNameOf(const std::string &name) { return runtime::errorTypeSimpleName(name); }

void ensureEvalBuiltinTypes(const std::shared_ptr<Context> &context) {
  for (const std::string &name : evalBuiltinTypeNames()) {
    try {
      ClassLoader::ensureClassLoaded(name, context, nullptr);
    } catch (const std::exception &) {
      // A built-in type the loader cannot give is left to the snippet's own checks.
    }
  }
}

void declareClassConstantsForEval(const std::shared_ptr<Context> &context) {
  std::string className = context->currentClassName();
  if (className.empty()) return;
  try {
    className = ClassLoader::instantiateTypeName(className, context, nullptr);
  } catch (const std::exception &) {
    // The name as written stands.
  }
  const std::string simple = simpleTypeNameOf(className);
  for (const auto &[key, field] : context->root().fieldTable()) {
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == key.size()) continue;
    const std::string owner = key.substr(0, dot);
    const std::string member = key.substr(dot + 1);
    if (!field.flag(FieldInfo::Static) || !field.flag(FieldInfo::Readonly)) continue;
    if (context->ownVariableTypes().contains(member)) continue;
    if (owner != className && simpleTypeNameOf(owner) != simple) continue;
    context->markReadonlyVariable(member);
    if (field.flag(FieldInfo::Const)) context->markConstant(member);
  }
}

void declareCallerLocals(const std::shared_ptr<Context> &context) {
  for (const auto &[name, local] : runtime::innermostFrameCallLocals()) {
    if (name.empty()) continue;
    std::string type = local.declaredType;
    if (type.empty()) {
      switch (local.kind) {
      case 1: type = "Int"; break;
      case 2: type = "Double"; break;
      case 3: type = "Boolean"; break;
      case 4: {
        const char *runtimeName = local.pointerWord ? Zolv_objectTypeName(local.pointerWord) : nullptr;
        type = runtimeName != nullptr && *runtimeName != '\0' ? runtimeName : "Object";
        break;
      }
      default: type = "Object"; break;
      }
    }
    context->setVariableType(name, type);
    if (local.readonly) context->markReadonlyVariable(name);
  }
}

// The Context of the interactive chunk running on this thread, when one is.
std::shared_ptr<Context> &interactiveEvalScope() {
  thread_local std::shared_ptr<Context> scope;
  return scope;
}

// A call site in the interactive loop's code: no file ("" or a pseudo name
// in angle brackets such as "<REPL-1>.zv"), or one of its chunks.
bool namesInteractiveCode(const std::string &path) {
  if (path.empty()) return true;
  const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  return (name.front() == '<' && name.find('>') != std::string_view::npos) || name.starts_with("repl_chunk_");
}

// Takes every variable out of the private scope copy: the session's
// variables live in the chunks' own storage, which a snippet does not reach.
// Constants stay.
void hideVariables(const std::shared_ptr<Context> &scope) {
  for (Context *current = scope.get(); current != nullptr; current = current->parent().get()) {
    std::vector<std::string> variables;
    for (const auto &entry : current->ownVariableTypes())
      if (!current->isConstant(entry.first)) variables.push_back(entry.first);
    for (const std::string &name : variables) current->undeclareVariable(name);
  }
}

// Takes out of the private scope copy the locals of the calling function and
// its blocks that the frame has not bound: their declarations have not run
// yet, so they have no value to read, and the snippet reports them unknown.
// The file's own scope (globals, whose storage exists from the start) and
// constants stay.
void hideUnboundCallerLocals(const std::shared_ptr<Context> &scope) {
  std::unordered_set<std::string> bound;
  for (const auto &entry : runtime::innermostFrameCallLocals()) bound.insert(entry.first);
  for (Context *current = scope.get(); current != nullptr && current->parent(); current = current->parent().get()) {
    std::vector<std::string> unbound;
    for (const auto &entry : current->ownVariableTypes())
      if (!bound.contains(entry.first) && !current->isConstant(entry.first)) unbound.push_back(entry.first);
    for (const std::string &name : unbound) current->undeclareVariable(name);
  }
}

// The scope found in the cached tree, copied with its parents under the
// tree's mutex: what the snippet's declarations write stays private.
std::shared_ptr<Context> privateScopeCopy(const std::shared_ptr<FileNode> &tree, std::mutex &treeMutex,
                                          const runtime::SourceLocation &site) {
  const std::lock_guard lock(treeMutex);
  std::shared_ptr<Context> scope;
  if (!site.functionName.empty()) scope = findFunctionScope(tree, site.functionName, "");
  if (!scope) scope = innermostScopeAtLine(tree, site.line);
  if (!scope) scope = tree->context;
  if (!scope) return nullptr;
  std::shared_ptr<Context> copy;
  scope->snapshotInto(copy);
  return copy;
}

} // namespace eval_scope_detail

namespace esc = eval_scope_detail;

std::uint64_t callerSourceParseCount() { return esc::parseCount.load(); }

namespace eval_scope_detail {

std::shared_ptr<ParsedCallerFile> parsedCallerFile(const std::string &path) {
  std::error_code error;
  const std::filesystem::file_time_type writeTime = std::filesystem::last_write_time(path, error);
  if (error) return nullptr;
  CallerParseCache &cache = callerParseCache();
  {
    const std::lock_guard lock(cache.mutex);
    const auto found = cache.files.find(path);
    if (found != cache.files.end() && found->second->tree && found->second->writeTime == writeTime)
      return found->second;
  }
  // Parsed outside the lock; the bytes as they are ("\r\n" included).
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream content;
  content << in.rdbuf();
  TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(content.str()), path));
  parser.generateTree();
  parseCount.fetch_add(1);
  auto parsed = std::make_shared<ParsedCallerFile>();
  parsed->writeTime = writeTime;
  parsed->tree = std::dynamic_pointer_cast<FileNode>(parser.root);
  if (!parsed->tree) return nullptr;
  // The later store wins.
  const std::lock_guard lock(cache.mutex);
  cache.files[path] = parsed;
  return parsed;
}

} // namespace eval_scope_detail

std::shared_ptr<FileNode> parseCallerSourceFile(const std::string &path) {
  const std::shared_ptr<esc::ParsedCallerFile> parsed = esc::parsedCallerFile(path);
  return parsed ? parsed->tree : nullptr;
}

std::shared_ptr<Context> findFunctionScope(const std::shared_ptr<AbstractNode> &node, const std::string &functionName,
                                           const std::string &className) {
  if (!node || functionName.empty()) return nullptr;
  if (dynamic_cast<const FunctionNode *>(node.get()) && node->text == functionName) return node->context;
  if (const auto *method = dynamic_cast<const MethodNode *>(node.get())) {
    const std::string qualified = className.empty() ? method->text
                                  : method->isConstructor ? className + ".<init>"
                                                          : className + "." + method->text;
    if (functionName == qualified || functionName == method->text) return node->context;
  }
  const std::string &childClass = dynamic_cast<const ClassNode *>(node.get()) ? node->text : className;
  for (const auto &child : node->children)
    if (auto found = findFunctionScope(child, functionName, childClass)) return found;
  return nullptr;
}

std::shared_ptr<Context> innermostScopeAtLine(const std::shared_ptr<AbstractNode> &node, std::int32_t line) {
  if (!node || line <= 0) return nullptr;
  const std::int32_t first = esc::nodeLine(*node);
  const std::int32_t last = esc::maxLineInSubtree(*node);
  if ((first > 0 && line < first) || (last > 0 && line > last)) return nullptr;
  std::shared_ptr<Context> answer;
  for (const auto &child : node->children)
    if (auto found = innermostScopeAtLine(child, line)) answer = std::move(found);
  if (answer) return answer;
  return esc::isScopeNode(*node) ? node->context : nullptr;
}

void setInteractiveEvalScope(std::shared_ptr<Context> scope) { esc::interactiveEvalScope() = std::move(scope); }

std::shared_ptr<Context> interactiveEvalScope() { return esc::interactiveEvalScope(); }

std::shared_ptr<Context> buildEvalContext(const runtime::SourceLocation &site) {
  std::shared_ptr<Context> scope;
  if (const std::shared_ptr<Context> &interactive = esc::interactiveEvalScope();
      interactive && esc::namesInteractiveCode(site.path)) {
    // Code of the interactive loop: a private copy of the running chunk's
    // scope, with the session's classes and functions and none of its
    // variables.
    interactive->snapshotInto(scope);
    if (scope) esc::hideVariables(scope);
  } else {
    if (site.path.empty()) return nullptr;
    const std::shared_ptr<esc::ParsedCallerFile> parsed = esc::parsedCallerFile(site.path);
    if (!parsed) return nullptr;
    scope = esc::privateScopeCopy(parsed->tree, parsed->treeMutex, site);
    if (scope && runtime::callDepth() > 0) esc::hideUnboundCallerLocals(scope);
  }
  std::shared_ptr<Context> context;
  if (scope) context = std::make_shared<Context>(scope);
  else if (runtime::callDepth() > 0) context = std::make_shared<Context>(nullptr);
  else return nullptr;
  // A method's frame names its class.
  if (context->currentClassName().empty() && !site.functionName.empty()) {
    const std::size_t dot = site.functionName.rfind('.');
    if (dot != std::string::npos && dot != 0) context->setCurrentClassName(site.functionName.substr(0, dot));
  }
  esc::ensureEvalBuiltinTypes(context);
  esc::declareClassConstantsForEval(context);
  esc::declareCallerLocals(context);
  return context;
}

std::shared_ptr<Context> buildNestedEvalContext(const std::shared_ptr<Context> &runningSnippet) {
  if (!runningSnippet) return nullptr;
  std::shared_ptr<Context> copy;
  runningSnippet->snapshotInto(copy);
  auto context = std::make_shared<Context>(copy);
  esc::ensureEvalBuiltinTypes(context);
  esc::declareClassConstantsForEval(context);
  esc::declareCallerLocals(context);
  return context;
}

} // namespace zolv::compiler
