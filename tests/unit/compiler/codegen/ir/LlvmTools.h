// Runs LLVM 22's command-line tools (FileCheck, llvm-as, opt) on IR text for
// the tests, from the tools directory the build found.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace zolv::compiler::testing {

struct ToolResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

inline std::string readWholeFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command with `input` on standard input.
inline ToolResult runTool(const std::string &command, const std::string &input) {
  static int sequence = 0;
  const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                          ("zolv-ir-tools-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(sequence++));
  std::filesystem::create_directories(directory);
  const std::filesystem::path in = directory / "input";
  const std::filesystem::path out = directory / "output";
  std::ofstream(in, std::ios::binary) << input;
  const std::string shell = command + " < '" + in.string() + "' > '" + out.string() + "' 2>&1";
  ToolResult result;
  const int status = std::system(shell.c_str());
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = readWholeFile(out);
  std::filesystem::remove_all(directory);
  return result;
}

// Runs "<tools dir>/<tool> <arguments>" with `input` on standard input.
inline ToolResult runLlvmTool(const std::string &tool, const std::string &arguments, const std::string &input) {
  return runTool("'" + std::string(ZOLV_TEST_LLVM_TOOLS) + "/" + tool + "' " + arguments, input);
}

// FileCheck-22 of `text` against `patterns` (the text of a check file).
inline ToolResult fileCheck(const std::string &text, const std::string &patterns,
                            const std::string &prefix = "CHECK") {
  static int sequence = 0;
  const std::filesystem::path checks = std::filesystem::temp_directory_path() /
                                       ("zolv-ir-checks-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(sequence++));
  std::ofstream(checks, std::ios::binary) << patterns;
  ToolResult result = runLlvmTool("FileCheck", "--check-prefix=" + prefix + " '" + checks.string() + "'", text);
  std::filesystem::remove(checks);
  return result;
}

// llvm-as-22 parses the text (exit code 0) and opt-22 -passes=verify accepts it.
inline ToolResult assembleAndVerify(const std::string &text) {
  ToolResult assembled = runLlvmTool("llvm-as", "-o /dev/null -", text);
  if (assembled.exitCode != 0) return assembled;
  return runLlvmTool("opt", "-passes=verify -disable-output -", text);
}

}  // namespace zolv::compiler::testing
