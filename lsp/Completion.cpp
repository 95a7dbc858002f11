/*
 * Answers a completion request at a cursor with package segments on an import line, or with the
 * members of a receiver's type. computeCompletions drives it: the import case is settled first,
 * then the receiver is typed in the context of the position, its class is loaded, and a
 * MemberCandidateCollector gathers methods, generic methods and fields. The full list is
 * deduplicated, sorted and stored in the service, and only then cut down to the typed prefix, so
 * later requests for the same receiver skip the collection. Package names come from a separate
 * scan of the source folders, which is kept until packagesStale is set.
 */
#include "lsp/Completion.h"

#include "lsp/AnalysisService.h"
#include "lsp/DetailText.h"
#include "lsp/PositionAnalysis.h"

#include "compiler/base/Settings.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/base/CompilerException.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/syntax/Tokenizer.h"
#include "platform/FileStat.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zolv::lsp {

namespace fs = std::filesystem;

namespace {

// The values agree with the completion item kinds of the Language Server Protocol, which has none
// for packages, so they take 9, its module kind.
constexpr std::int32_t methodKind = 2;
constexpr std::int32_t fieldKind = 5;
constexpr std::int32_t packageKind = 9;
constexpr std::int32_t propertyKind = 10;
constexpr std::int32_t privateVisibility = 3;

bool isCompletionWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Measures how unspecific a signature is: "get(k as Object) as Object" counts 2, "get(k as String)
// as Integer" counts 0. The lower count wins in deduplicateByDocumentationAnchor.
std::size_t countAsObject(std::string_view detail) {
  static constexpr std::string_view needle = " as Object";
  std::size_t count = 0;
  for (std::size_t at = detail.find(needle); at != std::string_view::npos; at = detail.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// Copies the matches and keeps their order, because the source may be the cached list, which has
// to stay complete for the next prefix.
std::vector<CompletionCandidate> filtered(const std::vector<CompletionCandidate> &candidates, std::string_view prefix) {
  std::vector<CompletionCandidate> items;
  for (const CompletionCandidate &candidate : candidates) {
    if (labelStartsWith(candidate, prefix)) items.push_back(candidate);
  }
  return items;
}

// The fields, properties, signals and events of the hierarchy.
void addFieldCandidates(MemberCandidateCollector &collector, const TypeNameSet &qualified, const TypeNameSet &bare) {
  using Flag = compiler::FieldInfo;
  std::string owner;
  std::string name;
  for (const auto &[key, record] : collector.context->root().fieldTable()) {
    if (!splitAtLastDot(key, owner, name) || !isTypeInHierarchy(owner, qualified, bare)) continue;
    // The static flag has to equal the collector's, so a type name offers only static fields and
    // an instance only the others.
    if (record.flag(Flag::Static) != collector.isStatic || !collector.context->isMemberAccessible(owner, record)) continue;
    if (!collector.offersMember(owner, name)) continue;
    const bool property = record.flag(Flag::Property);
    const bool signal = record.flag(Flag::Signal);
    std::string word;
    // The order decides the word shown: a signal is called that whatever its other flags, and
    // "writeonly" for a property that cannot be read comes before "readonly".
    if (signal) {
      word = "signal property ";
    } else if (property && !record.flag(Flag::Readable)) {
      word = "writeonly ";
    } else if (record.flag(Flag::Readonly)) {
      word = "readonly ";
    }
    // A generic class's field shows the receiver's type arguments, as its methods do.
    std::string type = record.type;
    // Names and arguments are paired by index, so unequal counts leave the declared type as it is.
    if (!collector.genericNames.empty() && collector.genericArguments.size() == collector.genericNames.size()) {
      type = compiler::rewriteTypeNames(type, collector.genericNames, collector.genericArguments);
    }
    CompletionCandidate candidate;
    candidate.label = name;
    candidate.insertText = name;
    candidate.detail = word + name + " as " + detailTypeName(type, 0);
    candidate.kind = property ? propertyKind : fieldKind;
    // The event test reads the declared record.type, not the substituted one. The word only feeds
    // the documentation link; an event still carries propertyKind.
    const char *kindWord = signal                                                                  ? "signal"
                           : property && record.type.find("EventDispatcher") != std::string::npos ? "event"
                           : property                                                             ? "property"
                                                                                                  : "field";
    candidate.attachDocumentationLinks(owner, collector.context.get(), kindWord, name, 1);
    // Private members get rank 1, which completionCandidateLess sorts behind all members of rank
    // 0.
    candidate.rank = record.visibility == privateVisibility ? 1 : 0;
    collector.addCandidate(std::move(candidate));
  }
}

// Asks for the declarations type by type instead of walking a table, so the qualified names
// suffice and the bare ones are not passed in.
void addGenericMethodCandidates(MemberCandidateCollector &collector, const TypeNameSet &qualified) {
  for (const std::string &type : qualified) {
    for (const compiler::GenericMethodDeclaration &declaration : collector.context->genericMethodDeclarationsOf(type)) {
      if (declaration.isStatic != collector.isStatic) continue;
      // A declaration without an owner counts as belonging to the type it was asked of; the access
      // check and the documentation link both use this name.
      const std::string owner = declaration.owner.empty() ? type : declaration.owner;
      if (!collector.context->isAccessibleFrom(owner, declaration.visibility)) continue;
      if (!collector.offersMember(owner, declaration.name)) continue;
      CompletionCandidate candidate;
      candidate.label = declaration.name;
      candidate.insertText = declaration.name;
      candidate.detail = genericMethodSignatureText(declaration);
      candidate.kind = methodKind;
      candidate.attachDocumentationLinks(owner, collector.context.get(), "method", declaration.name,
                                         declaration.overloadIndex);
      candidate.rank = declaration.visibility == privateVisibility ? 1 : 0;
      collector.addCandidate(std::move(candidate));
    }
  }
}

} // namespace

// Names with a leading underscore are offered only while the cursor is in a class whose bare name
// equals the owner's. Outside a class the current name is empty and they are held back.
bool MemberCandidateCollector::offersMember(const std::string &owner, std::string_view name) const {
  if (!name.starts_with('_')) return true;
  const std::string &current = context->currentClassName();
  return !current.empty() && bareTypeName(current) == bareTypeName(owner);
}

void MemberCandidateCollector::addCandidate(CompletionCandidate candidate) {
  // Label and detail together form the key, so overloads with different signatures all stay, while
  // a second candidate with the same text is dropped in favour of the first one collected.
  if (seen.insert(candidate.label + "\n" + candidate.detail).second) candidates.push_back(std::move(candidate));
}

void MemberCandidateCollector::addMethodCandidate(const std::string &owner, const std::string &name,
                                                  const compiler::MethodOverload &overload) {
  if (overload.isStatic != isStatic || name.starts_with("operator")) return;
  if (!context->isAccessibleFrom(owner, overload.visibility)) return;
  if (!offersMember(owner, name)) return;
  // Works on a copy: the substitution below rewrites parameter and return types, and the overload
  // itself belongs to the context's method table.
  compiler::MethodOverload shown = overload;
  if (!genericNames.empty() && genericArguments.size() == genericNames.size()) {
    for (std::string &type : shown.parameterTypes) type = compiler::rewriteTypeNames(type, genericNames, genericArguments);
    shown.returnType = compiler::rewriteTypeNames(shown.returnType, genericNames, genericArguments);
  }
  CompletionCandidate candidate;
  candidate.label = name;
  candidate.insertText = name;
  candidate.detail = methodSignatureText(name, shown, shown.returnType);
  candidate.kind = methodKind;
  candidate.attachDocumentationLinks(owner, context.get(), "method", name, overload.overloadIndex);
  candidate.rank = overload.visibility == privateVisibility ? 1 : 0;
  addCandidate(std::move(candidate));
}

// Compares rank, label, kind and detail in turn. std::sort is not stable, so the later fields are
// what gives overloads with one label a fixed order.
bool completionCandidateLess(const CompletionCandidate &a, const CompletionCandidate &b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.label != b.label) return a.label < b.label;
  if (a.kind != b.kind) return a.kind < b.kind;
  return a.detail < b.detail;
}

bool labelStartsWith(const CompletionCandidate &candidate, std::string_view prefix) {
  return prefix.empty() || std::string_view(candidate.label).starts_with(prefix);
}

// "where na" gives the prefix "na" and "where " an empty one. Without a partial word the text must
// be empty or end in white space, so "count(" is refused. On false, access is left as it was.
bool parseQueryRootAccess(std::string_view text, MemberAccess &access) {
  std::size_t start = text.size();
  while (start > 0 && isCompletionWordByte(text[start - 1])) --start;
  if (start == text.size() && !text.empty()) {
    const char last = text.back();
    if (!(last == ' ' || last == '\t' || last == '\n' || last == '\v' || last == '\f' || last == '\r')) return false;
  }
  access.receiver = "__zql_root";
  access.prefix = std::string(text.substr(start));
  return true;
}

// Keeps one candidate for each pair of kind and documentation page, preferring the detail with
// fewer "as Object". On a tie the first stays, and a better one takes over its slot, so positions
// do not shift. Candidates without a page address cannot be compared this way and are all kept.
void deduplicateByDocumentationAnchor(std::vector<CompletionCandidate> &candidates) {
  std::vector<CompletionCandidate> kept;
  kept.reserve(candidates.size());
  std::unordered_map<std::string, std::size_t> anchors;
  for (CompletionCandidate &candidate : candidates) {
    if (candidate.memberDocumentationUri.empty()) {
      kept.push_back(std::move(candidate));
      continue;
    }
    const std::string key = std::to_string(candidate.kind) + "\n" + candidate.memberDocumentationUri;
    const auto found = anchors.find(key);
    if (found == anchors.end()) {
      // kept.size() is the index the candidate is about to get, so it has to be read before the
      // push_back.
      anchors.emplace(key, kept.size());
      kept.push_back(std::move(candidate));
    } else if (countAsObject(candidate.detail) < countAsObject(kept[found->second].detail)) {
      kept[found->second] = std::move(candidate);
    }
  }
  candidates = std::move(kept);
}

// Reports failure in two ways: a position or receiver that yields nothing returns an empty list
// without an error, while an exception also clears the list but puts its message into
// result.error.
CompletionResult computeCompletions(AnalysisService &service, const std::string &path, const std::string &text,
                                    std::int32_t line, std::int32_t character) {
  CompletionResult result;
  try {
    // The cursor line and the text before the cursor.
    service.syncDocument(path, text);
    std::size_t lineStart = 0;
    std::size_t lineEnd = 0;
    if (line < 0 || character < 0 || !lineBounds(text, static_cast<std::uint32_t>(line), lineStart, lineEnd)) {
      return result;
    }
    const std::string_view lineText(text.data() + lineStart, lineEnd - lineStart);
    // The client's column counts UTF-16 units, the text is bytes: after one "é" the column is 1
    // but the UTF-8 offset is 2. The min keeps a column past the end of the line inside it.
    const std::string_view before =
        lineText.substr(0, std::min(lineText.size(), utf16ColumnToByteOffset(lineText, static_cast<std::uint32_t>(character))));
    // An import line.
    if (ImportTarget target; parseImportTarget(before, target)) return service.packageCompletions(target);
    // A member access, or a bare name on a query clause line.
    MemberAccess access;
    // A false result is not final yet: whether the line belongs to a query is known only once
    // positionContext has set fromQuery.
    const bool isMemberAccess = parseMemberAccess(before, access);
    bool fromQuery = false;
    const std::shared_ptr<compiler::Context> context =
        service.positionContext(path, text, lineStart, lineEnd, &fromQuery);
    if (!context) return result;
    // A class of the document being edited does not load from its text while
    // the cursor line ("this.") is no statement: from here on it is loaded,
    // and its members collected, from the analysed copy, whose cursor line
    // is a placeholder; the client's text is registered again at the end.
    AnalysedCopyScope analysedCopy(path, text);
    // When the analysed text equals the client's, nothing is registered and the scope's destructor
    // has nothing to undo.
    if (const auto analysed = service.positionContexts.find(path);
        analysed != service.positionContexts.end() && analysed->second.analysedText != text)
      analysedCopy.registerCopy(analysed->second.analysedText);
    if (!isMemberAccess) {
      // The query case needs all three: a query line, a declared root variable, and text that ends
      // in a word or white space.
      if (!fromQuery || !context->isVariableDeclared("__zql_root") || !parseQueryRootAccess(before, access)) {
        return result;
      }
    }
    // The receiver's type; a type name asks for its statics.
    const auto node = parseReceiverExpression(path, access.receiver, context);
    if (!node) return result;
    const std::shared_ptr<compiler::Token> &token = node->token;
    std::string type = compiler::inferExpressionType(node);
    // The inferred type "Type" means that the receiver itself names a type. The next line then
    // replaces it by the type so named, and isStatic remembers the difference for the collector
    // and the cache key.
    const bool isStatic = type == "Type";
    if (isStatic) type = compiler::ClassLoader::instantiateTypeName(access.receiver, context, token);
    if (type.empty() || type == "Type" || type == "### auto typed var ###") return result;
    // The class loaded, and its hierarchy.
    result.receiverType = type;
    if (std::string instance = compiler::ClassLoader::instantiateTypeName(type, context, token); !instance.empty()) {
      type = std::move(instance);
    }
    compiler::ClassLoader::ensureClassLoaded(type, context, token);
    if (const std::string resolved = compiler::ClassLoader::resolveTypeName(type, context, token); !resolved.empty()) {
      compiler::ClassLoader::ensureClassLoaded(resolved, context, token);
    }
    TypeNameSet qualified;
    TypeNameSet bare;
    collectTypeHierarchyNames(type, context, token, qualified, bare);
    // A list collected for the same receiver before.
    const std::string key = memberCandidateKeyPrefix(*context) + type + "\n" +
                            (isStatic ? "static" : "instance") + "\n" + context->currentClassName();
    // The key includes the current class because private and underscore members depend on it, and
    // the static or instance mode. The prefix is left out, so typing "a", then "ab" after the same
    // receiver filters one stored list twice.
    if (const auto cached = service.memberCandidates.find(key); cached != service.memberCandidates.end()) {
      ++service.memberCandidateHits;
      result.items = filtered(cached->second, access.prefix);
      return result;
    }
    // The four sources.
    ++service.memberCandidateCollections;
    MemberCandidateCollector collector;
    collector.isStatic = isStatic;
    collector.context = context;
    // Has to run before the first candidate is added, since the collector substitutes type
    // arguments at that moment and does not revisit earlier ones.
    compiler::ClassLoader::genericSignatureOf(type, context, token, collector.genericNames, collector.genericArguments);
    const compiler::Context &root = context->root();
    std::string owner;
    std::string name;
    for (const auto &[entryKey, overloads] : root.methodTable()) {
      if (!splitAtLastDot(entryKey, owner, name) || !isTypeInHierarchy(owner, qualified, bare)) continue;
      for (const compiler::MethodOverload &overload : overloads) collector.addMethodCandidate(owner, name, overload);
    }
    for (const auto &[entryKey, overload] : root.primaryMethodTable()) {
      // A key that also has an entry in the method table was handled by the loop above; this loop
      // adds just the methods found in the primary table alone.
      if (root.methodTable().count(entryKey) != 0) continue;
      if (!splitAtLastDot(entryKey, owner, name) || !isTypeInHierarchy(owner, qualified, bare)) continue;
      collector.addMethodCandidate(owner, name, overload);
    }
    addGenericMethodCandidates(collector, qualified);
    addFieldCandidates(collector, qualified, bare);
    // One item a page, sorted, kept, filtered.
    std::vector<CompletionCandidate> candidates = std::move(collector.candidates);
    // Comes before the sort, so a tie between two signatures of one page goes to the one collected
    // first.
    deduplicateByDocumentationAnchor(candidates);
    std::sort(candidates.begin(), candidates.end(), completionCandidateLess);
    // Has to precede the next line, which moves the candidates into the cache and leaves the local
    // list without them.
    result.items = filtered(candidates, access.prefix);
    service.memberCandidates[key] = std::move(candidates);
  } catch (const std::exception &error) {
    result.items.clear();
    result.error = error.what();
  }
  return result;
}

// Puts the client's text back and drops what was resolved from the copy, on each way out of the
// scope. Exceptions are swallowed because one leaving a destructor would end the process.
AnalysedCopyScope::~AnalysedCopyScope() {
  if (!registered_) return;
  try {
    compiler::registerInMemorySourceText(path_, text_);
    compiler::ClassLoader::resetResolutionCaches();
  } catch (...) {
  }
}

void AnalysedCopyScope::registerCopy(const std::string &copy) {
  // Set before the registration, so that the destructor restores the text even if one of the next
  // two calls throws.
  registered_ = true;
  compiler::registerInMemorySourceText(path_, copy);
  compiler::ClassLoader::resetResolutionCaches();
}

// "import zolv.col" gives the package path "zolv" and the prefix "col"; "import zo" gives an empty
// path and "zo"; "import a." gives "a" and an empty prefix. Any other character in the path, such
// as a space, makes it no import target, and target is then left unchanged.
bool parseImportTarget(std::string_view text, ImportTarget &target) {
  text = compiler::trimWhitespaceView(text);
  if (text.size() < 7 || !text.starts_with("import ")) return false;
  const std::string_view path = compiler::trimWhitespaceView(text.substr(7));
  for (const char c : path) {
    if (!isCompletionWordByte(c) && c != '.') return false;
  }
  if (const std::size_t dot = path.rfind('.'); dot != std::string_view::npos) {
    target.packagePath = std::string(path.substr(0, dot));
    target.prefix = std::string(path.substr(dot + 1));
  } else {
    target.packagePath.clear();
    target.prefix = std::string(path);
  }
  return true;
}

// Offers only the next segment. With the path "zolv" and the prefix "c", the packages "zolv.code"
// and "zolv.code.gen" both reduce to "code", which offered lets through once. The dot in base
// keeps "zolvex.code" out.
CompletionResult AnalysisService::packageCompletions(const ImportTarget &target) {
  CompletionResult result;
  const std::string base = target.packagePath.empty() ? std::string() : target.packagePath + ".";
  std::unordered_set<std::string> offered;
  for (const std::string &package : listKnownPackages()) {
    if (!base.empty() && !package.starts_with(base)) continue;
    const std::string rest = package.substr(base.size());
    if (rest.empty()) continue;
    const std::string segment = rest.substr(0, rest.find('.'));
    if (!target.prefix.empty() && !segment.starts_with(target.prefix)) continue;
    if (!offered.insert(segment).second) continue;
    const std::string full = target.packagePath.empty() ? segment : target.packagePath + "." + segment;
    CompletionCandidate candidate;
    candidate.label = segment;
    candidate.insertText = segment;
    candidate.detail = "package " + full;
    candidate.kind = packageKind;
    candidate.description = "package";
    candidate.declaringPackage = full;
    result.items.push_back(std::move(candidate));
  }
  return result;
}

// Scans the disk only while packagesStale is set. The reference returned is to the member, whose
// contents the next scan replaces.
const std::vector<std::string> &AnalysisService::listKnownPackages() {
  if (!packagesStale) return knownPackages;
  std::set<std::string> packages;
  if (const std::string library = compiler::settings().standardLibraryRoot(); !library.empty()) {
    scanPackageRoot(fs::path(library), packages);
  }
  for (const fs::path &root : workspaceRoots) scanPackageRoot(root, packages);
  // The set has already sorted the names and merged packages found under several roots.
  knownPackages.assign(packages.begin(), packages.end());
  packagesStale = false;
  return knownPackages;
}

bool isSkippedScanDirectory(const fs::path &path) {
  const std::string name = path.filename().string();
  static const std::unordered_set<std::string> skipped = {".git",         ".cache",       ".idea",       ".vscode",
                                                          "_CPack_Packages", "node_modules", "__pycache__", "build"};
  if (skipped.count(name) != 0) return true;
  // Six characters tell "build-debug" from "builder": the first has the head "build-" and is
  // skipped, the second "builde" and is scanned.
  const std::string_view head = std::string_view(name).substr(0, 6);
  return head == "build-" || head == "buildw";
}

// A source that cannot be tokenized yields an empty name, which addPackageAndParents ignores, so
// one broken file does not stop the scan.
std::string declaredPackageOfStream(const std::string &sourceName, std::istream &stream) {
  try {
    compiler::Tokenizer tokenizer(&stream, sourceName);
    return readPackageDeclaration(tokenizer);
  } catch (const std::exception &) {
    return {};
  }
}

// "a.b.c" adds "a", "a.b" and "a.b.c", so a parent is known even if no file declares it.
void addPackageAndParents(std::set<std::string> &packages, const std::string &name) {
  if (name.empty()) return;
  for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
    packages.insert(name.substr(0, dot));
  }
  packages.insert(name);
}

