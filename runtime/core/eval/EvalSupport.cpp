/*
 * Supports eval at run time by finding the user code behind the current call, preparing snippet
 * text and unit names, and running the functions that snippets define. Locations come from the
 * call-site stack first and from the frames, walked from the innermost outwards, when that stack
 * is empty. Functions enter one process-wide, mutex-guarded registry by name, and calling a
 * wrapper looks its function up there again, so a wrapper made earlier picks up a later
 * definition. That call pushes its own location for as long as the function runs, which is how
 * nested eval code learns its caller. Failures leave as the pending error, with null as the
 * result.
 */
#include "runtime/core/eval/EvalSupport.h"

#include "compiler/base/Hashing.h"
#include "compiler/base/Settings.h"
#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/MethodDescriptors.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/objects/NativeFields.h"

#include <cctype>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace eval_support_detail {

// A frame's path as a user file: empty when the frame is not one.
std::string userFilePath(const char *path) {
  // The text tests come first, so a pseudo path such as "<module>" is turned away without touching
  // the file system.
  if (path == nullptr || *path == '\0' || *path == '<' || isEvalOrSupportSource(path)) return {};
  std::error_code error;
  if (!std::filesystem::exists(path, error) || error) return {};
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  if (error) return {};
  return canonical.string();
}

std::string weaklyCanonicalOrEmpty(const std::string &path) {
  if (path.empty()) return {};
  std::error_code error;
  // The weak form accepts a path whose last parts do not exist yet, such as a cache directory
  // still to be created. On failure the empty text tells the caller that there is no such root.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::string() : canonical.string();
}

using EvalFunctionMap = std::unordered_map<std::string, void *, std::hash<std::string>, std::equal_to<std::string>,
                                           RootedAllocator<std::pair<const std::string, void *>>>;

// Map nodes come from the rooted allocator because an entry may be the only remaining reference to
// its function object; the ordinary heap would hide it from the collector.
struct EvalFunctionRegistry {
  std::mutex mutex;
  EvalFunctionMap functions{8};
  EvalFunctionRegistry() { functions.max_load_factor(1.0f); }
};

EvalFunctionRegistry &evalFunctionRegistry() {
  // Allocated once and never deleted, so no destructor runs at process exit while another thread
  // may still be using the map or its mutex.
  static EvalFunctionRegistry *registry = new EvalFunctionRegistry();
  return *registry;
}

// The eval result slot of the thread; nothing reads it.
thread_local void *evalResultSlot = nullptr;

std::string runtimeText(const void *value) { return value == nullptr ? std::string() : static_cast<const char *>(value); }

bool isUpperAsciiOrUnderscore(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

} // namespace eval_support_detail

namespace esd = eval_support_detail;

SourceLocation currentCallerLocation() {
  // An explicit call site outranks the frames: while an eval function runs, the site pushed for it
  // is the answer, even though deeper frames exist.
  if (!callSiteStackEmpty()) return topCallSite();
  for (std::int32_t i = callDepth() - 1; i >= 0; --i) {
    const CallFrameView frame = callFrameAt(i);
    std::string path = esd::userFilePath(frame.sourcePath);
    if (path.empty()) continue;
    SourceLocation location;
    location.path = std::move(path);
    location.line = frame.line;
    location.column = frame.column;
    location.functionName = frame.functionName == nullptr ? "" : frame.functionName;
    return location;
  }
  return {};
}

// Compares whole path elements, not characters: "/lib/std2/a.zv" is not under "/lib/std", because
// "std2" differs from "std". An empty root has no elements and matches everything, so callers must
// test for it first.
bool pathStartsWithRoot(const std::string &candidate, const std::string &root) {
  const std::filesystem::path candidatePath(candidate);
  const std::filesystem::path rootPath(root);
  auto c = candidatePath.begin();
  for (auto r = rootPath.begin(); r != rootPath.end(); ++r, ++c) {
    // A root written with a trailing '/' ends in an empty element.
    if (r->empty() && std::next(r) == rootPath.end()) break;
    // The end test has to come before the comparison, since a candidate shorter than the root runs
    // out of elements first.
    if (c == candidatePath.end() || *c != *r) return false;
  }
  return true;
}

