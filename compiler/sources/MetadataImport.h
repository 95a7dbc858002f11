// Importing object metadata: the records of a current cached object replayed
// as the declarations of a Context that reading the source would have made.
// Every record is decoded before anything is declared: a record that does not
// decode makes the import a miss, and the caller reads the source instead.
// Internal to the class loader.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/sources/DeclarationTextScanners.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
struct GenericInstanceInfo;

// Declares the metadata of the source's current object in the Context; false
// (nothing declared) when there is no current metadata, no Context, or a
// record that does not decode.
bool importObjectMetadata(const std::filesystem::path &sourcePath, const std::shared_ptr<Context> &context);

// The decoders of the list fields; each throws std::runtime_error for a field
// that does not decode (a bad hex pair or number; a passing mode other than
// 0 or 1: "Invalid parameter passing mode in object metadata: " + the number).
// A parameter list as the Context's registrations take it; when several
// parameters carry a variadic marker, the last one gives the index.
ParameterShape parseMetadataParameter(std::string_view field, const std::string &sourcePath);
std::vector<GenericParamSpec> parseMetadataGenericParams(std::string_view field);
std::vector<std::string> parseMetadataNameList(std::string_view field);
std::vector<TokenPtr> parseMetadataTokens(std::string_view field, const std::string &sourcePath);
// parseMetadataGenericParams without the exception: false for a field that does not decode.
bool parseMetadataGenericParams(std::string_view field, std::vector<GenericParamSpec> &out);

// Merges the record into the instance registries (the process-wide one only when complete).
void recordGenericInstanceInfo(const std::string &name, const GenericInstanceInfo &info);

} // namespace zolv::compiler
