// Compiler::buildObjectFile: one source unit compiled into the cache and its
// object copied where the user asked.
#include "compiler/jit/Compiler.h"

#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectSeal.h"

#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "platform/FileReplace.h"

#include <llvm/Support/MemoryBuffer.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace zolv::compiler {

std::string Compiler::buildObjectFile(const std::string &source, const std::string &output, bool rebuild) {
  namespace fs = std::filesystem;
  // The source: a canonical key naming an existing ".zv" file.
  if (source.empty()) throw std::runtime_error("No input file provided for object generation");
  const std::string key = SourceManager::instance().canonicalPath(source);
  if (key.empty()) throw std::runtime_error("Invalid source file path: " + source);
  const fs::path sourceFile(key);
  if (sourceFile.extension() != ".zv" || !isExistingRegularFile(sourceFile))
    throw std::runtime_error("Object generation expects an existing .zv source file: " + source);

  // The unit alone, compiled into the cache (or taken from there
  //    without reading its declarations).
  Compiler compiler(key, nullptr, rebuild, /*runAfterCompile=*/false, /*resetClassLoaderCaches=*/true,
                    /*loadDeclarations=*/false);
  if (compiler.objectPath.empty()) throw std::runtime_error("Object generation cannot use an in-memory compile unit");
  if (output.empty()) return compiler.objectPath;

  // The output path, checked only now: the cached object stays.
  std::error_code error;
  fs::path resolved = fs::absolute(fs::path(output), error);
  if (error) throw std::runtime_error("Cannot resolve object output path: " + output);
  resolved = resolved.lexically_normal();
  if (resolved.extension() != ".o" && resolved.extension() != ".obj")
    throw std::runtime_error("Object output must use the .o or .obj extension: " + resolved.string());
  if (const fs::path parent = resolved.parent_path(); !parent.empty()) {
    fs::create_directories(parent, error);
    if (error) throw std::runtime_error("Cannot create object output directory: " + parent.string());
  }

  // The copy replaces the path in one rename: a link standing there
  // is replaced, never written through, and the old file stays whole until
  // the new one is complete.
  const auto refuse = [&](const std::string &reason) {
    throw std::runtime_error("Cannot write object output " + resolved.string() + ": " + reason);
  };
  // The cache's seal stays in the cache: the output is the plain object.
  const std::shared_ptr<llvm::MemoryBuffer> cached = ObjectArtifactStore::objectBytes(compiler.objectPath);
  if (!cached) refuse("the cached object cannot be read");
  const std::string_view bytes = withoutObjectSeal(cached->getBuffer());
  fs::path temporary;
  if (!platform::writeTemporarySibling(resolved, bytes, temporary, error)) refuse(error.message());
  std::string failure;
  if (!platform::replaceFile(temporary, resolved, failure)) {
    fs::remove(temporary, error);
    refuse(failure);
  }
  return resolved.string();
}

} // namespace zolv::compiler
