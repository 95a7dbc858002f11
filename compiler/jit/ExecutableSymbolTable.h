// The table of the program's own functions that an executable built with -x
// carries: what the runtime looks up by name and zolvw finds in its JIT (a
// callback's function, a static property's getter, a method by its symbol).
// The executable's link makes every program symbol local, so no symbol table
// of the system finds them; this table is linked into the program before
// that, and the executable's start-up installs it as the lookup by name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zolv::compiler {

// The symbols that stay global for the executable's bootstrap to reach.
inline constexpr const char *programSymbolTableName = "zolv_program_symbol_table";
inline constexpr const char *programSymbolCountName = "zolv_program_symbol_count";

// The global functions an object file defines, in its symbol order.
std::vector<std::string> definedFunctionSymbols(const std::string &objectPath);

// The IR module of the table: the names sorted byte by byte, each once, each
// with its function's address; "{name, address}" pairs in
// programSymbolTableName, their number in programSymbolCountName.
std::string programSymbolTableIr(std::vector<std::string> names);

// The table compiled into an object file at the path.
void writeProgramSymbolTableObject(const std::vector<std::string> &names, const std::filesystem::path &objectPath);

} // namespace zolv::compiler
