// The interactive engine: each chunk of lines that the console loop collects
// is compiled alone into a module "repl_chunk_" + N and added to one JIT that
// lives as long as the engine. What earlier chunks declared reaches a chunk
// through the session's chain of Contexts, its variable table and the names
// of the generic templates already emitted; a chunk commits only when its
// code ran without leaving an error pending, and otherwise leaves the
// session as it was. LLVM-free header.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolv::compiler {

class FileNode;

// Writes a chunk's whole IR module: its entry function is named after the
// module, takes no arguments and returns i8* (null); the globals named in
// definedGlobals are declared external, the templates named in the two sets
// declared instead of emitted; with echo on, the entry prints the value of
// a trailing expression (of the given static type) unless an error is pending.
class ChunkModuleWriter {
public:
  virtual ~ChunkModuleWriter();
  virtual void writeChunkModule(FileNode &root, std::ostream &out, const std::string &moduleName,
                                const std::set<std::string> &definedGlobals,
                                const std::set<std::string> &definedFunctionTemplates,
                                const std::set<std::string> &definedMethodTemplates, bool echo,
                                const std::string &echoType) = 0;
};

// The chunk generator of the code generators (generateChunkModuleIR).
std::shared_ptr<ChunkModuleWriter> productChunkModuleWriter();

class ReplEngine {
public:
  // Builds the JIT and an empty session. Throws std::runtime_error on failure.
  ReplEngine();
  explicit ReplEngine(std::shared_ptr<ChunkModuleWriter> writer);
  // Waits for the language threads, detaches the JIT, forgets the session's
  // in-memory sources and destroys the JIT. Never throws.
  ~ReplEngine();
  ReplEngine(const ReplEngine &) = delete;
  ReplEngine &operator=(const ReplEngine &) = delete;

  // Compiles and runs one chunk (comments removed, empty lines dropped).
  // True when it committed or the list is empty; false when its code left a
  // runtime error pending (printed in red on standard output). Throws
  // CompilerException for the compiler's diagnostics and std::runtime_error
  // for the engine's and LLVM's failures; either way nothing changed.
  bool executeLines(const std::vector<std::string> &lines, bool echo);

  // Called with each chunk's module name and finished IR text before LLVM
  // parses it (benchmarks and tools keep the modules); empty: nothing.
  void setChunkTextObserver(std::function<void(const std::string &, const std::string &)> observer);

  // "<REPL-" + N + ">.zv": the source name of every chunk.
  const std::string &unitName() const;
  // The module names of the committed chunks, in commit order.
  const std::vector<std::string> &chunkNames() const;
  // The text of the committed chunks, each line followed by a line end.
  const std::string &sessionSource() const;

  struct Session;

private:
  std::unique_ptr<Session> session_;
};

} // namespace zolv::compiler
