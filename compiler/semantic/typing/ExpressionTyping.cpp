// The entry of expression typing: the per-thread memo validated against the
// root Context's revision, the guard against typing a node inside its own
// typing, and the fallback of identifiers to their initializer's type.
#include "compiler/semantic/typing/ExpressionTyping.h"

#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/sources/SourceContents.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace zolv::compiler {

namespace memo_detail {

struct MemoEntry {
  std::string type;  // never empty
  std::uint64_t revision = 0;
  std::uint64_t treeId = 0;          // the tree the revision counts
  std::uint64_t textGeneration = 0;  // sourceTextGeneration when computed
};

// Revisions of one tree reached from one another through changes of template
// copies only (TemplateCopyTyping): an entry computed at any revision from
// `from` to `to` is as current at `to` as one computed there.
struct EquivalentRevisions {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

// A dotted name's type in one scope (findScopeNameTypeMemo). The entry holds
// the token it was computed for, and with it the source name it was keyed
// by, so that no other text takes that address while the entry lives.
struct ScopeNameEntry {
  std::weak_ptr<Context> scope;
  TokenPtr token;
  std::string type;  // never empty
  std::uint64_t revision = 0;
  std::uint64_t treeId = 0;
  std::uint64_t textGeneration = 0;
};

// The scope's and the source name's addresses, then the caller's key.
std::string scopeNameMemoKey(const Context *scope, const std::string *source, const std::string &key) {
  std::string full;
  full.reserve(2 * sizeof(std::uintptr_t) + key.size());
  for (const std::uintptr_t address : {reinterpret_cast<std::uintptr_t>(scope), reinterpret_cast<std::uintptr_t>(source)}) {
    for (std::size_t i = 0; i < sizeof address; ++i) full.push_back(static_cast<char>((address >> (8 * i)) & 0xFF));
  }
  full += key;
  return full;
}

// Everything typing keeps per thread: created empty on first use, destroyed
// with the thread, never shared.
struct TypingThreadState {
  std::unordered_map<std::int64_t, MemoEntry> memo;  // threadExpressionTypeMemo
  std::unordered_map<std::string, ScopeNameEntry> scopeNames;
  std::unordered_set<std::int64_t> inProgress;     // threadTypingInProgress
  TypingMemoStatistics statistics;
  std::unordered_map<std::uint64_t, EquivalentRevisions> equivalent;  // per tree id
};

// The entry answers at the tree's current revision.
bool isCurrent(const TypingThreadState &state, const MemoEntry &entry, std::uint64_t revision) {
  if (entry.revision == revision) return true;
  const auto range = state.equivalent.find(entry.treeId);
  return range != state.equivalent.end() && range->second.to == revision && range->second.from <= entry.revision &&
         entry.revision <= revision;
}

// Records that only template copies changed from one revision to the next.
void noteEquivalentRevisions(TypingThreadState &state, std::uint64_t treeId, std::uint64_t from, std::uint64_t to) {
  EquivalentRevisions &range = state.equivalent[treeId];
  if (range.to != from || range.to == 0) range.from = from;
  range.to = to;
}

TypingThreadState &typingThreadState() {
  thread_local TypingThreadState state;
  return state;
}

// The clearer the Context calls on every recorded change.
void clearTypingThreadTables() {
  TypingThreadState &state = typingThreadState();
  state.memo.clear();
  state.inProgress.clear();
  state.scopeNames.clear();
}

// Installs the clearer once per process, before the first memo entry exists.
void ensureClearerInstalled() {
  static const bool installed = (installThreadTypeQueryCacheClearer(&clearTypingThreadTables), true);
  (void)installed;
}

// Removes its node id from the in-progress set on every exit.
class TypingInProgressGuard {
public:
  explicit TypingInProgressGuard(std::int64_t id) : id_(id) {}
  TypingInProgressGuard(const TypingInProgressGuard &) = delete;
  TypingInProgressGuard &operator=(const TypingInProgressGuard &) = delete;
  ~TypingInProgressGuard() {
    if (id_ != 0) typingThreadState().inProgress.erase(id_);
  }

private:
  std::int64_t id_ = 0;
};

}  // namespace memo_detail

std::string variableTypeFallback(const std::shared_ptr<ExpressionNode> &expression) {
  // Only an identifier value with a Context.
  if (!expression || !expression->context) return {};
  if (dynamic_cast<const ValueExpressionNode *>(expression.get()) == nullptr) return {};
  // A plain name.
  const TokenPtr &token = expression->token;
  if (!token || token->type != TokenTypes::IDENTIFIER || token->text.find('.') != std::string::npos) return {};
  // Its initializer's recorded type.
  std::string type = expression->context->variableInitializerType(token->text);
  return type == "Void" ? std::string() : type;
}

std::string SemanticExpressionTyping::inferExpressionType(const std::shared_ptr<ExpressionNode> &expression) {
  // No node or no Context: unknown.
  if (!expression) return {};
  const Context *context = expression->context.get();
  if (context == nullptr) return {};
  memo_detail::TypingThreadState &state = memo_detail::typingThreadState();
  ++state.statistics.queries;
  // A memo entry of the current revision answers.
  const std::int64_t key = expression->nodeId;
  const std::uint64_t revision = context->revision();
  const std::uint64_t textGeneration = sourceTextGeneration();
  auto found = state.memo.find(key);
  if (found != state.memo.end()) {
    if (found->second.textGeneration == textGeneration && memo_detail::isCurrent(state, found->second, revision)) {
      ++state.statistics.hits;
      return found->second.type;
    }
    ++state.statistics.staleRecomputations;
  }
  memo_detail::ensureClearerInstalled();
  // A node already being typed on this thread: its initializer's type.
  const std::shared_ptr<ExpressionNode> node = expression;  // kept alive while it is typed
  if (!state.inProgress.insert(key).second) return variableTypeFallback(node);
  std::string result;
  {
    // The uncached computation; the guard removes the id on every exit.
    memo_detail::TypingInProgressGuard guard(key);
    result = inferExpressionTypeImpl(node);
  }
  // An unknown or valueless identifier takes its initializer's type.
  if (result.empty() || result == "Void") {
    std::string fallback = variableTypeFallback(node);
    if (!fallback.empty()) result = std::move(fallback);
  }
  // Known results are kept under the revision read before computing.
  if (!result.empty()) {
    memo_detail::MemoEntry &entry = state.memo[key];
    entry.type = result;
    entry.revision = revision;
    entry.treeId = context->treeId();
    entry.textGeneration = textGeneration;
  }
  return result;
}

bool findScopeNameTypeMemo(const std::shared_ptr<Context> &scope, const TokenPtr &token, const std::string &key,
                           std::string &type, TokenPtr &computedFor) {
  if (!scope || !token) return false;
  const memo_detail::TypingThreadState &state = memo_detail::typingThreadState();
  if (state.scopeNames.empty()) return false;
  const auto found = state.scopeNames.find(memo_detail::scopeNameMemoKey(scope.get(), token->sourceName.get(), key));
  if (found == state.scopeNames.end()) return false;
  const memo_detail::ScopeNameEntry &entry = found->second;
  // The same scope (not a later one at the same address), at the same
  // revision of its tree and the same source texts.
  if (entry.scope.owner_before(scope) || scope.owner_before(entry.scope)) return false;
  if (entry.revision != scope->revision() || entry.treeId != scope->treeId() ||
      entry.textGeneration != sourceTextGeneration()) {
    return false;
  }
  type = entry.type;
  computedFor = entry.token;
  return true;
}

void keepScopeNameTypeMemo(const std::shared_ptr<Context> &scope, const TokenPtr &token, const std::string &key,
                           const std::string &type, std::uint64_t revision, std::uint64_t textGeneration) {
  if (!scope || !token || type.empty()) return;
  memo_detail::ensureClearerInstalled();
  memo_detail::TypingThreadState &state = memo_detail::typingThreadState();
  state.scopeNames.insert_or_assign(
      memo_detail::scopeNameMemoKey(scope.get(), token->sourceName.get(), key),
      memo_detail::ScopeNameEntry{scope, token, type, revision, scope->treeId(), textGeneration});
}

struct PreservedTypingMemo::SavedEntries {
  std::unordered_map<std::int64_t, memo_detail::MemoEntry> memo;
};

PreservedTypingMemo::PreservedTypingMemo() : saved_(std::make_unique<SavedEntries>()) {
  saved_->memo.swap(memo_detail::typingThreadState().memo);
}

PreservedTypingMemo::~PreservedTypingMemo() { saved_->memo.swap(memo_detail::typingThreadState().memo); }

struct TemplateCopyTyping::SavedEntries {
  std::unordered_map<std::int64_t, memo_detail::MemoEntry> memo;
};

TemplateCopyTyping::TemplateCopyTyping(const std::shared_ptr<Context> &caller)
    : saved_(std::make_unique<SavedEntries>()), caller_(caller) {
  if (caller_) {
    treeId_ = caller_->treeId();
    revision_ = caller_->revision();
  }
  saved_->memo.swap(memo_detail::typingThreadState().memo);
}

TemplateCopyTyping::~TemplateCopyTyping() {
  memo_detail::TypingThreadState &state = memo_detail::typingThreadState();
  state.memo.swap(saved_->memo);
  if (!keep_ || !caller_ || watch_.changedOutside()) return;
  // Only the copy changed: what was current for the caller's tree still is.
  const std::uint64_t revision = caller_->revision();
  if (revision != revision_) memo_detail::noteEquivalentRevisions(state, treeId_, revision_, revision);
}

TypingMemoStatistics typingMemoStatistics() {
  TypingMemoStatistics statistics = memo_detail::typingThreadState().statistics;
  statistics.entries = memo_detail::typingThreadState().memo.size();
  return statistics;
}

void resetTypingMemoStatistics() { memo_detail::typingThreadState().statistics = TypingMemoStatistics(); }

}  // namespace zolv::compiler
