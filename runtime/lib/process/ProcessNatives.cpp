/*
 * Runs a child program for a script and answers a ProcessResults object with the process id, exit
 * code, output, error text and timeout flag. Both entry points pass through guardedExecute, which
 * keeps exceptions from leaving, into executeProcess. That turns the command's elements into
 * argument texts, replaces this tool's own name with its full path, spawns the child and packs the
 * outcome. An unusable command or a failed start is not raised but told in the error text of an
 * ordinary result.
 */
#include "runtime/lib/process/ProcessNatives.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "platform/ChildProcess.h"
#include "platform/Process.h"
#include "runtime/core/eval/EvalSupport.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime {

namespace process_natives_detail {

std::string lowerCased(std::string text) {
  // std::tolower is undefined for a negative char, hence the step through unsigned char.
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An element is either a runtime object, rendered through its string form, or a plain C string. A
// null becomes an empty argument, which executeProcess refuses only in first place.
std::string elementText(void *value) {
  if (value == nullptr) return {};
  if (isRuntimeObject(value)) {
    const char *text = Zolv_objectToString(value);
    return text == nullptr ? std::string() : std::string(text);
  }
  return std::string(static_cast<const char *>(value));
}

void *makeProcessResults(std::int64_t pid, std::uint32_t exitCode, std::string output, std::string error,
                         bool timedOut) {
  void *results = Zolv_allocObject("ProcessResults");
  // Without an object there is nothing to write to, so the null goes straight back to the caller.
  if (results == nullptr) return nullptr;
  nf::writeInt<NativeField::ProcessResultsPid>(results, pid > 0 ? pid : 0);
  // The code is widened without a sign: 0xFFFFFFFF reads as 4294967295, not -1.
  nf::writeInt<NativeField::ProcessResultsExitCode>(results, static_cast<std::int64_t>(exitCode));
  nf::writeText<NativeField::ProcessResultsOutput>(results,
                                                   newRuntimeStringOfInput(trimTrailingLineBreaks(std::move(output))));
  nf::writeText<NativeField::ProcessResultsError>(results,
                                                  newRuntimeStringOfInput(trimTrailingLineBreaks(std::move(error))));
  nf::writeBoolean<NativeField::ProcessResultsTimedOut>(results, timedOut ? 1 : 0);
  return results;
}

void *invalidCommandLine() { return makeProcessResults(0, 1, "", "Invalid command line", false); }

void *executeProcess(void *command, void *input, std::uint64_t timeoutMilliseconds) {
  // The arguments.
  if (command == nullptr) return invalidCommandLine();
  CollectedValueVector elements;
  if (!collectOrderedElements(command, elements)) return invalidCommandLine();
  platform::ChildProcessRequest request;
  request.arguments.reserve(elements.size());
  for (void *element : elements) request.arguments.push_back(elementText(element));
  // The emptiness test must come first, since front() on an empty vector is undefined.
  if (request.arguments.empty() || request.arguments.front().empty()) return invalidCommandLine();
  // This tool itself: the running executable, with script arguments found
  // beside the calling script. A program built as an executable of its own
  // is not the tool: there the name is looked up as any other program's, so
  // the program never starts itself again and again.
  const std::string self = platform::executablePath().string();
  if (isSelfExecutableName(request.arguments.front()) && !self.empty() &&
      isSelfExecutableName(std::filesystem::path(self).filename().string())) {
    request.arguments.front() = self;
    const std::string script = callingScriptPath();
    if (!script.empty()) {
      // Starts at 1 because the program name in place 0 is already settled.
      for (std::size_t i = 1; i < request.arguments.size(); ++i) {
        request.arguments[i] = resolveScriptArgument(request.arguments[i], script);
      }
    }
  }
  // The input is not handed over verbatim: its indentation is normalized first. A null leaves the
  // request's input as it was constructed.
  if (input != nullptr) request.input = normalizeSnippetIndentation(std::string(static_cast<const char *>(input)));
  request.timeoutMilliseconds = timeoutMilliseconds;

  platform::ChildProcessOutcome outcome = platform::spawnProcess(request);
  // The failure text takes the place of the child's error output, and the output is left empty.
  if (!outcome.failure.empty()) {
    return makeProcessResults(outcome.pid, outcome.exitCode, "", outcome.failure, false);
  }
  std::string error = std::move(outcome.error);
  if (outcome.timedOut) {
    // Puts the timeout note on a line of its own: "oops" with a limit of 500 becomes "oops", a
    // line break and "Process timed out after 500 ms".
    if (!error.empty() && error.back() != '\n') error += '\n';
    error += "Process timed out after " + std::to_string(timeoutMilliseconds) + " ms";
  }
  return makeProcessResults(outcome.pid, outcome.exitCode, std::move(outcome.output), std::move(error),
                            outcome.timedOut);
}

void *guardedExecute(void *command, void *input, std::uint64_t timeoutMilliseconds) {
  try {
    return executeProcess(command, input, timeoutMilliseconds);
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  } catch (const std::exception &failure) {
    return makeProcessResults(0, 1, "", failure.what(), false);
  }
  return nullptr;
}

} // namespace process_natives_detail

// Accepts the bare name or one in the current directory, in either letter case: "ZOLV.EXE" and
// "./zolv" match, "bin/zolv" does not.
bool isSelfExecutableName(const std::string &program) {
  const std::filesystem::path path(program);
  const std::filesystem::path directory = path.parent_path();
  if (!directory.empty() && directory != ".") return false;
  const std::string name = process_natives_detail::lowerCased(path.filename().string());
  return name == "zolv" || name == "zolvw" || name == "zolv.exe";
}

// Answers the argument unchanged unless it is a relative script path that is not found from the
// working directory but exists beside the calling script. With the script "/app/main.zv",
// "jobs/run.zv" can become "/app/jobs/run.zv".
std::string resolveScriptArgument(const std::string &argument, const std::string &scriptPath) {
  namespace fs = std::filesystem;
  if (argument.empty() || scriptPath.empty()) return argument;
  const fs::path path(argument);
  if (path.is_absolute()) return argument;
  const std::string extension = process_natives_detail::lowerCased(path.extension().string());
  if (extension != ".zv" && extension != ".zolv") return argument;
  std::error_code error;
  // A file in the working directory wins over one beside the script. symlink_status does not
  // follow links, so a link whose target is gone still counts as present.
  if (fs::symlink_status(path, error).type() != fs::file_type::not_found && !error) return argument;
  // Resolves dot segments by text alone: "../run.zv" beside "/app/sub/main.zv" gives
  // "/app/run.zv".
  const fs::path candidate = (fs::path(scriptPath).parent_path() / path).lexically_normal();
  if (!fs::exists(fs::symlink_status(candidate, error)) || error) return argument;
  return candidate.string();
}

// Removes all line breaks at the end but no spaces and nothing further in: "a\r\n\r\n" becomes
// "a".
std::string trimTrailingLineBreaks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

} // namespace zolv::runtime

namespace pnd = zolv::runtime::process_natives_detail;

extern "C" {

void *zolv_process_Process__execute(void *command, void *input) { return pnd::guardedExecute(command, input, 0); }

void *zolv_process_Process__executeWithTimeout(void *command, void *input, std::int64_t timeoutMilliseconds) {
  return pnd::guardedExecute(command, input, static_cast<std::uint64_t>(timeoutMilliseconds));
}

} // extern "C"
