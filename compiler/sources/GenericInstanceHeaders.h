// The "# @zolv-generic-" header of a generated instance source: the readers
// of its directives and the test that the current generator wrote it.
// Internal to the class loader.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zolv::compiler {

// The version the current generator writes.
inline constexpr int kGenericSourceGeneratorVersion = 72;

// The simple name (after the last '.') of the "# @zolv-generic-base " value; empty without one.
std::string readGenericBaseHeader(const std::filesystem::path &sourcePath);
// The "# @zolv-generic-caller-source-unit " value; empty without one.
std::string readGenericCallerSourceUnit(const std::filesystem::path &sourcePath);
// The text's "# @zolv-generic-version " value is the current generator's.
bool readGenericSourceVersion(std::string_view sourceText);
// readGenericSourceVersion of the source's current text, kept per thread by write time.
bool isGeneratedSourceVersionCurrent(const std::filesystem::path &path);

} // namespace zolv::compiler
