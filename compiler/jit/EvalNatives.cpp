// The natives behind the language's eval and compile: the snippet compiled
// in the caller's scope and run in the active session, or only compiled; a
// failure becomes the caller's pending error with a trace headed by the call.
#include "compiler/jit/EvalNatives.h"

#include "compiler/base/CompilerException.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/EvalScope.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/ToolCompile.h"
#include "compiler/jit/UncaughtErrorReport.h"
#include "runtime/core/eval/EvalSupport.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectedDispatch.h"

#include <new>
#include <stdexcept>

namespace zolv::compiler {

namespace evalnatives {

std::string textBetweenQuotes(const std::string &message, std::size_t from) {
  const std::size_t close = message.find('\'', from);
  return close == std::string::npos ? std::string() : message.substr(from, close - from);
}

// The trace of a failed snippet: the eval call first, then the snippet's.
std::string snippetTrace(const CompilerException &error, const runtime::SourceLocation &site) {
  const std::string frames = formatUncaughtExceptionTrace(error);
  return site.path.empty() ? frames : runtime::prependCallSiteFrame(frames, site);
}

// An eval failure as the pending error (the first pending error wins; the
// trace is replaced in every case).
void reportEvalCompilerException(const CompilerException &error, const runtime::SourceLocation &site) {
  const std::string trace = snippetTrace(error, site);
  const std::string typeName = error.errorTypeName();
  const std::string plain = error.message();
  if (!typeName.empty()) {
    runtime::setPendingError(typeName, plain, nullptr);
  } else if (plain.starts_with("Unknown identifier '")) {
    runtime::setPendingRuntimeError(0, plain);
  } else if (error.kind() == CompilerException::TypeErrorKind && plain.starts_with("Unknown function '")) {
    const std::string name = textBetweenQuotes(plain, std::string_view("Unknown function '").size());
    std::string replacement;
    if (runtime::abstractInstantiationMessage(plain, replacement)) runtime::setPendingRuntimeError(0, replacement);
    else if (!name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') || name[0] == '_'))
      runtime::setPendingError(raised::ClassNotFoundException, "Unknown type " + name, nullptr);
    else runtime::setPendingRuntimeError(0, plain);
  } else {
    runtime::setPendingRuntimeError(error.kind(), plain);
  }
  runtime::replacePendingStackTrace(trace);
}

// Whether the eval is made by the code of a running snippet (its entry or a
// function it defined), which knows names the calling file does not.
bool calledFromRunningSnippet() {
  if (threadActiveDylibOverride() == nullptr || !currentThreadContext()) return false;
  const std::int32_t depth = runtime::callDepth();
  if (depth == 0) return false;
  const char *path = runtime::callFrameAt(depth - 1).sourcePath;
  return path != nullptr && (*path == '<' || runtime::isEvalOrSupportSource(path));
}

} // namespace evalnatives

// Parsed as a file of its own, not in the caller's scope; nothing is kept.
void checkSnippetCompiles(const std::string &unitName, const std::string &text) {
  compileUnitToIrText(unitName, text, nullptr);
}

void reportCompileException(const CompilerException &error, const runtime::SourceLocation &site) {
  if (!error.errorTypeName().empty()) runtime::setPendingError(error.errorTypeName(), error.message(), nullptr);
  else runtime::setPendingRuntimeError(error.kind(), error.message());
  runtime::replacePendingStackTrace(evalnatives::snippetTrace(error, site));
}

} // namespace zolv::compiler

namespace zc = zolv::compiler;
namespace rt = zolv::runtime;

extern "C" void *zolv_Application_eval(void *snippet) {
  // Only a null text is refused; an error already pending keeps its type.
  if (snippet == nullptr) {
    rt::reportStdException(std::runtime_error("eval() expects a non-empty String"));
    return nullptr;
  }
  struct ClearCaches {
    ~ClearCaches() { rt::clearThreadDispatchCaches(); }
  } clearCaches;
  rt::SourceLocation site;
  try {
    rt::clearPendingError();
    const std::string text = rt::normalizeSnippetIndentation(static_cast<const char *>(snippet));
    site = rt::currentCallerLocation();
    const std::string unitName = rt::evalUnitName("zolv_eval", text, site);
    rt::recordEvalUnitCallSite(unitName, site);
    std::shared_ptr<zc::Context> scope = zc::evalnatives::calledFromRunningSnippet()
                                             ? zc::buildNestedEvalContext(zc::currentThreadContext())
                                             : zc::buildEvalContext(site);
    void *value = zc::Compiler::executeSnippetInActiveJit(unitName, text, std::move(scope));
    rt::registerEvalResultFunction(value);
    return value;
  } catch (const zc::CompilerException &error) {
    zc::evalnatives::reportEvalCompilerException(error, site);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    rt::setPendingRuntimeError(2, error.what());
  } catch (...) {
    rt::setPendingRuntimeError(2, "eval failed");
  }
  return nullptr;
}

extern "C" void zolv_Application_compile(void *snippet) {
  if (snippet == nullptr) {
    rt::reportStdException(std::runtime_error("compile() expects a non-empty String"));
    return;
  }
  rt::SourceLocation site;
  try {
    rt::clearPendingError();
    const std::string text = rt::normalizeSnippetIndentation(static_cast<const char *>(snippet));
    site = rt::currentCallerLocation();
    const std::string unitName = rt::evalUnitName("zolv_compile", text, site);
    rt::recordEvalUnitCallSite(unitName, site);
    zc::checkSnippetCompiles(unitName, text);
  } catch (const zc::CompilerException &error) {
    zc::reportCompileException(error, site);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    rt::reportStdException(error);
  } catch (...) {
    rt::setPendingRuntimeError(2, "compile failed");
  }
}
