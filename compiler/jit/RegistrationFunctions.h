// The registration functions of loaded objects: parameterless functions that
// register a unit's types with the reflection registry. Adding an object to a
// JIT does not run them; these look them up and call them. LLVM-free header.
#pragma once

#include <string>
#include <vector>

namespace llvm::orc {
class LLJIT;
class JITDylib;
} // namespace llvm::orc

namespace zolv::compiler {

// The registration function names an object lists: its runtime manifest's
// G records when the manifest is version 2 (even when empty), else the
// "__zolv_register_types_" symbols of its inspection.
std::vector<std::string> registrationFunctionNamesOf(const std::string &objectPath);

// Every distinct name of the objects, looked up in one batch in the dylib
// (null: the main dylib) and called in object order inside one reflection
// registration batch. Nothing at all for no names. Throws std::runtime_error
// "Failed to resolve object registration functions: ..." or "Registration
// symbol disappeared after batch lookup: NAME".
void runObjectRegistrationFunctions(llvm::orc::LLJIT &session, const std::vector<std::string> &objectPaths,
                                    llvm::orc::JITDylib *dylib);

// One object's functions, each looked up and called before the next, with no
// batch. Throws std::runtime_error "Failed to resolve object registration
// function 'NAME' from PATH: ...".
void resolveRegistrationFunction(llvm::orc::LLJIT &session, const std::string &objectPath,
                                 llvm::orc::JITDylib *dylib);

} // namespace zolv::compiler