std::string callingScriptPath() {
  std::string libraryRoot;
  std::string libraryCache;
  try {
    // If the second setting throws, the root already found stays in use and only the cache is left
    // empty.
    libraryRoot = esd::weaklyCanonicalOrEmpty(compiler::settings().standardLibraryRoot());
    libraryCache = esd::weaklyCanonicalOrEmpty(compiler::settings().standardLibraryCacheDirectory());
  } catch (const std::exception &) {
    // Without settings there is no library to leave out.
  }
  std::string fallback;
  for (std::int32_t i = callDepth() - 1; i >= 0; --i) {
    std::string path = esd::userFilePath(callFrameAt(i).sourcePath);
    if (path.empty()) continue;
    // Keeps the innermost user file, library or not, for the case where the whole stack lies
    // inside the library.
    if (fallback.empty()) fallback = path;
    // The emptiness tests are needed because an empty root would match every path and mark all
    // frames as library code.
    const bool inLibrary = (!libraryRoot.empty() && pathStartsWithRoot(path, libraryRoot)) ||
                           (!libraryCache.empty() && pathStartsWithRoot(path, libraryCache));
    if (!inLibrary) return path;
  }
  return fallback;
}

std::string normalizeSnippetIndentation(const std::string &text) {
  if (text.empty()) return text;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A carriage return is dropped here, so a rebuilt snippet has plain '\n' endings; the early
    // returns below hand back the text with its endings untouched.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (lines.size() == 1) return text;
  // Only spaces count; blank lines take no part.
  bool counted = false;
  std::size_t firstCount = 0;
  std::size_t common = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    // A line starting with a tab counts as zero spaces, which makes the common indentation 0 and
    // leaves the whole snippet unchanged.
    const std::size_t spaces = line.find_first_not_of(' ');
    if (spaces == std::string::npos) continue;
    if (!counted) {
      firstCount = spaces;
      common = spaces;
      counted = true;
    } else if (spaces < common) {
      common = spaces;
    }
  }
  if (!counted || common == 0) return text;
  // The body of a block the first line opens keeps four spaces.
  std::string first = lines[0];
  while (!first.empty() && std::isspace(static_cast<unsigned char>(first.back()))) first.pop_back();
  // With "if x:" followed by lines indented 8 and 12, common is 8 and drops to 4, leaving 4 and 8.
  // If the first counted line is deeper than a later one (8, then 4), the first line's colon gets
  // no allowance and all 4 are removed.
  if (!first.empty() && first.back() == ':' && firstCount == common && common >= 4) common -= 4;
  std::string result = lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    // Counted for each line separately, because a blank line may hold fewer spaces than the common
    // amount and then loses just those it has.
    std::size_t remove = 0;
    while (remove < common && remove < line.size() && line[remove] == ' ') ++remove;
    result += '\n';
    result.append(line, remove, std::string::npos);
  }
  return result;
}

std::string evalUnitName(const std::string &prefix, const std::string &source, const SourceLocation &site) {
  std::ostringstream key;
  key << prefix << '\n' << site.path << '\n' << site.line << '\n' << source;
  std::ostringstream name;
  name << "/tmp/" << prefix << "_" << std::hex << compiler::fnv1a64(key.str()) << ".zv";
  return name.str();
}

void recordEvalUnitCallSite(const std::string &unitName, const SourceLocation &site) {
  if (!unitName.empty() && !site.path.empty()) recordEvalUnitOrigin(unitName, site);
}

void registerEvalFunction(const std::string &name, void *function) {
  esd::EvalFunctionRegistry &registry = esd::evalFunctionRegistry();
  const std::lock_guard lock(registry.mutex);
  // Assignment replaces an earlier entry, so the latest definition of a name is the one found.
  registry.functions[name] = function;
}

void *lookupEvalFunction(const char *name) {
  // The null test must precede the search, which builds a std::string key from the pointer.
  if (name == nullptr || *name == '\0') return nullptr;
  esd::EvalFunctionRegistry &registry = esd::evalFunctionRegistry();
  const std::lock_guard lock(registry.mutex);
  const auto found = registry.functions.find(name);
  return found == registry.functions.end() ? nullptr : found->second;
}

// Follows two links, from the result to its function object and from there to the name. A result
// lacking either is simply not registered, which is no error.
void registerEvalResultFunction(void *value) {
  if (value == nullptr) return;
  void *function = nf::readReference<NativeField::EvalFunctionPointer>(value);
  if (function == nullptr) return;
  const std::string name = esd::runtimeText(nf::readTextPointer<NativeField::EvalFunctionName>(function));
  if (!name.empty()) registerEvalFunction(name, function);
}

