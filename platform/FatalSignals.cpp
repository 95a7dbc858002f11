#include "platform/FatalSignals.h"

#include "platform/Terminal.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zolv::platform {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr std::size_t minimumAlternateStackSize = 64 * 1024;

// The running executable's full path, read when the handlers are installed:
// the loader names the main program as it was invoked, often relatively.
char executableName[4096];

// Writes the whole buffer to standard error with write(2): no stdio lock is
// taken in the handler, since the fault may have happened inside stdio.
void writeToStandardError(const char *text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The instruction that faulted, as the fault record of the design names it;
// the data address of the signal when the context does not tell.
void *faultingAddress(const siginfo_t *info, void *context) {
#if defined(__x86_64__)
  if (context) {
    const auto *machine = static_cast<const ucontext_t *>(context);
    return reinterpret_cast<void *>(machine->uc_mcontext.gregs[REG_RIP]);
  }
#else
  (void)context;
#endif
  return info ? info->si_addr : nullptr;
}

// The lowest address of the installing thread's stack, and how far below and
// above it a fault still counts as running into the stack's end: the guard
// area below it, and the last pages a deep frame touches first.
thread_local std::uintptr_t stackLowEnd = 0;
constexpr std::uintptr_t stackGuardReach = 1024 * 1024;
constexpr std::uintptr_t stackTopReach = 256 * 1024;

void recordStackOfThisThread() {
  pthread_attr_t attributes;
  if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return;
  void *low = nullptr;
  std::size_t size = 0;
  if (::pthread_attr_getstack(&attributes, &low, &size) == 0) stackLowEnd = reinterpret_cast<std::uintptr_t>(low);
  ::pthread_attr_destroy(&attributes);
}

bool isStackExhaustion(int signalNumber, const siginfo_t *info) {
  if (signalNumber != SIGSEGV || !info || stackLowEnd == 0) return false;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  return address + stackGuardReach >= stackLowEnd && address < stackLowEnd + stackTopReach;
}

// A program that recursed without end (generated code keeps no frame count
// on its fast paths) ends as the language's stack overflow, with status 1,
// after what it printed so far.
[[noreturn]] void reportStackExhaustion() {
  std::fflush(stdout);
  writeToStandardError(stackOverflowLine.data(), stackOverflowLine.size());
  ::_exit(1);
}

void reportFatalNativeException(int signalNumber, siginfo_t *info, void *context) {
  // A line editor may have left the terminal raw.
  restoreTerminalAfterFatalSignal();
  if (isStackExhaustion(signalNumber, info)) reportStackExhaustion();
  const unsigned long code = static_cast<unsigned long>(signalNumber);
  void *address = faultingAddress(info, context);
  char line[1024];
  int length = std::snprintf(line, sizeof line, "Zolv fatal native exception on %.*s: code=0x%08lx address=%p\n",
                             static_cast<int>(fatalPlatformName.size()), fatalPlatformName.data(), code, address);
  if (length > 0) writeToStandardError(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));

  Dl_info module{};
  if (address && ::dladdr(address, &module) != 0 && module.dli_fbase) {
    const char *name = module.dli_fname && module.dli_fname[0] ? module.dli_fname : "<unknown>";
    if (name[0] != '/' && name[0] != '<' && executableName[0]) name = executableName;
    const auto offset = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address) -
                                                        reinterpret_cast<std::uintptr_t>(module.dli_fbase));
    length = std::snprintf(line, sizeof line, "  module=%s base=%p offset=0x%llx\n", name, module.dli_fbase, offset);
    if (length > 0) writeToStandardError(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
  }

  // End the process by the same signal: restore the default action and raise
  // it; it is delivered when the handler returns (it is blocked until then).
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signalNumber, &defaultAction, nullptr);
  ::raise(signalNumber);
}

void installAlternateStack() {
  static void *stackMemory = nullptr;
  if (stackMemory) return;
  std::size_t size = minimumAlternateStackSize;
  if (const long configured = ::sysconf(_SC_SIGSTKSZ); configured > 0 && static_cast<std::size_t>(configured) > size)
    size = static_cast<std::size_t>(configured);
  stackMemory = std::malloc(size);
  if (!stackMemory) return;
  stack_t stack{};
  stack.ss_sp = stackMemory;
  stack.ss_size = size;
  stack.ss_flags = 0;
  if (::sigaltstack(&stack, nullptr) != 0) {
    std::free(stackMemory);
    stackMemory = nullptr;
  }
}

} // namespace

void installFatalSignalHandlers() {
  if (!executableName[0]) {
    const ssize_t length = ::readlink("/proc/self/exe", executableName, sizeof executableName - 1);
    executableName[length > 0 ? length : 0] = '\0';
  }
  installAlternateStack();
  recordStackOfThisThread();
  struct sigaction action {};
  action.sa_sigaction = reportFatalNativeException;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : fatalSignals) ::sigaction(signalNumber, &action, nullptr);
}

} // namespace zolv::platform
