/*
 * Turns a request into an executable in stages: inputs are checked, text files are written into
 * the temporary directory, a shell script runs the tools over them, and the result is renamed over
 * the output. The stages meet only through fixed file names in that directory, so the token
 * functions and the script text must agree on them. Inside the script the order is compile,
 * pre-link, making symbols local, final link; the last step needs what the earlier ones left
 * behind. When a tool fails, the exception carries the end of the log.
 */
#include "compiler/jit/NativeExecutableBuilder.h"

#include "compiler/base/Utf8.h"
#include "compiler/syntax/Tokenizer.h"
#include "platform/ChildProcess.h"
#include "platform/FileReplace.h"
#include "platform/ProgramRun.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zolv::compiler {

namespace fs = std::filesystem;

NativeToolRunner::~NativeToolRunner() = default;

namespace native_executable_builder_detail {

constexpr std::string_view nativeDirPlaceholder = "@ZOLV_NATIVE_DIR@";
constexpr std::size_t linkerLogLimit = 65536;

// The runner used when the caller of buildNativeExecutable gives none.
class ShellToolRunner final : public NativeToolRunner {
public:
  int runScript(const fs::path &script) override { return runLinkerScript(script); }
};

fs::path scratchFile(const NativeExecutableRequest &request, std::string_view name) {
  return request.temporaryDirectory / fs::path(std::string(name));
}

// Writes one response file; only the opening is checked.
void writeResponseFile(const fs::path &path, const std::vector<std::string> &tokens, const std::string &failure) {
  // Truncation replaces what an earlier build left in the same folder.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The failure text ends with a colon and a blank, so the path can follow directly.
  if (!out) throw std::runtime_error(failure + path.string());
  for (const std::string &token : tokens) writeResponseFileLine(out, token);
}

bool needsResponseFileEscape(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\'' || c == '"' ||
         c == '\\';
}

} // namespace native_executable_builder_detail

void requireNativeInputFile(const fs::path &path, std::string_view description) {
  // The error_code overload does not throw, so a path that cannot be examined is reported as
  // missing, with the same message as one that does not exist.
  std::error_code error;
  if (!path.empty() && fs::is_regular_file(path, error)) return;
  throw std::runtime_error("Missing " + std::string(description) + ": " + path.string());
}

