// zolv-optimise-ir: reads a generated module's text (zolv-emit-ir's output)
// on standard input and writes it as the compiler's own pipeline leaves it
// (runOptimizationPipeline, asked to optimise), for checks of what the
// compiler's passes make of generated code.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/ObjectEmission.h"

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/raw_ostream.h>

#include <exception>
#include <iostream>
#include <iterator>
#include <string>

int main() {
  using namespace zolv::compiler;
  try {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    initializeNativeTargetOnce();
    llvm::LLVMContext context;
    const auto module = parseGeneratedIr(text, context);
    LlvmCodegenState &state = threadTargetMachine();
    applyTargetToModule(state, *module);
    runOptimizationPipeline(state, *module, /*optimise=*/true);
    module->print(llvm::outs(), nullptr);
    return 0;
  } catch (const std::exception &error) {
    std::cerr << "zolv-optimise-ir: " << error.what() << "\n";
    return 1;
  }
}
