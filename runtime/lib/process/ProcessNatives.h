// The natives of zolv.process.Process that run a child program: the command
// list (the program first), optional input text and, in the second form, a
// time-out in milliseconds (0: none). They never raise: every failure is in
// the "ProcessResults" object they return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
void *zolv_process_Process__execute(void *command, void *input);
void *zolv_process_Process__executeWithTimeout(void *command, void *input, std::int64_t timeoutMilliseconds);
}

namespace zolv::runtime {

// The program name names this tool: no directory (or "."), and the file
// name, lower-cased, is "zolv", "zolvw" or "zolv.exe".
bool isSelfExecutableName(const std::string &program);

// A relative ".zv" or ".zolv" argument that does not exist here but does
// beside the calling script: that path, made lexically normal; otherwise the
// argument unchanged.
std::string resolveScriptArgument(const std::string &argument, const std::string &scriptPath);

// The text without its trailing "\n" and "\r" characters.
std::string trimTrailingLineBreaks(std::string text);

} // namespace zolv::runtime
