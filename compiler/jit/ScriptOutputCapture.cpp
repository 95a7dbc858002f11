#include "compiler/jit/ScriptOutputCapture.h"

#include <iostream>

#include <sys/types.h>
#include <unistd.h>

namespace zolv::compiler {

namespace script_output_capture_detail {

void flushAllStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

void closeFile(std::FILE *&file) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

} // namespace script_output_capture_detail

namespace socd = script_output_capture_detail;

ScriptOutputCapture::~ScriptOutputCapture() { (void)finish(); }

void ScriptOutputCapture::start() {
  if (active || finished) return;
  socd::flushAllStreams();
  outFile = std::tmpfile();
  errFile = std::tmpfile();
  if (outFile == nullptr || errFile == nullptr) {
    socd::closeFile(outFile);
    socd::closeFile(errFile);
    return;
  }
  savedOut = ::dup(::fileno(stdout));
  savedErr = ::dup(::fileno(stderr));
  if (savedOut != -1 && savedErr != -1 && ::dup2(::fileno(outFile), ::fileno(stdout)) != -1 &&
      ::dup2(::fileno(errFile), ::fileno(stderr)) != -1) {
    active = true;
    return;
  }
  restore();
  socd::closeFile(outFile);
  socd::closeFile(errFile);
}

void ScriptOutputCapture::restore() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (savedOut != -1) {
    ::dup2(savedOut, ::fileno(stdout));
    ::close(savedOut);
    savedOut = -1;
  }
  if (savedErr != -1) {
    ::dup2(savedErr, ::fileno(stderr));
    ::close(savedErr);
    savedErr = -1;
  }
}

std::pair<std::string, std::string> ScriptOutputCapture::finish() {
  if (!finished) {
    finished = true;
    if (active) {
      socd::flushAllStreams();
      restore();
      capturedOut = readCapturedFile(outFile);
      capturedErr = readCapturedFile(errFile);
      socd::closeFile(outFile);
      socd::closeFile(errFile);
      active = false;
    }
  }
  return {capturedOut, capturedErr};
}

std::int64_t captureFileLength(std::FILE *file) {
  if (file == nullptr) return -1;
  std::fflush(file);
  if (::fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(::ftello(file));
}

std::string readCapturedFile(std::FILE *file) {
  const std::int64_t length = captureFileLength(file);
  if (length <= 0 || ::fseeko(file, 0, SEEK_SET) != 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  const std::size_t read = std::fread(text.data(), 1, text.size(), file);
  text.resize(read);
  return text;
}

} // namespace zolv::compiler
