// Programs attached to a pseudo-terminal: the command text runs under
// /bin/sh -c as the leader of a new session whose controlling terminal is
// the terminal's slave side (its standard streams); the caller keeps the
// master side, non-blocking, to read what the program prints, feed it input
// and set the window size.
#pragma once

#include <cstdint>
#include <string>

namespace zolv::platform {

struct PseudoTerminalChild {
  int master = -1;  // the master side, non-blocking and close-on-exec
  std::int64_t pid = 0;
};

// Why a start failed.
enum class PseudoTerminalFailure { None, Terminal, Child };

// Starts the command in the working directory (empty: the current one) on a
// terminal of the size given.
PseudoTerminalFailure startPseudoTerminal(const std::string &command, const std::string &workingDirectory,
                                          std::uint16_t columns, std::uint16_t rows, PseudoTerminalChild &out);

// The bytes the program has printed so far, without waiting (up to 4096 a
// read until none is left).
std::string readPseudoTerminal(int master);

// Writes every byte, waiting at most a second in all while the terminal's
// input is full; stops at an error.
void writePseudoTerminal(int master, const std::string &bytes);

// Sets the window size (the program's group receives SIGWINCH).
void resizePseudoTerminal(int master, std::uint16_t columns, std::uint16_t rows);

// Reaps the program when it has ended: true once it has (the first true
// reaps it).
bool pseudoTerminalChildEnded(std::int64_t pid);

// Closes the master side, kills the program's process group and reaps the
// program unless `reaped` says that happened already.
void closePseudoTerminal(int master, std::int64_t pid, bool reaped);

} // namespace zolv::platform
