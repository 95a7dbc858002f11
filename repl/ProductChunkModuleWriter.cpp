#include "compiler/codegen/module/ChunkModule.h"
#include "repl/ReplEngine.h"

namespace zolv::compiler {

namespace {

// The code generators' chunk generator, in its interactive form: no eval
// call-site variables, nothing handed back.
class GeneratedChunkModules final : public ChunkModuleWriter {
public:
  void writeChunkModule(FileNode &root, std::ostream &out, const std::string &moduleName,
                        const std::set<std::string> &definedGlobals,
                        const std::set<std::string> &definedFunctionTemplates,
                        const std::set<std::string> &definedMethodTemplates, bool echo,
                        const std::string &echoType) override {
    generateChunkModuleIR(root, out, moduleName, definedGlobals, {}, definedFunctionTemplates, definedMethodTemplates,
                          echo, echoType, false);
  }
};

} // namespace

std::shared_ptr<ChunkModuleWriter> productChunkModuleWriter() { return std::make_shared<GeneratedChunkModules>(); }

} // namespace zolv::compiler
