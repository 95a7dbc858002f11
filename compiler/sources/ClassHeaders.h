// Nominal types and class headers: a class declared in a Context from its
// one header line (kind, supertype, interfaces, flags, package), without its
// members, and the generic parameter list of a class header (from object
// metadata or the source's tokens), cached per thread. Internal to the class loader.
#pragma once

#include "compiler/sources/DeclarationTextScanners.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

class Context;
struct SourceContents;

// The generic parameters of the class's header in the source, in order;
// defaults receives the non-empty default types. Empty when the class has no
// readable generic parameter list.
std::vector<GenericParamSpec> readClassGenericParameters(const std::filesystem::path &sourcePath,
                                                         const std::string &className,
                                                         std::unordered_map<std::string, std::string> &defaults);
// The names of readClassGenericParameters, in order.
std::vector<std::string> classHeaderParameterNames(const std::filesystem::path &sourcePath,
                                                   const std::string &className,
                                                   std::unordered_map<std::string, std::string> &defaults);
// A type header line after its leading annotations: kind, name, extends and
// implements texts; false with all four emptied otherwise.
bool readTypeHeaderLine(std::string_view line, std::string &kind, std::string &name, std::string &extendsText,
                        std::string &implementsText);
// The index of the first line of the snapshot that reads as a type header
// (readTypeHeaderLine) named headerName; npos when none does. Kept per
// thread for the snapshot of that path: each line is read at most once.
std::size_t firstTypeHeaderLine(const std::string &sourcePath, const std::shared_ptr<const SourceContents> &contents,
                                const std::string &headerName);
// The text after the last '$' (the simple name of a nested class).
std::string afterLastDollar(std::string_view name);
// A supertype or interface named in a class header, qualified with the package
// of the file that declares it (the declaring source's package when none is found).
std::string qualifyRelationTypeName(const std::string &typeText, const std::string &declaringPackage,
                                    const std::shared_ptr<Context> &context);

} // namespace zolv::compiler
