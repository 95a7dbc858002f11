#include "repl/ReplEngine.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

// The chunk generator is not part of this build: every chunk fails with one
// clear error and leaves the session unchanged.
class UnavailableChunkModuleWriter final : public ChunkModuleWriter {
public:
  void writeChunkModule(FileNode &, std::ostream &, const std::string &, const std::set<std::string> &,
                        const std::set<std::string> &, const std::set<std::string> &, bool,
                        const std::string &) override {
    throw std::runtime_error("compiling interactive chunks is not available in this build");
  }
};

} // namespace

std::shared_ptr<ChunkModuleWriter> productChunkModuleWriter() {
  return std::make_shared<UnavailableChunkModuleWriter>();
}

} // namespace zolv::compiler
