// Compiler: compiling one source unit into its cached object file and, when
// asked, running it. All the work happens in the constructor: constructing a
// Compiler is compiling the unit. Afterwards the members say what the caller
// needs. A Compiler runs wholly on the thread that constructs it; compilations
// nest on one thread (a unit's dependencies compile inside it).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class FileNode;

class Compiler {
public:
  // One progress event of precompileSources.
  struct CompilationProgress {
    std::uint64_t completed = 0; // units finished so far
    std::uint64_t total = 0;     // units discovered so far
    std::string name;            // the canonical path of the unit concerned
  };

  // Compiles the unit into its cached object unless that object is current
  // (always with forceRebuild), then runs it with runAfterCompile. context
  // (may be null) is the Context to compile or load the unit into;
  // resetClassLoaderCaches is set by top-level compilations; a caller that
  // wants the object alone clears loadDeclarations, and a unit whose object
  // is current is then not parsed (context stays null). Throws
  // std::runtime_error or CompilerException; afterwards the previous object,
  // if any, is unchanged, and every lock, session and JIT is released.
  Compiler(const std::string &sourcePath, std::shared_ptr<Context> context, bool forceRebuild, bool runAfterCompile,
           bool resetClassLoaderCaches, bool loadDeclarations = true);
  Compiler(const std::string &sourcePath, bool forceRebuild, bool runAfterCompile, bool resetClassLoaderCaches);
  virtual ~Compiler();

  // Compiles the listed units and what they need into the cache, reporting
  // progress on the calling thread; throws what a compilation throws.
  static void precompileSources(const std::vector<std::string> &sources, std::shared_ptr<Context> context,
                                const std::function<void(const CompilationProgress &)> &progress);

  // Builds a standalone native executable of the source at output (empty:
  // <current directory>/<source stem>) and writes "[zolv] executable
  // written: PATH"; rebuild forces the unit's own compilation. Throws
  // std::runtime_error, or what the compilation throws (ExecutableBuild.cpp).
  static void buildExecutable(const std::string &source, const std::string &output, bool rebuild,
                              bool keepSymbols = false);

  // Compiles the snippet (registered under sourceName) as a chunk in the
  // caller's scope (context: copied, never changed; may be null) into a
  // library of its own in the active session and runs it on the calling
  // thread. Returns its last value (a string as a fresh copy) or null. Throws
  // std::runtime_error "No active JIT session available", "Snippet root node
  // is not a FileNode", LLVM's parse diagnostic, "Failed to create snippet
  // JITDylib: ...", "Failed to add module: ...", "Entry point not found: " +
  // unit, the CompilerException of the parser, of code generation and of a
  // run that left an error pending (cleared), and what dependency loading
  // and registration throw. Each call that parses takes the session's next
  // snippet number ("active_eval_chunk_" + N).
  static void *executeSnippetInActiveJit(const std::string &sourceName, const std::string &text,
                                         std::shared_ptr<Context> context);
  // Loads the unit's object (compiled first when not current) and what it
  // needs into the active session's main library and registers its types;
  // nothing without an active session or when it is loaded already.
  static void ensureSourceLoadedInActiveJit(const std::string &sourcePath, std::shared_ptr<Context> context);
  // Loads a plug-in's precompiled objects, one stable relative source
  // identity each, under one tracker of the session, refusing objects that
  // partly redefine a loaded compile unit. Throws std::runtime_error.
  static void ensureObjectBundleLoadedInActiveJit(const std::vector<std::string> &objectPaths,
                                                  const std::vector<std::string> &sourceIdentities);
  // Compiles one existing ".zv" source into its cached object without
  // running it and, when output is not empty, copies the object there (".o"
  // or ".obj"; missing directories are created). Returns the absolute,
  // lexically normal output path, or the cached object's path without one.
  // Throws std::runtime_error; compile errors pass through unchanged.
  static std::string buildObjectFile(const std::string &source, const std::string &output, bool rebuild);

  std::string sourcePath;           // the canonical key of the unit (the path as given when it has none)
  std::string objectPath;           // its cached object; empty when the unit has no cache location
  std::shared_ptr<Context> context; // the Context holding the unit's declarations

private:
  // Returns whether the unit was a generic method bundle.
  bool compileUnit(const std::shared_ptr<Context> &given, const std::string &hostUnit, bool forceRebuild,
                   bool objectPresentAndNotOlder);
  void loadCachedUnit(bool sourcePresent);
  void runUnit(const std::shared_ptr<Context> &given);
};

// Before a unit is recompiled: compiles the dependencies its object records
// (manifest list B) whose own objects are stale, in passes until nothing
// changes (at most the number of dependencies + 2). Re-entry for the same unit
// on the same thread returns at once.
void refreshStaleDependencies(const std::string &sourcePath, const std::string &objectPath);

// Tests: writes a parsed unit's IR text in place of FileNode::generateILCode
// (an empty function restores it).
using UnitIrWriter = std::function<void(FileNode &, std::ostream &)>;
void setUnitIrWriterForTesting(UnitIrWriter writer);
// A parsed unit's IR text: through the testing writer when one is set, else
// FileNode::generateILCode.
void writeUnitIrText(FileNode &file, std::ostream &out);

} // namespace zolv::compiler
