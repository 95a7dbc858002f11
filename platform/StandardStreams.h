// Raw reads of standard input and writes of standard output, below the C
// library's buffers, for programs that speak a byte protocol over them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolv::platform {

// One read of at most size bytes from standard input: the count, 0 at end of
// input, -1 on an error. An interrupted read is retried.
std::int64_t readStandardInput(char *buffer, std::size_t size);

// Writes all bytes to standard output, retrying interrupted and partial
// writes: the count written (less than size only after an error).
std::int64_t writeStandardOutput(const char *bytes, std::size_t size);

// Makes a write to a closed pipe fail with an error instead of ending the
// process. Only for modes whose whole process serves one peer over its
// standard streams; the setting is process-wide and stays.
void ignoreBrokenPipeSignal();

} // namespace zolv::platform
