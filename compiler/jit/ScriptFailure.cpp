/*
 * Turns the runtime error left by a failed run into a CompilerException, and records failed
 * scripts in the test report. makeScriptFailureException takes the pending error, fills its gaps,
 * sorts its type name into a kind and shortens the paths in its texts. The shortening reads the
 * working directory at the time of the call and leaves the matching to stripDirectoryPrefix, which
 * depends on its arguments alone.
 */
#include "compiler/jit/ScriptFailure.h"

#include "compiler/jit/RuntimeEntryPoints.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/TestReport.h"
#include "runtime/core/objects/TypeNames.h"

#include <filesystem>
#include <system_error>

namespace zolv::compiler {

CompilerException makeScriptFailureException(const std::string &fallbackMessage) {
  PendingRuntimeError error = takePendingRuntimeError();
  if (error.typeName.empty()) error.typeName = "Exception";
  if (error.message.empty()) error.message = fallbackMessage;
  // "Exception" and "None" keep this general kind and get no explicit type, so a run that left no
  // error and no message is reported with the fallback message alone.
  std::int32_t kind = CompilerException::GeneralErrorKind;
  std::string explicitType;
  if (error.typeName == "SyntaxError") {
    kind = CompilerException::SyntaxErrorKind;
  } else if (error.typeName == "TypeError") {
    kind = CompilerException::TypeErrorKind;
  } else if (error.typeName != "Exception" && error.typeName != "None") {
    // A class of a script is registered under its file's key ("tool$AppError"):
    // the report names it as the program wrote it.
    explicitType = std::string(runtime::withoutFileKey(error.typeName));
  }
  return CompilerException(nullptr, stripCurrentDirectoryPrefix(std::move(error.message)), kind,
                           std::move(explicitType), stripCurrentDirectoryPrefix(std::move(error.stackTrace)));
}

std::string errorTypeNameOf(const CompilerException &exception) { return exception.reportedTypeName(); }

void recordScriptFailureInTestReport(const std::string &sourcePath, const std::string &errorTypeName,
                                     const std::string &message, const std::string &details) {
  // A package that cannot be read must not keep the failure out of the report, so whatever is
  // thrown leads to an empty package.
  std::string package;
  try {
    package = ClassLoader::packageOfClassSource(sourcePath);
  } catch (...) {
    package.clear();
  }
  const std::string className = std::filesystem::path(sourcePath).stem().string();
  recordTestClassRun(package, className, sourcePath, errorTypeName, message, details);
}

std::string stripDirectoryPrefix(std::string text, std::string_view directory) {
  // An empty directory has no last character to test below, and removing "/" would turn absolute
  // paths into relative ones.
  if (directory.empty() || directory == "/") return text;
  std::string prefix(directory);
  if (prefix.back() != '/' && prefix.back() != '\\') prefix.push_back('/');
  const auto beginsPath = [&text](std::size_t at) {
    if (at == 0) return true;
    const char before = text[at - 1];
    return before == ' ' || before == '\t' || before == '\n' || before == '"' || before == '\'' || before == '(';
  };
  std::size_t from = 0;
  // With directory "/a/b", "at /a/b/c" becomes "at c", while "x/a/b/c" stays because 'x' comes
  // before the match. After a removal the search resumes at the same index, where the following
  // text now lies; after a rejected match it moves on by one character.
  while ((from = text.find(prefix, from)) != std::string::npos) {
    if (beginsPath(from)) {
      text.erase(from, prefix.size());
    } else {
      ++from;
    }
  }
  return text;
}

std::string stripCurrentDirectoryPrefix(std::string text) {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  // A working directory that cannot be read leaves the text unchanged instead of throwing during
  // error reporting.
  if (error) return text;
  return stripDirectoryPrefix(std::move(text), current.lexically_normal().string());
}

} // namespace zolv::compiler
