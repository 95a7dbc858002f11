// Two relocatable ELF objects of the host (x86-64, little-endian, 64-bit)
// joined into one, as a unit's two halves compiled by two code generators
// become its one cached object. LLVM-free header.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace zolv::compiler {

// Every section of both objects (the first object's first), their
// relocations against the joined symbol table, and one symbol table: the
// local symbols of both, then the global ones joined by name (a definition
// in one object answers an undefined reference of that name in the other).
// A global named in `localNames` becomes local to the joined object once
// joined (one definition, in either object); one named in `unlistedNames`
// too, and leaves the symbol table besides: the relocations that name it
// name its section at its offset (as for an assembler's temporary label; in
// a section of mergeable constants the symbol stays, local, named ".L" and
// the name).
// The address-significance tables are left out (a linker then treats every
// symbol as significant). Throws std::runtime_error "Cannot join objects:
// ..." for an object that is not such an ELF object, a name defined in
// both, a name of `localNames` or `unlistedNames` defined in neither, a
// section kind it does not know and a relocation of an unlisted name that
// asks for a table entry of the symbol (a GOT slot).
std::string joinRelocatableObjects(std::string_view first, std::string_view second,
                                   const std::unordered_set<std::string> &localNames,
                                   const std::unordered_set<std::string> &unlistedNames = {});

} // namespace zolv::compiler
