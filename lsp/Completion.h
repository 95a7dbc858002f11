// Completion: the members of the receiver's type and its ancestors after
// "." or "::" (methods, generic methods, fields, properties, signals and
// events, each with its signature and documentation links), the package
// segments of an import line, and the members of a query's row object on a
// clause line.
#pragma once

#include "lsp/CompletionCandidate.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {
class Context;
struct MethodOverload;
} // namespace zolv::compiler

namespace zolv::lsp {

class AnalysisService;
struct MemberAccess;

struct CompletionResult {
  std::string receiverType;
  std::vector<CompletionCandidate> items;
  std::string error;  // the message of a failure caught during the analysis
};

// What an import line names: the package path before the last "." and the
// segment being typed after it.
struct ImportTarget {
  std::string packagePath;
  std::string prefix;
};

// The method source's shared state for one receiver.
struct MemberCandidateCollector {
  bool isStatic = false;
  std::shared_ptr<compiler::Context> context;
  std::vector<std::string> genericNames;
  std::vector<std::string> genericArguments;
  std::set<std::string> seen;  // label "\n" detail
  std::vector<CompletionCandidate> candidates;

  // One overload of the owner's method, when it matches the access, is no
  // operator and is accessible; its types with the receiver's arguments.
  void addMethodCandidate(const std::string &owner, const std::string &name, const compiler::MethodOverload &overload);
  // Appends the candidate unless one with the same label and detail came first.
  void addCandidate(CompletionCandidate candidate);
  // A member whose name starts with "_" is internal to the class declaring
  // it: offered only while completing inside that class.
  bool offersMember(const std::string &owner, std::string_view name) const;
};

CompletionResult computeCompletions(AnalysisService &service, const std::string &path, const std::string &text,
                                    std::int32_t line, std::int32_t character);

// Rank, then label, kind and detail.
bool completionCandidateLess(const CompletionCandidate &a, const CompletionCandidate &b);
bool labelStartsWith(const CompletionCandidate &candidate, std::string_view prefix);
// A bare identifier (or nothing) after a blank on a query clause line: the
// members of "__zql_root".
bool parseQueryRootAccess(std::string_view beforeCursor, MemberAccess &access);
// Candidates with the same kind and member page are one: the one naming the
// fewest " as Object" stays, else the first.
void deduplicateByDocumentationAnchor(std::vector<CompletionCandidate> &candidates);

bool parseImportTarget(std::string_view beforeCursor, ImportTarget &target);

// While a completion loads the edited document's classes from its analysed
// copy (registerCopy), the copy is the document's registered text; at the
// end of the scope the client's text is registered again and what the class
// loader learned from the copy is forgotten. Nothing happens without a copy.
class AnalysedCopyScope {
public:
  AnalysedCopyScope(const std::string &path, const std::string &text) : path_(path), text_(text) {}
  AnalysedCopyScope(const AnalysedCopyScope &) = delete;
  AnalysedCopyScope &operator=(const AnalysedCopyScope &) = delete;
  ~AnalysedCopyScope();
  void registerCopy(const std::string &copy);

private:
  const std::string &path_;
  const std::string &text_;
  bool registered_ = false;
};
// Adds the packages declared by the ".zv" files below the root.
void scanPackageRoot(const std::filesystem::path &root, std::set<std::string> &packages);
bool isSkippedScanDirectory(const std::filesystem::path &path);
std::string declaredPackageOfStream(const std::string &sourceName, std::istream &stream);
// The name and each of its dotted parents.
void addPackageAndParents(std::set<std::string> &packages, const std::string &name);

} // namespace zolv::lsp
