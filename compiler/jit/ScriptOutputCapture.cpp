/*
 * Redirects the standard streams into two temporary files and reads them back as strings. An
 * object captures once: start opens and redirects, the first finish restores, reads and closes,
 * and later calls return the stored texts.
 */
#include "compiler/jit/ScriptOutputCapture.h"

#include <iostream>

#include "platform/FileDescriptor.h"

namespace zolv::compiler {

namespace script_output_capture_detail {

// Needed before each switch: text still buffered would otherwise come out on the wrong side of it.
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
  // After finish, a new start does nothing. A failed start sets neither flag, so it may be tried
  // again.
  if (active || finished) return;
  socd::flushAllStreams();
  outFile = std::tmpfile();
  errFile = std::tmpfile();
  if (outFile == nullptr || errFile == nullptr) {
    socd::closeFile(outFile);
    socd::closeFile(errFile);
    return;
  }
  if (redirection.redirect(outFile, errFile)) {
    active = true;
    return;
  }
  socd::closeFile(outFile);
  socd::closeFile(errFile);
}

std::pair<std::string, std::string> ScriptOutputCapture::finish() {
  if (!finished) {
    finished = true;
    if (active) {
      socd::flushAllStreams();
      redirection.restore();
      capturedOut = readCapturedFile(outFile);
      capturedErr = readCapturedFile(errFile);
      socd::closeFile(outFile);
      socd::closeFile(errFile);
      active = false;
    }
  }
  return {capturedOut, capturedErr};
}

std::int64_t captureFileLength(std::FILE *file) { return platform::streamFileLength(file); }

std::string readCapturedFile(std::FILE *file) {
  const std::int64_t length = captureFileLength(file);
  if (length <= 0 || !platform::seekStreamFile(file, 0)) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  const std::size_t read = std::fread(text.data(), 1, text.size(), file);
  // A short read keeps only the bytes that arrived, not the zero padding.
  text.resize(read);
  return text;
}

} // namespace zolv::compiler
