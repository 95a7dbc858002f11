// The result types that parses (or a file's current object) gave the
// top-level functions written without one (their bodies' returns give
// them), by file: the declaration reader declares such a function with its
// type when a generated source's methods read the file's functions from its
// text, so that they call it as the file's own code does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

// Records the type of the overload (numbered from 1) of name in the file at
// sourcePath; the last parse of the file holds. Empty texts record nothing.
void recordBodyTypedFunctionResult(std::string_view sourcePath, const std::string &name, std::uint64_t overloadIndex,
                                   const std::string &resultType);

// The recorded type, or empty when no parse of the file recorded one.
std::string recordedBodyTypedFunctionResult(std::string_view sourcePath, const std::string &name,
                                            std::uint64_t overloadIndex);

} // namespace zolv::compiler
