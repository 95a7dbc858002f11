// A child process whose standard output is read through a pipe without
// blocking; its standard input and standard error are the null device, and
// it inherits no other descriptor of this process.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zolv::platform {

class OutputChildProcess {
public:
  // Starts the program (a path; no search) with the arguments (the first is
  // the program's name). started() tells whether it runs.
  OutputChildProcess(const std::string &program, const std::vector<std::string> &arguments);
  // Ends the child when it still runs (SIGKILL), waits for it, closes the pipe.
  ~OutputChildProcess();
  OutputChildProcess(const OutputChildProcess &) = delete;
  OutputChildProcess &operator=(const OutputChildProcess &) = delete;

  bool started() const { return pid_ > 0; }
  // True once the child has ended; exitCode is then its status (-1 when it
  // was ended by a signal). Never blocks.
  bool finished(int &exitCode);
  // Appends what the pipe holds now, at most maxBytes; never blocks.
  void readAvailable(std::string &output, std::size_t maxBytes);

private:
  pid_t pid_ = -1;
  int outputPipe_ = -1;
  bool reaped_ = false;
  int exitCode_ = -1;
};

} // namespace zolv::platform