std::string quoteResponseFileToken(std::string_view token) {
  // An empty line would be read as no token at all, so the quotes keep the argument in place.
  if (token.empty()) return "''";
  std::string quoted;
  quoted.reserve(token.size());
  for (const char c : token) {
    if (native_executable_builder_detail::needsResponseFileEscape(c)) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

void writeResponseFileLine(std::ostream &out, std::string_view token) { out << quoteResponseFileToken(token) << '\n'; }

std::string quoteShellWord(std::string_view word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped
      // quote is added and a new part is opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::vector<std::string> readNativeLinkFlags(const fs::path &flagsFile) {
  std::vector<std::string> flags;
  // No file is a valid request, so this must come before the opening, which would fail on an empty
  // path and throw.
  if (flagsFile.empty()) return flags;
  std::ifstream in(flagsFile);
  if (!in) throw std::runtime_error("Unable to read native link flags: " + flagsFile.string());
  std::string line;
  while (std::getline(in, line)) {
    std::string flag = trimWhitespace(line);
    // A line is one flag even with blanks inside it: -L/my libs stays a single entry, and its
    // blank is escaped when the response file is written.
    if (!flag.empty()) flags.push_back(std::move(flag));
  }
  return flags;
}

std::string expandNativeDirPlaceholder(std::string_view flag, const fs::path &flagsFile) {
  using native_executable_builder_detail::nativeDirPlaceholder;
  const std::string folder = flagsFile.parent_path().string();
  std::string expanded(flag);
  std::size_t position = expanded.find(nativeDirPlaceholder);
  while (position != std::string::npos) {
    expanded.replace(position, nativeDirPlaceholder.size(), folder);
    // The search goes on behind the inserted text. Starting again from its beginning would never
    // end if the folder's own name contained the placeholder.
    position = expanded.find(nativeDirPlaceholder, position + folder.size());
  }
  return expanded;
}

std::string mapNativeLinkFlag(std::string_view flag, const fs::path &flagsFile) {
  return expandNativeDirPlaceholder(flag, flagsFile);
}

std::string normalizeCompilerCommand(std::string_view value) {
  std::string command = trimWhitespace(value);
  // The size test keeps a lone double quote from counting as both ends of a pair. With it,
  // "/opt/my tools/c++" loses its quotes, while a value quoted at one end only is left as it is.
  if (command.size() > 1 && command.front() == '"' && command.back() == '"') {
    command = command.substr(1, command.size() - 2);
  }
  return command;
}

std::string environmentValue(const char *name) {
  const char *value = std::getenv(name);
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  return value != nullptr ? value : "";
}

// The value names one program and is not split at blanks: g++ -m64 would be looked up, and quoted
// in the script, as a single word.
std::string nativeCompilerCommand() {
  const std::string configured = environmentValue("CXX");
  return normalizeCompilerCommand(configured.empty() ? "c++" : configured);
}

std::vector<std::string> compileResponseTokens(const NativeExecutableRequest &request) {
  using native_executable_builder_detail::scratchFile;
  return {"-c",
          "-std=c++20",
          "-O2",
          "-DNDEBUG",
          "-o",
          scratchFile(request, native_build_files::bootstrapObject).string(),
          request.bootstrapSource.string()};
}

std::vector<std::string> prelinkResponseTokens(const NativeExecutableRequest &request) {
  using native_executable_builder_detail::scratchFile;
  // With -r the output can be linked again, and -nostdlib keeps the startup files and standard
  // libraries out of it; they belong to the final link alone.
  std::vector<std::string> tokens = {"-r", "-nostdlib", "-o",
                                     scratchFile(request, native_build_files::programObject).string()};
  for (const fs::path &object : request.objectFiles) tokens.push_back(object.string());
  return tokens;
}

std::vector<std::string> linkResponseTokens(const NativeExecutableRequest &request,
                                            const std::vector<std::string> &mappedFlags) {
  using native_executable_builder_detail::scratchFile;
  // The order matters: a linker that reads its inputs once takes from an archive only what earlier
  // inputs still need. So the objects come before the core library, and the extra flags, which may
  // name libraries the core library uses, come after it.
  std::vector<std::string> tokens = {scratchFile(request, native_build_files::bootstrapObject).string(),
                                     scratchFile(request, native_build_files::programObject).string(),
                                     request.nativeCoreLibrary.string()};
  tokens.insert(tokens.end(), mappedFlags.begin(), mappedFlags.end());
  // An executable carries its own table of the program's functions
  // (ExecutableSymbolTable.h): the symbol table and debugging sections are for
  // a debugger only, kept with --debug.
  if (!request.keepSymbols) tokens.push_back("-s");
  tokens.push_back("-o");
  tokens.push_back(scratchFile(request, native_build_files::linkedExecutable).string());
  return tokens;
}

std::string linkerScriptText(const std::string &compilerCommand, const std::string &objcopyCommand,
                             const fs::path &temporaryDirectory) {
  // Each path is quoted by itself, with a prefix such as @ left outside the quotes. The shell
  // joins the two, so @'/tmp/my build/zolv-compile.rsp' is still one word.
  const auto file = [&](std::string_view name) { return quoteShellWord((temporaryDirectory / name).string()); };
  const std::string compiler = quoteShellWord(compilerCommand);
  const std::string log = file(native_build_files::log);
  std::string text = "#!/bin/sh\n";
  // The compiler's output replaces the log; every later step's is appended.
  text += compiler + " @" + file(native_build_files::compileResponseFile) + " >" + log + " 2>&1 || exit $?\n";
  // A failing step ends the script with that tool's own exit code, so later steps never run on
  // absent or stale objects.
  text += compiler + " @" + file(native_build_files::prelinkResponseFile) + " >>" + log + " 2>&1 || exit $?\n";
  // Given a single file, objcopy rewrites it in place. This has to happen after the pre-link has
  // made the object and before the final link reads it.
  text += quoteShellWord(objcopyCommand) + " --keep-global-symbols=" + file(native_build_files::programSymbolsFile) +
          " " + file(native_build_files::programObject) + " >>" + log + " 2>&1 || exit $?\n";
  // The last command needs no exit, since its status is the script's status.
  text += compiler + " @" + file(native_build_files::linkResponseFile) + " >>" + log + " 2>&1\n";
  return text;
}

int runLinkerScript(const fs::path &script) {
  platform::ChildProcessRequest request;
  // The script is passed to the shell as an argument, so the file needs no execute permission.
  request.arguments = {"/bin/sh", script.string()};
  const platform::ChildProcessOutcome outcome = platform::spawnProcess(request);
  // A pid of 0 means that nothing was started. A script that ran and failed is no exception here:
  // its code is returned for the caller to report.
  if (outcome.pid == 0) throw std::runtime_error("Unable to start the native linker driver (" + outcome.failure + ")");
  return static_cast<int>(outcome.exitCode);
}

std::string readLinkerLog(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  // A log that cannot be opened must not hide the build failure being reported, so it counts as
  // empty.
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string truncateLinkerLog(std::string_view text) {
  using native_executable_builder_detail::linkerLogLimit;
  if (text.size() <= linkerLogLimit) return trimWhitespace(text);
  // The kept tail starts on a character, never inside one.
  std::size_t start = text.size() - linkerLogLimit;
  while (start < text.size() && utf8::isContinuationByte(static_cast<unsigned char>(text[start]))) ++start;
  // For a text of 70,000 bytes the tail starts at 4,464; if the bytes at 4,464 and 4,465 continue
  // a character, it starts at 4,466.
  return "[... linker output truncated ...]\n" + trimWhitespace(text.substr(start));
}

void buildNativeExecutable(const NativeExecutableRequest &request) {
  native_executable_builder_detail::ShellToolRunner runner;
  buildNativeExecutable(request, runner);
}

// All checks on the request come before the first file is written. linkNativeExecutable does not
// repeat them, so a direct caller must pass a request that would meet them.
void buildNativeExecutable(const NativeExecutableRequest &request, NativeToolRunner &runner) {
  requireNativeInputFile(request.bootstrapSource, "executable bootstrap source");
  requireNativeInputFile(request.nativeCoreLibrary, "Zolv native core library");
  if (request.objectFiles.empty()) throw std::runtime_error("No Zolv object file was provided to the native linker");
  for (const fs::path &object : request.objectFiles) {
    std::error_code error;
    if (object.empty() || !fs::is_regular_file(object, error)) {
      throw std::runtime_error("Missing Zolv object file: " + object.string());
    }
  }
  if (request.outputExecutable.empty()) throw std::runtime_error("No native executable output path was provided");
  if (request.temporaryDirectory.empty()) {
    throw std::runtime_error("No native linker temporary directory was provided");
  }
  linkNativeExecutable(request, runner);
}

void linkNativeExecutable(const NativeExecutableRequest &request, NativeToolRunner &runner) {
  using native_executable_builder_detail::scratchFile;
  using native_executable_builder_detail::writeResponseFile;
  // The response files and the symbols that stay global after the pre-link.
  writeResponseFile(scratchFile(request, native_build_files::compileResponseFile), compileResponseTokens(request),
                    "Unable to write native compile response file: ");
  writeResponseFile(scratchFile(request, native_build_files::prelinkResponseFile), prelinkResponseTokens(request),
                    "Unable to write native pre-link response file: ");
  std::vector<std::string> flags;
  for (const std::string &flag : readNativeLinkFlags(request.nativeLinkFlagsFile)) {
    // Flags are expanded before they become tokens, so blanks in the inserted folder name are
    // escaped along with the rest.
    flags.push_back(mapNativeLinkFlag(flag, request.nativeLinkFlagsFile));
  }
  writeResponseFile(scratchFile(request, native_build_files::linkResponseFile), linkResponseTokens(request, flags),
                    "Unable to write native link response file: ");
  {
    const fs::path symbols = scratchFile(request, native_build_files::programSymbolsFile);
    // The inner block closes the stream, so the list is written out before objcopy reads it.
    std::ofstream out(symbols, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Unable to write native program symbol list: " + symbols.string());
    // Names are written bare, one a line, without response-file quoting: objcopy reads this file
    // as a symbol list.
    for (const std::string &symbol : request.programEntrySymbols) out << symbol << '\n';
  }

  // The tool chain: the compiler must be found before anything runs.
  const std::string compiler = nativeCompilerCommand();
  if (platform::findProgram(compiler).empty()) {
    throw std::runtime_error("Native build tools were not found: no C++ compiler '" + compiler +
                             "'. Install a C++ compiler, or set CXX to one, before using -x");
  }
  // Unlike the compiler, objcopy is not looked up beforehand; when it is absent, the script stops
  // at that step with a non-zero code.
  const std::string objcopy = environmentValue("OBJCOPY").empty() ? "objcopy" : environmentValue("OBJCOPY");

  // The script, run by /bin/sh; a failure reports the end of the log.
  const fs::path script = scratchFile(request, native_build_files::script);
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Unable to write native linker driver: " + script.string());
    // The stream is closed at the end of this block, before the shell reads the script.
    out << linkerScriptText(compiler, objcopy, request.temporaryDirectory);
  }
  const int code = runner.runScript(script);
  if (code == 0) {
    // The finished executable takes the output's name in one rename.
    std::string failure;
    if (platform::replaceFile(scratchFile(request, native_build_files::linkedExecutable), request.outputExecutable,
                              failure)) {
      return;
    }
    // A folder named like the script (tool.zv beside tool/) is the usual
    // cause; say so rather than give the rename's error number.
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link to a directory is not mistaken for a
    // directory standing in the way.
    if (fs::is_directory(fs::symlink_status(request.outputExecutable, ignored))) {
      throw std::runtime_error("Unable to write executable " + request.outputExecutable.string() +
                               ": a directory of that name is in the way");
    }
    throw std::runtime_error("Unable to write executable " + request.outputExecutable.string() + ": " + failure);
  }
  std::string message = "Native linker failed while generating executable: " + request.outputExecutable.string() +
                        " (exit code " + std::to_string(code) + ")";
  const std::string excerpt = truncateLinkerLog(readLinkerLog(scratchFile(request, native_build_files::log)));
  // With an empty log the message stays a single line.
  if (!excerpt.empty()) message += "\n" + excerpt;
  throw std::runtime_error(message);
}

} // namespace zolv::compiler
