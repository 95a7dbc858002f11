// DeclarationWriter: the one writer of a module's "declare" lines. Every
// writer of one module shares its declared-symbol set, so a symbol is
// declared at most once per module. Over a module stream a line is only a
// candidate: the finished module keeps it when its code names the symbol.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zolv::compiler {

namespace zir {
class ModuleOutputStream;
}

class DeclarationWriter {
public:
  // The set belongs to the module generator and outlives the writer.
  DeclarationWriter(std::ostream &out, std::unordered_set<std::string> &declaredSymbols);

  // One declaration line (without its line end): dropped when its symbol
  // (between the first '@' and the next '(') was declared already. The text
  // must live until the module stream is finished.
  void declareOnce(std::string_view text);
  std::unordered_set<std::string> &declaredSymbols() { return declared_; }

private:
  std::ostream *out_;
  zir::ModuleOutputStream *moduleStream_;
  std::unordered_set<std::string> &declared_;
};

// The fixed runtime declaration lines, in order: 437 for a whole file, 427
// for a chunk. Built once from the host runtime symbol table; the texts live
// as long as the process.
std::span<const std::string_view> runtimeDeclarationLines(bool wholeFile);
// Writes them through the writer.
void writeRuntimeDeclarations(DeclarationWriter &writer, bool wholeFile);

} // namespace zolv::compiler
