// The native executable builder: compiles the bootstrap source of -x with the
// host C++ compiler and links it with the program's objects, the runtime's
// native core library and the extra native link flags. The tools are driven
// through response files (one token a line, passed as @file) and one POSIX
// shell script run by /bin/sh, whose output lands in a log that a failure
// reports. Before the final link the program's objects are joined into one
// relocatable object whose symbols become local, except those the bootstrap
// calls, so that a program's own main, free or write cannot clash with the C
// library's or the bootstrap's. Everything but running the script and the
// file probes is text generation, testable without a tool chain. LLVM-free.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

struct NativeExecutableRequest {
  std::filesystem::path bootstrapSource;              // the bootstrap source; must exist
  std::vector<std::filesystem::path> objectFiles;     // the program's objects in link order; each must exist
  std::filesystem::path nativeCoreLibrary;            // libzolvcore.a; must exist
  std::filesystem::path nativeLinkFlagsFile;          // one flag a line; empty: no extra flags
  std::filesystem::path outputExecutable;             // the executable to write
  std::filesystem::path temporaryDirectory;           // existing scratch folder, owned by the caller
  std::vector<std::string> programEntrySymbols;       // what the bootstrap calls: stays global
  bool keepSymbols = false;                            // false: the executable is stripped (-s)
};

// Runs the shell script that drives the tools; returns its exit code. Tests
// give their own.
class NativeToolRunner {
public:
  virtual ~NativeToolRunner();
  virtual int runScript(const std::filesystem::path &script) = 0;
};

// Fixed names of the files written into the temporary directory.
namespace native_build_files {
inline constexpr std::string_view compileResponseFile = "zolv-compile.rsp";
inline constexpr std::string_view prelinkResponseFile = "zolv-prelink.rsp";
inline constexpr std::string_view linkResponseFile = "zolv-link.rsp";
inline constexpr std::string_view programSymbolsFile = "zolv-program-symbols.txt";
inline constexpr std::string_view script = "zolv-link.sh";
inline constexpr std::string_view log = "zolv-link.log";
inline constexpr std::string_view bootstrapObject = "zolv_executable_bootstrap.o";
inline constexpr std::string_view programObject = "zolv-program.o";
// The final link writes here; the finished file then replaces the output.
inline constexpr std::string_view linkedExecutable = "zolv-executable";
} // namespace native_build_files

// Checks the request, then links (the tools run through /bin/sh, or runner).
// The executable is linked in the temporary directory and then moved over the
// output in one rename: an interrupted or failed build leaves the old file,
// and a link standing at the output is replaced, never written through.
// Throws std::runtime_error with the message of the failure.
void buildNativeExecutable(const NativeExecutableRequest &request);
void buildNativeExecutable(const NativeExecutableRequest &request, NativeToolRunner &runner);
void linkNativeExecutable(const NativeExecutableRequest &request, NativeToolRunner &runner);

// Returns when the path names an existing regular file; otherwise throws
// "Missing " + description + ": " + path.
void requireNativeInputFile(const std::filesystem::path &path, std::string_view description);

// GNU response-file quoting: a token without blanks, quotes or backslashes
// stays as it is; in any other each such character is escaped with a
// backslash; an empty token is written as two single quotes.
std::string quoteResponseFileToken(std::string_view token);
void writeResponseFileLine(std::ostream &out, std::string_view token);
// A word of the POSIX shell: in single quotes, each single quote written as '\''.
std::string quoteShellWord(std::string_view word);

// The flags file's lines, trimmed, empty ones left out; an empty list for an
// empty path. Throws "Unable to read native link flags: " + path.
std::vector<std::string> readNativeLinkFlags(const std::filesystem::path &flagsFile);
// Every "@ZOLV_NATIVE_DIR@" replaced by the folder of the flags file (never
// re-expanded inside an inserted folder name).
std::string expandNativeDirPlaceholder(std::string_view flag, const std::filesystem::path &flagsFile);
// The flag as the host tool chain takes it: its spelling after the expansion.
std::string mapNativeLinkFlag(std::string_view flag, const std::filesystem::path &flagsFile);
// Trimmed, and one pair of enclosing double quotes removed.
std::string normalizeCompilerCommand(std::string_view value);
// The compiler command: CXX, or "c++" when CXX is unset or empty, normalised.
std::string nativeCompilerCommand();

// The tokens of the three response files and the script's text.
std::vector<std::string> compileResponseTokens(const NativeExecutableRequest &request);
std::vector<std::string> prelinkResponseTokens(const NativeExecutableRequest &request);
std::vector<std::string> linkResponseTokens(const NativeExecutableRequest &request,
                                            const std::vector<std::string> &mappedFlags);
std::string linkerScriptText(const std::string &compilerCommand, const std::string &objcopyCommand,
                             const std::filesystem::path &temporaryDirectory);

// Runs the script with /bin/sh (platform::spawnProcess; the script sends the
// tools' output to the log); throws when the shell cannot be started.
int runLinkerScript(const std::filesystem::path &script);
// The whole file as bytes; empty when it cannot be opened.
std::string readLinkerLog(const std::filesystem::path &path);
// The text trimmed, or, past 65,536 bytes, its last 65,536 bytes trimmed after
// the line "[... linker output truncated ...]".
std::string truncateLinkerLog(std::string_view text);
// The variable's value; empty when it is unset.
std::string environmentValue(const char *name);

} // namespace zolv::compiler
