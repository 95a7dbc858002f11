// Raw reads of standard input and writes of standard output, below the C
// library's buffers, for programs that speak a byte protocol over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zolv::platform {

// One read of at most size bytes from standard input: the count, 0 at end of
// input, -1 on an error. An interrupted read is retried.
std::int64_t readStandardInput(char *buffer, std::size_t size);

// Waits at most timeoutMillis (0: not at all) for standard input to have
// bytes, to end or to fail: true when a read would not wait.
bool waitStandardInput(std::int64_t timeoutMillis);

// One line of the C library's standard input stream, its line feed kept
// (the last line of the input may lack one; empty at the end of the input or
// after a read error, which the stream's flags tell as after getline): what
// getline reads, every byte kept. On the thread whose waits an interrupt ends
// (Interrupts.h) the stream is refilled only once poll finds input, so an
// interrupt ends the wait: false then, with the bytes read so far given back
// in line and the rest of the line left in the stream.
bool readStandardInputLine(std::string &line);

// The rest of the standard input stream, in the same way: false when an
// interrupt ended the wait (text then holds what was read).
bool readStandardInputToEnd(std::string &text);

// Writes all bytes to standard output (the stream reserveStandardOutput kept,
// once called), retrying interrupted and partial writes: the count written
// (less than size only after an error).
std::int64_t writeStandardOutput(const char *bytes, std::size_t size);

// Keeps the process's standard output for writeStandardOutput alone and
// points descriptor 1 at standard error, so that nothing else the process
// prints can mix into a protocol spoken over standard output. Process-wide
// and for good; false (nothing changed) when the descriptors cannot be
// duplicated.
bool reserveStandardOutput();

// Points descriptors 1 and 2 at two open files until restore, or the end of
// the object, puts the real streams back (the C library's standard output and
// error are flushed first): a capture of everything written there, printf and
// std::cout alike. Descriptors belong to the whole process: one at a time.
class StandardStreamsRedirection {
public:
  StandardStreamsRedirection() = default;
  ~StandardStreamsRedirection() { restore(); }
  StandardStreamsRedirection(const StandardStreamsRedirection &) = delete;
  StandardStreamsRedirection &operator=(const StandardStreamsRedirection &) = delete;
  // False, with the real streams back in place, when a descriptor cannot be
  // saved or redirected.
  bool redirect(std::FILE *output, std::FILE *error);
  void restore();

private:
  int savedOutput_ = -1;
  int savedError_ = -1;
};

// Makes a write to a closed pipe fail with an error instead of ending the
// process. Only for modes whose whole process serves one peer over its
// standard streams; the setting is process-wide and stays.
void ignoreBrokenPipeSignal();

} // namespace zolv::platform
