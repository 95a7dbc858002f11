/*
 * Collects the functions an object file defines and turns a list of such names into an object that
 * pairs each name with its address. definedFunctionSymbols reads the object, programSymbolTableIr
 * writes the table as IR text, and writeProgramSymbolTableObject hands that text to
 * compileUnitIrToObject. Names travel as raw bytes and are escaped just where the text quotes
 * them.
 */
#include "compiler/jit/ExecutableSymbolTable.h"

#include "compiler/jit/ObjectEmission.h"

#include <llvm/Object/ObjectFile.h>
#include <llvm/Support/Error.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace zolv::compiler {

namespace symbol_table_detail {

// The name's bytes as IR text writes them between quotes: '"' and '\' and
// bytes outside printable ASCII as \XX.
std::string escapedIrBytes(const std::string &name) {
  std::string text;
  for (const char c : name) {
    // A signed char of 0xE9 would widen to FFFFFFE9 in the format; as an unsigned byte it gives
    // \E9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || byte < 0x20 || byte >= 0x7f) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "\\%02X", byte);
      text += escape;
    } else {
      text += c;
    }
  }
  return text;
}

// The symbol name as an IR global name, quoted.
std::string quotedGlobalName(const std::string &name) { return "@\"" + escapedIrBytes(name) + "\""; }

// The name as the bytes of an IR string constant (with its NUL).
std::string constantBytes(const std::string &name) { return "c\"" + escapedIrBytes(name) + "\\00\""; }

} // namespace symbol_table_detail

std::vector<std::string> definedFunctionSymbols(const std::string &objectPath) {
  std::vector<std::string> names;
  auto object = llvm::object::ObjectFile::createObjectFile(objectPath);
  // An unreadable object gives the same empty list as one without functions.
  if (!object) {
    llvm::consumeError(object.takeError());
    return names;
  }
  for (const llvm::object::SymbolRef &symbol : object->getBinary()->symbols()) {
    auto flags = symbol.getFlags();
    auto type = symbol.getType();
    auto name = symbol.getName();
    // The test stops at its first failure, so each result is tested again below: LLVM requires an
    // Error to be handled before it is destroyed.
    if (!flags || !type || !name) {
      if (!flags) llvm::consumeError(flags.takeError());
      if (!type) llvm::consumeError(type.takeError());
      if (!name) llvm::consumeError(name.takeError());
      continue;
    }
    if ((*flags & llvm::object::SymbolRef::SF_Undefined) != 0 || (*flags & llvm::object::SymbolRef::SF_Global) == 0)
      continue;
    if (*type != llvm::object::SymbolRef::ST_Function || name->empty()) continue;
    names.emplace_back(name->data(), name->size());
  }
  return names;
}

std::string programSymbolTableIr(std::vector<std::string> names) {
  namespace detail = symbol_table_detail;
  std::sort(names.begin(), names.end());
  // unique drops just neighbouring duplicates, hence the sort before it.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string text = "%zolv_program_symbol = type { ptr, ptr }\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The length counts raw bytes plus the NUL, as an escape stands for one byte: main gives [5 x
    // i8].
    text += "@zolv_symbol_name_" + std::to_string(i) + " = private unnamed_addr constant [" +
            std::to_string(names[i].size() + 1) + " x i8] " + detail::constantBytes(names[i]) + "\n";
    // The table just takes the address, so the function's real signature does not matter here.
    text += "declare void " + detail::quotedGlobalName(names[i]) + "()\n";
  }
  text += "@" + std::string(programSymbolTableName) + " = constant [" + std::to_string(names.size()) +
          " x %zolv_program_symbol] [";
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::string("%zolv_program_symbol { ptr @zolv_symbol_name_") + std::to_string(i) +
            ", ptr " + detail::quotedGlobalName(names[i]) + " }";
  }
  text += "]\n";
  text += "@" + std::string(programSymbolCountName) + " = constant i64 " + std::to_string(names.size()) + "\n";
  return text;
}

void writeProgramSymbolTableObject(const std::vector<std::string> &names, const std::filesystem::path &objectPath) {
  compileUnitIrToObject(programSymbolTableIr(names), "", "", false, objectPath.string(), objectPath.string());
}

} // namespace zolv::compiler
