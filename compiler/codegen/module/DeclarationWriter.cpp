/*
 * Writes the external declarations of a module so that each symbol is declared once, and supplies
 * the standard set of them for runtime functions. The runtime lines are put together from a name
 * list and the signature table on first use, then shared by all later modules. Every line goes
 * through declareOnce, which checks its symbol against a set owned by the caller, so writers given
 * the same set respect each other's declarations.
 */
#include "compiler/codegen/module/DeclarationWriter.h"

#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/nodes/RuntimeSymbols.h"

#include <ostream>
#include <stdexcept>
#include <vector>

namespace zolv::compiler {

namespace declarationwriter {

struct RuntimeDeclarationTable {
  std::vector<std::string> texts;          // owns the lines
  std::vector<std::string_view> wholeFile;  // views into texts
  std::vector<std::string_view> chunk;
};

const RuntimeDeclarationTable &runtimeDeclarationTable() {
  static const RuntimeDeclarationTable table = [] {
    enum Scope { AllModules, WholeFileOnly };
    struct Entry {
      std::string_view name;
      Scope scope;
    };
    static constexpr Entry kEntries[] = {
#define ZOLV_RUNTIME_DECLARATION(Name, Scope) {#Name, Scope},
#include "compiler/codegen/module/RuntimeDeclarations.def"
    };
    RuntimeDeclarationTable built;
    built.texts.reserve(std::size(kEntries));
    for (const Entry &entry : kEntries) {
      const RuntimeSignature *signature = runtimeSymbolSignature(entry.name);
      // A listed name without a usable signature stops generation here, ahead of a malformed
      // declare line in every module.
      if (signature == nullptr || signature->returnType.empty())
        throw std::logic_error("runtime declaration without host IR types: " + std::string(entry.name));
      std::string text = "declare ";
      text.append(signature->returnType).append(" @").append(entry.name).append("(");
      text.append(signature->parameterTypes).append(")");
      if (!signature->attributes.empty()) text.append(" ").append(signature->attributes);
      built.texts.push_back(std::move(text));
    }
    // The views are taken in a second pass, when texts no longer grows. Growth could move short
    // strings, whose characters lie inside the string object, and leave the views dangling.
    // Returning the table keeps the vector's buffer, so the views survive that.
    for (std::size_t i = 0; i < std::size(kEntries); ++i) {
      built.wholeFile.push_back(built.texts[i]);
      if (kEntries[i].scope == AllModules && kEntries[i].name != "Zolv_hasPendingError")
        built.chunk.push_back(built.texts[i]);
      // The chunk list has Zolv_hasPendingError right after Zolv_raiseTestRunFailure.
      if (kEntries[i].name == "Zolv_raiseTestRunFailure") {
        for (std::size_t j = 0; j < std::size(kEntries); ++j)
          if (kEntries[j].name == "Zolv_hasPendingError") built.chunk.push_back(built.texts[j]);
      }
    }
    return built;
  }();
  return table;
}

}  // namespace declarationwriter

DeclarationWriter::DeclarationWriter(std::ostream &out, std::unordered_set<std::string> &declaredSymbols)
    : out_(&out), moduleStream_(dynamic_cast<zir::ModuleOutputStream *>(&out)), declared_(declaredSymbols) {}

void DeclarationWriter::declareOnce(std::string_view text) {
  // The key is what lies between '@' and the next '(' or space: "declare i1 @f(i8*)" gives "f",
  // and "@g = external constant i64" gives "g". A line in which no such name is found is written
  // every time.
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos && at + 1 < text.size()) {
    const std::size_t paren = text.find_first_of("( ", at);
    if (paren != std::string_view::npos && !declared_.emplace(text.substr(at + 1, paren - at - 1)).second) return;
  }
  // A ModuleOutputStream places the declaration itself, while any other stream gets the line at
  // its current position.
  if (moduleStream_ != nullptr) {
    moduleStream_->deferDeclaration(text);
  } else {
    *out_ << text << '\n';
  }
}

std::span<const std::string_view> runtimeDeclarationLines(bool wholeFile) {
  const auto &table = declarationwriter::runtimeDeclarationTable();
  return wholeFile ? std::span<const std::string_view>(table.wholeFile) : std::span<const std::string_view>(table.chunk);
}

void writeRuntimeDeclarations(DeclarationWriter &writer, bool wholeFile) {
  for (std::string_view line : runtimeDeclarationLines(wholeFile)) writer.declareOnce(line);
  // The intrinsics generated code calls, and the pending word's offset
  // (emitPendingWordAddress).
  for (std::string_view line : intrinsicDeclarationLines()) writer.declareOnce(line);
  writer.declareOnce("@Zolv_pendingWordOffset = external constant i64");
}

} // namespace zolv::compiler