void scanPackageRoot(const fs::path &root, std::set<std::string> &packages) {
  std::error_code error;
  if (!fs::is_directory(root, error)) return;
  fs::recursive_directory_iterator entries(
      root, fs::directory_options::skip_permission_denied | fs::directory_options::follow_directory_symlink, error);
  if (error) return;
  // Each folder once, by device and inode: a link back up is no loop.
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
  platform::FileStat rootStatus;
  // The root is entered first, so a link inside the tree that leads back to it is not descended
  // into.
  if (platform::statFile(root, rootStatus)) visited.emplace(rootStatus.device, rootStatus.inode);
  const fs::recursive_directory_iterator end;
  while (entries != end) {
    const fs::path entryPath = entries->path();
    platform::FileStat status;
    if (platform::statFile(entryPath, status)) {
      if (status.isDirectory) {
        // The name is tested first, so a skipped folder does not enter visited and can still be
        // scanned when a link with another name leads to it.
        if (isSkippedScanDirectory(entryPath) || !visited.emplace(status.device, status.inode).second) {
          // Affects only the next increment, so it has to be called while the iterator still
          // stands on this folder.
          entries.disable_recursion_pending();
        }
      } else if (status.isRegularFile && entryPath.extension() == ".zv") {
        if (std::ifstream stream(entryPath, std::ios::binary); stream) {
          addPackageAndParents(packages, declaredPackageOfStream(entryPath.string(), stream));
        }
      }
    }
    // The error_code form does not throw for file system errors; on a failure the scan ends and
    // the packages found so far are kept.
    entries.increment(error);
    if (error) return;
  }
}

} // namespace zolv::lsp
