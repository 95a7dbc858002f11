// The natives of zolv.process.PseudoTerminal (ids from 1; 0 is a failed
// start). Only the start raises: "Exception" with a fixed text. Reads never
// block; an unknown id reads "", is not running and ignores the rest.
#pragma once

#include <cstdint>

extern "C" {
std::int64_t zolv_process_PseudoTerminal__startNative(void *command, void *workingDirectory, std::int64_t columns,
                                                       std::int64_t rows);
void *zolv_process_PseudoTerminal__readNative(std::int64_t id);
void zolv_process_PseudoTerminal__writeNative(std::int64_t id, void *text);
void zolv_process_PseudoTerminal__resizeNative(std::int64_t id, std::int64_t columns, std::int64_t rows);
void zolv_process_PseudoTerminal__closeNative(std::int64_t id);
bool zolv_process_PseudoTerminal__isRunningNative(std::int64_t id);
}
