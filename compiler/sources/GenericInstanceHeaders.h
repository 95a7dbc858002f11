// The "# @zolv-generic-" header of a generated instance source: the readers
// of its directives and the test that the current generator wrote it.
// Internal to the class loader.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;

// The version the current generator writes.
inline constexpr int kGenericSourceGeneratorVersion = 72;

// The simple name (after the last '.') of the "# @zolv-generic-base " value; empty without one.
std::string readGenericBaseHeader(const std::filesystem::path &sourcePath);
// The same, of a path given as text (a Context's source path): read without
// splitting the text into a path.
std::string readGenericBaseHeader(const std::string &sourcePath);
// The "# @zolv-generic-caller-source-unit " value; empty without one.
std::string readGenericCallerSourceUnit(const std::filesystem::path &sourcePath);
// The "# @zolv-generic-source-unit " value (the template's unit); empty without one.
std::string readGenericTemplateSourceUnit(const std::filesystem::path &sourcePath);
// The text's "# @zolv-generic-version " value is the current generator's.
bool readGenericSourceVersion(std::string_view sourceText);
// readGenericSourceVersion of the source's current text, kept per thread by write time.
bool isGeneratedSourceVersionCurrent(const std::filesystem::path &path);
// The base, parameters and arguments of an instance from its generated
// source's header, its object metadata, or its name and its class's header.
bool readGenericInstanceHeader(const std::string &instanceName, const std::string &sourcePath,
                               const std::shared_ptr<Context> &context, std::string &base,
                               std::vector<std::string> &params, std::vector<std::string> &args);

} // namespace zolv::compiler
