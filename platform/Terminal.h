// The terminal under standard input: whether a descriptor is a terminal,
// raw mode for a line editor (restored on every way out, and by the handlers
// of the signals that end the process), and byte reads with a time-out.
#pragma once

#include <cstdint>

namespace zolv::platform {

bool isStandardInputTerminal();
bool isStandardOutputTerminal();
bool isStandardErrorTerminal();

// True when standard input is a terminal whose foreground process group is
// this process's: only then may it change the terminal's modes or read keys
// without being stopped by the terminal.
bool isStandardInputForeground();

// The width in columns of the first terminal among standard output, standard
// error and standard input; 0 when none is one.
unsigned standardStreamColumns();

// The size of the terminal under standard output, else of the one under
// standard input; false when neither is a terminal (the values then stay).
// A size the terminal does not know is 0.
bool standardTerminalSize(std::int64_t &columns, std::int64_t &rows);

// While the object lives, a resize of the terminal (SIGWINCH) cuts a wait
// short (waitStandardInputOrInterrupt answers Signal; the handler does
// nothing else); the earlier disposition is put back when it ends.
class ResizeEndsWaits {
public:
  ResizeEndsWaits();
  ~ResizeEndsWaits();
  ResizeEndsWaits(const ResizeEndsWaits &) = delete;
  ResizeEndsWaits &operator=(const ResizeEndsWaits &) = delete;

private:
  struct Saved;
  Saved *saved_;
};

// Waits at most timeoutMillis (-1: without limit) for standard input to have
// bytes or for the interrupt descriptor (Interrupts.h) to be readable.
enum class StandardInputWait { Ready, TimedOut, Signal, Failed };
StandardInputWait waitStandardInputOrInterrupt(int timeoutMillis);
// Whether standard input has bytes within timeoutMillis (0: now).
bool standardInputWithin(int timeoutMillis);

// The width of the terminal under standard error in columns; 0 when it is no
// terminal or its size is unknown.
unsigned standardErrorColumns();

// Whether the signal keys (Ctrl+C, Ctrl+\, Ctrl+Z) keep sending their
// signals in raw mode, or arrive as bytes.
enum class TerminalSignalKeys { AsBytes, Kept };

// Raw mode on standard input while the object lives: no canonical lines, no
// echo, no signal keys, no extended input processing, no CR-to-LF mapping,
// no output flow control (Ctrl+S and Ctrl+Q arrive as bytes);
// reads return each byte at once. With TerminalSignalKeys::Kept the signal
// keys still send their signals (a display that only watches for a key).
// The saved mode is set back exactly once:
// by restore, by the destructor, or by the handler of a signal that ends the
// process (SIGTERM, SIGHUP, SIGQUIT, SIGINT, and the fatal faults through
// restoreTerminalAfterFatalSignal). When standard input is no terminal or its
// mode cannot be read, nothing changes and active() is false.
class RawTerminalMode {
public:
  RawTerminalMode();
  explicit RawTerminalMode(TerminalSignalKeys signalKeys);
  ~RawTerminalMode();
  RawTerminalMode(const RawTerminalMode &) = delete;
  RawTerminalMode &operator=(const RawTerminalMode &) = delete;

  bool active() const { return active_; }
  // Sets the saved mode back now; later calls do nothing.
  void restore();

private:
  bool active_ = false;
};

// Async-signal-safe: sets the saved mode back when raw mode is on.
void restoreTerminalAfterFatalSignal();

enum class TerminalReadResult { Byte, Timeout, EndOfInput };

// Waits at most timeoutMilliseconds (negative: no limit) for one byte of
// standard input. A read of 0 bytes or a failure is the end of input.
TerminalReadResult readTerminalByte(int timeoutMilliseconds, unsigned char &byte);

} // namespace zolv::platform