bool abstractInstantiationMessage(const std::string &message, std::string &replacement) {
  static constexpr std::string_view prefix = "Unknown function '";
  if (!message.starts_with(prefix)) return false;
  // For "Unknown function 'Shape'" the prefix is 18 characters long and the closing quote is at
  // 23, giving the five characters of "Shape". A quote directly at 18 means an empty name and is
  // refused.
  const std::size_t close = message.find('\'', prefix.size());
  if (close == std::string::npos || close == prefix.size()) return false;
  const std::string name = message.substr(prefix.size(), close - prefix.size());
  // Held until the return, because the record points into the registry and the loops below walk
  // its other records.
  const RegistryLock lock;
  const RuntimeTypeRecord *record = findRuntimeTypeByName(std::string_view(name));
  if (record == nullptr) record = findRuntimeTypeByAlias(name);
  static constexpr std::int32_t abstractModifier = 0x10;
  if (record == nullptr || (record->flags & abstractModifier) == 0) return false;
  // An interface: some type implements it, or it only declares.
  bool isInterface = false;
  const std::string byFullName = "__implements__:" + record->fullName;
  const std::string byDisplayName = "__implements__:" + record->displayName;
  for (const RuntimeTypeRecord &other : reflectionRegistry().records) {
    for (const RuntimeAnnotationRecord &annotation : other.annotations)
      if (annotation.name == byFullName || annotation.name == byDisplayName) isInterface = true;
    if (isInterface) break;
  }
  // With no implementer found, the shape decides: no fields, no properties, and no method that is
  // neither abstract nor static. A type without any methods therefore counts as an interface.
  if (!isInterface && record->fields.empty() && record->properties.empty()) {
    isInterface = true;
    for (const RuntimeMethodRecord &method : record->methods)
      if ((method.flags & (abstractModifier | kDeclarationStaticFlag)) == 0) isInterface = false;
  }
  // A key such as "Outer$Shape" is shown as "Shape"; one that ends in '$' is shown whole.
  std::string shown = record->fullName;
  if (const std::size_t dollar = shown.rfind('$'); dollar != std::string::npos && dollar + 1 < shown.size())
    shown = shown.substr(dollar + 1);
  replacement = isInterface ? "cannot instantiate interface " + shown + " (is abstract)"
                            : "cannot instantiate abstract class " + shown;
  return true;
}

void reportStdException(const std::exception &error) {
  setPendingRuntimeError(2, error.what());
  replacePendingStackTrace(captureStackTrace());
}

} // namespace zolv::runtime

namespace rt = zolv::runtime;

extern "C" void Zolv_setEvalResult(void *value) { rt::esd::evalResultSlot = value; }

extern "C" void *zolv_reflection_InvocationSupport_invokeEvalFunction(void *wrapper, void *arguments) {
  try {
    if (wrapper == nullptr) {
      Zolv_raise(raised::TypeError, "Invalid eval function wrapper");
      return nullptr;
    }
    // Code run by the function reports this call as its caller.
    const rt::SourceLocation site = rt::currentCallerLocation();
    // Remembered so that the pop matches the push: without a known location nothing is pushed, and
    // popping anyway would remove an outer call's site. The destructor covers the early returns
    // and exceptions alike.
    const bool pushed = !site.path.empty();
    if (pushed) rt::pushCallSite(site);
    struct PopCallSite {
      bool pushed;
      ~PopCallSite() {
        if (pushed) rt::popCallSite();
      }
    } pop{pushed};
    void *function = zolv::runtime::nf::readReference<zolv::runtime::NativeField::EvalFunctionPointer>(wrapper);
    if (function == nullptr) {
      Zolv_raise(raised::Exception, "Eval function wrapper is not bound to a runtime function");
      return nullptr;
    }
    // The function eval registered under the same name wins.
    const std::string name = rt::esd::runtimeText(zolv::runtime::nf::readTextPointer<zolv::runtime::NativeField::EvalFunctionName>(function));
    // The wrapper is rewritten too, so it holds the current function afterwards. A function
    // without a name finds no entry and runs as held.
    if (void *registered = rt::lookupEvalFunction(name.c_str())) {
      zolv::runtime::nf::writeReference<zolv::runtime::NativeField::EvalFunctionPointer>(wrapper, registered);
      function = registered;
    }
    std::vector<void *> values;
    std::string message;
    if (!rt::collectInvocationArguments(arguments, values, message)) {
      Zolv_raise(raised::TypeError, message.c_str());
      return nullptr;
    }
    rt::LambdaArguments callArguments(values.begin(), values.end());
    void *result = nullptr;
    std::string error;
    bool typeError = false;
    // A successful call may itself give null, so callers tell failure by the pending error and not
    // by the result.
    if (rt::invokeFunctionCallback(function, callArguments, result, error, &typeError)) return result;
    // An error the function raised itself stays as it is; the text is raised only when nothing is
    // pending yet.
    if (!rt::hasPendingError() && !error.empty()) Zolv_raise(typeError ? raised::TypeError : raised::Exception, error.c_str());
    return nullptr;
  } catch (const std::bad_alloc &) {
    // This handler must stand before the general one, since std::bad_alloc derives from
    // std::exception and would be caught there.
    rt::raiseOutOfMemoryError();
    return nullptr;
  } catch (const std::exception &error) {
    rt::setPendingRuntimeError(2, error.what());
    return nullptr;
  }
}
