// Captures what one script writes to standard output and standard error, at
// the level of descriptors 1 and 2 (printf and std::cout alike), into two
// anonymous temporary files that are read back when the capture finishes.
// Descriptors belong to the whole process: one capture at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/StandardStreams.h"

namespace zolv::compiler {

class ScriptOutputCapture {
public:
  ScriptOutputCapture() = default;
  // Finishes the capture (the streams are always put back).
  ~ScriptOutputCapture();
  ScriptOutputCapture(const ScriptOutputCapture &) = delete;
  ScriptOutputCapture &operator=(const ScriptOutputCapture &) = delete;

  // Begins capturing; never throws. When a temporary file cannot be made or
  // a descriptor cannot be redirected, nothing is captured and the script
  // writes to the real streams.
  void start();
  // The first call puts the streams back and reads the captured texts; every
  // call returns them (standard output, standard error).
  std::pair<std::string, std::string> finish();

  bool isActive() const { return active; }

private:
  std::FILE *outFile = nullptr;
  std::FILE *errFile = nullptr;
  platform::StandardStreamsRedirection redirection;
  bool active = false;
  bool finished = false;
  std::string capturedOut;
  std::string capturedErr;
};

// The length of a capture file after flushing it, as a 64-bit count (output
// beyond 2 GiB is kept whole); -1 when it cannot be had.
std::int64_t captureFileLength(std::FILE *file);
// The whole content of a capture file, read from its start. A null file, a
// failed seek or an empty file give an empty text.
std::string readCapturedFile(std::FILE *file);

} // namespace zolv::compiler
