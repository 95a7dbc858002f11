// StandardLibraryBootstrap: compiling every non-generic unit of the standard
// library into this version's cache once, under a lock shared by all
// processes, and recording it in a marker that later runs read and trust.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zolv::compiler {

// One progress event of the bootstrap (the receiver copies what it keeps).
struct StandardLibraryBootstrapProgress {
  std::int32_t phase = 0;      // 0 analysing, 1 building, 2 removing older caches, 3 ready
  std::uint64_t completed = 0; // units finished so far
  std::uint64_t total = 0;     // units to compile in this run
  std::string unitPath;        // the unit the event is about (phase 1 only)
  std::string detail;          // that unit's package text (phase 1 only)
};

// What ensure did: all false and 0 when the marker was already current.
struct StandardLibraryBootstrapResult {
  bool compiled = false;       // this call compiled the library
  std::uint64_t completed = 0; // the last count the compiler reported
  std::uint64_t total = 0;     // the last total the compiler reported
};

class StandardLibraryBootstrap {
public:
  using ProgressCallback = std::function<void(const StandardLibraryBootstrapProgress &)>;

  // Compiles the library unless the marker says it is current; the callback
  // may be empty. Throws std::runtime_error, or what the compilation throws
  // (the marker is then not written and the next run tries again).
  static StandardLibraryBootstrapResult ensure(const ProgressCallback &progress);
};

} // namespace zolv::compiler
